#pragma once

#include "database/tables/sale_modes_table.h"

namespace korvel {

/** The promotion that saves the most on a line, and that saving in cents (always above zero). */
struct PromotionResult
{
    SaleMode mode;
    qint64 savingCents = 0;

    bool operator==(const PromotionResult&) const = default;
};

} // namespace korvel
