#pragma once

#include "modules/sales/application/product_matches.h"

#include <QAbstractListModel>
#include <vector>

namespace korvel {

/**
 * The rows of the selling screen's search results, made on the database worker (ProductMatches): the
 * title as Qt::DisplayRole, the rest through the roles below, for ProductMatchDelegate to paint.
 */
class ProductMatchListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        DetailsRole = Qt::UserRole + 1,
        StockRole,
        /** True when the stock is zero or less. */
        StockWarningRole,
        PriceRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setMatches(std::vector<ProductMatch> matches);
    const std::vector<ProductMatch>& matches() const { return _matches; }

private:
    std::vector<ProductMatch> _matches;
};

} // namespace korvel
