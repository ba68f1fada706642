#pragma once

#include "database/tables/tickets_table.h"

#include <QString>
#include <optional>

namespace korvel {

class SqlConnection;

/**
 * A quote turned into an open ticket is held by it: the ticket charges the lines and total it was made
 * with, so the quote is neither edited nor laid away until that ticket is charged or removed in "Ventas".
 * Every road that would change a held quote refuses with the one message here, which names the ticket.
 */
class QuoteTicketHold
{
public:
    /** What the refused change would do with the quote. */
    enum class Purpose
    {
        Edit,
        LayAway,
    };

    /** The open ticket made from the quote, on any device; none when the quote is free. */
    static std::optional<Ticket> holder(SqlConnection& db, const QString& quoteId);

    /**
     * "La cotización está en el ticket «Cotización C000001»: cóbralo o quítalo en Ventas antes de
     * editarla." ("apartarla" for a layaway), the ticket named as the selling screen names it.
     */
    static QString refusal(const Ticket& ticket, Purpose purpose);

    /** Throws StateError with refusal() while an open ticket holds the quote. */
    static void refuseWhileHeld(SqlConnection& db, const QString& quoteId, Purpose purpose);
};

} // namespace korvel
