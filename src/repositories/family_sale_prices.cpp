/*
 * Decides when a family's suggested amounts override those of its members. The static lookups
 * query one family at a time, while load() takes a snapshot of all imposed sale prices so that
 * many products can be priced without a query each. A snapshot does not follow later changes to
 * families.
 */
#include "repositories/family_sale_prices.h"

#include "korvel_core_sql/sql_connection.h"

namespace korvel {

bool FamilySalePrices::imposesPrices(const QString& inventoryMode)
{
    return inventoryMode == QStringLiteral("shared") || inventoryMode == QStringLiteral("detailed");
}

// No id, an id that finds no family and a mode that imposes nothing all end in the same empty
// answer.
std::optional<Family> FamilySalePrices::imposingFamily(SqlConnection& db, const std::optional<QString>& familyId)
{
    if (!familyId)
        return std::nullopt;
    std::optional<Family> family
        = db.selectOne<FamiliesTable>(QStringLiteral("SELECT * FROM families WHERE id = ?"), {*familyId});
    if (!family || !imposesPrices(family->inventoryMode))
        return std::nullopt;
    return family;
}

// Tests whether a price is present, not its size, so a suggested price of 0 still counts as set.
std::optional<Family> FamilySalePrices::priceSetter(SqlConnection& db, const std::optional<QString>& familyId)
{
    std::optional<Family> family = imposingFamily(db, familyId);
    return family && family->suggestedSalePriceCents ? family : std::nullopt;
}

QString FamilySalePrices::setByFamilyMessage(const QString& familyName)
{
    return QStringLiteral("El precio lo fija la familia «") + familyName + QStringLiteral("».");
}

std::optional<Family> FamilySalePrices::costSetter(SqlConnection& db, const std::optional<QString>& familyId)
{
    std::optional<Family> family = imposingFamily(db, familyId);
    return family && family->suggestedCostPriceCents ? family : std::nullopt;
}

QString FamilySalePrices::costSetByFamilyMessage(const QString& familyName)
{
    return QStringLiteral("El costo lo fija la familia «") + familyName + QStringLiteral("».");
}

FamilySalePrices FamilySalePrices::load(SqlConnection& db)
{
    FamilySalePrices prices;
    for (const Family& family : db.select<FamiliesTable>(QStringLiteral("SELECT * FROM families"))) {
        if (imposesPrices(family.inventoryMode) && family.suggestedSalePriceCents)
            prices._prices.insert(family.id, *family.suggestedSalePriceCents);
    }
    return prices;
}

std::optional<qint64> FamilySalePrices::of(const std::optional<QString>& familyId) const
{
    if (!familyId)
        return std::nullopt;
    const auto found = _prices.constFind(*familyId);
    return found == _prices.cend() ? std::nullopt : std::optional<qint64>(*found);
}

// The margin is worked out first even if the family's price will replace it, because an invalid
// margin must give nothing for members too. A product without a cost is priced from 0. If the
// margin gives 1250 and the family imposes 1500, the result is 1500; without an imposing family it
// is 1250.
std::optional<qint64> FamilySalePrices::marginPrice(const Product& product, double marginPercent,
                                                    PricingMethod method, const AutoRoundingConfig& rounding) const
{
    const std::optional<qint64> suggested
        = acceptedSalePriceForCost(product.costPriceCents.value_or(0), method, marginPercent, rounding);
    if (!suggested)
        return std::nullopt;
    return of(product.familyId).value_or(*suggested);
}

} // namespace korvel
