/*
 * Stores cash drawer shifts and their cash movements through SQL, and derives a shift's totals and
 * the cash its drawer should hold. A shift is opened, gathers sales, movements and returns under
 * its id, and is closed against a count; in between it can move to another device. totals() adds
 * up the stored rows, expectedCash() combines them with the opening amount, and closing, cash-outs
 * and the daily figures build on both. When opening, closing or adding a movement, the checks
 * against stored rows run inside the transaction that writes, so a thrown error drops the whole
 * step.
 */
#include "repositories/cash_register_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "repositories/audit_log_repository.h"
#include "repositories/bounded_cents_sql.h"

#include <algorithm>

namespace korvel {

namespace {

const QString registerEntity = QStringLiteral("cash_register");
const QString movementEntity = QStringLiteral("cash_movement");

const QString alreadyOpenMessage = QStringLiteral("Ya hay un turno abierto en esta caja.");
const QString alreadyClosedMessage = QStringLiteral("La caja ya está cerrada.");
const QString pendingBatchMessage = QStringLiteral("Hay ventas de Korvel Holvane pendientes de integrar.");
const QString missingShiftMessage = QStringLiteral("No se encontró el turno de caja.");
const QString twoOpenShiftsMessage = QStringLiteral("Hay más de un turno abierto en esta caja.");

} // namespace

// The context, its database and the audit log are kept as references, not copies, so all three
// must outlive the repository.
CashRegisterRepository::CashRegisterRepository(const RepositoryContext& context, AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
{ }

// Reads

std::optional<CashRegister> CashRegisterRepository::byId(const QString& shiftId)
{
    return _database.connection().selectOne<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE id = ?"), {shiftId});
}

CashRegister CashRegisterRepository::requireShift(const QString& shiftId)
{
    std::optional<CashRegister> shift = byId(shiftId);
    if (!shift)
        throw StateError(missingShiftMessage);
    return *shift;
}

std::optional<CashRegister> CashRegisterRepository::openRegister(const QString& deviceId)
{
    // Two rows are enough to tell one open shift from several, so the query stops there. With a
    // second row the method throws instead of picking one, because sales and cash could otherwise
    // land on either shift.
    std::vector<CashRegister> open = _database.connection().select<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE device_id = ? AND status = 'open' LIMIT 2"), {deviceId});
    if (open.size() > 1)
        throw StateError(twoOpenShiftsMessage);
    if (open.empty())
        return std::nullopt;
    return std::move(open.front());
}

// Shifts with the same opening time fall back to rowid, which keeps their order the same from one
// read to the next.
std::vector<CashRegister> CashRegisterRepository::history(const QString& deviceId)
{
    return _database.connection().select<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE device_id = ? AND status = 'closed'"
                       " ORDER BY opened_at DESC, rowid DESC"),
        {deviceId});
}

QSet<QString> CashRegisterRepository::registerTables()
{
    return {QStringLiteral("cash_registers")};
}

std::optional<CashRegister> CashRegisterRepository::openShiftElsewhere(const QString& deviceId, const QString& userId)
{
    return _database.connection().selectOne<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE opened_by = ? AND status = 'open' AND device_id <> ?"
                       " ORDER BY opened_at DESC, rowid DESC LIMIT 1"),
        {userId, deviceId});
}

bool CashRegisterRepository::hasPendingHolvanoBatch(const QString& shiftId)
{
    // A count(*) without GROUP BY gives one row even when nothing matches, so the scalar can be
    // dereferenced without a test.
    return _database.connection()
               .scalar(QStringLiteral("SELECT count(*) AS count FROM holvano_batches"
                                      " WHERE status = 'pending' AND register_id = ?"),
                       {shiftId})
               ->toInteger()
        > 0;
}

// Three queries fill the result: sales, cash movements by type, and returns. Each selects by the
// register_id its own rows carry, so a return counts in the shift it was registered under, with no
// look at which shift made the sale.
RegisterTotals CashRegisterRepository::totals(const QString& shiftId)
{
    SqlConnection& db = _database.connection();
    RegisterTotals totals;
    qint64 salesTotal = 0;
    db.query(QStringLiteral("SELECT ") + boundedCentsSum(QStringLiteral("cash_amount_cents")) + QLatin1Char(',')
                 + boundedCentsSum(QStringLiteral("card_amount_cents")) + QLatin1Char(',')
                 + boundedCentsSum(QStringLiteral("other_amount_cents")) + QLatin1Char(',')
                 + boundedCentsSum(QStringLiteral("dollar_amount_cents")) + QLatin1Char(',')
                 + boundedCentsSum(QStringLiteral("total_cents")) + QStringLiteral(", count(id),")
                 + boundedCentsSum(QStringLiteral("CASE WHEN payment_type = 'dollar' THEN change_cents END"))
                 + QStringLiteral(" FROM sales WHERE register_id = ?"),
             {shiftId}, [&](const SqlRow& row) {
                 // Columns are read by position, so these indexes must follow the order of the
                 // SELECT above; a sum added in the middle shifts every index after it.
                 totals.cashSalesCents = row.integer(0);
                 totals.cardSalesCents = row.integer(1);
                 totals.otherSalesCents = row.integer(2);
                 totals.dollarSalesCents = row.integer(3);
                 salesTotal = row.integer(4);
                 totals.salesCount = row.integer(5);
                 // The CASE has no ELSE, so sales paid in other ways yield NULL, which SQL sums
                 // skip: only change given on dollar sales is added here.
                 totals.dollarChangeCents = row.integer(6);
             });
    db.query(QStringLiteral("SELECT type, ") + boundedCentsSum(QStringLiteral("amount_cents"))
                 + QStringLiteral(" FROM cash_movements"
                                  " WHERE register_id = ? AND type IN ('cash_in', 'cash_out', 'refund') GROUP BY type"),
             {shiftId}, [&](const SqlRow& row) {
                 const QString type = row.text(0);
                 // The IN list lets through just three types, which is why the last branch can
                 // take "refund" untested. A type added to that list alone would be written into
                 // the refunds field. GROUP BY gives one row per type present, so a type without
                 // movements leaves its field at the default.
                 qint64& field = type == u"cash_in" ? totals.cashInCents
                     : type == u"cash_out"          ? totals.cashOutCents
                                                    : totals.refundCashCents;
                 field = row.integer(1);
             });
    totals.returnedSalesCents = db.scalar(QStringLiteral("SELECT ") + boundedCentsSum(QStringLiteral("refund_cents"))
                                              + QStringLiteral(" FROM sale_returns WHERE register_id = ?"),
                                          {shiftId})
                                    ->toInteger();
    // Returns come off the sold total only, not off the sums by payment kind: sales of 120000 with
    // 5000 returned give 115000 sold. Cash handed back reaches the drawer figure separately,
    // through the "refund" movements.
    totals.totalSoldCents = CheckedCents::subtractOrThrow(salesTotal, totals.returnedSalesCents);
    return totals;
}

qint64 CashRegisterRepository::expectedCash(const QString& shiftId)
{
    // Reading the shift first makes an unknown id fail; totals() alone would answer zeros for it,
    // which would look like an empty drawer.
    const CashRegister shift = requireShift(shiftId);
    return expectedCash(shift, totals(shiftId));
}

// Adds signed parts, with money leaving the drawer negated. For example, an opening amount of
// 50000, cash sales of 120000, 10000 in, 30000 out, 5000 refunded and 2000 of dollar change give
// 143000. Card and other payments are left out because they put no cash in the drawer. The opening
// amount is clamped, so a stored value beyond the accepted limit counts as the limit.
qint64 CashRegisterRepository::expectedCash(const CashRegister& shift, const RegisterTotals& sums)
{
    // Dollars never enter the drawer's pesos, but the peso change handed back for them leaves it.
    const qint64 parts[]
        = {std::clamp(shift.initialAmountCents, -EntryBounds::MaximumAmountCents, EntryBounds::MaximumAmountCents),
           sums.cashSalesCents,
           sums.cashInCents,
           -sums.cashOutCents,
           -sums.refundCashCents,
           -sums.dollarChangeCents};
    // No value means the total does not fit, and that becomes an error instead of a wrapped
    // number.
    const std::optional<qint64> expected = CheckedCents::sum(parts);
    if (!expected)
        throw ArgumentError(CheckedCents::tooLargeMessage());
    return *expected;
}

std::vector<CashRegister> CashRegisterRepository::allOpenRegisters()
{
    return _database.connection().select<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE closed_at IS NULL ORDER BY opened_at, rowid"));
}

std::vector<CashRegister> CashRegisterRepository::allHistory()
{
    return _database.connection().select<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE status = 'closed' ORDER BY opened_at DESC, rowid DESC"));
}

std::vector<CashRegister> CashRegisterRepository::todayRegisters(const QString& deviceId, const QDateTime& since)
{
    return _database.connection().select<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE device_id = ? AND opened_at >= ? ORDER BY opened_at, rowid"),
        {deviceId, since});
}

std::vector<CashRegister> CashRegisterRepository::todayRegistersAll(const QDateTime& since)
{
    return _database.connection().select<CashRegistersTable>(
        QStringLiteral("SELECT * FROM cash_registers WHERE opened_at >= ? ORDER BY opened_at, rowid"), {since});
}

QDateTime CashRegisterRepository::todayStart() const
{
    // The clock's time is turned into local time before the date is taken: at UTC−6, 03:00 UTC is
    // still 21:00 of the previous local day, so the day starts one date earlier than the UTC date
    // suggests.
    return QDateTime(_context.clock.now().toLocalTime().date(), QTime(0, 0));
}

std::vector<CashMovement> CashRegisterRepository::movements(const QString& shiftId)
{
    return _database.connection().select<CashMovementsTable>(
        QStringLiteral("SELECT * FROM cash_movements WHERE register_id = ? ORDER BY created_at DESC, rowid DESC"),
        {shiftId});
}

QSet<QString> CashRegisterRepository::movementsTables()
{
    return {QStringLiteral("cash_movements")};
}

std::vector<Sale> CashRegisterRepository::salesForRegister(const QString& shiftId)
{
    return _database.connection().select<SalesTable>(
        QStringLiteral("SELECT * FROM sales WHERE register_id = ? ORDER BY created_at DESC, rowid DESC"), {shiftId});
}

QSet<QString> CashRegisterRepository::salesTables()
{
    return {QStringLiteral("sales")};
}

// Must be kept in step with the queries in totals() and expectedCash(). The shift table belongs
// here because the opening amount is read from its row.
QSet<QString> CashRegisterRepository::totalsTables()
{
    return {QStringLiteral("sales"), QStringLiteral("cash_movements"), QStringLiteral("sale_returns"),
            QStringLiteral("cash_registers")};
}

std::vector<CashRegister> CashRegisterRepository::openedToday(const std::optional<QString>& deviceId)
{
    // The whole table filtered in memory by local calendar date: a shift opened yesterday and still
    // open is not part of today's figures.
    const QDate today = _context.clock.now().toLocalTime().date();
    std::vector<CashRegister> kept;
    // The loop variable is a non-const reference so that matching rows can be moved out of the
    // temporary result instead of copied.
    for (CashRegister& shift :
         _database.connection().select<CashRegistersTable>(QStringLiteral("SELECT * FROM cash_registers"))) {
        // Without a device the second test passes for every shift, which is how the figures for
        // all devices are made. Status is not looked at, so shifts already closed today are kept
        // too.
        if (shift.openedAt.toLocalTime().date() == today && (!deviceId || shift.deviceId == *deviceId))
            kept.push_back(std::move(shift));
    }
    return kept;
}

RegisterTotals CashRegisterRepository::dailyTotals(const QString& deviceId)
{
    RegisterTotals sum;
    // Runs totals() once per shift, three queries each, so the cost grows with the number of
    // shifts opened that day.
    for (const CashRegister& shift : openedToday(deviceId))
        sum = sum + totals(shift.id);
    return sum;
}

RegisterTotals CashRegisterRepository::dailyTotalsAll()
{
    RegisterTotals sum;
    for (const CashRegister& shift : openedToday(std::nullopt))
        sum = sum + totals(shift.id);
    return sum;
}

// Uses the overload that takes the shift already read, which spares a second read of each row.
// Closed shifts are worked out again from their sales and movements, not taken from the expected
// cash stored at closing. A sum that does not fit throws.
qint64 CashRegisterRepository::dailyExpectedCashAll()
{
    qint64 sum = 0;
    for (const CashRegister& shift : openedToday(std::nullopt))
        sum = CheckedCents::addOrThrow(sum, expectedCash(shift, totals(shift.id)));
    return sum;
}

// Writes

CashRegister CashRegisterRepository::open(const QString& deviceId, qint64 openingCents, const QString& userId)
{
    EntryBounds::requireAmount(openingCents);
    SqlConnection& db = _database.connection();
    const QString id = newRowId();
    db.transaction([&] {
        // Looked up in the same transaction as the insert, so no other open can slip in between
        // the check and the new row. This is what keeps a device to one open shift.
        if (openRegister(deviceId))
            throw StateError(alreadyOpenMessage);
        db.insert(CashRegistersTable(),
                  CashRegistersCompanion::insert(id, _context.clock.now(), userId, openingCents, deviceId));
        _auditLog.record(id, registerEntity,
                         {.newValue = QString::number(openingCents),
                          .userId = userId,
                          .deviceId = deviceId,
                          .reason = QStringLiteral("Apertura de caja")});
    });
    return requireShift(id);
}

QString CashRegisterRepository::negativeCountMessage()
{
    return QStringLiteral("El efectivo contado no puede ser negativo.");
}

// Three cases, in order: below zero is refused, up to the expected cash is accepted whatever its
// size, and anything above the expected cash must be an accepted amount. The middle test has to
// come before the limit check, or a drawer whose expected cash had grown past the limit could not
// be closed with its true count.
void CashRegisterRepository::requireCountable(qint64 countedCents, qint64 expectedCents)
{
    // A drawer holds no less than nothing: a count below zero is a typing slip, never a difference to keep.
    if (countedCents < 0)
        throw ArgumentError(negativeCountMessage());
    // The drawer's accepted sales and cash-ins add up exactly, past the largest amount if they do: its
    // true count must be storable too.
    if (countedCents <= expectedCents)
        return;
    EntryBounds::requireAmount(countedCents);
}

CashRegister CashRegisterRepository::close(const CashRegister& shift, qint64 countedCents,
                                           const std::optional<QString>& countJson, const QString& userId)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        // The stored row decides, not the caller's copy: its device and whether it is still open.
        const std::optional<CashRegister> stored = byId(shift.id);
        if (!stored || stored->status != u"open")
            throw StateError(alreadyClosedMessage);
        // Settled before the expected cash is worked out: sales still waiting to be integrated
        // would be absent from the figure that is about to be stored for good.
        if (hasPendingHolvanoBatch(shift.id))
            throw StateError(pendingBatchMessage);
        // Worked out by id from the stored rows, so sales or movements added since the caller read
        // its copy are included.
        const qint64 expected = expectedCash(shift.id);
        requireCountable(countedCents, expected);

        CashRegistersCompanion columns;
        columns.closedAt = _context.clock.now();
        columns.closedBy = userId;
        columns.expectedCashCents = expected;
        columns.countedCashCents = countedCents;
        // Negative means cash is short: 49500 counted against 50000 expected stores −500. A
        // surplus is positive.
        columns.differenceCents = CheckedCents::subtractOrThrow(countedCents, expected);
        columns.countBreakdownJson = countJson;
        columns.status = QStringLiteral("closed");
        // The WHERE repeats the open test, so a shift can be closed just once; no row changed
        // means it was no longer open, and the throw undoes the transaction.
        if (db.update(CashRegistersTable(), columns, QStringLiteral("id = ? AND status = 'open'"), {shift.id}) == 0)
            throw StateError(alreadyClosedMessage);

        // Takes the device from the stored row because reclaimOpenShift() may have moved the shift
        // since the caller read it; the old device id would clear tickets on the wrong register.
        deleteEmptyOpenTickets(stored->deviceId);
        _auditLog.record(shift.id, registerEntity,
                         {.fieldName = QStringLiteral("status"),
                          .oldValue = QStringLiteral("open"),
                          .newValue = QStringLiteral("closed"),
                          .userId = userId,
                          .reason = QStringLiteral("Corte de caja")});
    });
    return requireShift(shift.id);
}

void CashRegisterRepository::deleteEmptyOpenTickets(const QString& deviceId)
{
    // Tickets with items stay open and carry over to the device's next shift.
    _database.connection().execute(
        QStringLiteral("DELETE FROM tickets WHERE device_id = ? AND status = 'open'"
                       " AND NOT EXISTS (SELECT 1 FROM ticket_items WHERE ticket_items.ticket_id = tickets.id)"),
        {deviceId});
}

CashOutPastDrawerError::CashOutPastDrawerError(qint64 expectedCents)
    : StateError(QStringLiteral("No puede salir más efectivo del que hay en caja: se esperan ")
                 + Money::format(expectedCents)
                 + QStringLiteral(". Registra primero la entrada si pusiste dinero sin registrarlo."))
    , _expectedCents(expectedCents)
{ }

void CashRegisterRepository::addMovement(const NewCashMovement& movement)
{
    EntryBounds::requireAmount(movement.amountCents);
    SqlConnection& db = _database.connection();
    // The caller's id wins. Otherwise a new one is made, which cannot match a stored movement, so
    // the lookup below is skipped.
    const QString id = movement.idOverride.value_or(newRowId());
    db.transaction([&] {
        // Must run before the drawer check. With 50000 expected, a cash-out of 30000 leaves 20000;
        // the same call repeated would then be refused as too large, although its movement is
        // already stored. Returning here also avoids a second audit row.
        if (movement.idOverride
            && db.scalar(QStringLiteral("SELECT 1 FROM cash_movements WHERE id = ?"), {id}).has_value())
            return;
        // Read in the write's transaction: a sale or a movement stored meanwhile counts.
        if (movement.type == u"cash_out" && !movement.alreadyPaidOut) {
            // Taking out exactly the expected cash is allowed and leaves zero. Of the movement
            // types, only "cash_out" is bounded here.
            const qint64 expected = expectedCash(movement.registerId);
            if (movement.amountCents > expected)
                throw CashOutPastDrawerError(expected);
        }
        CashMovementsCompanion row = CashMovementsCompanion::insert(id, movement.registerId, movement.type,
                                                                    movement.amountCents, movement.userId);
        // The movement row keeps a missing reason empty, while the audit row gets a default text,
        // so the two can differ.
        row.reason = movement.reason.value_or(QString());
        db.insert(CashMovementsTable(), row);
        // Any type other than "cash_in" is described as money going out, refunds included.
        const QString defaultReason
            = movement.type == u"cash_in" ? QStringLiteral("Entrada de dinero") : QStringLiteral("Salida de dinero");
        _auditLog.record(id, movementEntity,
                         {.newValue = QString::number(movement.amountCents),
                          .userId = movement.userId,
                          .deviceId = movement.deviceId,
                          .reason = movement.reason.value_or(defaultReason)});
    });
}

void CashRegisterRepository::requireOpenForRefund(const QString& shiftId)
{
    // An unknown id and a closed shift both give no row, so one query covers the two cases and
    // both get the same refusal.
    if (!_database.connection().scalar(QStringLiteral("SELECT 1 FROM cash_registers WHERE id = ? AND status = 'open'"),
                                       {shiftId}))
        throw StateError(refundNeedsOpenShiftMessage());
}

QString CashRegisterRepository::refundNeedsOpenShiftMessage()
{
    return QStringLiteral("Se necesita una caja abierta para registrar el reembolso");
}

void CashRegisterRepository::saveCountDraft(const QString& countJson, qint64 countedCents, const CashRegister& shift)
{
    // A count within the accepted range passes whatever the drawer should hold, so the totals are
    // read only for the rest: negative counts, and those past the limit, which are fine up to the
    // expected cash.
    if (countedCents < 0 || !EntryBounds::isAcceptedAmount(countedCents))
        requireCountable(countedCents, expectedCash(shift.id));
    CashRegistersCompanion columns;
    columns.countedCashCents = countedCents;
    columns.countBreakdownJson = countJson;
    // The status test keeps a late draft from overwriting the count stored by close(); on a closed
    // shift no row matches and nothing is reported.
    _database.connection().update(CashRegistersTable(), columns, QStringLiteral("id = ? AND status = 'open'"),
                                  {shift.id});
}

std::optional<CashRegister> CashRegisterRepository::reclaimOpenShift(const QString& deviceId, const QString& userId)
{
    SqlConnection& db = _database.connection();
    return db.transaction([&]() -> std::optional<CashRegister> {
        // With no open shift on this device, any open shift found next must be on another one, so
        // the update is a real move and the device ends with a single open shift.
        if (openRegister(deviceId))
            return std::nullopt;
        const std::optional<CashRegister> shift = db.selectOne<CashRegistersTable>(
            QStringLiteral("SELECT * FROM cash_registers WHERE opened_by = ? AND status = 'open'"
                           " ORDER BY opened_at DESC, rowid DESC LIMIT 1"),
            {userId});
        if (!shift)
            return std::nullopt;
        CashRegistersCompanion columns;
        columns.deviceId = deviceId;
        db.update(CashRegistersTable(), columns, QStringLiteral("id = ?"), {shift->id});
        // The local copy was read before the update, so it still holds the previous device for the
        // audit row.
        _auditLog.record(shift->id, registerEntity,
                         {.fieldName = QStringLiteral("device_id"),
                          .oldValue = shift->deviceId,
                          .newValue = deviceId,
                          .userId = userId,
                          .deviceId = deviceId,
                          .reason = QStringLiteral("Turno recuperado en otra caja")});
        // Reads the row again so that the caller gets the shift with its new device.
        return requireShift(shift->id);
    });
}

} // namespace korvel
