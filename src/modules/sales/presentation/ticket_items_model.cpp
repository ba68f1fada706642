/*
 * Keeps a view's rows in step with fresh sets of lines while disturbing as few rows as possible.
 * setRows() matches old and new rows by line id and announces each removal, insertion or change
 * separately. The selection is held as a line id, not a row number, so it stays with its line when
 * rows shift; rowOf() turns it back into a row when a repaint is due.
 */
#include "modules/sales/presentation/ticket_items_model.h"

#include <QSet>

namespace korvel {

int TicketItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant TicketItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const Row& row = _rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.line.productNameSnapshot;
    case UnitPriceTextRole:
        return row.unitPriceText;
    case QuantityTextRole:
        return row.quantityText;
    case AmountTextRole:
        return row.amountText;
    case NoteRole:
        return row.line.note.value_or(QString());
    case SelectedRole:
        return _selected && *_selected == row.line.id;
    case LineRole:
        return QVariant::fromValue(row.line.id);
    default:
        return {};
    }
}

int TicketItemsModel::rowOf(const QString& lineId) const
{
    for (size_t i = 0; i < _rows.size(); ++i) {
        if (_rows[i].line.id == lineId)
            return int(i);
    }
    return -1;
}

void TicketItemsModel::setRows(std::vector<Row> rows)
{
    // With rows A, B, C and incoming A, C, D: B is removed first, A and C then match at rows 0 and
    // 1, and D is inserted at row 2.
    QSet<QString> newIds;
    for (const Row& row : rows)
        newIds.insert(row.line.id);
    // Lines that are gone, from the back so the row numbers stay valid.
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (!newIds.contains(_rows[size_t(i)].line.id)) {
            beginRemoveRows({}, i, i);
            _rows.erase(_rows.begin() + i);
            endRemoveRows();
        }
    }
    // Taken after the removals, so it holds just the surviving ids: an incoming id that is in here
    // but not at the kept position is out of order.
    QSet<QString> oldIds;
    for (const Row& row : _rows)
        oldIds.insert(row.line.id);
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& incoming = rows[i];
        if (kept < _rows.size() && _rows[kept].line.id == incoming.line.id) {
            if (!(_rows[kept] == incoming)) {
                _rows[kept] = std::move(incoming);
                emitRowChanged(int(kept));
            }
            ++kept;
        } else if (!oldIds.contains(incoming.line.id)) {
            beginInsertRows({}, int(kept), int(kept));
            _rows.insert(_rows.begin() + qsizetype(kept), std::move(incoming));
            endInsertRows();
            ++kept;
        } else {
            // The lines came back in another order (not how tickets change): start over.
            beginResetModel();
            _rows = std::move(rows);
            endResetModel();
            return;
        }
    }
}

void TicketItemsModel::setSelectedLineId(const std::optional<QString>& lineId)
{
    if (_selected == lineId)
        return;
    // Both lookups are needed: the row losing the selection must be repainted as well as the one
    // gaining it.
    const int before = _selected ? rowOf(*_selected) : -1;
    _selected = lineId;
    if (before >= 0)
        emitRowChanged(before);
    if (const int after = lineId ? rowOf(*lineId) : -1; after >= 0)
        emitRowChanged(after);
}

void TicketItemsModel::emitRowChanged(int row)
{
    const QModelIndex at = index(row);
    // Naming no roles tells the view that every role of the row may have changed.
    Q_EMIT dataChanged(at, at);
}

} // namespace korvel
