#pragma once

#include "database/tables/sale_modes_table.h"

#include <optional>
#include <vector>

namespace korvel {

/** Picks the wholesale price that a quantity earns among a product's "wholesale_threshold" modes. */
class WholesaleThresholdMath
{
public:
    /**
     * The rule with the lowest unit price below the sale price whose threshold the quantity reaches
     * (within 1e-6); the first met wins a tie. Nothing when no rule beats the sale price.
     */
    static std::optional<SaleMode> bestRule(qint64 salePriceCents, const std::vector<SaleMode>& modes, double quantity);
};

} // namespace korvel
