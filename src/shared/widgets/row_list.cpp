/*
 * Prepares list views and lets clicks and keys open a row through one callback. Clicks arrive by
 * the view's signal, keys by an event filter that is the list's child and sees them before the
 * view does.
 */
#include "shared/widgets/row_list.h"

#include <QKeyEvent>
#include <QListView>

namespace korvel {

namespace {

/** Opens the current row on Space, Enter, the menu key or Shift+F10 pressed on the list. */
class RowKeys : public QObject
{
public:
    RowKeys(QListView* list, std::function<void(int)> open)
        : QObject(list)
        , _list(list)
        , _open(std::move(open))
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != _list || event->type() != QEvent::KeyPress || !_list->currentIndex().isValid())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // F10 needs Shift and no other modifier; the other keys open the row whatever modifiers
        // are held.
        const bool opens = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Menu
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (!opens)
            return false;
        _open(_list->currentIndex().row());
        // Consumed, so the view does not also handle the key in its own way.
        return true;
    }

private:
    QListView* _list;
    std::function<void(int)> _open;
};

} // namespace

void setUpRowList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAutoFillBackground(false);
    // Rows are painted on the viewport, a widget with its own background, so switching off the
    // list's alone would not do.
    list->viewport()->setAutoFillBackground(false);
}

void openCurrentRowByKeys(QListView* list, std::function<void(int)> open)
{
    list->installEventFilter(new RowKeys(list, std::move(open)));
}

void openRowsOnActivation(QListView* list, QObject* context, std::function<void(int)> open)
{
    // The callback is copied here because the last line moves it into the key filter. That filter
    // lasts as long as the list, even after the context is gone, so what the callback captures
    // must last as long too.
    QObject::connect(list, &QListView::clicked, context, [open](const QModelIndex& index) {
        if (index.isValid())
            open(index.row());
    });
    openCurrentRowByKeys(list, std::move(open));
}

} // namespace korvel
