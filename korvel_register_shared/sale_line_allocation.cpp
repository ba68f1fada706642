/*
 * Splits a sale's amounts over its lines in whole cents, so that the parts add up exactly. The
 * displayed amounts come first and add up to the total before discount; the charged amounts then
 * divide the real total in proportion to them, which spreads the discount over the lines. A
 * separate calculation finds a unit price that agrees with a displayed amount.
 */
#include "korvel_register_shared/sale_line_allocation.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/cash_rounding.h"
#include "korvel_register_shared/money.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace korvel {

namespace {

constexpr qint64 cashStep = 50;

qint64 sumOf(const std::vector<qint64>& amounts)
{
    return std::accumulate(amounts.begin(), amounts.end(), qint64(0));
}

/**
 * Moves rounded towards target 50 cents at a time, each step on the line whose distance from its own
 * subtotal grows least (lowest index on a tie). False when no line can take a step and a gap remains.
 */
bool closeGapInCashSteps(std::vector<qint64>& rounded, const std::vector<qint64>& subtotals, qint64 target)
{
    // The gap must be a multiple of 50: from 30, a step would leave -20, the next 30 again, and
    // the loop would never end.
    qint64 gap = target - sumOf(rounded);
    while (gap != 0) {
        const qint64 step = gap > 0 ? cashStep : -cashStep;
        std::optional<std::size_t> chosen;
        qint64 chosenGrowth = 0;
        for (std::size_t i = 0; i < rounded.size(); ++i) {
            const qint64 moved = rounded[i] + step;
            // A line is never taken below zero, so a negative gap can run out of lines.
            if (moved < 0)
                continue;
            const qint64 growth = std::llabs(moved - subtotals[i]) - std::llabs(rounded[i] - subtotals[i]);
            if (!chosen || growth < chosenGrowth) {
                chosen = i;
                chosenGrowth = growth;
            }
        }
        if (!chosen)
            return false;
        rounded[*chosen] += step;
        gap -= step;
    }
    return true;
}

} // namespace

std::vector<qint64> allocateDisplayedTotals(const std::vector<qint64>& lineSubtotals, qint64 discountTotalCents,
                                            qint64 totalCents)
{
    if (lineSubtotals.empty())
        return {};
    const qint64 target = totalCents + discountTotalCents;
    const qint64 sum = sumOf(lineSubtotals);
    // Subtotals that already add up are kept as they are, even when they are not 50-cent amounts.
    if (target == sum)
        return lineSubtotals;
    // Negative subtotals cannot be reached in 50-cent steps from their rounding (which leaves them
    // as they are); they go straight to the single-line correction so the loop always ends.
    const bool anyNegative = std::any_of(lineSubtotals.begin(), lineSubtotals.end(), [](qint64 v) { return v < 0; });
    if (target >= 0 && target % cashStep == 0 && !anyNegative) {
        std::vector<qint64> rounded;
        rounded.reserve(lineSubtotals.size());
        for (qint64 subtotal : lineSubtotals)
            rounded.push_back(roundCashTotalCents(subtotal));
        if (closeGapInCashSteps(rounded, lineSubtotals, target))
            return rounded;
    }
    // Starts again from the exact subtotals, not the rounded ones. Subtotals 1000 and 1000 with a
    // target of 1990 give 990 and 1000, as max_element picks the first of equals.
    std::vector<qint64> corrected = lineSubtotals;
    const auto largest = std::max_element(corrected.begin(), corrected.end());
    *largest += target - sum;
    return corrected;
}

std::vector<qint64> allocateChargedTotals(const std::vector<qint64>& displayed, qint64 totalCents)
{
    if (displayed.empty())
        return {};
    if (totalCents < 0 || std::any_of(displayed.begin(), displayed.end(), [](qint64 v) { return v < 0; }))
        throw ArgumentError(QStringLiteral("Los importes no pueden ser negativos."));
    const qint64 sum = sumOf(displayed);
    std::vector<qint64> bases(displayed.size(), 0);
    // Nothing to be proportional to, and the division below would be by zero, so the first line
    // carries the whole total.
    if (sum == 0) {
        bases.front() = totalCents;
        return bases;
    }
    std::vector<qint64> remainders(displayed.size(), 0);
    qint64 leftover = totalCents;
    for (std::size_t i = 0; i < displayed.size(); ++i) {
        // The product of two cent amounts can pass 2^63 on absurd totals; 128 bits keep it exact.
        const __int128 share = static_cast<__int128>(displayed[i]) * totalCents;
        // Rounded down, so the shares never exceed the total and leftover stays at zero or above.
        bases[i] = static_cast<qint64>(share / sum);
        remainders[i] = static_cast<qint64>(share % sum);
        leftover -= bases[i];
    }
    std::vector<std::size_t> order(displayed.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // The stable sort keeps line order between equal remainders, so the same sale always splits
    // the same way.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    // Each share lost less than one cent, so leftover is smaller than the number of lines and one
    // pass is enough. Three lines of 100 with a total of 200 get 66 each, leaving 2: the result is
    // 67, 67, 66.
    for (std::size_t k = 0; k < order.size() && leftover > 0; ++k, --leftover)
        ++bases[order[k]];
    return bases;
}

std::vector<qint64> allocateSaleLineCharges(const std::vector<qint64>& lineSubtotals, qint64 discountTotalCents,
                                            qint64 totalCents)
{
    // Subtotals 1000 and 3000 with a discount of 400 and a total of 3600 are displayed unchanged
    // and charged as 900 and 2700.
    return allocateChargedTotals(allocateDisplayedTotals(lineSubtotals, discountTotalCents, totalCents), totalCents);
}

qint64 displayedUnitPriceCents(qint64 lineAmountCents, qint64 fallbackUnitPriceCents, double quantity)
{
    if (quantity == 1.0)
        return lineAmountCents;
    const std::optional<qint64> unit = roundToCents(static_cast<double>(lineAmountCents) / quantity);
    if (!unit)
        return fallbackUnitPriceCents;
    // Multiplies back to check the rounded price: 1000 for 3 gives 333, which makes 999, so the
    // fallback is used; 300 for 1.5 gives 200 and is kept. An empty result here also compares
    // unequal.
    const std::optional<qint64> back = roundToCents(static_cast<double>(*unit) * quantity);
    return back == lineAmountCents ? *unit : fallbackUnitPriceCents;
}

} // namespace korvel
