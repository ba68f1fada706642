#pragma once

#include <QtGlobal>

namespace korvel {

/** A sale mode resolved into a ticket line: a quantity in the product's unit and a unit price in cents. */
struct SaleModeLine
{
    double quantity = 0;
    qint64 unitPriceCents = 0;

    bool operator==(const SaleModeLine&) const = default;
};

} // namespace korvel
