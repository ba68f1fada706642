#pragma once

#include "database/tables/families_table.h"
#include "database/tables/products_table.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace korvel {

class AppServices;
class ProductSearchProvider;

/**
 * "Asignar" of a family: a search over every product that is not archived, leaving out the family's
 * own members; Enter or a click moves the chosen product into the family and the dialog stays open
 * for the next one.
 */
class FamilyAssignDialog : public QDialog
{
    Q_OBJECT

public:
    FamilyAssignDialog(AppServices& services, const Family& family, QWidget* parent = nullptr);

    void assign(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProducts(const std::vector<Product>& products);
    void showMessage(const QString& text);

    AppServices& _services;
    const Family _family;
    QLineEdit* _search;
    QLabel* _message;
    QListWidget* _list;
    ProductSearchProvider* _provider;
    std::vector<Product> _products;
};

} // namespace korvel
