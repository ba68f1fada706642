#pragma once

#include <QtGlobal>
#include <vector>

namespace korvel {

/**
 * The amounts printed beside each line of a sale: they add up to total + discount and are 50-cent
 * amounts whenever that sum is one (the lines are cash-rounded and the gap closed 50 cents at a time on
 * the line that moves least from its own subtotal). Otherwise, the first largest line takes the whole
 * difference. All amounts in cents, one per line in line order; inputs are left unchanged.
 */
std::vector<qint64> allocateDisplayedTotals(const std::vector<qint64>& lineSubtotals, qint64 discountTotalCents,
                                            qint64 totalCents);

/**
 * What each line really brought in: @p totalCents split in proportion to the displayed amounts by
 * largest remainder, so the parts add up to the total exactly. Throws ArgumentError "Los importes no
 * pueden ser negativos." for a negative total or displayed amount.
 */
std::vector<qint64> allocateChargedTotals(const std::vector<qint64>& displayed, qint64 totalCents);

/** allocateChargedTotals of allocateDisplayedTotals: the charged amount stored on each sale line. */
std::vector<qint64> allocateSaleLineCharges(const std::vector<qint64>& lineSubtotals, qint64 discountTotalCents,
                                            qint64 totalCents);

/**
 * The unit price printed beside a displayed line amount: the amount itself for a quantity of exactly 1;
 * otherwise amount / quantity rounded when it multiplies back to the amount, else @p fallbackUnitPriceCents.
 */
qint64 displayedUnitPriceCents(qint64 lineAmountCents, qint64 fallbackUnitPriceCents, double quantity);

} // namespace korvel
