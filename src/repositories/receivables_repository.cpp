#include "repositories/receivables_repository.h"

#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/audit_log_repository.h"

#include <QUuid>
#include <algorithm>

namespace korvel {

namespace {

const QString receivableEntity = QStringLiteral("receivable");
const QString cancelledStatus = QStringLiteral("cancelled");
const QString openStatus = QStringLiteral("open");

std::optional<QString> textOrNothing(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

ReceivablesRepository::ReceivablesRepository(const RepositoryContext& context, AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
{ }

Receivable ReceivablesRepository::createForSource(const ReceivableSource& source)
{
    if (source.amountCents < 1)
        throw ArgumentError(QStringLiteral("El adeudo debe ser mayor a cero"));
    if (std::optional<Receivable> existing = findBySource(source.sourceType, source.sourceId))
        return *existing;

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ReceivablesCompanion row;
    row.id = id;
    row.clientId = source.clientId;
    row.sourceType = source.sourceType;
    row.sourceId = source.sourceId;
    row.description = source.description;
    row.originalCents = source.amountCents;
    row.balanceCents = source.amountCents;
    row.createdBy = source.userId;
    if (source.dueAt)
        row.dueAt = *source.dueAt;
    SqlConnection& db = _database.connection();
    db.insert(ReceivablesTable(), row);
    _auditLog.record(id, receivableEntity,
                     {.newValue = QString::number(source.amountCents),
                      .userId = textOrNothing(source.userId),
                      .deviceId = textOrNothing(source.deviceId),
                      .reason = source.description});
    return *db.selectOne<ReceivablesTable>(QStringLiteral("SELECT * FROM receivables WHERE id = ?"), {id});
}

std::optional<Receivable> ReceivablesRepository::findBySource(const QString& sourceType, const QString& sourceId)
{
    return _database.connection().selectOne<ReceivablesTable>(
        QStringLiteral("SELECT * FROM receivables WHERE source_type = ? AND source_id = ?"), {sourceType, sourceId});
}

void ReceivablesRepository::cancelWithoutRefund(const Receivable& receivable, const QString& deviceId,
                                                const QString& reason, const QString& userId)
{
    if (receivable.status == cancelledStatus)
        return;
    ReceivablesCompanion change;
    change.balanceCents = 0;
    change.status = cancelledStatus;
    change.updatedAt = _context.clock.now();
    _database.connection().update(ReceivablesTable(), change, QStringLiteral("id = ?"), {receivable.id});
    _auditLog.record(receivable.id, receivableEntity,
                     {.oldValue = receivable.status,
                      .newValue = cancelledStatus,
                      .userId = textOrNothing(userId),
                      .deviceId = textOrNothing(deviceId),
                      .reason = reason});
}

qint64 ReceivablesRepository::paymentsTotal(const QString& receivableId, const QString& paymentType)
{
    const std::optional<SqlValue> sum
        = _database.connection().scalar(QStringLiteral("SELECT coalesce(sum(amount_cents), 0) FROM receivable_payments"
                                                       " WHERE receivable_id = ? AND (? = '' OR payment_type = ?)"),
                                        {receivableId, paymentType, paymentType});
    return sum ? sum->toInteger() : 0;
}

qint64 ReceivablesRepository::reduceBalanceForReturn(const Receivable& receivable, qint64 amountCents,
                                                     const QString& deviceId, const QString& reason,
                                                     const QString& userId)
{
    if (receivable.status != openStatus || amountCents <= 0 || receivable.balanceCents <= 0)
        return 0;
    const qint64 taken = std::min(amountCents, receivable.balanceCents);
    const qint64 balance = receivable.balanceCents - taken;
    ReceivablesCompanion change;
    change.balanceCents = balance;
    if (balance == 0)
        change.status = QStringLiteral("paid");
    change.updatedAt = _context.clock.now();
    _database.connection().update(ReceivablesTable(), change, QStringLiteral("id = ?"), {receivable.id});
    _auditLog.record(receivable.id, receivableEntity,
                     {.fieldName = QStringLiteral("balanceCents"),
                      .oldValue = QString::number(receivable.balanceCents),
                      .newValue = QString::number(balance),
                      .userId = textOrNothing(userId),
                      .deviceId = textOrNothing(deviceId),
                      .reason = reason});
    return taken;
}

} // namespace korvel
