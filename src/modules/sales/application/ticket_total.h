#pragma once

#include "database/tables/ticket_items_table.h"
#include "database/tables/tickets_table.h"
#include "korvel_register_shared/pricing_rules.h"

#include <optional>
#include <vector>

namespace korvel {

/**
 * What the selling screen shows of a ticket's money, computed as checkout and the receipt compute it:
 * the total to charge and the amount beside each line. Cents throughout. The membership discount of a
 * client is left to checkout.
 */
struct TicketTotal
{
    qint64 totalCents = 0;
    /** One per line in line order; they add up to the total plus the ticket discount. */
    std::vector<qint64> displayedCents;
    /**
     * True when a line or the lines' sum passes the largest amount that may be entered: the total is then
     * 0 and each line shows its own subtotal.
     */
    bool tooLarge = false;

    /**
     * The frozen total of a ticket made from a quote while it holds; otherwise the lines' subtotal less
     * the ticket discount (0 while the ticket is not loaded), cash-rounded when sales rounding is on. The
     * lines are summed with checked arithmetic (see tooLarge).
     */
    static TicketTotal of(const std::optional<Ticket>& ticket, const std::vector<TicketItem>& lines,
                          const AutoRoundingConfig& rounding);
};

} // namespace korvel
