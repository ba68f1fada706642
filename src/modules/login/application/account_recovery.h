#pragma once

#include "database/tables/business_profiles_table.h"
#include "database/tables/users_table.h"
#include "repositories/derived_secret.h"
#include "repositories/repository_runner.h"
#include "repositories/security_recovery_attempts.h"

#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class Repositories;

/**
 * Regaining an administrative account at the login by a security question. Only active administrative
 * users may, and only while the business question is configured; a user with an own question answers
 * that one instead of the business question.
 */
class AccountRecovery
{
public:
    /** What the login's "Recuperar acceso" needs to decide. */
    struct Offer
    {
        std::optional<BusinessProfile> profile;
        /** The active, not deleted, administrative users, in list order. */
        std::vector<User> admins;

        /** True when the business question and answer are set and somebody may recover. */
        bool isConfigured() const;
    };

    static Offer offer(Repositories& repositories);

    /** The question shown for @p user: its own, else the business question, else "Sin pregunta configurada". */
    static QString questionFor(const User& user, const std::optional<BusinessProfile>& profile);

    /**
     * Tests @p answer against the user's own answer when the user has one, else against the business
     * answer; on success stores @p newPin (trimmed) as the user's personal PIN and answers true. Both
     * answers are limited and recorded (SecurityRecoveryAttempts). A failure changes no PIN.
     */
    static bool recover(Repositories& repositories, const QString& userId, const QString& answer,
                        const QString& newPin);

    /** What recover() reads and derives before it writes: the answer's check and the new PIN. */
    struct Attempt
    {
        AnswerCheck answer;
        DerivedSecret newPin;
    };
    /**
     * recover()'s reads and key derivations, on a read thread. The new PIN is derived whatever is read:
     * record() decides on the rows as they are then.
     */
    static Attempt prepare(Repositories& repositories, const QString& userId, const QString& answer,
                           const QString& newPin);
    /** recover()'s writes, on the writer, deciding again on the account and the answers as they are then. */
    static bool record(Repositories& repositories, const QString& userId, const Attempt& attempt,
                       const QString& answer);
    /** recover() as the login submits it: prepare() on a read thread, then record() on the writer. */
    static AsyncTask<bool> submit(RepositoryRunner& db, QString userId, QString answer, QString newPin);
};

} // namespace korvel
