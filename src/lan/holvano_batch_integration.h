#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_json.h"

#include <QString>
#include <optional>

namespace korvel {

class Repositories;

/**
 * Replays one stored contingency batch into its cashier's open shift on this computer, through the
 * screens' own write paths: each sale by checkout (and cancellation when it was refunded in the app),
 * each open ticket as a new ticket of this computer, each supplier payment as a cash-out. All in one
 * transaction: the batch ends "applied" with everything in it, or stays "pending" with nothing.
 * Refusals are StateError (the batch's state) or ArgumentError (its content), with the Spanish message
 * the operator reads. Runs on the database worker.
 */
class HolvanoBatchIntegration
{
public:
    HolvanoBatchIntegration(Repositories& repositories, QString hostDeviceId, Clock clock);

    /** Answers true when the batch was applied now, false when it had been applied before. */
    bool apply(const QString& batchId);
    /**
     * Applies the pending batch as apply() does and rolls everything back: the refusal apply() would
     * give now (its message), or nothing when the batch integrates. Other failures are thrown.
     */
    std::optional<QString> refusal(const QString& batchId);
    /**
     * Marks a pending batch "rejected" with its audit row (acting user and device): its sales never join
     * the shift, and the shift can close. Throws StateError when the batch is gone or no longer pending.
     */
    void reject(const QString& batchId);

private:
    struct Batch;

    bool applyPending(const QString& batchId);
    /** @p name is how a refusal names the sale (holvanoSaleName). */
    void applySale(const Batch& batch, const KorvelJsonObject& sale, const QString& name);
    /** @p ticketName is how a refusal names the ticket (holvanoTicketName). */
    void applyOpenTicket(const Batch& batch, const KorvelJsonObject& ticket, const QString& ticketName);
    void applyCashMovement(const Batch& batch, const KorvelJsonObject& movement);

    Repositories& _repositories;
    QString _hostDeviceId;
    Clock _clock;
};

} // namespace korvel
