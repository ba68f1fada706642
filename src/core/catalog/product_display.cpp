#include "core/catalog/product_display.h"

#include "core/catalog/decimal_text.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <string>

namespace korvel {

namespace {

constexpr double largestShownMagnitude = 999999999.0;

QString tooLargeText()
{
    return QStringLiteral("> 999,999,999");
}

/** The common start of both formatters; empty when value needs its own text. */
std::optional<QString> specialText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (std::fabs(value) > largestShownMagnitude)
        return tooLargeText();
    if (value == std::trunc(value))
        return QString::number(static_cast<qint64>(value)); // -0.0 becomes 0
    return std::nullopt;
}

/** Cuts trailing zeros after a point, and the point itself when nothing follows it. */
std::string withoutTrailingZeros(std::string text)
{
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && (text.back() == '0' || text.back() == '.')) {
        const bool wasPoint = text.back() == '.';
        text.pop_back();
        if (wasPoint)
            break;
    }
    return text;
}

/** Adds one unit in the last place of a decimal text of digits and one point ("0.999" → "1.000"). */
void incrementLastDigit(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

QString ProductDisplayName::displayName(const QString& name, const std::optional<QString>& variant,
                                        std::optional<double> presentationValue,
                                        const std::optional<QString>& presentationUnit)
{
    const QString trimmedVariant = variant ? variant->trimmed() : QString();
    if (trimmedVariant.isEmpty() && !presentationValue)
        return name;
    QStringList parts {name.trimmed()};
    if (!trimmedVariant.isEmpty())
        parts.append(trimmedVariant);
    if (presentationValue) {
        QString presentation = formatPresentationValue(*presentationValue);
        const QString unit = presentationUnit ? presentationUnit->trimmed() : QString();
        if (!unit.isEmpty())
            presentation += QLatin1Char(' ') + unit;
        parts.append(presentation);
    }
    return parts.join(QLatin1Char(' '));
}

QString formatPresentationValue(double value)
{
    if (std::optional<QString> special = specialText(value))
        return *special;
    return QString::fromStdString(withoutTrailingZeros(shortestDecimalDigits(value).toStdString()));
}

QString formatQuantityValue(double value)
{
    if (std::optional<QString> special = specialText(value))
        return *special;
    // The exact decimal expansion of the double (at most 1074 fraction digits), so a tie at the fourth
    // decimal is seen as one and goes away from zero, unlike printf's rounding.
    const double magnitude = std::fabs(value);
    char buffer[1200];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 1100);
    const std::string exact(buffer, result.ptr);
    const std::size_t point = exact.find('.');
    std::string rounded = exact.substr(0, point + 4);
    if (exact[point + 4] >= '5')
        incrementLastDigit(rounded);
    rounded = withoutTrailingZeros(rounded);
    // A negative amount that rounds to nothing reads as 0, like minus zero.
    if (value < 0 && rounded != "0")
        rounded.insert(rounded.begin(), '-');
    return QString::fromStdString(rounded);
}

} // namespace korvel
