#pragma once

#include <QStyledItemDelegate>

namespace korvel {

/**
 * Paints one ticket line: the name with its unit price and note, the minus button, the quantity, the
 * plus button, the amount in a fixed right-aligned column and the remove button; the selected line on
 * a tinted background. Clicks on its parts are reported by row.
 */
class TicketItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Part
    {
        Name,
        Minus,
        Plus,
        Remove,
        None,
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    /** Which part of a row drawn in @p rect lies under @p point. */
    static Part partAt(const QRect& rect, const QPoint& point);

Q_SIGNALS:
    void partClicked(int row, korvel::TicketItemDelegate::Part part);
};

} // namespace korvel
