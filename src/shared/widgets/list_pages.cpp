#include "shared/widgets/list_pages.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

namespace korvel {

ListPages::ListPages(const QString& messageName, const QString& listName, int listMaximumHeight, QWidget* parent)
    : QStackedWidget(parent)
{
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setMaximumHeight(6);
    progress->setTextVisible(false);
    _message = new QLabel;
    _message->setObjectName(messageName);
    _list = new QListWidget;
    _list->setObjectName(listName);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setMaximumHeight(listMaximumHeight);
    addWidget(progress);
    addWidget(_message);
    addWidget(_list);
}

} // namespace korvel
