#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QString>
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

/** The texts of @p menu's entries, in order. */
inline QStringList menuEntries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace korvel::test
