/*
 * Reads quantities written as text and explains the ones it refuses. Both paths share the
 * thousands comma test, so the explanation always agrees with what read() turned down.
 */
#include "korvel_register_shared/quantity_text.h"

#include "korvel_register_shared/money.h"
#include "korvel_register_shared/plain_decimal.h"

namespace korvel {

namespace {

/** "2,500" read the way money reads it: a thousands comma, never a decimal one. */
bool hasThousandsComma(const QString& text)
{
    return !Money::thousandsSeparatorMessage(text).isEmpty();
}

} // namespace

std::optional<double> QuantityText::read(const QString& text)
{
    // Comes before the decimal reading, which would otherwise be handed a comma that may mean
    // thousands.
    if (hasThousandsComma(text.trimmed()))
        return std::nullopt;
    return PlainDecimal::read(text);
}

QString QuantityText::refusal(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Blank text also reads as nothing, so it is let through here first; it is no mistake to
    // explain.
    if (trimmed.isEmpty() || read(trimmed))
        return {};
    if (hasThousandsComma(trimmed)) {
        // Builds both possible meanings from the same text: "2,500" gives "2500" and "2.500".
        QString whole = trimmed;
        QString decimal = trimmed;
        whole.remove(QLatin1Char(','));
        decimal.replace(QLatin1Char(','), QLatin1Char('.'));
        return QStringLiteral("Escribe ") + whole + QStringLiteral(" (sin coma de miles) o ") + decimal
            + QStringLiteral(" (con punto decimal).");
    }
    return unreadableMessage();
}

QString QuantityText::unreadableMessage()
{
    return QStringLiteral("Escribe la cantidad solo con números y punto decimal, sin comas de miles (ej. 2.5).");
}

} // namespace korvel
