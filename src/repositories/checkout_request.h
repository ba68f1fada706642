#pragma once

#include "korvel_register_shared/pricing_rules.h"
#include "korvel_register_shared/sale_payment_allocation.h"
#include "repositories/cart_line.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/** Everything SalesRepository::checkout stores for one sale: the payment parts, absent ones stored as NULL. */
struct CheckoutRequest : SalePaymentHandOver
{
    std::vector<CartLine> lines;
    /** The open shift the sale belongs to. */
    QString registerId;
    QString deviceId;
    QString userId;
    /** The ticket discount in cents. */
    qint64 discountTotalCents = 0;
    std::optional<QString> clientId;
    /** When given, the total is the payable total under these rounding switches. */
    std::optional<AutoRoundingConfig> autoRounding;
    /** A frozen total; accepted only when it equals the raw or the cash-rounded total. */
    std::optional<qint64> totalOverrideCents;
    /** The sale's own id and folio and time (contingency sales); the folio counter is then left alone. */
    std::optional<QString> idOverride;
    std::optional<QString> folioOverride;
    std::optional<QDateTime> createdAt;
    /** Sells beyond the stock (contingency sales); medicine lots are still required. */
    bool allowNegativeInventory = false;
};

/** What SalesRepository::checkoutTicket needs besides the ticket's own lines, client and frozen total. */
struct CheckoutTicketRequest : SalePaymentHandOver
{
    QString ticketId;
    QString registerId;
    QString deviceId;
    QString userId;
    /** The discount the caller worked out for the ticket, in cents. */
    qint64 discountTotalCents = 0;
    std::optional<AutoRoundingConfig> autoRounding;
};

} // namespace korvel
