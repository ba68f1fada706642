#pragma once

#include "database/tables/quote_items_table.h"
#include "database/tables/quotes_table.h"
#include "korvel_register_shared/esc_pos_ticket.h"

#include <optional>
#include <vector>

namespace korvel {

class Repositories;

/** One stored quote with what its printout needs, read together on the database worker. */
struct QuotePrintRecord
{
    Quote quote;
    /** In stored order. */
    std::vector<QuoteItem> items;
    /** The name of the user who made the quote; nothing when no user row has that id. */
    std::optional<QString> cashierName;
    /** The business profile's name as stored; nothing without a profile. */
    std::optional<QString> businessName;

    /** Reads the quote's lines, the business name and the creator's name. */
    static QuotePrintRecord read(Repositories& repositories, const Quote& quote);

    /**
     * The ticket headed "COTIZACIÓN" without payment lines: the line amounts spread the total's cash rounding
     * so that they add up to the printed total, and each unit price is derived from its amount when it
     * multiplies back to it. "Korvel POS" stands for a blank business name, "-" for an unknown creator.
     */
    ThermalTicketData ticketData() const;
};

} // namespace korvel
