#include "repositories/kardex_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvel {

namespace {

/**
 * A plain decimal ("-12", "3.25") read straight from its characters, or nothing for any other form.
 * Stock texts are nearly always plain, and this skips the general parser's copy to Latin-1 and its
 * checks for words like "inf"; both round to the nearest double, so the value is the same.
 */
std::optional<double> plainDecimal(QStringView text)
{
    constexpr qsizetype longest = 32;
    if (text.isEmpty() || text.size() > longest)
        return std::nullopt;
    char ascii[longest];
    qsizetype digits = 0;
    qsizetype point = -1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && point < 0)
            point = at;
        else if (!(c == u'-' && at == 0))
            return std::nullopt;
        ascii[at] = char(c);
    }
    const qsizetype first = ascii[0] == '-' ? 1 : 0;
    // A digit on both sides of the point, as in "0.5", never ".5" or "5.".
    if (digits == 0 || point == first || point == text.size() - 1)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii, ascii + text.size(), value);
    if (error != std::errc() || end != ascii + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> decimal(const std::optional<QString>& text)
{
    if (text)
        if (const std::optional<double> plain = plainDecimal(*text))
            return plain;
    bool ok = false;
    const double value = text.value_or(QString()).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<KardexEntry> KardexEntry::fromRow(AuditLog log, std::optional<QString> relatedProductName,
                                                std::optional<QString> userName)
{
    const std::optional<double> before = decimal(log.oldValue);
    const std::optional<double> after = decimal(log.newValue);
    if (!before || !after)
        return std::nullopt;
    return KardexEntry {
        .log = std::move(log),
        .quantityBefore = *before,
        .quantityAfter = *after,
        .userName = std::move(userName),
        .relatedProductName = std::move(relatedProductName),
    };
}

double KardexEntry::entrada() const
{
    return std::max(0.0, quantityAfter - quantityBefore);
}

double KardexEntry::salida() const
{
    return std::max(0.0, quantityBefore - quantityAfter);
}

} // namespace korvel
