/*
 * Formats quantities for display; both public functions share one helper and differ in decimals
 * and unit.
 */
#include "modules/reports/application/report_quantity_text.h"

#include <cmath>

namespace korvel {

namespace {

QString fixedUnlessWhole(double quantity, int decimals)
{
    // The exact value is tested, before rounding: 2.001 with two decimals gives 2.00, not 2.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity))
        return QString::number(quantity, 'f', 0);
    return QString::number(quantity, 'f', decimals);
}

} // namespace

QString reportQuantityText(double quantity)
{
    return fixedUnlessWhole(quantity, 2);
}

QString stockLabel(const QString& unit, double quantity)
{
    const QString text = fixedUnlessWhole(quantity, 3);
    const QString trimmed = unit.trimmed();
    return trimmed.isEmpty() ? text : text + QLatin1Char(' ') + trimmed;
}

} // namespace korvel
