#pragma once

#include "database/tables/cash_registers_table.h"

#include <QAbstractListModel>
#include <QDate>
#include <optional>
#include <variant>
#include <vector>

namespace korvel {

/**
 * The rows of "Historial de cortes" for MenuRowDelegate: a heading per day ("Martes 4 de marzo"), then
 * that day's closed shifts, newest first, each with its time and register, its expected and counted cash
 * and its difference as the badge. Holds only values: the texts are made for the rows painted.
 */
class ShiftHistoryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /** Shows the shifts of @p history (newest first) opened on @p day, or all of them without one. */
    void setHistory(const std::vector<CashRegister>& history, const std::optional<QDate>& day);
    /** The shift at @p row, nothing for a heading. */
    std::optional<CashRegister> shift(int row) const;
    /** The number of shifts listed, headings aside. */
    int shiftCount() const { return _shiftCount; }

private:
    /** A day heading or a shift. */
    std::vector<std::variant<QDate, CashRegister>> _rows;
    int _shiftCount = 0;
};

} // namespace korvel
