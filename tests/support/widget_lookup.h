#pragma once

#include "support/event_loop.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace korvel::test {

/** The first visible descendant of @p root named @p name (an open dialog, say), or null. */
template <typename Widget = QWidget> Widget* visibleChild(const QObject* root, const QString& name)
{
    for (Widget* found : root->findChildren<Widget*>(name)) {
        if (found->isVisible())
            return found;
    }
    return nullptr;
}

/** The text of the label named @p name inside @p parent. */
inline QString labelText(const QObject* parent, const QString& name)
{
    return parent->findChild<QLabel*>(name)->text();
}

/** How many lines the word-wrapped @p label's text takes at its present width. */
inline int wrappedLines(const QLabel* label)
{
    const int oneLine = label->heightForWidth(QWIDGETSIZE_MAX);
    return 1 + (label->heightForWidth(label->width()) - oneLine) / QFontMetrics(label->font()).lineSpacing();
}

/** The texts of @p menu's entries, in order. */
inline QStringList menuEntries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

/**
 * Where a key press goes: the focused widget of the open dialog, else the focused widget, else @p window
 * made active again (the offscreen platform does not hand the activation back when a dialog closes, as a
 * window manager does) and its focus.
 */
inline QWidget* keyTarget(QWidget& window)
{
    if (QWidget* dialog = QApplication::activeModalWidget())
        return dialog->focusWidget() ? dialog->focusWidget() : dialog;
    if (QWidget* focused = QApplication::focusWidget())
        return focused;
    QApplication::setActiveWindow(&window);
    return QApplication::focusWidget() ? QApplication::focusWidget() : &window;
}

/**
 * Focuses @p button, presses @p key on it and waits for the menu named @p name below @p owner; null
 * when none shows. Menus closed before linger until deleted, so the visible one is the new one.
 */
inline QMenu* openMenuWithKey(QPushButton* button, Qt::Key key, const QObject* owner, const QString& name)
{
    button->setFocus();
    QTest::keyClick(button, key);
    QMenu* menu = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        menu = visibleChild<QMenu>(owner, name);
        return menu != nullptr;
    }));
    return menu;
}

} // namespace korvel::test
