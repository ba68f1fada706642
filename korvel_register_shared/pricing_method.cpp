/*
 * Translates pricing methods to and from their stored text, gives their screen labels, and works
 * back from a sale price to a cost in whole basis points.
 */
#include "korvel_register_shared/pricing_method.h"

#include "korvel_register_shared/money.h"

namespace korvel {

QString pricingMethodStorageValue(PricingMethod method)
{
    return method == PricingMethod::Markup ? QStringLiteral("markup") : QStringLiteral("grossMargin");
}

QString pricingMethodLabel(PricingMethod method)
{
    return method == PricingMethod::Markup ? QStringLiteral("Margen sobre costo")
                                           : QStringLiteral("Margen bruto sobre venta");
}

PricingMethod pricingMethodFromStorage(const std::optional<QString>& stored)
{
    if (stored && *stored == pricingMethodStorageValue(PricingMethod::Markup))
        return PricingMethod::Markup;
    return PricingMethod::GrossMargin;
}

qint64 InversePricingExtension::suggestedCostForMargin(PricingMethod method, qint64 salePriceCents,
                                                       double marginPercent)
{
    const std::optional<qint64> basisPoints = percentToBasisPoints(marginPercent);
    if (salePriceCents <= 0 || !basisPoints)
        return 0;
    constexpr qint64 whole = 10000;
    // For a price of 1000 at 20 % (2000 basis points), gross margin gives 1000 × 8000 / 10000 =
    // 800, and markup gives 1000 × 10000 / 12000, about 833. The tests above zero keep a cost from
    // turning negative and the markup divisor from being zero or less.
    if (method == PricingMethod::GrossMargin)
        return whole - *basisPoints > 0 ? scaledCents(salePriceCents, whole - *basisPoints, whole) : 0;
    return whole + *basisPoints > 0 ? scaledCents(salePriceCents, whole, whole + *basisPoints) : 0;
}

} // namespace korvel
