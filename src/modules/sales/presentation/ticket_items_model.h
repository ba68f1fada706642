#pragma once

#include "database/tables/ticket_items_table.h"

#include <QAbstractListModel>
#include <QHash>
#include <optional>
#include <vector>

namespace korvel {

/**
 * The lines of the active ticket as the selling screen lists them. A new set of lines updates the rows
 * in place: rows of lines that are gone are removed, new lines are inserted and changed lines emit
 * dataChanged, so a change of one line repaints one row rather than the whole list.
 */
class TicketItemsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        LineRole = Qt::UserRole + 1, ///< the TicketItem
        UnitPriceTextRole, ///< "$10.00 c/u"
        QuantityTextRole, ///< "3 pieza", "1.250 kg"
        AmountTextRole, ///< the displayed amount, "$25.00"
        NoteRole, ///< the line's note, empty when none
        SelectedRole, ///< bool
    };

    /** One row as shown. */
    struct Row
    {
        TicketItem line;
        QString unitPriceText;
        QString quantityText;
        QString amountText;

        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /** Replaces the rows, keeping every row whose line is still there. */
    void setRows(std::vector<Row> rows);
    void setSelectedLineId(const std::optional<QString>& lineId);
    const std::optional<QString>& selectedLineId() const { return _selected; }
    /** The row of the line, or -1. */
    int rowOf(const QString& lineId) const;
    const Row& rowAt(int row) const { return _rows.at(size_t(row)); }

private:
    void emitRowChanged(int row);

    std::vector<Row> _rows;
    std::optional<QString> _selected;
};

} // namespace korvel
