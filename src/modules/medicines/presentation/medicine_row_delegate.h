#pragma once

#include <QStyledItemDelegate>

namespace korvel {

/**
 * Paints the rows of MedicineListModel: each medicine as a card with its name, its lots line and the
 * arrow that opens it, the open card going on under it with a row per lot (its state dot, "Lote <n>",
 * expiry and state, quantity and the outlined button that marks it defective or releases it). The
 * current row of a focused list is tinted. Clicks are reported by row: on a medicine, on a lot's button.
 */
class MedicineRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    /** Where the button of a lot row drawn in @p rowRect lies, for its text @p text. */
    static QRect toggleArea(const QRect& rowRect, const QFont& font, const QString& text);

Q_SIGNALS:
    void medicineClicked(int row);
    void toggleClicked(int row);

private:
    static void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    static void paintMedicine(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    static void paintLot(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
};

} // namespace korvel
