#pragma once

#include "korvel_register_shared/theme_settings.h"

#include <QWidget>

class QButtonGroup;
class QFrame;

namespace korvel {

class AppServices;
class ThemeSettingsController;

/**
 * "Apariencia": the accent colour as five cards, the visual mode as three segments, and a preview of the
 * main controls. Every choice applies at once through the theme controller, which saves it.
 */
class AppearanceSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AppearanceSettingsScreen(AppServices& services, QWidget* parent = nullptr);

private:
    QWidget* buildAccentCards();
    QWidget* buildModeSegments();
    QWidget* buildPreview();
    void refresh(const ThemeSettings& settings);

    ThemeSettingsController& _theme;
    std::vector<std::pair<KorvelThemeAccent, QFrame*>> _accentCards;
    QButtonGroup* _modes = nullptr;
};

} // namespace korvel
