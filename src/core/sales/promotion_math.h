#pragma once

#include "core/sales/promotion_result.h"

#include <optional>
#include <vector>

namespace korvel {

/** Works out what a product's bundle promotions ("n units for a price") save on a quantity. */
class PromotionMath
{
public:
    /**
     * The "promotion" mode that saves the most on quantity at salePriceCents: whole bundles at the
     * bundle price, the rest at the sale price. A later promotion must save strictly more to win.
     * Nothing when no promotion saves anything.
     */
    static std::optional<PromotionResult> bestResult(qint64 salePriceCents, const std::vector<SaleMode>& modes,
                                                     double quantity);
};

} // namespace korvel
