#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** How a margin percent relates cost and sale price. */
enum class PricingMethod
{
    /** The percent is added to the cost: price = cost × (1 + p/100). */
    Markup,
    /** The percent is the share of the final price that is profit: price = cost / (1 − p/100). */
    GrossMargin,
};

/** The stored text of a method ("markup", "grossMargin"), also sent over the LAN. */
QString pricingMethodStorageValue(PricingMethod method);
/** The label shown on screens: "Margen sobre costo" or "Margen bruto sobre venta". */
QString pricingMethodLabel(PricingMethod method);
/** The method whose stored text is exactly @p stored; anything else, or nothing, is GrossMargin. */
PricingMethod pricingMethodFromStorage(const std::optional<QString>& stored);

/** The inverse of Money::suggestedPriceForMargin, used where a cost is proposed from a typed price. */
class InversePricingExtension
{
public:
    /**
     * The cost that gives @p marginPercent at @p salePriceCents: 0 for a price of 0 or less, and 0 when
     * the method's factor (1 − p/100 for gross margin, 1 + p/100 for markup) is not above zero.
     */
    static qint64 suggestedCostForMargin(PricingMethod method, qint64 salePriceCents, double marginPercent);
};

} // namespace korvel
