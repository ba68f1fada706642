#pragma once

#include <QStyledItemDelegate>

namespace korvel {

/**
 * Paints one row of the clients list: the client's monogram, its name over the line of its membership
 * or phone, its discount badge and the "⋮" of its menu, with a divider under it; the current row of a
 * focused list on a tinted background. A click on the "⋮" is reported by row.
 */
class ClientRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    /** Where the "⋮" of a row drawn in @p rowRect lies. */
    static QRect menuArea(const QRect& rowRect);

Q_SIGNALS:
    void menuClicked(int row);
};

} // namespace korvel
