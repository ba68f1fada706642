/*
 * Looks up the open ticket made from a quote and turns it into a refusal that names the ticket.
 * The lookup runs on the connection passed in, so a check inside a transaction sees that
 * transaction's own writes.
 */
#include "repositories/quote_ticket_hold.h"

#include "core/sales/ticket_label.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_errors/korvel_error.h"

namespace korvel {

std::optional<Ticket> QuoteTicketHold::holder(SqlConnection& db, const QString& quoteId)
{
    // A ticket in another status no longer holds the quote.
    return db.selectOne<TicketsTable>(
        QStringLiteral("SELECT * FROM tickets WHERE source_quote_id = ? AND status = 'open'"), {quoteId});
}

QString QuoteTicketHold::refusal(const Ticket& ticket, Purpose purpose)
{
    const QString change = purpose == Purpose::Edit ? QStringLiteral("editarla") : QStringLiteral("apartarla");
    return QStringLiteral("La cotización está en el ticket «%1»: cóbralo o quítalo en Ventas antes de %2.")
        .arg(TicketLabel::of(ticket), change);
}

void QuoteTicketHold::refuseWhileHeld(SqlConnection& db, const QString& quoteId, Purpose purpose)
{
    if (const std::optional<Ticket> ticket = holder(db, quoteId))
        throw StateError(refusal(*ticket, purpose));
}

} // namespace korvel
