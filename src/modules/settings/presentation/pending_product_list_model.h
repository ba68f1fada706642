#pragma once

#include "database/tables/products_table.h"

#include <QAbstractListModel>
#include <QSet>
#include <vector>

namespace korvel {

/**
 * The rows of the products waiting for review, oldest first: the name over its code, price and creation
 * day, and "Procesando..." while its confirmation or merge runs. Holds only values for MenuRowDelegate to
 * paint, so an import that sends thousands of products to review costs no more widgets than one.
 */
class PendingProductListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /** Shows @p products: the same products in the same order are updated in place, else the rows reset. */
    void setProducts(std::vector<Product> products);
    const std::vector<Product>& products() const { return _products; }
    const Product& product(int row) const { return _products.at(size_t(row)); }

    void setWorking(const QString& productId, bool working);
    bool isWorking(const QString& productId) const { return _working.contains(productId); }

private:
    int rowOf(const QString& productId) const;

    std::vector<Product> _products;
    QSet<QString> _working;
};

} // namespace korvel
