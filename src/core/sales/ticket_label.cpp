/*
 * Builds the label from a trimmed copy, so a name made only of spaces falls back to the number.
 */
#include "core/sales/ticket_label.h"

namespace korvel {

QString TicketLabel::of(const Ticket& ticket)
{
    const QString name = ticket.name.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Ticket #%1").arg(ticket.ticketNumber) : name;
}

} // namespace korvel
