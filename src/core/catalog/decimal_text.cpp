/*
 * Turns a double into decimal text in two steps: std::to_chars gives its shortest digits and power
 * of ten, then the magnitude decides between plain and exponent layout. decimalText settles the
 * values that are not finite before it calls shortestDecimalDigits, which cannot parse them.
 */
#include "core/catalog/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace korvel {

namespace {

/** A finite double as its shortest significant digits d1 d2 ... and the power of ten of d1. */
struct ShortestDigits
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortestDigits(double value)
{
    // The shortest scientific form is d[.ddd]e±XX; its digits are the shortest round-trip digits.
    char buffer[64];
    // Takes at most 24 characters, as for -2.2250738585072014e-308, and writes no terminating
    // null, so the text ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    ShortestDigits parsed;
    std::size_t i = 0;
    if (text[i] == '-') {
        parsed.negative = true;
        ++i;
    }
    const std::size_t ePos = text.find('e');
    for (; i < ePos; ++i) {
        if (text[i] != '.')
            parsed.digits.push_back(text[i]);
    }
    // std::stoi accepts the sign and leading zeros: "-07" gives -7.
    parsed.exponent = std::stoi(text.substr(ePos + 1));
    return parsed;
}

bool usesExponentForm(double value)
{
    const double magnitude = std::fabs(value);
    // Zero lies below 1e-6 too, but is written plainly as 0.
    return magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21);
}

std::string exponentForm(const ShortestDigits& d)
{
    std::string text = d.negative ? "-" : "";
    text += d.digits.front();
    if (d.digits.size() > 1)
        text += '.' + d.digits.substr(1);
    text += d.exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(d.exponent));
    return text;
}

/** Plain notation; whole numbers get no point. */
std::string plainForm(const ShortestDigits& d)
{
    std::string text = d.negative ? "-" : "";
    const int digitCount = static_cast<int>(d.digits.size());
    // 600 has digits "6" and exponent 2, so 3 integer digits and two zeros added; 1.5 has "15" and
    // 0, so the point goes after the first digit; 0.05 has "5" and -2, so -1 here and one zero
    // after "0.".
    const int integerDigits = d.exponent + 1;
    if (integerDigits <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-integerDigits), '0') + d.digits;
    } else if (integerDigits >= digitCount) {
        text += d.digits + std::string(static_cast<std::size_t>(integerDigits - digitCount), '0');
    } else {
        text += d.digits.substr(0, static_cast<std::size_t>(integerDigits)) + '.'
            + d.digits.substr(static_cast<std::size_t>(integerDigits));
    }
    return text;
}

} // namespace

QString shortestDecimalDigits(double value)
{
    const ShortestDigits digits = shortestDigits(value);
    return QString::fromStdString(usesExponentForm(value) ? exponentForm(digits) : plainForm(digits));
}

QString decimalText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = shortestDecimalDigits(value);
    // Exponent form is left alone, as 1e-7 would turn into 1e-7.0.
    if (!usesExponentForm(value) && !text.contains(QLatin1Char('.')))
        text.append(QStringLiteral(".0"));
    return text;
}

} // namespace korvel
