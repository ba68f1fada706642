/*
 * Serves a vector of matches as a flat, read-only list, one role per field; setMatches() replaces
 * all the rows at once.
 */
#include "modules/sales/presentation/product_match_list_model.h"

namespace korvel {

int ProductMatchListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(_matches.size());
}

QVariant ProductMatchListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ProductMatch& match = _matches[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return match.title;
    case DetailsRole:
        return match.details;
    case StockRole:
        return match.stock;
    case StockWarningRole:
        return match.stockWarning;
    case PriceRole:
        return match.price;
    default:
        return {};
    }
}

void ProductMatchListModel::setMatches(std::vector<ProductMatch> matches)
{
    // The swap has to sit between the two reset calls, so that views drop their old indexes before
    // reading the new rows.
    beginResetModel();
    _matches = std::move(matches);
    endResetModel();
}

} // namespace korvel
