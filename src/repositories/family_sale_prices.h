#pragma once

#include "database/tables/families_table.h"
#include "database/tables/products_table.h"
#include "korvel_register_shared/pricing_rules.h"

#include <QHash>
#include <QString>
#include <optional>

namespace korvel {

class SqlConnection;

/**
 * The sale prices (and costs) that families impose on their members. A "shared" or "detailed" family with a
 * suggested sale price sets the price of every product in it: a price worked out for one member from its own
 * cost would leave it apart from its family and its siblings. Its suggested cost, when it has one, is every
 * member's cost the same way.
 */
class FamilySalePrices
{
public:
    /** True when a family in @p inventoryMode imposes its suggested prices on its members. */
    static bool imposesPrices(const QString& inventoryMode);

    /** The family @p familyId when its mode imposes its suggested prices on its members; nothing otherwise. */
    static std::optional<Family> imposingFamily(SqlConnection& db, const std::optional<QString>& familyId);
    /**
     * The family @p familyId when it sets its members' sale price (a "shared" or "detailed" family with a
     * suggested sale price); nothing otherwise.
     */
    static std::optional<Family> priceSetter(SqlConnection& db, const std::optional<QString>& familyId);
    /** The refusal of a member's own sale price: "El precio lo fija la familia «name»." */
    static QString setByFamilyMessage(const QString& familyName);
    /**
     * The family @p familyId when it sets its members' cost (a "shared" or "detailed" family with a
     * suggested cost): each member holds that cost, as it holds the family's sale price. Nothing otherwise.
     */
    static std::optional<Family> costSetter(SqlConnection& db, const std::optional<QString>& familyId);
    /** The refusal of a member's own cost: "El costo lo fija la familia «name»." */
    static QString costSetByFamilyMessage(const QString& familyName);

    /** The imposed prices of every family stored now. */
    static FamilySalePrices load(SqlConnection& db);

    /** The price the family @p familyId imposes, in cents; nothing when it imposes none. */
    std::optional<qint64> of(const std::optional<QString>& familyId) const;

    /**
     * The sale price a margin gives @p product: its family's imposed price, else acceptedSalePriceForCost of
     * its cost. Nothing for a margin that is not valid for @p method, family or not, or for a price beyond
     * the largest amount that may be entered.
     */
    std::optional<qint64> marginPrice(const Product& product, double marginPercent, PricingMethod method,
                       const AutoRoundingConfig& rounding) const;

private:
    QHash<QString, qint64> _prices;
};

} // namespace korvel
