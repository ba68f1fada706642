/*
 * Serves family names and stock badges to a list view from two values set independently: the rows,
 * and a hash of quantities looked up by family id.
 */
#include "modules/management/presentation/family_stock_list_model.h"

#include "modules/management/application/stock_quantity_texts.h"
#include "shared/widgets/menu_row_delegate.h"

namespace korvel {

int FamilyStockListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_families.size());
}

QVariant FamilyStockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Family& family = _families[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return family.name;
    case MenuRowDelegate::BadgeRole:
        // Before the first setQuantities the badge is a dash; after it, a family missing from the
        // hash counts as 0.0.
        return _quantities ? StockQuantityTexts::rounded(_quantities->value(family.id, 0.0)) : QStringLiteral("—");
    default:
        return {};
    }
}

void FamilyStockListModel::setFamilies(std::vector<Family> families)
{
    beginResetModel();
    _families = std::move(families);
    endResetModel();
}

void FamilyStockListModel::setQuantities(QHash<QString, double> quantities)
{
    _quantities = std::move(quantities);
    // Repaints badges only, without a reset; an empty model has no first or last index to report.
    if (!_families.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {MenuRowDelegate::BadgeRole});
}

} // namespace korvel
