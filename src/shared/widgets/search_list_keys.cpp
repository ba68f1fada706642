/*
 * Lets a search field drive its result list while keeping the focus.
 */
#include "shared/widgets/search_list_keys.h"

#include <QKeyEvent>
#include <QListWidget>

namespace korvel {

bool handleSearchListKey(const QKeyEvent& key, QListWidget& list, const std::function<void(int)>& activate)
{
    switch (key.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // With no highlight the row is -1, so Down gives 0 and Up gives -2, clamped to 0. An empty
        // list would leave qBound an upper limit below its lower one.
        if (list.count() > 0)
            list.setCurrentRow(qBound(0, list.currentRow() + (key.key() == Qt::Key_Down ? 1 : -1), list.count() - 1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(list.currentRow());
        return true;
    default:
        return false;
    }
}

} // namespace korvel
