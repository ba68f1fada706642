/*
 * Formats quantities for fields, stock, previews and ticket lines, with usesGramInput() deciding
 * in each case whether the unit is shown as kilograms. stockLabel() owns the kilogram format and
 * the preview and ticket texts borrow it, so a change there shows in all of them.
 */
#include "modules/sales/application/quantity_texts.h"

#include "korvel_register_shared/bulk_unit.h"

#include <QLocale>
#include <cmath>

namespace korvel {

namespace {

bool isWhole(double quantity)
{
    // The tolerance absorbs floating-point residue: 0.1 added ten times ends just below 1 and
    // still counts as whole.
    return std::abs(quantity - std::round(quantity)) < 1e-9;
}

QString fixed(double value, int decimals)
{
    // QString::number ignores the user's locale, so the decimal separator is a dot everywhere.
    return QString::number(value, 'f', decimals);
}

} // namespace

QString QuantityTexts::fieldLabel(const QString& unit)
{
    const QString word = unit.trimmed().toLower();
    if (usesGramInput(unit))
        return QStringLiteral("Kilogramos vendidos");
    if (word == u"l" || word == u"lt" || word.startsWith(u"litro"))
        return QStringLiteral("Cantidad vendida en litros");
    if (word == u"m" || word.startsWith(u"metro"))
        return QStringLiteral("Cantidad vendida en metros");
    return QStringLiteral("Cantidad vendida");
}

QString QuantityTexts::stockLabel(const QString& unit, double quantity)
{
    // In kilograms, 2 gives "2.00 kg" and 1.25 gives "1.250 kg"; in another unit, 2.6 gives "3".
    if (usesGramInput(unit))
        return fixed(quantity, isWhole(quantity) ? 2 : 3) + QStringLiteral(" kg");
    return fixed(std::round(quantity), 0);
}

QString QuantityTexts::preview(const QString& unit, double quantity)
{
    if (usesGramInput(unit))
        return stockLabel(unit, quantity);
    return fixed(quantity, 3) + QLatin1Char(' ') + unit.trimmed();
}

QString QuantityTexts::ticketQuantity(const std::optional<QString>& unit, double quantity)
{
    if (unit && usesGramInput(*unit))
        return stockLabel(*unit, quantity);
    // Unlike stockLabel(), this keeps fractions of other units, so 2.5 reads "2.500" and not a
    // rounded number.
    QString text = isWhole(quantity) ? fixed(std::round(quantity), 0) : fixed(quantity, 3);
    if (unit && !unit->trimmed().isEmpty())
        text += QLatin1Char(' ') + unit->trimmed();
    return text;
}

} // namespace korvel
