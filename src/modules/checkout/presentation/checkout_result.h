#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** What the checkout hands back after a stored sale. Amounts in cents. */
struct CheckoutResult
{
    QString saleId;
    /** Present for "cash", "mixed" and "dollar" payments only. */
    std::optional<qint64> tenderedCents;
    std::optional<qint64> changeCents;
    /** The empty ticket stored with the sale for the next customer. */
    QString nextTicketId;

    bool operator==(const CheckoutResult&) const = default;
};

} // namespace korvel
