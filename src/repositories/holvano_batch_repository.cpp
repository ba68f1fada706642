/*
 * Stores batches of sales with their JSON payload and totals, and moves them from one status to
 * another. A batch is inserted with the status its caller gives it, is listed or searched while
 * "pending", and changes status through moveStatus(). No method opens a transaction, so a caller
 * that needs several steps to hold together has to provide one.
 */
#include "repositories/holvano_batch_repository.h"

#include "database/korvel_database.h"

namespace korvel {

namespace {

// Shared by find() and insert(), which both rely on this order: a column added or moved here must
// change in the row reading and in the bound values too.
const QString batchColumns = QStringLiteral(
    "id, device_id, register_id, user_id, payload_hash, payload_json, status, sale_count, sales_total_cents, "
    "provider_payments_cents, created_at, applied_at");

} // namespace

HolvanoBatchRepository::HolvanoBatchRepository(KorvelDatabase& database)
    : _database(database)
{ }

std::optional<HolvanoBatch> HolvanoBatchRepository::find(const QString& id)
{
    std::optional<HolvanoBatch> found;
    _database.connection().query(
        QStringLiteral("SELECT ") + batchColumns + QStringLiteral(" FROM holvano_batches WHERE id = ?"), {id},
        [&](const SqlRow& row) {
            // Filled by position, so the members of HolvanoBatch must keep the order of
            // batchColumns. Only applied_at may be absent, and a NULL there stays apart from a
            // time of 0.
            found = HolvanoBatch {
                row.text(0),     row.text(1),
                row.text(2),     row.text(3),
                row.text(4),     row.text(5),
                row.text(6),     row.integer(7),
                row.integer(8),  row.integer(9),
                row.integer(10), row.isNull(11) ? std::nullopt : std::optional<qint64>(row.integer(11))};
        });
    return found;
}

void HolvanoBatchRepository::insert(const HolvanoBatch& batch)
{
    _database.connection().execute(QStringLiteral("INSERT INTO holvano_batches (") + batchColumns
                                       + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                   {batch.id, batch.deviceId, batch.registerId, batch.userId, batch.payloadHash,
                                    batch.payloadJson, batch.status, batch.saleCount, batch.salesTotalCents,
                                    batch.providerPaymentsCents, batch.createdAt,
                                    batch.appliedAt ? SqlValue(*batch.appliedAt) : SqlValue()});
}

// Oldest first, with rowid deciding between batches created at the same time. The payload is not
// read, which keeps the list light.
std::vector<PendingHolvanoBatch> HolvanoBatchRepository::pending()
{
    std::vector<PendingHolvanoBatch> batches;
    _database.connection().query(
        QStringLiteral(
            "SELECT id, user_id, sale_count, sales_total_cents, provider_payments_cents FROM holvano_batches "
            "WHERE status = 'pending' ORDER BY created_at ASC, rowid ASC"),
        {}, [&](const SqlRow& row) {
            batches.push_back({row.text(0), row.text(1), row.integer(2), row.integer(3), row.integer(4)});
        });
    return batches;
}

// The CASE keeps json_extract away from entries that are not objects, where plain text would fail
// as malformed JSON. The cast lets a numeric id match as well: a sale stored with id 42 is found
// by "42". If several batches hold the sale, the oldest is returned.
std::optional<QString> HolvanoBatchRepository::pendingBatchWithSale(const QString& saleId)
{
    // Only objects have an "id"; a "sales" member that is no list names no sale.
    const std::optional<SqlValue> batchId = _database.connection().scalar(
        QStringLiteral("SELECT b.id FROM holvano_batches b, json_each(b.payload_json, '$.sales') s"
                       " WHERE b.status = 'pending' AND json_type(b.payload_json, '$.sales') = 'array'"
                       " AND CASE WHEN s.type = 'object' THEN CAST(json_extract(s.value, '$.id') AS TEXT) END = ?"
                       " ORDER BY b.created_at, b.rowid LIMIT 1"),
        {saleId});
    if (!batchId)
        return std::nullopt;
    return batchId->toText();
}

// The expected status is part of the WHERE, so check and change are one statement. If two callers
// both move a batch from "pending" to another status, the first gets true and the second false,
// because the row no longer matches. Without a time, applied_at keeps its value.
bool HolvanoBatchRepository::moveStatus(const QString& id, const QString& from, const QString& to,
                                        std::optional<qint64> appliedAt)
{
    SqlConnection& db = _database.connection();
    if (appliedAt)
        db.execute(QStringLiteral("UPDATE holvano_batches SET status = ?, applied_at = ? WHERE id = ? AND status = ?"),
                   {to, *appliedAt, id, from});
    else
        db.execute(QStringLiteral("UPDATE holvano_batches SET status = ? WHERE id = ? AND status = ?"), {to, id, from});
    // False covers both an unknown id and a batch in another status.
    return db.changes() == 1;
}

} // namespace korvel
