/*
 * Describes the kinds of business (giros) through one constant table that gives each its stored
 * name, Spanish label and profile mode, and suggests starting modules for each. A stored text is
 * first turned into a giro by scanning the names, and the giro then indexes the table for its
 * label and mode. For example, "bakery" becomes BusinessGiro::bakery, whose mode is ventaRapida
 * and whose suggested module is dailyProduction. The suggestions live in a switch apart from the
 * table, so a new giro needs both a row and a case.
 */
#include "core/constants/business_types.h"

#include <array>

namespace korvel {

namespace {

// Names must differ between rows because they identify the giro when read back; labels need not,
// and other and otherQuickSale both show "Otro negocio", told apart by their mode.
struct GiroInfo
{
    BusinessGiro giro;
    QStringView name;
    QStringView label;
    BusinessProfileMode mode;
};

using enum BusinessProfileMode;

// Indexed by the enumeration's value, so the table must follow the declared order.
constexpr std::array<GiroInfo, 16> giros {{
    {BusinessGiro::groceryStore, u"groceryStore", u"Abarrotes", comercio},
    {BusinessGiro::hardwareStore, u"hardwareStore", u"Ferretería", comercio},
    {BusinessGiro::stationeryStore, u"stationeryStore", u"Papelería", comercio},
    {BusinessGiro::pharmacy, u"pharmacy", u"Farmacia", comercio},
    {BusinessGiro::autoPartsStore, u"autoPartsStore", u"Refaccionaria", comercio},
    {BusinessGiro::clothingStore, u"clothingStore", u"Tienda de ropa", comercio},
    {BusinessGiro::electronicsStore, u"electronicsStore", u"Electrónica", comercio},
    {BusinessGiro::gym, u"gym", u"Gimnasio", comercio},
    {BusinessGiro::veterinaryClinic, u"veterinaryClinic", u"Veterinaria", comercio},
    {BusinessGiro::other, u"other", u"Otro negocio", comercio},
    {BusinessGiro::tortilleria, u"tortilleria", u"Tortillería", ventaRapida},
    {BusinessGiro::bakery, u"bakery", u"Panadería", ventaRapida},
    {BusinessGiro::butcherShop, u"butcherShop", u"Carnicería", ventaRapida},
    {BusinessGiro::cafe, u"cafe", u"Cafetería", ventaRapida},
    {BusinessGiro::fruteria, u"fruteria", u"Frutería", ventaRapida},
    {BusinessGiro::otherQuickSale, u"otherQuickSale", u"Otro negocio", ventaRapida},
}};

// Reads the row at the enumerator's value with no bounds check, so the giro must be a declared one
// whose row sits at that position.
const GiroInfo& infoOf(BusinessGiro giro)
{
    return giros[static_cast<size_t>(giro)];
}

} // namespace

const QList<BusinessGiro>& allBusinessGiros()
{
    // Filled once from the table, in row order, on the first call; every caller shares this list.
    static const QList<BusinessGiro> all = [] {
        QList<BusinessGiro> result;
        for (const GiroInfo& info : giros)
            result.append(info.giro);
        return result;
    }();
    return all;
}

QString businessGiroName(BusinessGiro giro)
{
    return infoOf(giro).name.toString();
}

// Always yields a giro, so callers need no error path: exact names are tried first, then the older
// quick-sale value, and whatever remains becomes other.
BusinessGiro businessGiroFromStored(const std::optional<QString>& stored)
{
    // Must come before the comparisons below, which dereference the optional.
    if (!stored)
        return BusinessGiro::other;
    for (const GiroInfo& info : giros) {
        if (info.name == *stored)
            return info.giro;
    }
    // Earlier installations stored the profile name as the kind of a quick-sale business.
    if (*stored == u"ventaRapida")
        return BusinessGiro::otherQuickSale;
    // An unrecognised text ends here, which also gives the business the comercio mode, since that
    // is the mode of other.
    return BusinessGiro::other;
}

QString businessGiroLabel(BusinessGiro giro)
{
    return infoOf(giro).label.toString();
}

// The mode is never stored with the giro here but derived from its row, so the two cannot
// disagree.
BusinessProfileMode businessProfileModeOf(BusinessGiro giro)
{
    return infoOf(giro).mode;
}

QString businessProfileModeLabel(BusinessProfileMode mode)
{
    // Two-way choice: a mode other than comercio gets the quick-sale label, so a further mode
    // would need its own branch.
    return mode == comercio ? QStringLiteral("Comercio con Inventario") : QStringLiteral("Venta Rápida");
}

// Gives a suggestion computed from the giro alone; nothing is switched on or saved here.
ModuleSet recommendedModules(BusinessGiro giro)
{
    using enum ModuleKey;
    switch (giro) {
    case BusinessGiro::groceryStore:
        return {inventory, families, priceUpdates, supplierImport};
    case BusinessGiro::hardwareStore:
        // Both enumerations have a hardwareStore; the qualifier shows that this one is the module,
        // while the case above names the giro.
        return {inventory, layaways, quotes, ModuleKey::hardwareStore};
    case BusinessGiro::stationeryStore:
    case BusinessGiro::clothingStore:
        return {inventory, families};
    case BusinessGiro::pharmacy:
    case BusinessGiro::veterinaryClinic:
        return {inventory, batchesAndExpirations, detailedReports};
    case BusinessGiro::autoPartsStore:
        return {inventory, quotes};
    case BusinessGiro::electronicsStore:
        return {inventory, quotes, layaways};
    case BusinessGiro::gym:
        return {memberships, inventory};
    case BusinessGiro::other:
        return {inventory};
    case BusinessGiro::tortilleria:
    case BusinessGiro::bakery:
    case BusinessGiro::cafe:
        return {dailyProduction};
    case BusinessGiro::fruteria:
        return {produceWholesale};
    case BusinessGiro::butcherShop:
    case BusinessGiro::otherQuickSale:
        // These two giros have no suggested modules, so they leave the switch and reach the empty
        // set below. Listing them explicitly, with no default, lets a compiler warn about a giro
        // that has no case.
        break;
    }
    return {};
}

} // namespace korvel
