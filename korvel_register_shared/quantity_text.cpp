#include "korvel_register_shared/quantity_text.h"

#include "korvel_register_shared/money.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace korvel {

namespace {

/** An optional sign, then ASCII digits with one optional decimal point or comma: "2", "2.5", ",5", "3.". */
bool isPlainDecimal(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    return plain.match(text).hasMatch();
}

/** "2,500" read the way money reads it: a thousands comma, never a decimal one. */
bool hasThousandsComma(const QString& text)
{
    return !Money::thousandsSeparatorMessage(text).isEmpty();
}

} // namespace

std::optional<double> QuantityText::read(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!isPlainDecimal(trimmed) || hasThousandsComma(trimmed))
        return std::nullopt;
    std::string ascii = trimmed.toStdString();
    std::replace(ascii.begin(), ascii.end(), ',', '.');
    // from_chars ignores the process locale and refuses a leading "+", which carries nothing here.
    const std::size_t start = ascii.front() == '+' ? 1 : 0;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString QuantityText::refusal(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || read(trimmed))
        return {};
    if (hasThousandsComma(trimmed)) {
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
