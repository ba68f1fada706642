/*
 * Writes stock quantities as text, either rounded to a whole number or with three decimals for
 * fractions.
 */
#include "modules/management/application/stock_quantity_texts.h"

#include <cmath>

namespace korvel {

namespace {

const QString noValue = QStringLiteral("—");

} // namespace

QString StockQuantityTexts::rounded(std::optional<double> quantity)
{
    // Infinity and NaN count as no value too: llround() has no defined result for them.
    if (!quantity || !std::isfinite(*quantity))
        return noValue;
    return QString::number(qint64(std::llround(*quantity)));
}

QString StockQuantityTexts::fixed(std::optional<double> quantity)
{
    if (!quantity || !std::isfinite(*quantity))
        return noValue;
    if (*quantity == std::trunc(*quantity))
        return QString::number(*quantity, 'f', 0);
    return QString::number(*quantity, 'f', 3);
}

} // namespace korvel
