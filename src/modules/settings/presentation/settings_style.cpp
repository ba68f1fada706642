/*
 * Builds style sheet texts from the application palette at the moment of the call. The colours are
 * written in as values, so a widget keeps its old ones until a caller asks for a new text and sets
 * it again.
 */
#include "modules/settings/presentation/settings_style.h"

#include <QApplication>
#include <QPalette>

namespace korvel {

namespace {

// Takes alpha from 0 to 1: red 10, green 20, blue 30 and 0.2 give "rgba(10, 20, 30, 0.2)".
QString rgba(const QColor& colour, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

} // namespace

QString SettingsStyle::entry()
{
    const QPalette colours = QApplication::palette();
    const QColor accent = colours.color(QPalette::Highlight);
    // The QLabel rule reaches the labels inside the button, which carry the row's visible text.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px;"
                          " text-align: left; padding: 0px; min-height: 56px; }"
                          " QPushButton:hover { border-color: %4; }"
                          " QLabel { color: %2; background: transparent; }")
        .arg(colours.color(QPalette::Base).name(), colours.color(QPalette::WindowText).name(), rgba(accent, 0.2),
             accent.name());
}

QString SettingsStyle::segment()
{
    const QPalette colours = QApplication::palette();
    const QColor accent = colours.color(QPalette::Highlight);
    // The accent fills the checked segment and also its border, hiding the fainter outline.
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 0px; min-height: 40px; min-width: 110px; padding: 0px 16px;"
                          " font-size: 14px; font-weight: 600; }"
                          " QPushButton:checked { background: %3; color: %4; border-color: %3; }")
        .arg(colours.color(QPalette::WindowText).name(), rgba(accent, 0.4), accent.name(),
             colours.color(QPalette::HighlightedText).name());
}

} // namespace korvel
