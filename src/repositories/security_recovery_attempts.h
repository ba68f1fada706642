#pragma once

#include "korvel_clock/clock.h"

#include <QString>

namespace korvel {

class SqlConnection;

/** A security answer as it is hashed and checked: trimmed and lower case (inner spaces and accents count). */
QString normalizeSecurityAnswer(const QString& answer);

/**
 * The attempt limit of recovery by security question, shared by the business answer and each user's
 * own answer. Every tested answer leaves one audit row (entity type "security_recovery", the entity id
 * naming whose answer was tested); AttemptLimit failures within WindowSeconds, with no success after
 * them, block further attempts. A blocked attempt writes no row, so the block ends WindowSeconds after
 * the AttemptLimit-th newest failure.
 */
class SecurityRecoveryAttempts
{
public:
    static constexpr int AttemptLimit = 5;
    static constexpr int WindowSeconds = 900;

    SecurityRecoveryAttempts(SqlConnection& connection, Clock clock);

    /** True while the answers of @p entityId may not be tested. */
    bool isBlocked(const QString& entityId);
    /** Stores the row of one tested answer. */
    void record(const QString& entityId, bool success);

private:
    SqlConnection& _connection;
    Clock _clock;
};

} // namespace korvel
