#pragma once

#include "database/tables/ticket_items_table.h"
#include "database/tables/tickets_table.h"

#include <QString>
#include <optional>

namespace korvel {

/** The texts that name tickets and sum them up on the selling screen. */
class TicketTexts
{
public:
    /** The trimmed name when it is not blank, else "Ticket #" and the number. */
    static QString label(const Ticket& ticket);

    /**
     * How many articles a line counts for the footer: a manual bulk line (step 0) or a line weighed in
     * steps below 1 (unless it is a bag) counts its quantity rounded up; otherwise the number of steps,
     * rounded up. At least 1.
     */
    static int presentationCount(const TicketItem& line);

    /**
     * The footer's last payment: "Último cobro: $150.00 · Efectivo · Recibido $200.00 · Cambio $50.00".
     * The received amount and change are shown for cash sales only.
     */
    static QString lastCheckoutSummary(std::optional<qint64> changeCents, const std::optional<QString>& otherLabel,
                                       const QString& paymentType, std::optional<qint64> receivedCents,
                                       qint64 totalCents);
};

} // namespace korvel
