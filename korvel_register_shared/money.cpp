#include "korvel_register_shared/money.h"

#include "korvel_errors/korvel_error.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace korvel {

namespace {

// 2^63 as a double: the first value that no longer fits in qint64.
constexpr double cents64Limit = 9223372036854775808.0;

// 100 % in basis points.
constexpr qint64 wholeInBasisPoints = 10000;

// Far beyond any margin a shop types; keeps every product of basis points and cents inside 128 bits.
constexpr double basisPointsLimit = 1e12;

/** True when text is [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?. */
bool isDecimalNumber(const std::string& text)
{
    std::size_t i = 0;
    const auto digitsFrom = [&](std::size_t& at) {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissaDigits = digitsFrom(i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom(i);
    }
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digitsFrom(i) == 0)
            return false;
    }
    return i == text.size();
}

/**
 * The parts of "[sign] digits , three digits", the one form read as a thousands separator. A whole part
 * of 0 ("0,125") has no thousands to separate: that comma is a decimal one.
 */
struct CommaThousands
{
    QString sign;
    QString whole;
    QString group;
};

std::optional<CommaThousands> commaThousands(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)([1-9][0-9]*),([0-9]{3})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // A "+" is never written back: the amount is the same without it.
    const QString sign = match.captured(1) == QStringLiteral("-") ? QStringLiteral("-") : QString();
    return CommaThousands {sign, match.captured(2), match.captured(3)};
}

/** The digits of magnitude with "," between thousands. */
QString groupedThousands(quint64 magnitude)
{
    const QString digits = QString::number(magnitude);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.append(QLatin1Char(','));
        grouped.append(digits.at(i));
    }
    return grouped;
}

} // namespace

std::optional<qint64> roundToCents(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    if (rounded >= cents64Limit || rounded < -cents64Limit)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

qint64 roundedCents(double value)
{
    return roundToCents(value).value_or(0);
}

std::optional<qint64> percentToBasisPoints(double percent)
{
    const double basisPoints = std::round(percent * 100.0);
    if (!std::isfinite(basisPoints) || std::abs(basisPoints) > basisPointsLimit)
        return std::nullopt;
    return static_cast<qint64>(basisPoints);
}

qint64 scaledCents(qint64 cents, qint64 multiplier, qint64 divisor)
{
    const __int128 product = static_cast<__int128>(cents) * multiplier;
    const __int128 magnitude = product < 0 ? -product : product;
    const __int128 roundedMagnitude = (2 * magnitude + divisor) / (2 * static_cast<__int128>(divisor));
    const __int128 result = product < 0 ? -roundedMagnitude : roundedMagnitude;
    if (result > std::numeric_limits<qint64>::max() || result < std::numeric_limits<qint64>::min())
        throw ArgumentError(QStringLiteral("El precio calculado es demasiado grande."));
    return static_cast<qint64>(result);
}

QString Money::format(qint64 cents)
{
    // Unsigned arithmetic so that the most negative amount has a magnitude too.
    const quint64 magnitude = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    const quint64 fraction = magnitude % 100;
    QString text;
    if (cents < 0)
        text.append(QLatin1Char('-'));
    text.append(QLatin1Char('$'));
    text.append(groupedThousands(magnitude / 100));
    text.append(QLatin1Char('.'));
    text.append(QLatin1Char(static_cast<char>('0' + fraction / 10)));
    text.append(QLatin1Char(static_cast<char>('0' + fraction % 10)));
    return text;
}

std::optional<qint64> Money::parseToCents(const QString& text)
{
    if (commaThousands(text))
        return std::nullopt;
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    if (normalized.isEmpty())
        return std::nullopt;
    const std::string ascii = normalized.toStdString();
    if (!isDecimalNumber(ascii))
        return std::nullopt;
    // from_chars ignores the process locale (a Qt program takes the user's) and refuses a leading "+".
    const std::size_t start = ascii.front() == '+' ? 1 : 0;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return roundToCents(value * 100.0);
}

QString Money::thousandsSeparatorMessage(const QString& text)
{
    const std::optional<CommaThousands> parts = commaThousands(text);
    if (!parts)
        return {};
    const QString thousands = parts->sign + parts->whole + parts->group;
    QString message = QStringLiteral("Escribe ") + thousands + QStringLiteral(" (sin coma de miles)");
    // "2,500" may also be two pesos fifty written with a decimal comma; "2,345" cannot be, in cents.
    if (parts->group.endsWith(QLatin1Char('0'))) {
        message += QStringLiteral(" o ") + parts->sign + parts->whole + QLatin1Char('.') + parts->group.left(2)
            + QStringLiteral(" (con punto decimal)");
    }
    return message + QLatin1Char('.');
}

QString Money::formatPercent(double value)
{
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

qint64 Money::suggestedPriceForMargin(qint64 costCents, PricingMethod method, double marginPercent)
{
    // Binary fractions would store 15 % of $0.50 just below $0.575 and round the half cent down.
    const std::optional<qint64> basisPoints = percentToBasisPoints(marginPercent);
    if (!basisPoints)
        return 0;
    if (method == PricingMethod::Markup)
        return scaledCents(costCents, wholeInBasisPoints + *basisPoints, wholeInBasisPoints);
    if (*basisPoints >= wholeInBasisPoints)
        return costCents;
    return scaledCents(costCents, wholeInBasisPoints, wholeInBasisPoints - *basisPoints);
}

} // namespace korvel
