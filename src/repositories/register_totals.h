#pragma once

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

    RegisterTotals operator+(const RegisterTotals& other) const
    {
        return {cashSalesCents + other.cashSalesCents,
                cardSalesCents + other.cardSalesCents,
                otherSalesCents + other.otherSalesCents,
                dollarSalesCents + other.dollarSalesCents,
                totalSoldCents + other.totalSoldCents,
                returnedSalesCents + other.returnedSalesCents,
                refundCashCents + other.refundCashCents,
                salesCount + other.salesCount,
                cashInCents + other.cashInCents,
                cashOutCents + other.cashOutCents,
                dollarChangeCents + other.dollarChangeCents};
    }

    bool operator==(const RegisterTotals&) const = default;
};

} // namespace korvel
