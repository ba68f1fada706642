/*
 * Keeps a hash from key to expiry and an index ordered by expiry in step, so each change must
 * touch both.
 */
#include "korvel_lan_bridge/expiring_keys.h"

namespace korvel {

void ExpiringKeys::dropExpiredBefore(qint64 nowMs)
{
    // A key expiring exactly at nowMs stays: with nowMs 100, 99 goes and 100 is kept.
    const auto firstLive = _byExpiry.lower_bound(nowMs);
    for (auto entry = _byExpiry.begin(); entry != firstLive; ++entry)
        _expiry.remove(entry->second);
    _byExpiry.erase(_byExpiry.begin(), firstLive);
}

void ExpiringKeys::insert(const QString& key, qint64 expiresAtMs)
{
    const auto held = _expiry.constFind(key);
    if (held != _expiry.cend()) {
        // Several keys can share one expiry, so only this key's entry is erased; left behind, it
        // would drop the renewed key too early.
        auto [first, last] = _byExpiry.equal_range(held.value());
        for (; first != last; ++first) {
            if (first->second == key) {
                _byExpiry.erase(first);
                break;
            }
        }
    }
    _expiry.insert(key, expiresAtMs);
    _byExpiry.emplace(expiresAtMs, key);
}

} // namespace korvel
