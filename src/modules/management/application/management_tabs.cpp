/*
 * Describes the inner tabs of the management frame in one fixed table and decides which of them
 * the current user may open. Both functions work on the same numbering: a tab's position in the
 * table is its enum value, and that value is the index the access check takes. A new tab therefore
 * needs an enum value, a table row, a case in the switch and a higher ManagementTabCount.
 */
#include "modules/management/application/management_tabs.h"

namespace korvel {

const std::array<ManagementTabInfo, ManagementTabCount>& managementTabs()
{
    using Tab = ManagementTab;
    using Focus = ManagementFocus;
    // Built on the first call and shared by later ones. Rows must keep the enum's order, since
    // callers may index by tab; key 0 means no shortcut.
    static const std::array<ManagementTabInfo, ManagementTabCount> tabs {{
        {Tab::Inventory, QStringLiteral("Inventario (F4)"), Qt::Key_F4, Focus::InventorySearch},
        {Tab::Create, QStringLiteral("Crear (F5)"), Qt::Key_F5, Focus::Frame},
        {Tab::ProductList, QStringLiteral("Productos creados (F6)"), Qt::Key_F6, Focus::ProductListSearch},
        {Tab::Family, QStringLiteral("Familia (F7)"), Qt::Key_F7, Focus::Frame},
        {Tab::Kardex, QStringLiteral("Kardex (F8)"), Qt::Key_F8, Focus::KardexSearch},
        {Tab::Movements, QStringLiteral("Movimientos (F9)"), Qt::Key_F9, Focus::MovementsSearch},
        {Tab::NegativeStock, QStringLiteral("Productos negativos"), 0, Focus::Frame},
        {Tab::Catalog, QStringLiteral("Catálogo"), 0, Focus::Frame},
        {Tab::Rules, QStringLiteral("Reglas"), 0, Focus::Frame},
    }};
    return tabs;
}

bool canOpenManagementTab(int index, const ShellAccess& access)
{
    // An index outside the enum, such as 9, matches no case and ends at the final false.
    switch (ManagementTab(index)) {
    case ManagementTab::Inventory:
        return access.can(QStringLiteral("receive_inventory")) || access.can(QStringLiteral("inventory_adjustments"));
    case ManagementTab::Create:
        return access.can(QStringLiteral("create_products"));
    case ManagementTab::ProductList:
        return true;
    case ManagementTab::Family:
        return access.can(QStringLiteral("manage_families"));
    case ManagementTab::Kardex:
        return access.can(QStringLiteral("kardex"));
    case ManagementTab::Movements:
        return access.can(QStringLiteral("movements"));
    case ManagementTab::NegativeStock:
        // The administrative rule itself, not a permission key.
        return access.isAdmin();
    case ManagementTab::Catalog:
        return access.can(QStringLiteral("catalog"));
    case ManagementTab::Rules:
        return access.can(QStringLiteral("special_rules"));
    }
    return false;
}

} // namespace korvel
