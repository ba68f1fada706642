#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** How the stock screens write a stock quantity (they read one as every quantity is read: QuantityText). */
class StockQuantityTexts
{
public:
    /** The nearest whole number, halves away from zero (2.5 gives 3); "—" for no value. */
    static QString rounded(std::optional<double> quantity);
    /** A whole number without decimals, any other with exactly three (2.5 gives 2.500); "—" for no value. */
    static QString fixed(std::optional<double> quantity);
};

} // namespace korvel
