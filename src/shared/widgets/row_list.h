#pragma once

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;

namespace korvel {

/**
 * Sets up @p list as a long list of the page: @p model's rows painted by @p delegate, no frame and no
 * background of its own, one current row, pixel scrolling and no editing.
 */
void setUpRowList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate);

} // namespace korvel
