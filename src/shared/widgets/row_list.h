#pragma once

#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QObject;

namespace korvel {

/**
 * Sets up @p list as a long list of the page: @p model's rows painted by @p delegate, no frame and no
 * background of its own, one current row, pixel scrolling and no editing.
 */
void setUpRowList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate);

/** Calls @p open with the current row of @p list on Space, Enter, the menu key or Shift+F10 pressed on the list. */
void openCurrentRowByKeys(QListView* list, std::function<void(int)> open);

/**
 * Calls @p open with a row of @p list when it is clicked, or when Space or Enter is pressed on it (as
 * openCurrentRowByKeys). @p context owns the click's connection.
 */
void openRowsOnActivation(QListView* list, QObject* context, std::function<void(int)> open);

} // namespace korvel
