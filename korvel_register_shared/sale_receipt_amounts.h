#pragma once

#include <QList>
#include <QtGlobal>
#include <vector>

namespace korvel {

/** What a receipt prints for one sale line after its returns. Amounts in cents. */
struct SaleReceiptLine
{
    /** The line's charged amount not yet refunded. */
    qint64 chargedCents = 0;
    /** The quantity not yet returned. */
    double quantity = 0;
    /** What the receipt prints for that quantity: the charged amount plus the line's share of the discount. */
    qint64 subtotalCents = 0;

    bool operator==(const SaleReceiptLine&) const = default;
};

/** What is left of a sale after its returns: what the customer keeps and finally paid. Amounts in cents. */
struct SaleReceiptAmounts
{
    /** The part of the ticket discount that still applies to what the customer keeps. */
    qint64 remainingDiscountCents = 0;
    /** One per sale line, in line order; a line returned completely is (0, 0, 0). */
    QList<SaleReceiptLine> lines;
    /** The sum of all refunds of the sale's returns. */
    qint64 refundedCents = 0;
    /** The sum of the lines' subtotalCents. */
    qint64 remainingSubtotalCents = 0;
    /** The total still paid: the sale total less the refunds, kept between 0 and the total. */
    qint64 netTotalCents = 0;

    bool operator==(const SaleReceiptAmounts&) const = default;
};

/**
 * The receipt amounts from the stored amounts of a sale and its returns, one entry of each list per sale
 * line in line order. The lines' displayed and charged amounts are worked out again exactly as checkout
 * stored them; whatever rounding leaves between the net total and the remaining charged amounts goes to
 * the largest remaining lines. Throws ArgumentError "Los renglones de la venta no coinciden." when the
 * lists differ in length.
 */
SaleReceiptAmounts calculateSaleReceiptAmounts(qint64 discountTotalCents, const std::vector<qint64>& lineSubtotals,
                                               const std::vector<qint64>& refundedCents,
                                               const std::vector<double>& returnedQuantities,
                                               const std::vector<double>& soldQuantities, qint64 totalCents);

} // namespace korvel
