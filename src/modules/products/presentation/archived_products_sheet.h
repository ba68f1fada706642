#pragma once

#include "database/tables/products_table.h"

#include <QDialog>
#include <vector>

namespace korvel {

class AppServices;
class AsyncView;

/** The owner's list of archived products, kept live, each to restore or delete for good. */
class ArchivedProductsSheet : public QDialog
{
    Q_OBJECT

public:
    ArchivedProductsSheet(AppServices& services, QWidget* parent);

private:
    void showProducts(const std::vector<Product>& products);

    AppServices& _services;
    AsyncView* _view;
};

} // namespace korvel
