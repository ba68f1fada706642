/*
 * Decides which margins are acceptable, which tier of margin applies, and how costs, prices and
 * ticket totals become the cents that are stored or charged. A suggested price passes through the
 * margin check, the price formula, the entry bound and then the cash rounding, in that order. The
 * accepted variant runs the same path but turns a refusal into an empty result. The functions keep
 * no state: switches and limits come in with the configuration given by the caller.
 */
#include "korvel_register_shared/pricing_rules.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/cash_rounding.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

namespace {

// 100 % in basis points.
constexpr qint64 wholeInBasisPoints = 10000;

// The steps of the cash rounding: half a peso.
constexpr qint64 cashStepCents = 50;

} // namespace

bool isValidMarginPercent(PricingMethod method, double marginPercent)
{
    // NaN compares false with everything, so the test below zero alone would let it through.
    if (!std::isfinite(marginPercent) || marginPercent < 0)
        return false;
    // Prices are worked out from whole basis points: the margin is judged as it will be used.
    const std::optional<qint64> basisPoints = percentToBasisPoints(marginPercent);
    if (!basisPoints)
        return false;
    // Markup has no ceiling of its own beyond what fits in basis points, while gross margin stops
    // at 9999, because 10000 would leave no share of the price for the cost.
    return method != PricingMethod::GrossMargin || *basisPoints < wholeInBasisPoints;
}

QString invalidMarginMessage(PricingMethod method)
{
    return method == PricingMethod::GrossMargin ? QStringLiteral("El margen bruto debe estar entre 0% y menos de 100%.")
                                                : QStringLiteral("El margen sobre costo debe ser un porcentaje positivo o cero.");
}

void requireValidMarginPercent(PricingMethod method, double marginPercent)
{
    if (!isValidMarginPercent(method, marginPercent))
        throw ArgumentError(invalidMarginMessage(method));
}

qint64 SteppedMarginConfig::thresholdCents() const
{
    return roundedCents(thresholdAmount * 100.0);
}

bool SteppedMarginConfig::isValidFor(PricingMethod method) const
{
    return std::isfinite(thresholdAmount) && thresholdAmount >= 0 && isValidMarginPercent(method, marginBelowPercent)
        && isValidMarginPercent(method, marginAbovePercent);
}

double SteppedMarginConfig::resolveMarginForCost(qint64 costCents, double fallbackMarginPercent) const
{
    if (!enabled)
        return fallbackMarginPercent;
    // A cost equal to the limit already belongs to the upper tier: with the defaults, 4999 cents
    // takes 30 % and 5000 takes 20 %.
    return costCents < thresholdCents() ? marginBelowPercent : marginAbovePercent;
}

double SteppedMarginConfig::resolveMarginForSale(qint64 salePriceCents, PricingMethod method,
                                                 double fallbackMarginPercent) const
{
    if (!enabled)
        return fallbackMarginPercent;
    const qint64 limit = thresholdCents();
    if (InversePricingExtension::suggestedCostForMargin(method, salePriceCents, marginBelowPercent) < limit)
        return marginBelowPercent;
    // Matters when the upper margin is the larger one. With a limit of 5000, 20 % below and 30 %
    // above under gross margin, a price of 6500 gives a cost of 5200 under the first and 4550
    // under the second; the upper margin would thus yield a cost of the lower tier.
    if (InversePricingExtension::suggestedCostForMargin(method, salePriceCents, marginAbovePercent) < limit)
        return marginBelowPercent;
    return marginAbovePercent;
}

bool WeightedInventorySettings::appliesTo(const std::optional<QString>& categoryId) const
{
    return enabled && categoryId && categoryIds.contains(*categoryId);
}

qint64 payableTotalCents(qint64 subtotalCents, qint64 discountCents, const AutoRoundingConfig& rounding)
{
    if (subtotalCents < 0)
        throw ArgumentError(QStringLiteral("El subtotal no puede ser negativo."));
    // A discount larger than the subtotal gives 0, and a negative one cannot raise the total. The
    // negative subtotal is refused first because std::clamp needs its lower limit not to exceed
    // the upper.
    const qint64 base = std::clamp(subtotalCents - discountCents, qint64(0), subtotalCents);
    if (!rounding.salesEnabled || base < 1)
        return base;
    return roundCashTotalCents(base);
}

qint64 roundedSalePriceCents(qint64 priceCents, std::optional<qint64> costCents, const AutoRoundingConfig& rounding)
{
    if (!rounding.enabled || priceCents <= 0)
        return priceCents;
    const qint64 rounded = roundCashTotalCents(priceCents);
    // The floor is at least 1 cent, so with no cost or a cost of 0 a small price still cannot be
    // rounded down to nothing.
    const qint64 lowest = std::max<qint64>(costCents.value_or(0), 1);
    if (rounded >= priceCents || rounded >= lowest)
        return rounded;
    // Rounding went down and under the cost: up to the next half peso instead.
    if (priceCents > std::numeric_limits<qint64>::max() - cashStepCents)
        return priceCents;
    // Adds what is missing to the next multiple of 50: a price of 110 gives 110 + 50 − 10 = 150.
    // The test before it keeps the addition from overflowing.
    return priceCents + cashStepCents - priceCents % cashStepCents;
}

qint64 suggestedSalePriceForCost(qint64 costCents, PricingMethod method, double marginPercent,
                                 const AutoRoundingConfig& rounding)
{
    requireValidMarginPercent(method, marginPercent);
    const qint64 price = Money::suggestedPriceForMargin(costCents, method, marginPercent);
    EntryBounds::requireAmount(price);
    return roundedSalePriceCents(price, costCents, rounding);
}

std::optional<qint64> acceptedSalePriceForCost(qint64 costCents, PricingMethod method, double marginPercent,
                                               const AutoRoundingConfig& rounding)
{
    // The cost is tested here because suggestedSalePriceForCost() checks only the margin and the
    // resulting price.
    if (!isValidMarginPercent(method, marginPercent) || !EntryBounds::isAcceptedAmount(costCents))
        return std::nullopt;
    try {
        return suggestedSalePriceForCost(costCents, method, marginPercent, rounding);
    } catch (const ArgumentError&) {
        // A price too large for 64-bit cents or for the entry bound: nothing to suggest.
        return std::nullopt;
    }
}

qint64 weightedCostPriceCents(std::optional<qint64> currentCostCents, qint64 incomingCostCents, double currentQuantity,
                              double incomingQuantity)
{
    // The last test also covers a negative incoming quantity that uses up the stock, which would
    // otherwise make the divisor zero or negative.
    if (currentQuantity <= 0 || !currentCostCents || currentQuantity + incomingQuantity <= 0)
        return incomingCostCents;
    // For example, 10 units at 100 and 5 at 130 make 1650, and 1650 / 15 gives a cost of 110.
    const double total = currentQuantity * static_cast<double>(*currentCostCents)
        + incomingQuantity * static_cast<double>(incomingCostCents);
    return roundToCents(total / (currentQuantity + incomingQuantity)).value_or(incomingCostCents);
}

} // namespace korvel
