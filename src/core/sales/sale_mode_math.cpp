/*
 * Resolves a sale mode to a quantity and unit price. Steps and preset quantities pass through
 * usableQuantity first, so zero, negative, infinite and NaN values behave like absent ones and
 * never become divisors.
 */
#include "core/sales/sale_mode_math.h"

#include <cmath>

namespace korvel {

namespace {

std::optional<double> usableQuantity(const std::optional<double>& quantity)
{
    if (quantity && std::isfinite(*quantity) && *quantity > 0)
        return quantity;
    return std::nullopt;
}

} // namespace

SaleModeLine SaleModeMath::resolvePreset(const SaleMode& mode, qint64 salePriceCents)
{
    // A stated quantity wins over the price. Without one, a preset of 1500 cents at 2000 per unit
    // becomes 0.75 units at 2000.
    const std::optional<double> presetQuantity = usableQuantity(mode.presetQuantity);
    double quantity = 1;
    if (presetQuantity)
        quantity = *presetQuantity;
    else if (mode.presetPriceCents && salePriceCents >= 1)
        quantity = double(*mode.presetPriceCents) / double(salePriceCents);

    qint64 unitPrice = salePriceCents;
    // The preset price is spread over the stated quantity and rounded to a cent: 2500 for 2 units
    // gives 1250 each.
    if (presetQuantity && mode.presetPriceCents)
        unitPrice = std::llround(double(*mode.presetPriceCents) / quantity);
    return {quantity, unitPrice};
}

std::optional<SaleModeLine> SaleModeMath::resolveDefault(const SaleMode& mode, qint64 salePriceCents)
{
    if (mode.modeType == u"preset")
        return resolvePreset(mode, salePriceCents);
    if (mode.modeType == u"weight") {
        if (const std::optional<double> step = usableQuantity(mode.allowedIncrement))
            return resolveWeight(mode, salePriceCents, *step);
    }
    return std::nullopt;
}

std::optional<SaleModeLine> SaleModeMath::resolveWeight(const SaleMode& mode, qint64 salePriceCents, double quantity)
{
    if (!(quantity > 0) || !isAllowedQuantity(mode.allowedIncrement, quantity))
        return std::nullopt;
    return SaleModeLine {quantity, salePriceCents};
}

bool SaleModeMath::isAllowedQuantity(std::optional<double> allowedIncrement, double quantity)
{
    const std::optional<double> step = usableQuantity(allowedIncrement);
    if (!step)
        return quantity > 0;
    // Division in binary leaves small errors, as 0.3 / 0.1 falls just under 3, hence the
    // tolerance. With a step of 0.25, 0.75 passes as 3 steps and 0.8 fails at 3.2. The minimum of
    // one step rejects 0, which is itself a whole number.
    const double steps = quantity / *step;
    const double wholeSteps = std::round(steps);
    return std::abs(steps - wholeSteps) < 1e-6 && wholeSteps >= 1;
}

std::optional<SaleModeLine> SaleModeMath::resolveAmount(qint64 amountCents, qint64 salePriceCents)
{
    if (amountCents < 1 || salePriceCents < 1)
        return std::nullopt;
    return SaleModeLine {double(amountCents) / double(salePriceCents), salePriceCents};
}

} // namespace korvel
