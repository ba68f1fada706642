#pragma once

#include "korvel_register_shared/pricing_method.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * Rounds a real amount to whole cents, halves away from zero (2.5 gives 3, -2.5 gives -3). Nothing for
 * a value that is not finite or does not fit 64-bit cents.
 */
std::optional<qint64> roundToCents(double value);

/** roundToCents for values known to be finite and in range; anything else gives 0. */
qint64 roundedCents(double value);

/**
 * A percent in basis points (27.5 gives 2750, 15 gives 1500), rounded half away from zero. Nothing for a
 * value that is not finite or whose size passes 10^12 basis points.
 */
std::optional<qint64> percentToBasisPoints(double percent);

/**
 * @p cents × @p multiplier / @p divisor, worked out exactly in integers and rounded half away from zero,
 * so that a half cent always goes up ($0.575 gives $0.58). @p divisor must be above 0. Throws ArgumentError
 * when the result does not fit 64-bit cents.
 */
qint64 scaledCents(qint64 cents, qint64 multiplier, qint64 divisor);

/**
 * Money is an integer of cents of Mexican pesos. These are the text forms every screen uses and the
 * margin arithmetic of prices. None of them touches storage or settings.
 */
class Money
{
public:
    /**
     * "$1,234.50": "$" before the digits, "," between thousands, "." before exactly two decimals, a
     * leading "-" for negative amounts (-$50.00). Exact for every 64-bit amount.
     */
    static QString format(qint64 cents);

    /**
     * Reads a typed amount: trimmed, every "," taken as "."; then an optional sign, digits with an
     * optional fraction and an optional exponent. Answers the amount times 100 rounded half away from
     * zero (12,5 gives 1250; 1.005 gives 100, since 1.005 is stored just below it). Empty text,
     * anything else (currency signs, thousands separators, "1,234.50") and values that are not finite
     * or do not fit in 64-bit cents give nothing. So does text whose only separator is a comma between a
     * whole part other than 0 and exactly three digits ("2,500"; "0,125" still reads as 0.125): a Mexican reader writes
     * two thousand five hundred so, and reading it as 2.50 would store an amount a thousand times short (see
     * thousandsSeparatorMessage).
     */
    static std::optional<qint64> parseToCents(const QString& text);

    /**
     * Why parseToCents refuses text whose only separator is a comma followed by exactly three digits,
     * showing both ways to write it with the typed digits: "2,500" gives "Escribe 2500 (sin coma de miles)
     * o 2.50 (con punto decimal).", and "2,345", which has no two-decimal reading, "Escribe 2345 (sin coma
     * de miles)." Empty for any other text.
     */
    static QString thousandsSeparatorMessage(const QString& text);

    /** A percentage with exactly one decimal and "%" without a blank: 12.5%, 30.0%. */
    static QString formatPercent(double value);

    /**
     * The sale price that gives @p marginPercent on @p costCents: markup adds the percent to the cost;
     * gross margin makes the percent the share of the price (cost unchanged at 100 or more). The margin is
     * taken in basis points and the price worked out in integers, rounded half away from zero. The margin
     * is not validated here (see isValidMarginPercent): one that is not finite gives 0. Throws ArgumentError
     * when the price does not fit 64-bit cents.
     */
    static qint64 suggestedPriceForMargin(qint64 costCents, PricingMethod method, double marginPercent);
};

} // namespace korvel
