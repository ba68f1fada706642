#pragma once

#include <QWidget>

namespace korvel {

class ShortcutRegistry;

/**
 * A settings screen pushed as a full page over the main window: a "Volver" bar over the screen. Escape
 * closes it (bound in the page's own scope, so it acts only while the page is on top), and the screen
 * takes the keyboard focus when the page opens.
 */
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    SettingsPage(QWidget* screen, ShortcutRegistry& shortcuts, QWidget* parent = nullptr);

    QWidget* screen() const { return _screen; }

    /** Pushes @p screen in a new page on the navigator of @p context; nothing is awaited. */
    static SettingsPage* open(QWidget* context, QWidget* screen, ShortcutRegistry& shortcuts);

private:
    void closePage();

    QWidget* _screen;
};

} // namespace korvel
