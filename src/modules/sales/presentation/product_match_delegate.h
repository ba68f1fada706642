#pragma once

#include <QStyledItemDelegate>

namespace korvel {

/**
 * Paints one search result of the selling screen (ProductMatchListModel): the name in bold over its
 * details and stock in small type, the stock in a warning colour when there is none, and the price on
 * the right. One delegate paints every row, so an answer builds no widget.
 */
class ProductMatchDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace korvel
