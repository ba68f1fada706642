#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** How the stock screens read a typed quantity and write a stock quantity. */
class StockQuantityTexts
{
public:
    /** The text trimmed, every "," read as "."; nothing when it is not a number (1,5 gives 1.5; 1.234,5 nothing). */
    static std::optional<double> read(const QString& text);
    /** The nearest whole number, halves away from zero (2.5 gives 3); "—" for no value. */
    static QString rounded(std::optional<double> quantity);
    /** A whole number without decimals, any other with exactly three (2.5 gives 2.500); "—" for no value. */
    static QString fixed(std::optional<double> quantity);
};

} // namespace korvel
