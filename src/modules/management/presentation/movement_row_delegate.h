#pragma once

#include <QStyledItemDelegate>

namespace korvel {

/**
 * Paints one line of MovementListModel: a round mark in the kind's colour, the title in bold over the
 * muted subtitle (both cut with an ellipsis), and the amount in the kind's colour at the right; a thin
 * divider under each line.
 */
class MovementRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace korvel
