#pragma once

#include <QStackedWidget>

class QLabel;
class QListWidget;

namespace korvel {

/**
 * The three faces of a list under the search field: a thin busy bar while it loads, a message (empty
 * or failed), or the list itself. The list never takes the focus: the search field keeps it.
 */
class ListPages : public QStackedWidget
{
    Q_OBJECT

public:
    ListPages(const QString& messageName, const QString& listName, int listMaximumHeight, QWidget* parent = nullptr);

    QLabel* message() const { return _message; }
    QListWidget* list() const { return _list; }

private:
    QLabel* _message = nullptr;
    QListWidget* _list = nullptr;
};

} // namespace korvel
