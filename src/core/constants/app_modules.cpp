/*
 * Keeps one constant table with a row per module, holding its key, stored name and Spanish label,
 * and answers lookups from it in both directions. Going from a key to its texts indexes the table
 * directly, while going from a name to a key scans the rows. The declared-order list is built from
 * the same table, but the listing order is a separate handwritten list. A new module therefore
 * needs its enumerator, a table row with the array size raised, and an entry in the listing order.
 */
#include "core/constants/app_modules.h"

#include <array>

namespace korvel {

namespace {

// The name is what moduleKeyFromName matches against, so changing one makes values stored under
// the old name unrecognisable; the label is display text and takes no part in lookups. The views
// point at string literals, which live as long as the program.
struct ModuleInfo
{
    ModuleKey key;
    QStringView name;
    QStringView label;
};

// Indexed by the enumeration's value, so the table must follow the declared order.
constexpr std::array<ModuleInfo, 22> modules {{
    {ModuleKey::inventory, u"inventory", u"Inventario"},
    {ModuleKey::families, u"families", u"Familias de productos"},
    {ModuleKey::priceUpdates, u"priceUpdates", u"Actualización de precios"},
    {ModuleKey::supplierImport, u"supplierImport", u"Importación desde Korvel Distribution"},
    {ModuleKey::dailyProduction, u"dailyProduction", u"Producción diaria"},
    {ModuleKey::layaways, u"layaways", u"Apartados"},
    {ModuleKey::quotes, u"quotes", u"Pedidos y cotizaciones"},
    {ModuleKey::specialPrices, u"specialPrices", u"Precios especiales"},
    {ModuleKey::batchesAndExpirations, u"batchesAndExpirations", u"Medicamentos"},
    {ModuleKey::detailedReports, u"detailedReports", u"Reportes avanzados"},
    {ModuleKey::memberships, u"memberships", u"Membresías"},
    {ModuleKey::mobileDevices, u"mobileDevices", u"Korvel Inventario (app móvil)"},
    {ModuleKey::scopedPriceUpdates, u"scopedPriceUpdates",
     u"Actualización de precios avanzada (por categoría/familia)"},
    {ModuleKey::produceWholesale, u"produceWholesale", u"Mayoreo de frutas y verduras"},
    {ModuleKey::weightedInventory, u"weightedInventory", u"Inventario ponderado"},
    {ModuleKey::recharges, u"recharges", u"Recargas telefónicas"},
    {ModuleKey::clients, u"clients", u"Clientes"},
    {ModuleKey::advancedProducts, u"advancedProducts", u"Productos avanzados"},
    {ModuleKey::productPresentations, u"productPresentations", u"Presentaciones de producto (ml, g, kg...)"},
    {ModuleKey::hardwareStore, u"hardwareStore", u"Ferretería (venta por metro y kilogramo)"},
    {ModuleKey::multiRegister, u"multiRegister", u"Modo multicaja"},
    {ModuleKey::holvano, u"holvano", u"Holvane"},
}};

// Uses the enumerator's value as the row index, without a search or a bounds check: families has
// value 1 and gets the second row. The key must be a declared enumerator that has its row.
const ModuleInfo& infoOf(ModuleKey key)
{
    return modules[static_cast<size_t>(key)];
}

} // namespace

const QList<ModuleKey>& allModuleKeys()
{
    // Built from the table on the first call and kept, so later calls return a reference to the
    // same list.
    static const QList<ModuleKey> keys = [] {
        QList<ModuleKey> result;
        for (const ModuleInfo& info : modules)
            result.append(info.key);
        return result;
    }();
    return keys;
}

const QList<ModuleKey>& moduleListingOrder()
{
    // Nothing ties this list to the table: a module left out here still has a name and a label but
    // is missing from the listing.
    static const QList<ModuleKey> order {
        ModuleKey::inventory,
        ModuleKey::families,
        ModuleKey::priceUpdates,
        ModuleKey::quotes,
        ModuleKey::specialPrices,
        ModuleKey::produceWholesale,
        ModuleKey::recharges,
        ModuleKey::clients,
        ModuleKey::productPresentations,
        ModuleKey::hardwareStore,
        ModuleKey::dailyProduction,
        ModuleKey::layaways,
        ModuleKey::batchesAndExpirations,
        ModuleKey::detailedReports,
        ModuleKey::memberships,
        ModuleKey::scopedPriceUpdates,
        ModuleKey::weightedInventory,
        ModuleKey::advancedProducts,
        ModuleKey::supplierImport,
        ModuleKey::mobileDevices,
        ModuleKey::multiRegister,
        ModuleKey::holvano,
    };
    return order;
}

QString moduleKeyName(ModuleKey key)
{
    return infoOf(key).name.toString();
}

std::optional<ModuleKey> moduleKeyFromName(QStringView name)
{
    for (const ModuleInfo& info : modules) {
        if (info.name == name)
            return info.key;
    }
    // An unknown name, an empty one or one that differs in case matches no row, and the caller
    // decides what that means.
    return std::nullopt;
}

QString moduleKeyLabel(ModuleKey key)
{
    return infoOf(key).label.toString();
}

} // namespace korvel
