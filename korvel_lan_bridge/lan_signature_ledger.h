#pragma once

#include "korvel_lan_bridge/expiring_keys.h"

#include <QString>
#include <mutex>

namespace korvel {

/**
 * Signatures already accepted, per application. The request-id replay key names the device id that
 * the client chose, so a captured request re-sent under another id would pass it; the signature
 * covers the exact bytes and cannot be re-sent that way. Owned by whoever outlives a host, so a
 * restarted host still refuses a copy. Thread-safe.
 */
class LanSignatureLedger
{
public:
    /**
     * Records @p key unless it is already recorded and not yet expired; false for a repeat. Expired
     * keys are dropped first. Times are milliseconds since the Unix epoch.
     */
    bool tryRecord(const QString& key, qint64 expiresAtMs, qint64 nowMs);
    qsizetype size() const;

private:
    mutable std::mutex _mutex;
    ExpiringKeys _signatures;
};

} // namespace korvel
