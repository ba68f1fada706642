/*
 * Limits guessing of security answers by using the audit log itself as the counter: record()
 * writes one row for a tested answer and isBlocked() counts those rows back, so no separate
 * counter is kept. A caller runs checkAnswer() first, which does the costly hash comparison, then
 * passes its result to recordAnswer(), which reads the block again and decides whether that result
 * still holds before it writes the row.
 */
#include "repositories/security_recovery_attempts.h"

#include "core/utils/row_id.h"
#include "database/audit_log_store.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_register_shared/pin_hash.h"

namespace korvel {

namespace {

const QString recoveryEntity = QStringLiteral("security_recovery");
const QString successValue = QStringLiteral("success");
const QString failedValue = QStringLiteral("failed");

/** More rows than this within the window never change the answer. */
constexpr int scanLimit = 20;

} // namespace

QString normalizeSecurityAnswer(const QString& answer)
{
    return answer.trimmed().toLower();
}

SecurityRecoveryAttempts::SecurityRecoveryAttempts(SqlConnection& connection, Clock clock)
    : _connection(connection)
    , _clock(std::move(clock))
{ }

bool SecurityRecoveryAttempts::isBlocked(const QString& entityId)
{
    // Newest first, with rowid settling rows of the same created_at, because the loop below
    // depends on meeting the latest success before older failures.
    const auto rows = _connection.rows(QStringLiteral("SELECT new_value FROM audit_logs"
                                                      " WHERE entity_type = ? AND entity_id = ? AND created_at >= ?"
                                                      " ORDER BY created_at DESC, rowid DESC LIMIT ?"),
                                       {recoveryEntity, entityId, _clock.now().addSecs(-WindowSeconds), scanLimit});
    int failures = 0;
    for (const auto& row : rows) {
        const QString value = row[0].toText();
        // From the newest row back, failed, failed, success, failed, failed, failed counts 2 and
        // stops here unblocked: the older three no longer matter.
        if (value == successValue)
            return false;
        if (value == failedValue && ++failures >= AttemptLimit)
            return true;
    }
    return false;
}

void SecurityRecoveryAttempts::record(const QString& entityId, bool success)
{
    AuditLogsCompanion row
        = AuditLogsCompanion::insert(newRowId(), recoveryEntity, entityId);
    row.fieldName = QStringLiteral("answer");
    row.newValue = success ? successValue : failedValue;
    row.reason = success ? QStringLiteral("Respuesta de recuperación correcta")
                         : QStringLiteral("Intento fallido de recuperación local");
    row.createdAt = _clock.now();
    AuditLogStore::insert(_connection, row);
}

AnswerCheck SecurityRecoveryAttempts::checkAnswer(const QString& entityId, const std::optional<QString>& stored,
                                                  const QString& answer)
{
    AnswerCheck checked {.entityId = entityId, .stored = stored, .blocked = isBlocked(entityId)};
    if (stored && !checked.blocked)
        checked.matches = PinHash::verify(normalizeSecurityAnswer(answer), *stored);
    return checked;
}

AnswerCheck SecurityRecoveryAttempts::recordAnswer(const QString& entityId, const AnswerCheck& checked,
                                                   const std::optional<QString>& current, const QString& answer)
{
    // The block is read again because other attempts may have been recorded since the check;
    // returning before record() keeps a refused attempt from prolonging it.
    if (!current || isBlocked(entityId))
        return {.entityId = entityId, .stored = current};
    // What was tested is no longer what decides (another answer, a block since ended): tested again on
    // the answer as it is now.
    const bool outdated = checked.entityId != entityId || checked.blocked || checked.stored != current;
    // A check that is still current keeps its result, which spares a second key derivation.
    const AnswerCheck counted = outdated ? checkAnswer(entityId, current, answer) : checked;
    record(entityId, counted.matches);
    return counted;
}

} // namespace korvel
