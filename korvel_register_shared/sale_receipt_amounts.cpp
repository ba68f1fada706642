/*
 * Works out what a receipt shows after returns, starting from the amounts allocated again to each
 * line. Each line is first reduced on its own by remainingLine(), which rounds and clamps, so the
 * sum can miss the net total. spreadDifference() then moves the lines towards that total. The
 * remaining subtotal and discount are computed last because they depend on the moved lines.
 */
#include "korvel_register_shared/sale_receipt_amounts.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/sale_line_allocation.h"

#include <algorithm>
#include <numeric>

namespace korvel {

namespace {

constexpr double QuantityTolerance = 0.000001;

qint64 clampCents(qint64 value, qint64 low, qint64 high)
{
    // If high is below low the answer is low, so a negative sale total gives a net total of 0.
    return std::max(low, std::min(value, high));
}

SaleReceiptLine remainingLine(qint64 displayed, qint64 charged, qint64 refunded, double returned, double sold)
{
    if (sold <= 0)
        return {};
    const double remaining = sold - std::clamp(returned, 0.0, sold);
    // A line this close to fully returned becomes all zeros; a charge still left on it shows up in
    // the difference spread over the other lines.
    if (remaining <= QuantityTolerance)
        return {};
    const qint64 chargedLeft = clampCents(charged - refunded, 0, charged);
    // Shares the line's discount by quantity. Displayed 1000, charged 900, 1 of 4 returned and 225
    // refunded leave 675 charged plus 100 × 3 / 4 = 75, a subtotal of 750.
    const qint64 discountShare = roundedCents(static_cast<double>(displayed - charged) * remaining / sold);
    return {chargedLeft, remaining, chargedLeft + discountShare};
}

// Puts the gap between the net total and the remaining charged amounts on the largest remaining lines:
// a positive gap goes whole to the largest, a negative one is taken from them in turn.
void spreadDifference(QList<SaleReceiptLine>& lines, qint64 difference)
{
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].quantity > 0)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return lines[a].chargedCents > lines[b].chargedCents; });
    for (qsizetype index : order) {
        if (difference == 0)
            break;
        SaleReceiptLine& line = lines[index];
        // A line gives up no more than its charged amount, so none is charged below zero. With -3
        // to spread over lines of 2 and 2, the first drops to 0 and the second to 1.
        const qint64 change = difference > 0 ? difference : -std::min(line.chargedCents, -difference);
        line.chargedCents += change;
        // Moving the subtotal by the same cents leaves the line's discount share as it was.
        line.subtotalCents += change;
        difference -= change;
    }
}

} // namespace

SaleReceiptAmounts calculateSaleReceiptAmounts(qint64 discountTotalCents, const std::vector<qint64>& lineSubtotals,
                                               const std::vector<qint64>& refundedCents,
                                               const std::vector<double>& returnedQuantities,
                                               const std::vector<double>& soldQuantities, qint64 totalCents)
{
    const std::size_t count = lineSubtotals.size();
    if (refundedCents.size() != count || returnedQuantities.size() != count || soldQuantities.size() != count)
        throw ArgumentError(QStringLiteral("Los renglones de la venta no coinciden."));

    const std::vector<qint64> displayed = allocateDisplayedTotals(lineSubtotals, discountTotalCents, totalCents);
    const std::vector<qint64> charged = allocateChargedTotals(displayed, totalCents);

    SaleReceiptAmounts amounts;
    amounts.refundedCents = std::accumulate(refundedCents.begin(), refundedCents.end(), qint64(0));
    amounts.netTotalCents = clampCents(totalCents - amounts.refundedCents, 0, totalCents);
    for (std::size_t i = 0; i < count; ++i) {
        amounts.lines.append(
            remainingLine(displayed[i], charged[i], refundedCents[i], returnedQuantities[i], soldQuantities[i]));
    }

    qint64 remainingCharged = 0;
    for (const SaleReceiptLine& line : amounts.lines)
        remainingCharged += line.chargedCents;
    spreadDifference(amounts.lines, amounts.netTotalCents - remainingCharged);

    for (const SaleReceiptLine& line : amounts.lines)
        amounts.remainingSubtotalCents += line.subtotalCents;
    amounts.remainingDiscountCents
        = clampCents(amounts.remainingSubtotalCents - amounts.netTotalCents, 0, amounts.remainingSubtotalCents);
    return amounts;
}

} // namespace korvel
