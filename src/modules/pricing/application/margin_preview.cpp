/*
 * Sorts products by whether they have a usable cost, then prices the first group from its cost and
 * derives a cost for the second from its sale price.
 */
#include "modules/pricing/application/margin_preview.h"

namespace korvel {

MarginPreview MarginPreview::split(const std::vector<Product>& products, FamilySalePrices familyPrices)
{
    MarginPreview preview;
    preview.familyPrices = std::move(familyPrices);
    for (const Product& product : products) {
        // A stored cost of 0 counts as no cost.
        if (product.costPriceCents && *product.costPriceCents >= 1)
            preview.withCost.push_back(product);
        else
            preview.withoutCost.push_back(product);
    }
    return preview;
}

std::optional<qint64> MarginPreview::newPrice(const Product& product, const MarginRule& rule, PricingMethod method,
                                              const AutoRoundingConfig& rounding) const
{
    // Family prices take part here, so the result can depend on more than the margin.
    return familyPrices.marginPrice(product, rule.marginForCost(product.costPriceCents.value_or(0)), method, rounding);
}

qint64 MarginPreview::costToAssign(const Product& product, const MarginRule& rule, PricingMethod method)
{
    if (product.salePriceCents < 1)
        return 0;
    return InversePricingExtension::suggestedCostForMargin(method, product.salePriceCents, rule.marginForCost(0));
}

} // namespace korvel
