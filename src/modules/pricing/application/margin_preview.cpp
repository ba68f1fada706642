#include "modules/pricing/application/margin_preview.h"

namespace korvel {

MarginPreview MarginPreview::split(const std::vector<Product>& products)
{
    MarginPreview preview;
    for (const Product& product : products) {
        if (product.costPriceCents && *product.costPriceCents >= 1)
            preview.withCost.push_back(product);
        else
            preview.withoutCost.push_back(product);
    }
    return preview;
}

std::optional<qint64> MarginPreview::newPrice(const Product& product, const MarginRule& rule, PricingMethod method,
                                              const AutoRoundingConfig& rounding)
{
    const qint64 cost = product.costPriceCents.value_or(0);
    return acceptedSalePriceForCost(cost, method, rule.marginForCost(cost), rounding);
}

qint64 MarginPreview::costToAssign(const Product& product, const MarginRule& rule, PricingMethod method)
{
    if (product.salePriceCents < 1)
        return 0;
    return InversePricingExtension::suggestedCostForMargin(method, product.salePriceCents, rule.marginForCost(0));
}

} // namespace korvel
