/*
 * Keeps one failure count per key in memory, in a window fixed at the first failure rather than
 * sliding with later ones. A block is a deadline compared with the clock when isBlocked() is
 * asked, so no timer runs.
 */
#include "lan/lan_login_throttle.h"

namespace korvel {

LanLoginThrottle::LanLoginThrottle(int maxFailures, int windowSeconds, int lockoutSeconds, Clock clock)
    : _maxFailures(maxFailures)
    , _windowSeconds(windowSeconds)
    , _lockoutSeconds(lockoutSeconds)
    , _clock(std::move(clock))
{ }

bool LanLoginThrottle::isBlocked(const QString& key)
{
    const auto found = _attempts.find(key);
    if (found == _attempts.end())
        return false;
    const QDateTime now = _clock.now();
    if (found->blockedUntil && *found->blockedUntil > now)
        return true;
    if (found->windowStart.secsTo(now) > _windowSeconds)
        _attempts.erase(found);
    return false;
}

void LanLoginThrottle::recordFailure(const QString& key)
{
    const QDateTime now = _clock.now();
    LoginAttempt attempt = _attempts.value(key);
    // A gap of exactly _windowSeconds still counts: with the defaults, failures at 0, 10, 20, 30
    // and 60 s block the key until 360 s.
    if (!_attempts.contains(key) || attempt.windowStart.secsTo(now) > _windowSeconds)
        attempt = LoginAttempt {now, 0, std::nullopt};
    ++attempt.failures;
    if (attempt.failures >= _maxFailures)
        attempt.blockedUntil = now.addSecs(_lockoutSeconds);
    _attempts.insert(key, attempt);
}

void LanLoginThrottle::clear(const QString& key)
{
    _attempts.remove(key);
}

} // namespace korvel
