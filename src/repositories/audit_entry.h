#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

/**
 * The optional columns of one audit row, by name. Fill only what the change has, for instance
 *
 *     audit.record(userId, u"user"_s, {.fieldName = u"role"_s, .oldValue = before, .newValue = after,
 *                                      .userId = actingUserId, .deviceId = deviceId, .reason = reason});
 *
 * Each field fills the column of the same name; an empty field stores NULL.
 */
struct AuditEntry
{
    std::optional<QString> fieldName;
    std::optional<QString> oldValue;
    std::optional<QString> newValue;
    /** The acting user; empty when no user is known (a refused login, for instance). */
    std::optional<QString> userId;
    std::optional<QString> deviceId;
    /** The Spanish description shown in the history views; some readers match its beginning. */
    std::optional<QString> reason;
    /** Kind of stock movement, such as "sale", "return", "receipt", "adjustment_in". */
    std::optional<QString> movementType;
    std::optional<QString> relatedProductId;
    /** Kind of source document, such as "sale", "sale_return", "manual_adjustment". */
    std::optional<QString> sourceType;
    std::optional<QString> sourceId;
    std::optional<QString> sourceFolio;
    std::optional<QString> unitSnapshot;
    std::optional<qint64> costBeforeCents;
    std::optional<qint64> costAppliedCents;
    std::optional<qint64> costAfterCents;
    /** True on the stock rows that a sale, a cancellation or a return writes by itself. */
    bool automatic = false;
    /** When the change happened; empty means now. A batch passes its one time so it reads the clock once. */
    std::optional<QDateTime> createdAt;
};

} // namespace korvel
