/*
 * Compares the regular price of a quantity with its price under each bundle promotion and keeps
 * the largest saving.
 */
#include "core/sales/promotion_math.h"

#include <cmath>

namespace korvel {

std::optional<PromotionResult> PromotionMath::bestResult(qint64 salePriceCents, const std::vector<SaleMode>& modes,
                                                         double quantity)
{
    const qint64 regular = std::llround(double(salePriceCents) * quantity);
    std::optional<PromotionResult> best;
    for (const SaleMode& mode : modes) {
        // Written as a negated comparison so that NaN is skipped along with zero and negatives;
        // the division below relies on it.
        if (mode.modeType != u"promotion" || !mode.presetQuantity || !(*mode.presetQuantity > 0)
            || !mode.presetPriceCents)
            continue;
        const double bundleQuantity = *mode.presetQuantity;
        const double bundles = std::floor(quantity / bundleQuantity);
        if (bundles < 1)
            continue;
        const qint64 rest = std::llround((quantity - bundles * bundleQuantity) * double(salePriceCents));
        // At 1000 cents, 7 units with 3 for 2500 save 7000 - 2 * 2500 - 1000 = 1000.
        const qint64 saving = regular - qint64(bundles) * *mode.presetPriceCents - rest;
        if (saving <= 0)
            continue;
        if (!best || saving > best->savingCents)
            best = PromotionResult {mode, saving};
    }
    return best;
}

} // namespace korvel
