/*
 * Serves list rows that are formatted on first request and then kept, so the display, icon and
 * colour of a row share one call to the format function until setRows replaces everything.
 */
#include "modules/management/presentation/text_rows_model.h"

#include <QBrush>

namespace korvel {

void TextRowsModel::setRows(int count, Format format)
{
    beginResetModel();
    _format = std::move(format);
    // Empty slots mark rows not yet formatted; a negative count lists nothing.
    _rows.assign(size_t(std::max(count, 0)), std::nullopt);
    endResetModel();
}

int TextRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

const TextRowsModel::Row& TextRowsModel::row(int row) const
{
    std::optional<Row>& formatted = _rows[size_t(row)];
    if (!formatted)
        formatted = _format(row);
    return *formatted;
}

QVariant TextRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row(index.row()).text;
    case Qt::DecorationRole:
        return row(index.row()).icon;
    case Qt::ForegroundRole: {
        const QColor& colour = row(index.row()).colour;
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    default:
        return {};
    }
}

} // namespace korvel
