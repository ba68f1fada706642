/*
 * Works out what a ticket charges and how that amount is spread over its lines for display. The
 * order matters: line subtotals, their checked sum, the payable total, and last the allocation,
 * which needs that total.
 */
#include "modules/sales/application/ticket_total.h"

#include "core/sales/ticket_item_subtotal.h"
#include "korvel_register_shared/sale_line_allocation.h"

#include <algorithm>

namespace korvel {

TicketTotal TicketTotal::of(const std::optional<Ticket>& ticket, const std::vector<TicketItem>& lines,
                            const AutoRoundingConfig& rounding)
{
    std::vector<qint64> subtotals;
    subtotals.reserve(lines.size());
    for (const TicketItem& line : lines)
        subtotals.push_back(ticketItemSubtotal(line));
    const qint64 discount = ticket ? ticket->discountCents : 0;
    TicketTotal result;
    const std::optional<qint64> checkedSubtotal = ticketItemsSubtotal(lines);
    // Callers must test tooLarge before using totalCents, which is not worked out on this path;
    // the lines still show their own subtotals.
    if (!checkedSubtotal) {
        // Lines stored before amounts were bounded: no total to charge, and no allocation to work out.
        result.tooLarge = true;
        result.displayedCents = subtotals;
        return result;
    }
    const qint64 subtotal = *checkedSubtotal;
    // A frozen total is taken as stored, whatever the lines, discount or rounding would give now.
    // Otherwise a negative subtotal counts as 0 before the discount.
    if (ticket && ticket->frozenTotalCents)
        result.totalCents = *ticket->frozenTotalCents;
    else
        result.totalCents = payableTotalCents(std::max<qint64>(subtotal, 0), discount, rounding);
    if (!lines.empty())
        result.displayedCents = allocateDisplayedTotals(subtotals, discount, result.totalCents);
    return result;
}

} // namespace korvel
