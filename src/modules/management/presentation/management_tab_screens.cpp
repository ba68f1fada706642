/*
 * Maps an inner tab to a newly built screen, handing the shared services and the parent on to it.
 * Each call allocates another widget and remembers none, so a caller that wants one screen per tab
 * must keep the pointer, as ManagementScreen::tabScreen() does. The parent given here owns the
 * result.
 */
#include "modules/management/presentation/management_tab_screens.h"

#include "modules/management/presentation/catalog_transfer_screen.h"
#include "modules/management/presentation/family_list_screen.h"
#include "modules/management/presentation/inventory_home_screen.h"
#include "modules/management/presentation/movement_history_screen.h"
#include "modules/management/presentation/negative_stock_screen.h"
#include "modules/management/presentation/product_kardex_screen.h"
#include "modules/pricing/presentation/special_rules_screen.h"
#include "modules/products/presentation/product_form_screen.h"
#include "modules/products/presentation/product_list_screen.h"

#include <QWidget>

namespace korvel {

QWidget* createManagementTabScreen(ManagementTab tab, AppServices& services, QWidget* parent)
{
    // Without a default label, a compiler that checks enum switches can point out a tab added
    // without a case.
    switch (tab) {
    case ManagementTab::Inventory:
        return new InventoryHomeScreen(services, parent);
    case ManagementTab::Create:
        return new ProductFormScreen(services, std::nullopt, true, false, parent);
    case ManagementTab::ProductList:
        return new ProductListScreen(services, parent);
    case ManagementTab::Family:
        return new FamilyListScreen(services, parent);
    case ManagementTab::Kardex:
        return new ProductKardexScreen(services, parent);
    case ManagementTab::Movements:
        return new MovementHistoryScreen(services, parent);
    case ManagementTab::NegativeStock:
        return new NegativeStockScreen(services, parent);
    case ManagementTab::Catalog:
        return new CatalogTransferScreen(services, parent);
    case ManagementTab::Rules:
        return new SpecialRulesScreen(services, parent);
    }
    // Reached only when no case matched, for example after casting an out-of-range number to the
    // enumeration.
    return new QWidget(parent);
}

} // namespace korvel
