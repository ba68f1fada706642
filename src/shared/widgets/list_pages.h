#pragma once

#include <QStackedWidget>

class QLabel;
class QListView;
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
    /** The list is a QListWidget of its own. */
    ListPages(const QString& messageName, const QString& listName, int listMaximumHeight, QWidget* parent = nullptr);
    /** The list is @p view (a view of a model), which the pages take. */
    ListPages(const QString& messageName, const QString& listName, int listMaximumHeight, QListView* view,
              QWidget* parent = nullptr);

    QLabel* message() const { return _message; }
    /** The list as a QListWidget; nullptr when the pages were given a view. */
    QListWidget* list() const;
    QListView* view() const { return _view; }

private:
    QLabel* _message = nullptr;
    QListView* _view = nullptr;
};

} // namespace korvel
