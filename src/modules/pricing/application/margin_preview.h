#pragma once

#include "database/tables/products_table.h"
#include "korvel_register_shared/pricing_rules.h"
#include "modules/pricing/application/margin_rule.h"
#include "repositories/family_sale_prices.h"

#include <vector>

namespace korvel {

/** The products of a mass update split by whether they have a purchase price, each part in read order. */
struct MarginPreview
{
    /** Products with a cost of at least 1 cent: they get a new price. */
    std::vector<Product> withCost;
    /** Products without a cost or with a cost below 1 cent: they keep their price. */
    std::vector<Product> withoutCost;

    /** The prices families impose on their members, as read with the products. */
    FamilySalePrices familyPrices;

    static MarginPreview split(const std::vector<Product>& products, FamilySalePrices familyPrices = {});

    /**
     * The sale price the rule gives a product with a cost (what the apply writes); nothing for a margin the
     * method refuses or a price beyond the largest amount that may be entered (the apply leaves it).
     */
    std::optional<qint64> newPrice(const Product& product, const MarginRule& rule, PricingMethod method,
                                   const AutoRoundingConfig& rounding) const;
    /**
     * The cost the cost fill assigns a product without one: its sale price less the rule's margin for a
     * cost of 0; 0 (nothing to write) for a sale price below 1 cent.
     */
    static qint64 costToAssign(const Product& product, const MarginRule& rule, PricingMethod method);
};

} // namespace korvel
