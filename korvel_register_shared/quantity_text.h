#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The one reading of a quantity written as text, for screens and files alike: a stock, a count, a
 * presentation's quantity, a weight. A person writes it with a decimal point or a decimal comma ("2.5",
 * "2,5"); a comma followed by exactly three digits ("2,500") is a thousands comma to a Mexican reader and
 * is refused rather than read a thousand times short. Only ASCII digits count: an exponent, a currency
 * sign, a grouped number with decimals ("1,000.50") or digits of another script are no quantity.
 */
class QuantityText
{
public:
    /**
     * The quantity @p text stands for, sign included (callers decide whether one may be below zero);
     * nothing for blank text and for text that refusal() refuses.
     */
    static std::optional<double> read(const QString& text);
    /**
     * Why @p text is no quantity, in Spanish: for "2,500" both ways to write what was meant ("Escribe 2500
     * (sin coma de miles) o 2.500 (con punto decimal)."), unreadableMessage() for any other text that is
     * no plain decimal number. Empty for blank text and for a quantity that reads.
     */
    static QString refusal(const QString& text);
    /** The refusal of text that is no number at all ("abc", "1,000.50", "1e3"). */
    static QString unreadableMessage();
};

} // namespace korvel
