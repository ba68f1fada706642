#pragma once

#include "database/tables/ticket_items_table.h"
#include "korvel_register_shared/money.h"

namespace korvel {

/**
 * The amount of one open-ticket line in cents: round(unit price × quantity) − the line discount, halves
 * away from zero. Every amount of a line on the selling and checkout screens starts from it.
 */
inline qint64 ticketItemSubtotal(const TicketItem& line)
{
    return roundedCents(double(line.unitPriceCents) * line.quantity) - line.discountCents;
}

} // namespace korvel
