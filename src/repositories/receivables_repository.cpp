/*
 * Keeps client debts and the payments against them, with an audit row for each change. A debt
 * starts with its balance equal to its original amount; payments and returned goods lower that
 * balance, and the status becomes "paid" when it reaches 0. Creating a manual debt and recording a
 * payment open their own transactions, while the other writes rely on the caller's. Amounts are
 * whole cents throughout, so the comparison with 0 is exact.
 */
#include "repositories/receivables_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "database/tables/cash_movements_table.h"
#include "database/tables/cash_registers_table.h"
#include "database/tables/layaways_table.h"
#include "database/tables/receivable_payments_table.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/audit_log_repository.h"
#include "repositories/joined_rows.h"

#include <algorithm>

namespace korvel {

namespace {

const QString receivableEntity = QStringLiteral("receivable");
const QString cancelledStatus = QStringLiteral("cancelled");
const QString openStatus = QStringLiteral("open");
const QString paidStatus = QStringLiteral("paid");

bool isPaymentType(const QString& type)
{
    return type == u"cash" || type == u"card" || type == u"other";
}

// The audit fields are optional, so an empty id or device is recorded as absent instead of as
// empty text.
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
    // A repeated call for the same source returns the stored row even when the amount, client or
    // due date passed now differs, and it writes no second audit row.
    if (std::optional<Receivable> existing = findBySource(source.sourceType, source.sourceId))
        return *existing;

    const QString id = newRowId();
    ReceivablesCompanion row;
    row.id = id;
    row.clientId = source.clientId;
    row.sourceType = source.sourceType;
    row.sourceId = source.sourceId;
    row.description = source.description;
    row.originalCents = source.amountCents;
    row.balanceCents = source.amountCents;
    row.createdBy = source.userId;
    // Without a due date the column is left out of the insert altogether.
    if (source.dueAt)
        row.dueAt = *source.dueAt;
    SqlConnection& db = _database.connection();
    db.insert(ReceivablesTable(), row);
    _auditLog.record(id, receivableEntity,
                     {.newValue = QString::number(source.amountCents),
                      .userId = textOrNothing(source.userId),
                      .deviceId = textOrNothing(source.deviceId),
                      .reason = source.description});
    // Status and creation time are not set above, so the row is read back to return them as
    // stored.
    return byId(id);
}

Receivable ReceivablesRepository::createManual(const ManualReceivable& debt)
{
    if (debt.amountCents < 1)
        throw ArgumentError(QStringLiteral("El adeudo debe ser mayor a cero"));
    // Both amount checks run before the transaction opens, so a refused amount costs no write. The
    // check above covers the lower end, this one the upper.
    EntryBounds::requireAmount(debt.amountCents);
    const QString id = newRowId();
    const QString trimmed = debt.description.trimmed();
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        ReceivablesCompanion row;
        row.id = id;
        row.clientId = debt.clientId;
        row.sourceType = QStringLiteral("manual");
        // A manual debt has no document behind it. Using its own new id as the source id gives
        // each one a distinct source pair, so findBySource("manual", id) finds just this debt.
        row.sourceId = id;
        row.description = trimmed.isEmpty() ? QStringLiteral("Adeudo manual") : trimmed;
        row.originalCents = debt.amountCents;
        row.balanceCents = debt.amountCents;
        row.createdBy = debt.userId;
        db.insert(ReceivablesTable(), row);
        _auditLog.record(id, receivableEntity,
                         {.newValue = QString::number(debt.amountCents),
                          .userId = textOrNothing(debt.userId),
                          .deviceId = textOrNothing(debt.deviceId),
                          .reason = QStringLiteral("Cuenta por cobrar creada: ") + debt.description});
    });
    return byId(id);
}

// The amount and type are checked before the transaction, as they need no stored data. Shift,
// status and balance are read inside it, so the checks and the writes that depend on them see the
// same state, and an exception from any step undoes the payment, the cash movement and the balance
// change together.
Receivable ReceivablesRepository::recordPayment(const ReceivablePaymentInput& payment)
{
    if (payment.amountCents < 1)
        throw ArgumentError(QStringLiteral("El abono debe ser mayor a cero"));
    EntryBounds::requireAmount(payment.amountCents);
    if (!isPaymentType(payment.paymentType))
        throw ArgumentError(QStringLiteral("Método de abono inválido"));
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        const std::optional<CashRegister> shift = db.selectOne<CashRegistersTable>(
            QStringLiteral("SELECT * FROM cash_registers WHERE id = ?"), {payment.registerId});
        // An unknown shift id is refused in the same way as a closed shift.
        if (!shift || shift->status != openStatus)
            throw StateError(QStringLiteral("Se necesita una caja abierta para registrar el abono"));
        // The receivable is read again by id instead of being taken from the caller, so the
        // balance already reflects earlier payments. An id that does not exist makes byId throw,
        // which ends the transaction.
        const Receivable receivable = byId(payment.receivableId);
        if (receivable.status != openStatus)
            throw StateError(QStringLiteral("La cuenta ya no está pendiente"));
        // Paying the exact balance is allowed: with 5000 cents owed, 5000 passes and 5001 is
        // refused. This keeps the new balance below from going negative.
        if (receivable.balanceCents < payment.amountCents)
            throw ArgumentError(QStringLiteral("El abono supera el saldo pendiente"));

        const QString paymentId = newRowId();
        ReceivablePaymentsCompanion paymentRow;
        paymentRow.id = paymentId;
        paymentRow.receivableId = receivable.id;
        paymentRow.registerId = payment.registerId;
        paymentRow.userId = payment.userId;
        paymentRow.amountCents = payment.amountCents;
        paymentRow.paymentType = payment.paymentType;
        paymentRow.notes = payment.notes;
        db.insert(ReceivablePaymentsTable(), paymentRow);

        // Only cash reaches the drawer; the movement is written here, not through the cash register
        // repository, so the payment keeps its one audit row.
        if (payment.paymentType == u"cash") {
            CashMovementsCompanion movement = CashMovementsCompanion::insert(
                newRowId(), payment.registerId, QStringLiteral("cash_in"), payment.amountCents, payment.userId);
            movement.reason = QStringLiteral("Abono: ") + receivable.description;
            db.insert(CashMovementsTable(), movement);
        }

        // With 12000 cents owed, a payment of 4500 leaves 7500 and the status stays "open"; a
        // later payment of 7500 leaves 0 and the status becomes "paid".
        const qint64 balance = receivable.balanceCents - payment.amountCents;
        const QDateTime now = _context.clock.now();
        ReceivablesCompanion change;
        change.balanceCents = balance;
        change.status = balance == 0 ? paidStatus : openStatus;
        change.updatedAt = now;
        db.update(ReceivablesTable(), change, QStringLiteral("id = ?"), {receivable.id});
        // For a layaway debt the source id is the layaway's own id, so it selects the row to
        // update. Both rows get the same timestamp and change in one transaction, so the layaway
        // cannot stay unpaid while its debt is settled.
        if (balance == 0 && receivable.sourceType == u"layaway") {
            LayawaysCompanion layaway;
            layaway.status = paidStatus;
            layaway.updatedAt = now;
            db.update(LayawaysTable(), layaway, QStringLiteral("id = ?"), {receivable.sourceId});
        }

        // The audit row is filed under the payment's id, not the receivable's, and carries the
        // remaining balance in its reason.
        _auditLog.record(paymentId, QStringLiteral("receivable_payment"),
                         {.newValue = QString::number(payment.amountCents),
                          .userId = textOrNothing(payment.userId),
                          .deviceId = textOrNothing(payment.deviceId),
                          .reason = QStringLiteral("Abono; saldo restante ") + QString::number(balance)});
        return byId(receivable.id);
    });
}

std::vector<ClientReceivable> ReceivablesRepository::watchOpen()
{
    std::vector<ClientReceivable> result;
    // The aliases "r" and "c" given to the table objects must match those in the FROM clause. The
    // rowid breaks ties between debts created at the same moment, which keeps the order stable
    // from one run to the next. Each row pair is used once, so its parts are moved into the
    // result.
    for (auto& [receivable, client] :
         selectJoined(_database.connection(), ReceivablesTable(QStringLiteral("r")), ClientsTable(QStringLiteral("c")),
                      QStringLiteral(" FROM receivables r JOIN clients c ON c.id = r.client_id"
                                     " WHERE r.status = 'open' ORDER BY r.created_at DESC, r.rowid DESC")))
        result.push_back({std::move(receivable), std::move(client)});
    return result;
}

Receivable ReceivablesRepository::byId(const QString& id)
{
    std::optional<Receivable> found = _database.connection().selectOne<ReceivablesTable>(
        QStringLiteral("SELECT * FROM receivables WHERE id = ?"), {id});
    if (!found)
        throw StateError(QStringLiteral("No se encontró la cuenta por cobrar."));
    return std::move(*found);
}

std::optional<Receivable> ReceivablesRepository::findBySource(const QString& sourceType, const QString& sourceId)
{
    return _database.connection().selectOne<ReceivablesTable>(
        QStringLiteral("SELECT * FROM receivables WHERE source_type = ? AND source_id = ?"), {sourceType, sourceId});
}

// The status tested and logged is the one in the object passed in, not a fresh read, so the caller
// should have read the receivable within the same transaction. A paid receivable is cancelled too;
// only one already cancelled is skipped.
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

// The type is bound twice because the placeholders are positional: once to test whether a filter
// was given, once to compare. The coalesce turns the NULL that SQL's sum gives over no rows into
// 0.
qint64 ReceivablesRepository::paymentsTotal(const QString& receivableId, const QString& paymentType)
{
    const std::optional<SqlValue> sum
        = _database.connection().scalar(QStringLiteral("SELECT coalesce(sum(amount_cents), 0) FROM receivable_payments"
                                                       " WHERE receivable_id = ? AND (? = '' OR payment_type = ?)"),
                                        {receivableId, paymentType, paymentType});
    return sum ? sum->toInteger() : 0;
}

// Returns the cents actually taken so the caller can deal with the rest. For a balance of 3000 and
// returned goods worth 5000, it takes 3000, marks the debt "paid" and returns 3000, leaving 2000
// for the caller to settle. The new balance is computed from the object passed in, which must
// therefore be current.
qint64 ReceivablesRepository::reduceBalanceForReturn(const Receivable& receivable, qint64 amountCents,
                                                     const QString& deviceId, const QString& reason,
                                                     const QString& userId)
{
    // Leaving early when there is nothing to take also avoids an audit row that records no change.
    if (receivable.status != openStatus || amountCents <= 0 || receivable.balanceCents <= 0)
        return 0;
    const qint64 taken = std::min(amountCents, receivable.balanceCents);
    const qint64 balance = receivable.balanceCents - taken;
    ReceivablesCompanion change;
    change.balanceCents = balance;
    // After a partial reduction the status is left out of the update, so the receivable stays
    // open.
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
