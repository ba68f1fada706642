#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace korvel::test {

/**
 * Presses @p key as the keyboard does: through the window system to the window that holds the keyboard,
 * after the events already queued (as the event loop runs between two real key presses). A window that
 * is not active, or that an open dialog blocks, gets nothing. False when no window holds the keyboard.
 */
inline bool pressOnKeyboard(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QCoreApplication::processEvents();
    QWindow* window = QGuiApplication::focusWindow();
    if (!window)
        return false;
    QTest::keyClick(window, key, modifiers);
    return true;
}

/** Types @p text (plain ASCII) key by key as pressOnKeyboard() does. */
inline bool typeOnKeyboard(const QString& text)
{
    for (const QChar character : text) {
        QCoreApplication::processEvents();
        QWindow* window = QGuiApplication::focusWindow();
        if (!window)
            return false;
        QTest::keyClick(window, character.toLatin1());
    }
    return true;
}

/**
 * Types @p text into @p widget key by key, as QTest::keyClicks does, also characters beyond ASCII (digits of
 * another script), which a keyboard of that script sends with no key code of their own.
 */
inline void typeAnyText(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() < 128) {
            QTest::keyClick(widget, character.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace korvel::test
