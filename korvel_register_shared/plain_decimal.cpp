/*
 * Turns typed text into a finite double in two steps: a pattern settles which spellings count as a
 * number, then a conversion independent of the locale produces the value.
 */
#include "korvel_register_shared/plain_decimal.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace korvel {

std::optional<double> PlainDecimal::read(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    std::string ascii = trimmed.toStdString();
    std::replace(ascii.begin(), ascii.end(), ',', '.');
    // from_chars ignores the process locale and refuses a leading "+", which carries nothing here.
    const std::size_t start = ascii.front() == '+' ? 1 : 0;
    double value = 0;
    // A run of digits too large for a double makes from_chars report an out-of-range error, so the
    // caller gets nothing instead of infinity.
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace korvel
