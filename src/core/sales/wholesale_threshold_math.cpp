/*
 * Walks the modes once and keeps the cheapest rule met so far, starting from the sale price so
 * that a rule has to undercut it.
 */
#include "core/sales/wholesale_threshold_math.h"

namespace korvel {

std::optional<SaleMode> WholesaleThresholdMath::bestRule(qint64 salePriceCents, const std::vector<SaleMode>& modes,
                                                         double quantity)
{
    qint64 bestPrice = salePriceCents;
    std::optional<SaleMode> best;
    for (const SaleMode& mode : modes) {
        if (mode.modeType != u"wholesale_threshold" || !mode.presetQuantity || !(*mode.presetQuantity > 0)
            || !mode.presetPriceCents)
            continue;
        // The tolerance lets a quantity of 11.9999995 reach a threshold of 12, and the strict
        // price comparison keeps the earlier of two equal rules.
        if (quantity + 1e-6 >= *mode.presetQuantity && *mode.presetPriceCents < bestPrice) {
            best = mode;
            bestPrice = *mode.presetPriceCents;
        }
    }
    return best;
}

} // namespace korvel
