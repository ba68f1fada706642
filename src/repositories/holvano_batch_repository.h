#pragma once

#include "korvel_clock/clock.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class KorvelDatabase;

/** One row of holvano_batches: a contingency register's upload and where it stands. */
struct HolvanoBatch
{
    QString id;
    QString deviceId;
    /** The main register's shift that was open at upload time. */
    QString registerId;
    /** The one cashier of the batch. */
    QString userId;
    QString payloadHash;
    QString payloadJson;
    /** "pending", "applying" (inside an integration only), "applied" or "rejected". */
    QString status;
    qint64 saleCount = 0;
    qint64 salesTotalCents = 0;
    qint64 providerPaymentsCents = 0;
    /** Unix seconds. */
    qint64 createdAt = 0;
    std::optional<qint64> appliedAt;

    bool operator==(const HolvanoBatch&) const = default;
};

/** A pending batch as the operator reviews it. */
struct PendingHolvanoBatch
{
    QString batchId;
    QString userId;
    qint64 saleCount = 0;
    qint64 salesTotalCents = 0;
    qint64 providerPaymentsCents = 0;

    bool operator==(const PendingHolvanoBatch&) const = default;
};

/**
 * The contingency register's batches in holvano_batches, a table the schema creates outside the
 * declared tables. Every statement binds its values. Runs on the database worker.
 */
class HolvanoBatchRepository
{
public:
    explicit HolvanoBatchRepository(KorvelDatabase& database);

    std::optional<HolvanoBatch> find(const QString& id);
    /** Inserts a new batch; fails on an id already stored. */
    void insert(const HolvanoBatch& batch);
    /** The pending batches of every register, oldest upload first. */
    std::vector<PendingHolvanoBatch> pending();
    /** The id of the oldest pending batch with a sale whose "id" is @p saleId, if any. */
    std::optional<QString> pendingBatchWithSale(const QString& saleId);
    /**
     * Moves the batch from @p from to @p to (setting applied_at when given) only while it is in @p from;
     * answers whether it moved.
     */
    bool moveStatus(const QString& id, const QString& from, const QString& to,
                    std::optional<qint64> appliedAt = std::nullopt);

    static QSet<QString> tables() { return {QStringLiteral("holvano_batches")}; }

private:
    KorvelDatabase& _database;
};

} // namespace korvel
