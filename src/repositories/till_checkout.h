#pragma once

#include "database/tables/sales_table.h"
#include "database/tables/tickets_table.h"
#include "repositories/checkout_request.h"

#include <optional>

namespace korvel {

class Repositories;

/**
 * What the till stores when a ticket is charged: the sale, and the empty ticket the next customer's
 * scans go to. Both are written in one transaction, so a sale waits for one sync of the log (the
 * database commits with synchronous=FULL), not one per write; a sale refused writes neither, and a
 * ticket that cannot be written leaves the sale stored without it.
 */
struct TillCheckout
{
    Sale sale;
    /** None when it could not be written: the sale is stored all the same. */
    std::optional<Ticket> next;

    /** Charges @p request's ticket and opens the next one for the same device and cashier. */
    static TillCheckout charge(Repositories& repositories, const CheckoutTicketRequest& request);
};

} // namespace korvel
