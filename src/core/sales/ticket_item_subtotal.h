#pragma once

#include "database/tables/ticket_items_table.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"

#include <optional>
#include <vector>

namespace korvel {

/**
 * The amount of one open-ticket line in cents: round(unit price × quantity) − the line discount, halves
 * away from zero. Every amount of a line on the selling and checkout screens starts from it.
 */
inline qint64 ticketItemSubtotal(const TicketItem& line)
{
    return roundedCents(double(line.unitPriceCents) * line.quantity) - line.discountCents;
}

/**
 * The lines' subtotal in cents, summed exactly; nothing when a line's quantity or amount, or the sum,
 * passes what EntryBounds accepts (a ticket stored before the bound held), so that no total wraps.
 */
inline std::optional<qint64> ticketItemsSubtotal(const std::vector<TicketItem>& lines)
{
    qint64 subtotal = 0;
    for (const TicketItem& line : lines) {
        const std::optional<qint64> amount = EntryBounds::lineAmount(line.unitPriceCents, line.quantity);
        const std::optional<qint64> net = amount ? CheckedCents::subtract(*amount, line.discountCents) : std::nullopt;
        const std::optional<qint64> sum = net ? CheckedCents::add(subtotal, *net) : std::nullopt;
        if (!sum || !EntryBounds::isAcceptedAmount(*sum))
            return std::nullopt;
        subtotal = *sum;
    }
    return subtotal;
}

} // namespace korvel
