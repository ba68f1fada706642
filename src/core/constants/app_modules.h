#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace korvel {

/**
 * A switchable feature set of the installation. The business profile stores the active ones by their
 * declared names (moduleKeyName), so the names never change; new values go at the end.
 */
enum class ModuleKey
{
    inventory,
    families,
    priceUpdates,
    supplierImport,
    dailyProduction,
    layaways,
    quotes,
    specialPrices,
    batchesAndExpirations,
    detailedReports,
    memberships,
    mobileDevices,
    scopedPriceUpdates,
    produceWholesale,
    weightedInventory,
    recharges,
    clients,
    advancedProducts,
    productPresentations,
    hardwareStore,
    multiRegister,
    holvano,
};

/** Every module in declared order. */
const QList<ModuleKey>& allModuleKeys();

/** The order in which the screens that switch modules list them (not the declared order). */
const QList<ModuleKey>& moduleListingOrder();

/** The stored name of a module: its declared name, such as "batchesAndExpirations". */
QString moduleKeyName(ModuleKey key);

/** The module whose declared name is exactly name (case-sensitive), or nothing. */
std::optional<ModuleKey> moduleKeyFromName(QStringView name);

/** The Spanish label shown wherever modules are listed. */
QString moduleKeyLabel(ModuleKey key);

} // namespace korvel
