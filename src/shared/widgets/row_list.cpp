#include "shared/widgets/row_list.h"

#include <QListView>

namespace korvel {

void setUpRowList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
}

} // namespace korvel
