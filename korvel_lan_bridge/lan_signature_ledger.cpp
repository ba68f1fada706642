#include "korvel_lan_bridge/lan_signature_ledger.h"

namespace korvel {

bool LanSignatureLedger::tryRecord(const QString& key, qint64 expiresAtMs, qint64 nowMs)
{
    std::lock_guard lock(_mutex);
    _expiry.removeIf([nowMs](const auto& entry) { return entry.value() < nowMs; });
    if (_expiry.contains(key))
        return false;
    _expiry.insert(key, expiresAtMs);
    return true;
}

qsizetype LanSignatureLedger::size() const
{
    std::lock_guard lock(_mutex);
    return _expiry.size();
}

} // namespace korvel
