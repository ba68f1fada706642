#pragma once

#include "database/tables/cash_movements_table.h"
#include "database/tables/cash_registers_table.h"
#include "database/tables/sales_table.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/register_totals.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;

/** The values of one cash movement, by name. */
struct NewCashMovement
{
    QString registerId;
    /** "cash_in", "cash_out" or "refund"; not checked here. */
    QString type;
    /** Positive cents; the type gives the direction. Not checked here. */
    qint64 amountCents = 0;
    std::optional<QString> reason;
    QString userId;
    std::optional<QString> deviceId;
    /**
     * A caller-chosen id that makes the call idempotent: when a movement with this id exists, nothing
     * is written.
     */
    std::optional<QString> idOverride;
    /**
     * Money already handed out elsewhere and recorded as it happened (a contingency register's payment to a
     * supplier): a "cash_out" the drawer's expected cash does not bound.
     */
    bool alreadyPaidOut = false;
};

/**
 * A "cash_out" of more than the shift's drawer is expected to hold: refused, nothing written. Its message says the
 * rule, names the expected cash and the way on ("No puede salir más efectivo del que hay en caja: se esperan
 * $500.00. Registra primero la entrada si pusiste dinero sin registrarlo."); a state error, so a remote register
 * hears it as it is.
 */
class CashOutPastDrawerError : public StateError
{
public:
    explicit CashOutPastDrawerError(qint64 expectedCents);

    qint64 expectedCents() const { return _expectedCents; }

private:
    qint64 _expectedCents;
};

/**
 * The shifts of the cash drawers (cash_registers) and their cash movements: the one writer of both in
 * ordinary use, and the reader of a shift's totals and expected cash.
 *
 * A shift belongs to a device, at most one open per device, and follows its user: it may be moved to
 * the device where the user logs in. Every write is one transaction together with its audit row, so a
 * failure leaves nothing half-written. Errors carry the Spanish message screens show unchanged.
 */
class CashRegisterRepository
{
public:
    /**
     * The shift's device and user are arguments, not the acting party: they are data of the shift (a
     * remote register's shift lives on that register).
     */
    CashRegisterRepository(const RepositoryContext& context, AuditLogRepository& auditLog);

    /**
     * Opens a shift on @p deviceId with @p openingCents as float (not validated), opened now by
     * @p userId, and answers the stored row. Throws StateError "Ya hay un turno abierto en esta caja."
     * when the device already has an open shift.
     */
    CashRegister open(const QString& deviceId, qint64 openingCents, const QString& userId);

    /**
     * Closes @p shift with the counted cash and its count text (stored unchanged; nothing clears a draft)
     * and answers the stored row. In one transaction: refuses while offline-app batches of the shift are
     * pending, stores the expected cash and the difference (counted − expected), deletes this device's
     * open tickets that have no item and records "Corte de caja". Throws StateError "La caja ya está
     * cerrada." when the stored shift is no longer open, and when it does not exist. The counted cash may
     * be any accepted amount, or anything from 0 up to the expected cash when that is more.
     */
    CashRegister close(const CashRegister& shift, qint64 countedCents, const std::optional<QString>& countJson,
                       const QString& userId);

    /**
     * Records a cash movement and its audit row. The one rule it keeps: a "cash_out" (unless alreadyPaidOut)
     * takes at most the shift's expected cash at that moment, else CashOutPastDrawerError and nothing is
     * written; a movement whose idOverride is already stored is not checked again. Validates nothing else
     * (callers do).
     */
    void addMovement(const NewCashMovement& movement);

    /**
     * The one check of every writer that gives money back through a shift (returns, sale and layaway
     * cancellations): throws StateError refundNeedsOpenShiftMessage() unless @p shiftId names a shift
     * that is still open. Callers run it inside their transaction, before their first write, so a shift
     * counted since a screen read it never changes and a refused refund writes nothing.
     */
    void requireOpenForRefund(const QString& shiftId);
    /** "Se necesita una caja abierta para registrar el reembolso" */
    static QString refundNeedsOpenShiftMessage();

    /**
     * Keeps a count on a shift that is still open (counted cents and its JSON text); does nothing once
     * the shift is closed. Writes no audit row. Counted cents that close() would refuse are refused.
     */
    void saveCountDraft(const QString& countJson, qint64 countedCents, const CashRegister& shift);

    /**
     * Moves the user's newest open shift to @p deviceId and answers it, unless @p deviceId already has
     * an open shift or the user has none (then nothing).
     */
    std::optional<CashRegister> reclaimOpenShift(const QString& deviceId, const QString& userId);

    /** The user's newest open shift on any device other than @p deviceId. */
    std::optional<CashRegister> openShiftElsewhere(const QString& deviceId, const QString& userId);

    /** Whether offline-app batches of the shift wait to be integrated ("pending"). */
    bool hasPendingHolvanoBatch(const QString& shiftId);

    /** The stored shift. Throws StateError when it does not exist. */
    CashRegister requireShift(const QString& shiftId);
    /** The shift's totals; all zero for an unknown id. */
    RegisterTotals totals(const QString& shiftId);
    /**
     * The cash that should be in the drawer: float + cash sales + cash in − cash out − refunds − the peso
     * change of dollar sales. Throws StateError when the shift does not exist.
     */
    qint64 expectedCash(const QString& shiftId);
    /** expectedCash() of @p shift from its already read @p sums, for a caller that shows both. */
    static qint64 expectedCash(const CashRegister& shift, const RegisterTotals& sums);

    /** The device's open shift, or nothing. Throws StateError when the device holds two. */
    std::optional<CashRegister> openRegister(const QString& deviceId);
    /** The device's closed shifts, newest opening first. */
    std::vector<CashRegister> history(const QString& deviceId);
    /** The tables openRegister() and history() read. */
    static QSet<QString> registerTables();

    /** Shifts not yet closed (no closing time, whatever the status), every device, oldest opening first. */
    std::vector<CashRegister> allOpenRegisters();
    /** Closed shifts of every device, newest opening first. */
    std::vector<CashRegister> allHistory();
    /** Shifts of @p deviceId opened at or after @p since, oldest first. */
    std::vector<CashRegister> todayRegisters(const QString& deviceId, const QDateTime& since);
    /** Shifts of every device opened at or after @p since, oldest first. */
    std::vector<CashRegister> todayRegistersAll(const QDateTime& since);
    /** Today's local midnight by the repository's clock: where the day's shift lists start. */
    QDateTime todayStart() const;

    /** The shift's cash movements, newest first. */
    std::vector<CashMovement> movements(const QString& shiftId);
    /** The tables movements() reads. */
    static QSet<QString> movementsTables();
    /** The shift's sales whatever their status, newest first. */
    std::vector<Sale> salesForRegister(const QString& shiftId);
    /** The tables salesForRegister() reads. */
    static QSet<QString> salesTables();
    /**
     * The tables totals() and expectedCash() read: a sale, a movement, a return (which may refund no cash
     * and so write no movement) or a change of the shift row changes them.
     */
    static QSet<QString> totalsTables();

    /** The totals of @p deviceId's shifts opened today (local calendar date), added up. */
    RegisterTotals dailyTotals(const QString& deviceId);
    /** The totals of every shift opened today, added up. */
    RegisterTotals dailyTotalsAll();
    /** The expected cash of every shift opened today, added up. */
    qint64 dailyExpectedCashAll();

    /** The refusal of a count below zero, by close() and saveCountDraft(). */
    static QString negativeCountMessage();

private:
    /** Refuses a count below zero, or one that is neither an accepted amount nor up to @p expectedCents. */
    static void requireCountable(qint64 countedCents, qint64 expectedCents);
    std::optional<CashRegister> byId(const QString& shiftId);
    void deleteEmptyOpenTickets(const QString& deviceId);
    std::vector<CashRegister> openedToday(const std::optional<QString>& deviceId);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
