#pragma once

#include "database/tables/products_table.h"

#include <QHash>
#include <QWidget>
#include <vector>

class QLabel;
class QListWidget;

namespace korvel {

class ListPages;

class RepositoryRunner;
class Repositories;
template <typename Result> class WatchQuery;

/**
 * The matches of the search text under the selling screen's search field: name, internal code, codes
 * and stock, price; a click chooses one. Not navigated by keyboard (Enter adds the best match).
 * Shows at most MaximumRows matches, best first.
 */
class ProductSearchResults : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaximumRows = 50;

    ProductSearchResults(RepositoryRunner& db, QWidget* parent = nullptr);

    void showLoading();
    void showError(const QString& message);
    /** The active matches in their order; @p inventoryOn shows the stock labels. */
    void showProducts(const std::vector<Product>& products, bool inventoryOn);

Q_SIGNALS:
    void chosen(const korvel::Product& product);

private:
    /** What a row shows besides the product: its codes and its stock. */
    struct Extras
    {
        QStringList codes;
        std::optional<double> quantity;
    };

    void fillRows();
    static QHash<QString, Extras> readExtras(Repositories& r, const std::vector<Product>& products);

    RepositoryRunner& _db;
    std::vector<Product> _products;
    QHash<QString, Extras> _extras;
    bool _inventoryOn = true;
    ListPages* _pages = nullptr;
    QLabel* _message = nullptr;
    QListWidget* _list = nullptr;
    WatchQuery<QHash<QString, Extras>>* _watch = nullptr;
};

} // namespace korvel
