#pragma once

#include "database/tables/products_table.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace korvel {

class AppServices;
class ProductSearchProvider;

/**
 * "Buscar producto para unir": a search over the catalogue that leaves out the product under review and
 * archived ones, five results at most. Enter or "Seleccionar" closes it with the chosen product.
 */
class SelectProductSearchDialog : public QDialog
{
    Q_OBJECT

public:
    SelectProductSearchDialog(AppServices& services, const QString& reviewedProductId, QWidget* parent = nullptr);

    std::optional<Product> chosen() const { return _chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void showResults(const std::vector<Product>& products);
    void choose(int row);

    const QString _reviewedProductId;
    QLineEdit* _search;
    QLabel* _noResults;
    QListWidget* _list;
    ProductSearchProvider* _provider;
    std::vector<Product> _results;
    std::optional<Product> _chosen;
};

} // namespace korvel
