/*
 * Turns stored sale rows into the inputs of the shared receipt calculation, and separately works
 * out what the customer handed over. Return rows are first summed per sale line, then laid out in
 * four lists parallel to the lines, so one index means the same line in each.
 */
#include "database/sale_receipt_amounts_for.h"

#include <QHash>

namespace korvel {

namespace {

struct ReturnedSoFar
{
    double quantity = 0;
    qint64 refundedCents = 0;
};

SaleReceiptAmounts nothingKept(const Sale& sale, qsizetype lineCount)
{
    SaleReceiptAmounts amounts;
    amounts.lines = QList<SaleReceiptLine>(lineCount);
    amounts.refundedCents = sale.totalCents;
    return amounts;
}

} // namespace

SaleReceiptAmounts saleReceiptAmountsFor(const Sale& sale, const QList<SaleItem>& items,
                                         const QList<SaleReturn>& returns)
{
    QHash<QString, ReturnedSoFar> returned;
    for (const SaleReturn& row : returns) {
        ReturnedSoFar& sum = returned[row.saleItemId];
        sum.quantity += row.quantityReturned;
        sum.refundedCents += row.refundCents;
    }
    std::vector<qint64> subtotals;
    std::vector<qint64> refunded;
    std::vector<double> returnedQuantities;
    std::vector<double> soldQuantities;
    for (const SaleItem& item : items) {
        // A line without returns gets zeros here, which keeps the four lists equally long.
        const ReturnedSoFar sum = returned.value(item.id);
        subtotals.push_back(item.subtotalCents);
        refunded.push_back(sum.refundedCents);
        returnedQuantities.push_back(sum.quantity);
        soldQuantities.push_back(item.quantity);
    }
    SaleReceiptAmounts amounts = calculateSaleReceiptAmounts(sale.discountTotalCents, subtotals, refunded,
                                                             returnedQuantities, soldQuantities, sale.totalCents);
    // For example, a cancelled sale of 5000 whose returns leave a net of 2000 is reported as 5000
    // refunded.
    if (sale.status == u"cancelled" && amounts.netTotalCents != 0)
        return nothingKept(sale, items.size());
    return amounts;
}

qint64 receivedTotalForSale(const Sale& sale)
{
    const QString& type = sale.paymentType;
    if (type == u"mixed") {
        // Tendered cash takes precedence over the cash share: 600 tendered for a share of 500,
        // with 300 by card, gives 900, not 800.
        return sale.tenderedCents.value_or(sale.cashAmountCents.value_or(0)) + sale.cardAmountCents.value_or(0)
            + sale.dollarAmountCents.value_or(0);
    }
    if (type == u"card")
        return sale.cardAmountCents.value_or(sale.totalCents);
    if (type == u"other" || type == u"credit")
        return sale.otherAmountCents.value_or(sale.totalCents);
    // Cash and any type not matched above end here; without a stored tendered amount the sale
    // counts as paid exactly.
    return sale.tenderedCents.value_or(sale.totalCents);
}

} // namespace korvel
