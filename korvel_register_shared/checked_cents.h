#pragma once

#include <QString>
#include <optional>
#include <span>

namespace korvel {

/**
 * Exact arithmetic of amounts that come from outside (typed lines, files, network peers): a result that
 * does not fit in 64-bit cents is an error, never a wrapped or clamped figure.
 */
class CheckedCents
{
public:
    /** The Spanish refusal of an amount or sum too large to keep. */
    static QString tooLargeMessage();

    /** @p a + @p b in cents; nothing when the sum does not fit in 64 bits. */
    static std::optional<qint64> add(qint64 a, qint64 b);
    /** @p a − @p b in cents; nothing when the difference does not fit in 64 bits. */
    static std::optional<qint64> subtract(qint64 a, qint64 b);
    /** The sum of @p amounts in cents; nothing when it (or a partial sum) does not fit in 64 bits. */
    static std::optional<qint64> sum(std::span<const qint64> amounts);
    /**
     * The amount of a line: @p unitPriceCents × @p quantity rounded to the cent, halves away from zero;
     * nothing when the quantity is not finite or the amount does not fit in 64 bits.
     */
    static std::optional<qint64> lineAmount(qint64 unitPriceCents, double quantity);

    /** add(), throwing ArgumentError(tooLargeMessage()) when the sum does not fit. */
    static qint64 addOrThrow(qint64 a, qint64 b);
    /** subtract(), throwing ArgumentError(tooLargeMessage()) when the difference does not fit. */
    static qint64 subtractOrThrow(qint64 a, qint64 b);
    /** lineAmount(), throwing ArgumentError(tooLargeMessage()) when it has no value. */
    static qint64 lineAmountOrThrow(qint64 unitPriceCents, double quantity);
};

} // namespace korvel
