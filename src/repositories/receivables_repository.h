#pragma once

#include "database/tables/receivables_table.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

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

/**
 * What clients owe the shop, one receivable per source document. The operations here open no
 * transaction of their own: they run inside the caller's, so the receivable and its audit row commit or
 * roll back with the document.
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
    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
