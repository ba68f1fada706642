#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/receivables_table.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class KorvelDatabase;

/** What a document that leaves a debt behind (a credit sale, a layaway) passes to createForSource. */
struct ReceivableSource
{
    /** What is owed, in cents; must be at least 1. */
    qint64 amountCents = 0;
    QString clientId;
    /** Shown on the screens, for instance "Venta a crédito V000012". */
    QString description;
    QString deviceId;
    QString sourceId;
    /** "sale" or "layaway". */
    QString sourceType;
    QString userId;
    std::optional<QDateTime> dueAt;
};

/** What a manual debt is made of (see ReceivablesRepository::createManual). */
struct ManualReceivable
{
    /** What is owed, in cents; must be at least 1. */
    qint64 amountCents = 0;
    /** An existing client; not looked up here. */
    QString clientId;
    /** The concept as typed; stored trimmed, "Adeudo manual" when blank. */
    QString description;
    QString deviceId;
    QString userId;
};

/** One payment on account (see ReceivablesRepository::recordPayment). */
struct ReceivablePaymentInput
{
    /** Cents, at least 1 and at most the balance. */
    qint64 amountCents = 0;
    QString deviceId;
    /** "cash", "card" or "other". */
    QString paymentType;
    QString receivableId;
    /** The open shift that takes the payment: the caller's own device's. */
    QString registerId;
    QString userId;
    std::optional<QString> notes;
};

/** An open receivable and the client who owes it, as the collections list shows them. */
struct ClientReceivable
{
    Receivable receivable;
    Client client;

    bool operator==(const ClientReceivable&) const = default;
};

/**
 * What clients owe the shop, one receivable per source document, and the payments on account against
 * it. createForSource, findBySource and cancelWithoutRefund open no transaction of their own: they run
 * inside the caller's, so the receivable and its audit row commit or roll back with the document.
 * createManual and recordPayment each are one transaction (a savepoint inside a caller's).
 */
class ReceivablesRepository
{
public:
    ReceivablesRepository(const RepositoryContext& context, AuditLogRepository& auditLog);

    /**
     * The receivable of the source: the existing one unchanged (idempotent per source), or a new open
     * one with its balance at the amount and its audit row. Throws ArgumentError "El adeudo debe ser mayor
     * a cero" for an amount below 1, before anything is read.
     */
    Receivable createForSource(const ReceivableSource& source);

    /**
     * A debt entered by hand: an open receivable of source "manual" whose source id is its own id, with
     * its audit row ("Cuenta por cobrar creada: " and the concept as typed). Throws ArgumentError "El
     * adeudo debe ser mayor a cero" for an amount below 1 and EntryBounds' refusal for one past the largest.
     */
    Receivable createManual(const ManualReceivable& debt);

    /**
     * Takes a payment on account into an open shift and answers the receivable as stored afterwards.
     * Checks, in this order: amount of at least 1 ("El abono debe ser mayor a cero") and at most the
     * largest amount (EntryBounds::requireAmount), a known payment type
     * ("Método de abono inválido"), then inside the transaction an open shift ("Se necesita una caja abierta
     * para registrar el abono", for every type), an open receivable ("La cuenta ya no está pendiente") and
     * an amount within the balance ("El abono supera el saldo pendiente"). A cash payment also puts a
     * "cash_in" movement "Abono: " + description into the shift; settling a layaway's receivable marks the
     * layaway "paid". A refusal writes nothing.
     */
    Receivable recordPayment(const ReceivablePaymentInput& payment);

    /** The open receivables with their clients, newest first; receivables without a client row are left out. */
    std::vector<ClientReceivable> watchOpen();
    /** The tables watchOpen() reads. */
    static QSet<QString> openTables() { return {QStringLiteral("receivables"), QStringLiteral("clients")}; }

    /** The receivable of a source document, or nothing. */
    std::optional<Receivable> findBySource(const QString& sourceType, const QString& sourceId);

    /**
     * Cancels a receivable without giving any money back (refunds are the caller's business): balance 0,
     * status "cancelled" and an audit row with the previous status. An already cancelled one is left alone.
     */
    void cancelWithoutRefund(const Receivable& receivable, const QString& deviceId, const QString& reason,
                             const QString& userId);

    /** The sum of the receivable's payments on account of the given type ("cash"), or of all when empty, in cents. */
    qint64 paymentsTotal(const QString& receivableId, const QString& paymentType = {});

    /**
     * Takes up to @p amountCents off the balance of an open receivable for goods that came back, and answers
     * what it took (0 for a receivable that is not open). At 0 the receivable is "paid". Writes the audit row
     * of the balance change (field "balanceCents", old and new cents) with @p reason. Opens no transaction.
     */
    qint64 reduceBalanceForReturn(const Receivable& receivable, qint64 amountCents, const QString& deviceId,
                                  const QString& reason, const QString& userId);

    /** The tables findBySource reads, for watching. */
    static QSet<QString> receivableTables() { return {QStringLiteral("receivables")}; }

private:
    /** The stored receivable; throws StateError when there is none. */
    Receivable byId(const QString& id);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
