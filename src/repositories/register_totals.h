#pragma once

#include "korvel_register_shared/checked_cents.h"

#include <QtGlobal>

namespace korvel {

/**
 * The money figures of one shift (or of several, added together), in cents except salesCount. Every
 * sale of the shift counts whatever its status; what cancellations and returns give back enters only
 * through returnedSalesCents and refundCashCents.
 *
 * The first ten fields are the ones a register summary reports by name; dollarChangeCents is the peso
 * change handed out of the drawer for sales paid in dollars, which the expected cash takes out.
 */
struct RegisterTotals
{
    qint64 cashSalesCents = 0;
    qint64 cardSalesCents = 0;
    qint64 otherSalesCents = 0;
    /** The dollar part of the sales, in pesos; never part of the expected cash. */
    qint64 dollarSalesCents = 0;
    /** Sum of the sales' totals less returnedSalesCents. */
    qint64 totalSoldCents = 0;
    qint64 returnedSalesCents = 0;
    /** The shift's "refund" cash movements. */
    qint64 refundCashCents = 0;
    qint64 salesCount = 0;
    qint64 cashInCents = 0;
    qint64 cashOutCents = 0;
    /** Change in pesos given for the shift's "dollar" sales. */
    qint64 dollarChangeCents = 0;

    /** The field-by-field sum; throws ArgumentError when a figure does not fit in 64 bits. */
    RegisterTotals operator+(const RegisterTotals& other) const
    {
        const auto add = &CheckedCents::addOrThrow;
        return {add(cashSalesCents, other.cashSalesCents),
                add(cardSalesCents, other.cardSalesCents),
                add(otherSalesCents, other.otherSalesCents),
                add(dollarSalesCents, other.dollarSalesCents),
                add(totalSoldCents, other.totalSoldCents),
                add(returnedSalesCents, other.returnedSalesCents),
                add(refundCashCents, other.refundCashCents),
                salesCount + other.salesCount,
                add(cashInCents, other.cashInCents),
                add(cashOutCents, other.cashOutCents),
                add(dollarChangeCents, other.dollarChangeCents)};
    }

    bool operator==(const RegisterTotals&) const = default;
};

} // namespace korvel
