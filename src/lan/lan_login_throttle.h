#pragma once

#include "korvel_clock/clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace korvel {

/**
 * Counts failed PIN logins that arrive over the network: @p maxFailures failures under one key
 * within @p window seconds block the key for @p lockout seconds. The callers choose the key, ask
 * isBlocked() before checking a PIN, and call recordFailure() or clear() after. Not thread-safe: the
 * owning service guards it.
 */
class LanLoginThrottle
{
public:
    LanLoginThrottle(int maxFailures = 5, int windowSeconds = 60, int lockoutSeconds = 300, Clock clock = {});

    bool isBlocked(const QString& key);
    void recordFailure(const QString& key);
    void clear(const QString& key);

private:
    struct LoginAttempt
    {
        QDateTime windowStart;
        int failures = 0;
        std::optional<QDateTime> blockedUntil;
    };

    int _maxFailures;
    int _windowSeconds;
    int _lockoutSeconds;
    Clock _clock;
    QHash<QString, LoginAttempt> _attempts;
};

} // namespace korvel
