#pragma once

#include "database/tables/families_table.h"

#include <QAbstractListModel>
#include <QHash>
#include <optional>
#include <vector>

namespace korvel {

/**
 * The families of the inventory home with their stock, rounded ("—" until the stock is read): the name
 * as Qt::DisplayRole and the stock as MenuRowDelegate's badge. Holds only values, so the list costs the
 * same whatever the number of families.
 */
class FamilyStockListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setFamilies(std::vector<Family> families);
    /** Every family's stock by family id; a family without an entry has none. */
    void setQuantities(QHash<QString, double> quantities);
    const Family& family(int row) const { return _families.at(size_t(row)); }

private:
    std::vector<Family> _families;
    std::optional<QHash<QString, double>> _quantities;
};

} // namespace korvel
