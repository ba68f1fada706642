#pragma once

#include "database/tables/products_table.h"

#include <QMap>
#include <QWidget>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;

/**
 * Counting the watched products at the register opening, without a shift: one quantity per watched,
 * not archived product. "Guardar conteo" emits counted() with product id → counted quantity and closes
 * the page; nothing is stored. Escape leaves without a result.
 */
class WatchedProductsCountScreen : public QWidget
{
    Q_OBJECT

public:
    explicit WatchedProductsCountScreen(AppServices& services, QWidget* parent = nullptr);

    /** The counts typed now: trimmed text, "," read as ".", empty and non-numeric fields left out. */
    QMap<QString, double> typedCounts() const;

Q_SIGNALS:
    void counted(const QMap<QString, double>& counts);

private:
    void showProducts(const std::vector<Product>& products);
    void save();

    AsyncView* _view;
    std::vector<Product> _products;
    QMap<QString, QLineEdit*> _inputs;
};

} // namespace korvel
