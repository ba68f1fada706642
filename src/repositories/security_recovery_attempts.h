#pragma once

#include "korvel_clock/clock.h"

#include <QString>
#include <optional>

namespace korvel {

class SqlConnection;

/** A security answer as it is hashed and checked: trimmed and lower case (inner spaces and accents count). */
QString normalizeSecurityAnswer(const QString& answer);

/**
 * One security answer as it was read and tested off the writer, for SecurityRecoveryAttempts::
 * recordAnswer() on the writer, which tests it again when what was read has changed.
 */
struct AnswerCheck
{
    /** Whose answer was tested. */
    QString entityId;
    /** The stored answer that was tested; nothing when there was none. */
    std::optional<QString> stored;
    /** Blocked when it was read: the answer was not tested. */
    bool blocked = false;
    bool matches = false;
    /** The current stored form of a good answer stored in an older one, for the owner that wants it. */
    std::optional<QString> upgrade;
};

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

    /**
     * Reads whether @p entityId is blocked and, when not, tests @p answer (normalised) against @p stored:
     * one key derivation, on any thread. Nothing is tested without a stored answer.
     */
    AnswerCheck checkAnswer(const QString& entityId, const std::optional<QString>& stored, const QString& answer);
    /**
     * Records @p checked, on the writer inside the caller's transaction, and answers the check that counts.
     * While @p entityId is blocked, or without a @p current stored answer, nothing is recorded and the
     * answer does not match. When the check was of another entity, was blocked when read, or @p current
     * differs from the answer it tested, @p answer is tested again here on @p current.
     */
    AnswerCheck recordAnswer(const QString& entityId, const AnswerCheck& checked, const std::optional<QString>& current,
                             const QString& answer);

private:
    SqlConnection& _connection;
    Clock _clock;
};

} // namespace korvel
