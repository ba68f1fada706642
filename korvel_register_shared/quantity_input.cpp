#include "korvel_register_shared/quantity_input.h"

#include "korvel_register_shared/bulk_unit.h"

#include <QRegularExpression>
#include <cmath>

namespace korvel {

std::optional<double> quantityFromInputForUnit(const QString& text, const QString& unit)
{
    QString normalized = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (normalized.startsWith(QLatin1Char('.')))
        normalized.prepend(QLatin1Char('0'));
    // Plain decimals only: no exponents, no words for infinity or not-a-number.
    static const QRegularExpression decimal(QStringLiteral("^[-+]?\\d+(\\.\\d*)?$"));
    if (!decimal.match(normalized).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (usesGramInput(unit) && !normalized.contains(QLatin1Char('.')) && value >= 100)
        return value / 1000.0;
    return value;
}

} // namespace korvel
