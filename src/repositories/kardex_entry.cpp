#include "repositories/kardex_entry.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

std::optional<double> decimal(const std::optional<QString>& text)
{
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
