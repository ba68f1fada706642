/*
 * Builds the three stacked pages and names the message and list so that code or style sheets can
 * find them by object name.
 */
#include "shared/widgets/list_pages.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

namespace korvel {

ListPages::ListPages(const QString& messageName, const QString& listName, int listMaximumHeight, QWidget* parent)
    : ListPages(messageName, listName, listMaximumHeight, new QListWidget, parent)
{ }

ListPages::ListPages(const QString& messageName, const QString& listName, int listMaximumHeight, QListView* view,
                     QWidget* parent)
    : QStackedWidget(parent)
    , _view(view)
{
    auto* progress = new QProgressBar;
    // An empty range of 0 to 0 makes the bar run as a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setMaximumHeight(6);
    progress->setTextVisible(false);
    _message = new QLabel;
    _message->setObjectName(messageName);
    _view->setObjectName(listName);
    _view->setFocusPolicy(Qt::NoFocus);
    _view->setMaximumHeight(listMaximumHeight);
    // The order fixes the page indexes: 0 busy, 1 message, 2 list. A stacked widget shows its
    // first page, so it starts out busy.
    addWidget(progress);
    addWidget(_message);
    addWidget(_view);
}

QListWidget* ListPages::list() const
{
    return qobject_cast<QListWidget*>(_view);
}

} // namespace korvel
