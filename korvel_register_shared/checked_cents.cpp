/*
 * Does 64-bit cent arithmetic in two layers: the functions returning an optional report a result
 * that does not fit as empty, and the OrThrow forms call them and turn that empty result into an
 * EntryBoundError with one shared message. No state is kept between calls.
 */
#include "korvel_register_shared/checked_cents.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/money.h"

namespace korvel {

QString CheckedCents::tooLargeMessage()
{
    return QStringLiteral("El importe es demasiado grande. Revisa las cantidades y los precios.");
}

std::optional<qint64> CheckedCents::add(qint64 a, qint64 b)
{
    qint64 result = 0;
    // Signed overflow is undefined in C++, so it has to be detected by the addition itself, not by
    // looking at the result afterwards.
    if (__builtin_add_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

std::optional<qint64> CheckedCents::subtract(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (__builtin_sub_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

std::optional<qint64> CheckedCents::sum(std::span<const qint64> amounts)
{
    qint64 total = 0;
    for (const qint64 amount : amounts) {
        // Each partial sum must fit, so the order counts: the largest qint64, then 1, then -1
        // gives nothing although the full total would fit.
        const std::optional<qint64> next = add(total, amount);
        if (!next)
            return std::nullopt;
        total = *next;
    }
    return total;
}

std::optional<qint64> CheckedCents::lineAmount(qint64 unitPriceCents, double quantity)
{
    // The product is a double: 1999 cents × 0.5 is 999.5 before rounding to 1000.
    return roundToCents(double(unitPriceCents) * quantity);
}

qint64 CheckedCents::addOrThrow(qint64 a, qint64 b)
{
    const std::optional<qint64> result = add(a, b);
    if (!result)
        throw EntryBoundError(tooLargeMessage());
    return *result;
}

qint64 CheckedCents::subtractOrThrow(qint64 a, qint64 b)
{
    const std::optional<qint64> result = subtract(a, b);
    if (!result)
        throw EntryBoundError(tooLargeMessage());
    return *result;
}

qint64 CheckedCents::lineAmountOrThrow(qint64 unitPriceCents, double quantity)
{
    const std::optional<qint64> amount = lineAmount(unitPriceCents, quantity);
    if (!amount)
        throw EntryBoundError(tooLargeMessage());
    return *amount;
}

} // namespace korvel
