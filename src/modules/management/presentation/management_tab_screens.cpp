#include "modules/management/presentation/management_tab_screens.h"

#include "modules/management/presentation/inventory_home_screen.h"
#include "modules/management/presentation/negative_stock_screen.h"
#include "modules/products/presentation/product_form_screen.h"
#include "modules/products/presentation/product_list_screen.h"
#include "shared/widgets/placeholder_screen.h"

namespace korvel {

QWidget* createManagementTabScreen(ManagementTab tab, AppServices& services, QWidget* parent)
{
    switch (tab) {
    case ManagementTab::Inventory:
        return new InventoryHomeScreen(services, parent);
    case ManagementTab::Create:
        return new ProductFormScreen(services, std::nullopt, true, parent);
    case ManagementTab::ProductList:
        return new ProductListScreen(services, parent);
    case ManagementTab::Family:
        return new PlaceholderScreen(QStringLiteral("Familias"), parent);
    case ManagementTab::Kardex:
        return new PlaceholderScreen(QStringLiteral("Kardex"), parent);
    case ManagementTab::Movements:
        return new PlaceholderScreen(QStringLiteral("Movimientos"), parent);
    case ManagementTab::NegativeStock:
        return new NegativeStockScreen(services, parent);
    case ManagementTab::Catalog:
        return new PlaceholderScreen(QStringLiteral("Catálogo"), parent);
    case ManagementTab::Rules:
        return new PlaceholderScreen(QStringLiteral("Reglas"), parent);
    }
    return new PlaceholderScreen(QString(), parent);
}

} // namespace korvel
