#pragma once

#include "core/sales/sale_mode_line.h"
#include "database/tables/sale_modes_table.h"

#include <optional>

namespace korvel {

/**
 * Turns a product's sale mode ("preset", "weight", "amount") into a quantity and a unit price. Prices
 * in cents; quantities in the product's unit. A "preset" whose presetQuantity is 0 or less counts as
 * having no quantity; a weight step that is not a finite number above zero counts as none.
 */
class SaleModeMath
{
public:
    /** A presentation: its quantity (or the price's worth of units, or 1) at its unit price. */
    static SaleModeLine resolvePreset(const SaleMode& mode, qint64 salePriceCents);
    /** The line a mode gives without further input: a preset, or one step of a stepped weight mode. */
    static std::optional<SaleModeLine> resolveDefault(const SaleMode& mode, qint64 salePriceCents);
    /** A weighed quantity at the sale price, when the mode's step allows it. */
    static std::optional<SaleModeLine> resolveWeight(const SaleMode& mode, qint64 salePriceCents, double quantity);
    /**
     * Whether quantity is a whole number (at least 1) of steps, within 1e-6 of a step; any quantity
     * above zero when there is no usable step.
     */
    static bool isAllowedQuantity(std::optional<double> allowedIncrement, double quantity);
    /** A money amount's worth of the product (not rounded) at the sale price; nothing below 1 cent. */
    static std::optional<SaleModeLine> resolveAmount(qint64 amountCents, qint64 salePriceCents);
};

} // namespace korvel
