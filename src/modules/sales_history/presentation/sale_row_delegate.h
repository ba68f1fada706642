#pragma once

#include <QStyledItemDelegate>

namespace korvel {

/**
 * Paints one sale of the history from SalesListModel: folio, articles, time and total in the ratio
 * 3 : 1 : 1 : 2 (a cancelled sale's total muted and struck through), under them the payment icons and the
 * cashier, payment and date cut with an ellipsis; the current sale on a light tint of the highlight.
 */
class SaleRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace korvel
