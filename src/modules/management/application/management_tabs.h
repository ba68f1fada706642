#pragma once

#include "modules/shell/application/shell_access.h"

#include <QString>
#include <array>

namespace korvel {

/** The inner tabs of the "Gestión" frame, in bar order. */
enum class ManagementTab
{
    Inventory = 0,
    Create = 1,
    ProductList = 2,
    Family = 3,
    Kardex = 4,
    Movements = 5,
    NegativeStock = 6,
    Catalog = 7,
    Rules = 8,
};

/** Where the keyboard focus goes when a tab is reached. */
enum class ManagementFocus
{
    Frame,
    InventorySearch,
    ProductListSearch,
    KardexSearch,
    MovementsSearch,
};

struct ManagementTabInfo
{
    ManagementTab tab;
    QString label;
    /** The function key that opens it, or 0. */
    int key;
    ManagementFocus focus;
};

inline constexpr int ManagementTabCount = 9;
/** The tab every user may open; a user on a forbidden tab is sent here. */
inline constexpr int ManagementFallbackTab = 2;

/** The nine tabs in bar order. */
const std::array<ManagementTabInfo, ManagementTabCount>& managementTabs();

/** Whether the current user may open tab @p index (0 to 8). */
bool canOpenManagementTab(int index, const ShellAccess& access);

} // namespace korvel
