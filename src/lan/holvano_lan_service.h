#pragma once

#include "korvel_clock/clock.h"
#include "korvel_core_sql/async_task.h"
#include "korvel_lan_bridge/korvel_lan_records.h"
#include "lan/lan_pricing_snapshot.h"
#include "repositories/holvano_batch_repository.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>

namespace korvel {

class RepositoryRunner;
class Repositories;
struct InventoryMobileDevice;

/**
 * The contingency register (Holvane) after pairing: its user list, the offline snapshot behind a PIN,
 * and the uploads of what it sold, stored once per batch id as "pending" until an operator at this
 * register integrates or rejects them (HolvanoBatchIntegration). There are no sessions: every request
 * stands on the device check.
 *
 * handle() runs on the host's worker threads, one database call per action, and never waits on the UI
 * thread. The change counter goes up after each stored upload, integration and rejection;
 * changed() may be emitted from any thread (connect with a context object).
 */
class HolvanoLanService : public QObject
{
    Q_OBJECT

public:
    HolvanoLanService(RepositoryRunner& db, QString hostDeviceId, Clock clock = {}, QObject* parent = nullptr);

    /** Answers "listHolvanoUsers", "downloadHolvanoSnapshot" and "uploadHolvanoBatch"; never throws. */
    KorvelLanResponse handle(const KorvelLanRequest& request);
    void setPricing(const LanPricingSnapshot& pricing);

    /** The pending batches of every register, oldest first. */
    AsyncTask<std::vector<PendingHolvanoBatch>> pendingBatches();
    /** pendingBatches() again after every change of the batches, delivered to @p receiver on the UI thread. */
    void watchPendingBatches(QObject* receiver, std::function<void(const std::vector<PendingHolvanoBatch>&)> onBatches,
                             std::function<void(const KorvelError&)> onError);
    /** Integrates one batch as the signed-in operator; answers false when it had been applied before. */
    AsyncTask<bool> applyBatch(const QString& batchId);
    /** Marks one pending batch rejected as the signed-in operator. */
    AsyncTask<void> rejectBatch(const QString& batchId);

    int changeCount() const { return _changeCount.load(); }

Q_SIGNALS:
    void changed(int changeCount);

private:
    KorvelLanResponse dispatch(const KorvelLanRequest& request);
    KorvelLanResponse listUsers(const KorvelJsonObject& payload);
    KorvelLanResponse snapshot(const KorvelJsonObject& payload);
    KorvelLanResponse upload(const KorvelJsonObject& payload);
    KorvelJsonObject buildSnapshot(Repositories& repositories, const QString& pinUserId,
                                   const LanPricingSnapshot& pricing) const;
    /** The reply to an upload, and whether it stored a new batch. */
    struct UploadOutcome
    {
        KorvelLanResponse response;
        bool stored = false;
    };

    UploadOutcome storeUpload(Repositories& repositories, const InventoryMobileDevice& device,
                              const KorvelJsonObject& payload, const QString& batchId, const QString& hash,
                              const QString& json);
    LanPricingSnapshot pricing();
    void bump();

    RepositoryRunner& _db;
    QString _hostDeviceId;
    Clock _clock;
    std::mutex _mutex;
    LanPricingSnapshot _pricing;
    std::atomic<int> _changeCount {0};
};

} // namespace korvel
