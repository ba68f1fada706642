#pragma once

#include "korvel_register_shared/theme_settings.h"

#include <QColor>
#include <QPalette>
#include <QString>

namespace korvel {

enum class KorvelBrightness
{
    light,
    dark,
};

/**
 * The look of the application for one accent and one brightness: the colour roles, a palette and one
 * style sheet for the whole application (shapes, buttons, fields, cards). Built by build(), which is
 * pure. The text font is Manrope, set as the application font.
 */
struct KorvelTheme
{
    KorvelBrightness brightness = KorvelBrightness::dark;
    QColor accent;
    QColor secondary;
    /** The accent at 20 % opacity: card borders, outlined buttons, dividers. */
    QColor line;
    QColor pageBackground;
    /** Cards, surfaces and side navigation. */
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onAccent;
    QColor onSecondary;
    QColor error;
    QColor onError;
    /** Text that warns without being an error; readable on its own page. */
    QColor warning;
    /** Text that confirms a good state (change to give, a discount applied). */
    QColor positive;
    QColor titleBarBackground;
    QColor titleBarText;
    QColor inputFill;
    QColor outlinedText;
    QColor navigationUnselected;
    /** Secondary text: the text colour at 70 % opacity. */
    QColor mutedText;

    QPalette palette;
    QString styleSheet;

    static KorvelTheme build(KorvelThemeAccent accent, KorvelBrightness brightness);

    /** The accent colour (primary) of an accent. */
    static QColor accentColour(KorvelThemeAccent accent);
    /** The second colour of an accent. */
    static QColor secondaryColour(KorvelThemeAccent accent);
};

} // namespace korvel
