#include "shared/widgets/korvel_theme.h"

namespace korvel {

namespace {

QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

/** A colour as style sheets read it, alpha included. */
QString css(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

void fillRoles(KorvelTheme& theme)
{
    const bool dark = theme.brightness == KorvelBrightness::dark;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    theme.line = withAlpha(theme.accent, 0.20);
    theme.pageBackground = dark ? QColor(0x070B12) : QColor(0xF6F8FB);
    theme.surface = dark ? QColor(0x0B111A) : white;
    theme.onSurface = dark ? white : black;
    theme.background = dark ? QColor(0x121212) : white;
    theme.onAccent = dark ? black : white;
    theme.onSecondary = black;
    theme.error = QColor(0xFF3D8B);
    theme.warning = dark ? QColor(0xFFB547) : QColor(0x8A4F00);
    theme.positive = dark ? QColor(0x5FD37A) : QColor(0x1F6E2B);
    theme.onError = dark ? black : white;
    theme.titleBarBackground = dark ? QColor(0x070B12) : white;
    theme.titleBarText = dark ? white : QColor(0x172033);
    theme.inputFill = dark ? QColor(0x0B111A) : QColor(0xEFF3F9);
    theme.outlinedText = dark ? white : QColor(0x172033);
    theme.navigationUnselected = dark ? withAlpha(white, 0.70) : QColor(0x6B7686);
    theme.mutedText = withAlpha(theme.onSurface, 0.70);
}

QPalette buildPalette(const KorvelTheme& theme)
{
    QPalette palette;
    palette.setColor(QPalette::Window, theme.pageBackground);
    palette.setColor(QPalette::WindowText, theme.onSurface);
    palette.setColor(QPalette::Base, theme.inputFill);
    palette.setColor(QPalette::AlternateBase, theme.surface);
    palette.setColor(QPalette::Text, theme.onSurface);
    palette.setColor(QPalette::PlaceholderText, theme.mutedText);
    palette.setColor(QPalette::Button, theme.surface);
    palette.setColor(QPalette::ButtonText, theme.outlinedText);
    palette.setColor(QPalette::BrightText, theme.error);
    palette.setColor(QPalette::Highlight, theme.accent);
    palette.setColor(QPalette::HighlightedText, theme.onAccent);
    palette.setColor(QPalette::Link, theme.accent);
    palette.setColor(QPalette::LinkVisited, theme.secondary);
    palette.setColor(QPalette::ToolTipBase, theme.surface);
    palette.setColor(QPalette::ToolTipText, theme.onSurface);
    palette.setColor(QPalette::Light, theme.surface.lighter(130));
    palette.setColor(QPalette::Midlight, theme.surface.lighter(115));
    palette.setColor(QPalette::Mid, theme.line);
    palette.setColor(QPalette::Dark, theme.surface.darker(130));
    palette.setColor(QPalette::Shadow, QColor(Qt::black));
    const QColor disabledText = withAlpha(theme.onSurface, 0.38);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

QString buildStyleSheet(const KorvelTheme& theme)
{
    const bool dark = theme.brightness == KorvelBrightness::dark;
    const QColor disabledFill = withAlpha(theme.onSurface, 0.12);
    const QColor disabledText = withAlpha(theme.onSurface, 0.38);
    const QColor snackFill = dark ? QColor(0xE6E9EF) : QColor(0x2B3240);
    const QColor snackText = dark ? QColor(0x172033) : QColor(Qt::white);
    const QColor accentTint = withAlpha(theme.accent, 0.16);
    const QColor hoverTint = withAlpha(theme.accent, 0.08);

    QString sheet;
    sheet += QStringLiteral("QWidget#korvelPosApp, QWidget[korvelPage=\"true\"] { background: %1; }\n")
                 .arg(css(theme.pageBackground));
    // A dialog shares the page's colour: without a window frame of its own (full screen, no window manager)
    // only this outline tells it from the page under it.
    sheet += QStringLiteral("QDialog { border: 1px solid %1; }\n").arg(css(withAlpha(theme.onSurface, 0.30)));
    // Raised buttons: accent, black bold text of 16, radius 14, at least 64 x 56. The focus shows as the
    // border below, not as the style's extra rectangle inside the button.
    sheet += QStringLiteral("QPushButton { background: %1; color: #000000; font-size: 16px; font-weight: 700;"
                            " border: 2px solid transparent; border-radius: 14px; min-height: 52px;"
                            " min-width: 60px; padding: 0 20px; outline: none; }\n")
                 .arg(css(theme.accent));
    sheet += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(css(theme.accent.lighter(110)));
    sheet += QStringLiteral("QPushButton:focus { border: 2px solid %1; }\n").arg(css(theme.onSurface));
    sheet += QStringLiteral("QPushButton:disabled { background: %1; color: %2; }\n")
                 .arg(css(disabledFill), css(disabledText));
    // Outlined buttons: bordered in the line colour.
    sheet += QStringLiteral("QPushButton[outlined=\"true\"] { background: transparent; color: %1;"
                            " border: 1px solid %2; }\n")
                 .arg(css(theme.outlinedText), css(theme.line));
    sheet += QStringLiteral("QPushButton[outlined=\"true\"]:hover { background: %1; }\n").arg(css(hoverTint));
    sheet += QStringLiteral("QPushButton[outlined=\"true\"]:focus { border: 2px solid %1; }\n").arg(css(theme.accent));
    // Text buttons (flat): the accent text alone, a border only while focused.
    sheet += QStringLiteral("QPushButton[flat=\"true\"] { background: transparent; color: %1; }\n")
                 .arg(css(theme.accent));
    sheet += QStringLiteral("QPushButton[flat=\"true\"]:hover { background: %1; }\n").arg(css(hoverTint));
    sheet += QStringLiteral("QPushButton[flat=\"true\"]:focus { border: 2px solid %1; }\n").arg(css(theme.accent));
    // Segments: side by side, the checked one filled with the accent.
    sheet += QStringLiteral("QPushButton[segment=\"true\"] { background: transparent; color: %1; border: 1px solid %2;"
                            " border-radius: 0px; min-height: 40px; min-width: 110px; font-size: 14px;"
                            " font-weight: 600; }\n")
                 .arg(css(theme.outlinedText), css(theme.line));
    sheet += QStringLiteral("QPushButton[segment=\"true\"]:checked { background: %1; color: %2; border-color: %1; }\n")
                 .arg(css(theme.accent), css(theme.onAccent));
    sheet
        += QStringLiteral("QPushButton[segment=\"true\"]:focus { border: 2px solid %1; }\n").arg(css(theme.onSurface));
    // Cards: no shadow, radius 16, bordered in the line colour; the chosen one tinted, border twice as thick.
    sheet += QStringLiteral("QFrame[card=\"true\"], QPushButton[card=\"true\"] { background: %1; color: %2;"
                            " border: 1px solid %3; border-radius: 16px; font-size: 14px; font-weight: 400;"
                            " padding: 0; text-align: left; }\n")
                 .arg(css(theme.surface), css(theme.onSurface), css(theme.line));
    // A card that is a button drops the button's own minimum height. Only there: a minimum height set by the
    // sheet, even 0, replaces what a framed card's rows need, and a long page then squeezes the card first.
    sheet += QStringLiteral("QPushButton[card=\"true\"] { min-height: 0; }\n");
    sheet += QStringLiteral("QPushButton[card=\"true\"]:hover { background: %1; }\n").arg(css(hoverTint));
    sheet += QStringLiteral("QPushButton[card=\"true\"][selected=\"true\"] { background: %1; border: 2px solid %2; }\n")
                 .arg(css(accentTint), css(theme.accent));
    sheet += QStringLiteral("QPushButton[card=\"true\"]:focus { border: 2px solid %1; }\n").arg(css(theme.onSurface));
    sheet += QStringLiteral("QPushButton[card=\"true\"][selected=\"true\"]:focus { border: 2px solid %1; }\n")
                 .arg(css(theme.onSurface));
    sheet += QStringLiteral("QPushButton[card=\"true\"] QLabel { background: transparent; border: none; }\n");
    sheet += QStringLiteral("QPushButton[card=\"true\"][selected=\"true\"] QLabel[accentWhenSelected=\"true\"]"
                            " { color: %1; }\n")
                 .arg(css(theme.accent));
    // Input fields: filled, no border line, radius 12, 16 between border and text.
    sheet += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox"
                            " { background: %1; color: %2; border: 2px solid transparent; border-radius: 12px;"
                            " padding: 14px; selection-background-color: %3; selection-color: %4; }\n")
                 .arg(css(theme.inputFill), css(theme.onSurface), css(theme.accent), css(theme.onAccent));
    sheet += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
                            " QDoubleSpinBox:focus, QComboBox:focus { border: 2px solid %1; }\n")
                 .arg(css(theme.accent));
    // The arrow sits on the field's own fill, without a box of its own sticking out of the rounded corners.
    sheet += QStringLiteral("QComboBox::drop-down { border: none; background: transparent; width: 32px; }\n"
                            "QComboBox::down-arrow { image: url(:/assets/icons/chevron_down.png); width: 12px;"
                            " height: 12px; }\n");
    // Title bars of pages.
    sheet += QStringLiteral("QWidget[appBar=\"true\"] { background: %1; }\n").arg(css(theme.titleBarBackground));
    sheet += QStringLiteral("QWidget[appBar=\"true\"] QLabel { color: %1; font-size: 20px; font-weight: 600; }\n")
                 .arg(css(theme.titleBarText));
    sheet += QStringLiteral("QToolButton { background: transparent; color: %1; border: 2px solid transparent;"
                            " border-radius: 20px; padding: 6px; }\n")
                 .arg(css(theme.titleBarText));
    sheet += QStringLiteral("QToolButton:hover { background: %1; }\n").arg(css(hoverTint));
    sheet += QStringLiteral("QToolButton:focus { border: 2px solid %1; }\n").arg(css(theme.accent));
    // Text roles.
    sheet += QStringLiteral("QLabel[role=\"title\"] { font-size: 30px; font-weight: 800; }\n");
    sheet += QStringLiteral("QLabel[role=\"heading\"] { font-size: 18px; font-weight: 700; }\n");
    sheet += QStringLiteral("QLabel[role=\"muted\"] { color: %1; }\n").arg(css(theme.mutedText));
    sheet += QStringLiteral("QLabel#errorLabel, QLabel[role=\"error\"] { color: %1; }\n").arg(css(theme.error));
    // A warning (money that does not come in, stock that runs short) stands out on both pages: amber text on
    // an amber tint, bordered on its leading edge.
    sheet += QStringLiteral("QLabel[role=\"warning\"] { color: %1; background: %2; border-left: 4px solid %3;"
                            " border-radius: 6px; padding: 8px 12px; font-weight: 600; }\n")
                 .arg(css(theme.warning), css(withAlpha(theme.warning, 0.14)), css(theme.warning));
    sheet += QStringLiteral("QLabel[role=\"positive\"] { color: %1; }\n").arg(css(theme.positive));
    // A band that names what the page is about (the client of a quote): the accent's tint, the page's text.
    sheet += QStringLiteral("QLabel[role=\"banner\"] { background: %1; color: %2; border-radius: 6px; padding: 8px;"
                            " font-weight: 600; }\n")
                 .arg(css(accentTint), css(theme.onSurface));
    // Dividers, lists, progress, scrolling.
    sheet += QStringLiteral("QFrame[divider=\"true\"] { background: %1; max-height: 1px; border: none; }\n")
                 .arg(css(theme.line));
    sheet += QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }\n");
    sheet += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; max-height: 4px; }\n"
                            "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
                 .arg(css(theme.line), css(theme.accent));
    // Check boxes and radio buttons share one outline: the Fusion ring of a radio button is drawn in the
    // page's own dark tones and vanishes on the dark theme. A chosen box shows a tick, a chosen radio a dot.
    sheet += QStringLiteral("QCheckBox, QRadioButton { spacing: 12px; }\n");
    sheet += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px;"
                            " border: 2px solid %1; border-radius: 5px; background: transparent; }\n"
                            "QRadioButton::indicator { border-radius: 11px; }\n")
                 .arg(css(theme.mutedText));
    sheet += QStringLiteral("QCheckBox::indicator:checked { background: %1; border-color: %1;"
                            " image: url(:/assets/icons/tick.png); }\n"
                            "QRadioButton::indicator:checked { border-color: %1; background: qradialgradient(cx: 0.5,"
                            " cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %1, stop: 0.55 %1, stop: 0.65"
                            " transparent, stop: 1 transparent); }\n")
                 .arg(css(theme.accent));
    sheet += QStringLiteral("QCheckBox:focus, QRadioButton:focus { color: %1; }\n"
                            "QCheckBox::indicator:focus, QRadioButton::indicator:focus { border-color: %1; }\n")
                 .arg(css(theme.accent));
    sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: 12px; margin: 0 0 0 4px; }\n"
                            "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }\n"
                            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                 .arg(css(withAlpha(theme.onSurface, 0.25)));
    sheet += QStringLiteral("QTabBar::tab:selected { color: %1; }\nQTabBar::tab:!selected { color: %2; }\n")
                 .arg(css(theme.accent), css(theme.navigationUnselected));
    sheet += QStringLiteral("QLabel#snackBarLabel { background: %1; color: %2; border-radius: 8px;"
                            " padding: 14px 16px; font-size: 14px; }\n")
                 .arg(css(snackFill), css(snackText));
    return sheet;
}

} // namespace

QColor KorvelTheme::accentColour(KorvelThemeAccent accent)
{
    switch (accent) {
    case KorvelThemeAccent::classic:
        return QColor(0x168BFF);
    case KorvelThemeAccent::purple:
        return QColor(0xB026FF);
    case KorvelThemeAccent::green:
        return QColor(0x39E75F);
    case KorvelThemeAccent::pink:
        return QColor(0xFF3D8B);
    case KorvelThemeAccent::orange:
        return QColor(0xFF8A00);
    }
    return QColor(0x168BFF);
}

QColor KorvelTheme::secondaryColour(KorvelThemeAccent accent)
{
    switch (accent) {
    case KorvelThemeAccent::classic:
        return QColor(0xB026FF);
    case KorvelThemeAccent::purple:
    case KorvelThemeAccent::green:
        return QColor(0x168BFF);
    case KorvelThemeAccent::pink:
        return QColor(0xB026FF);
    case KorvelThemeAccent::orange:
        return QColor(0xFF3D8B);
    }
    return QColor(0xB026FF);
}

KorvelTheme KorvelTheme::build(KorvelThemeAccent accent, KorvelBrightness brightness)
{
    KorvelTheme theme;
    theme.brightness = brightness;
    theme.accent = accentColour(accent);
    theme.secondary = secondaryColour(accent);
    fillRoles(theme);
    theme.palette = buildPalette(theme);
    theme.styleSheet = buildStyleSheet(theme);
    return theme;
}

} // namespace korvel
