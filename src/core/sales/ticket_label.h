#pragma once

#include "database/tables/tickets_table.h"

#include <QString>

namespace korvel {

/** How a ticket is named wherever a person reads it: the tab of the selling screen, a refusal that names it. */
class TicketLabel
{
public:
    /** The trimmed name when it is not blank, else "Ticket #" and the number. */
    static QString of(const Ticket& ticket);
};

} // namespace korvel
