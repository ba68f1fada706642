/*
 * Swaps the current ticket id and signals real changes.
 */
#include "services/active_ticket_state.h"

namespace korvel {

void ActiveTicketState::setTicketId(const std::optional<QString>& ticketId)
{
    if (ticketId == _ticketId)
        return;
    // Stored before the signal, so slots calling ticketId() get the new id.
    _ticketId = ticketId;
    Q_EMIT changed(_ticketId);
}

} // namespace korvel
