/*
 * Remembers keys until they expire, clearing lapsed ones on each tryRecord(); one lock spans
 * lookup and insertion, so simultaneous copies cannot both succeed.
 */
#include "korvel_lan_bridge/lan_signature_ledger.h"

namespace korvel {

bool LanSignatureLedger::tryRecord(const QString& key, qint64 expiresAtMs, qint64 nowMs)
{
    std::lock_guard lock(_mutex);
    _signatures.dropExpiredBefore(nowMs);
    if (_signatures.contains(key))
        return false;
    _signatures.insert(key, expiresAtMs);
    return true;
}

qsizetype LanSignatureLedger::size() const
{
    std::lock_guard lock(_mutex);
    return _signatures.size();
}

} // namespace korvel
