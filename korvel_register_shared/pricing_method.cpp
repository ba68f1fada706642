#include "korvel_register_shared/pricing_method.h"

#include "korvel_register_shared/money.h"

namespace korvel {

QString pricingMethodStorageValue(PricingMethod method)
{
    return method == PricingMethod::Markup ? QStringLiteral("markup") : QStringLiteral("grossMargin");
}

QString pricingMethodLabel(PricingMethod method)
{
    return method == PricingMethod::Markup ? QStringLiteral("Markup sobre costo")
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
    if (salePriceCents <= 0)
        return 0;
    const double price = static_cast<double>(salePriceCents);
    if (method == PricingMethod::GrossMargin) {
        const double factor = 1.0 - marginPercent / 100.0;
        return factor > 0 ? roundedCents(price * factor) : 0;
    }
    const double divisor = 1.0 + marginPercent / 100.0;
    return divisor > 0 ? roundedCents(price / divisor) : 0;
}

} // namespace korvel
