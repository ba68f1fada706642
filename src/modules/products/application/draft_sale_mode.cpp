/*
 * Copies a sale mode field by field from its stored row into a draft, and from a draft into the
 * input for a new row. A draft holds no product id, so toNewSaleMode takes it as an argument.
 */
#include "modules/products/application/draft_sale_mode.h"

namespace korvel {

DraftSaleMode DraftSaleMode::fromStored(const SaleMode& mode)
{
    return {.modeType = mode.modeType,
            .label = mode.label,
            .presetQuantity = mode.presetQuantity,
            .presetPriceCents = mode.presetPriceCents,
            .allowedIncrement = mode.allowedIncrement,
            .autoApply = mode.autoApply};
}

NewSaleMode DraftSaleMode::toNewSaleMode(const QString& productId) const
{
    return {.productId = productId,
            .modeType = modeType,
            .label = label,
            .presetQuantity = presetQuantity,
            .presetPriceCents = presetPriceCents,
            .allowedIncrement = allowedIncrement,
            .autoApply = autoApply};
}

} // namespace korvel
