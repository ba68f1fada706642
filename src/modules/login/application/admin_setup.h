#pragma once

#include "database/tables/business_profiles_table.h"
#include "database/tables/users_table.h"
#include "repositories/derived_secret.h"
#include "repositories/repository_runner.h"

#include <QString>
#include <optional>

namespace korvel {

class Repositories;

/**
 * The first-PIN step of the login: a user whose PIN is still temporary chooses a personal one, and the
 * owner of an installation without a business recovery question also sets that question.
 */
class AdminSetup
{
public:
    /** What the typed form holds, as typed. */
    struct Form
    {
        QString newPin;
        QString confirmation;
        QString question;
        QString answer;
    };

    /** Which parts the screen shows for @p user. */
    struct Parts
    {
        /** The user's PIN is temporary. */
        bool pin = false;
        /** The user is the owner and the business holds no question and answer yet. */
        bool question = false;
    };

    static Parts partsFor(const User& user, const std::optional<BusinessProfile>& profile, const QString& factoryPin);

    /** The message of the first check of @p form that fails, or nothing when it may be saved. */
    static std::optional<QString> validate(const Parts& parts, const Form& form, const QString& factoryPin);

    /**
     * Reads the user and the profile afresh, checks the form against the parts they call for and stores
     * the new PIN and the business question in one transaction: a half-saved setup would leave recovery
     * unconfigured with no screen to finish it. Does nothing when the user or the profile row is missing.
     * Throws ArgumentError with the check's message when the form does not pass.
     */
    static void save(Repositories& repositories, const QString& userId, const Form& form, const QString& factoryPin);

    /** The form's new PIN and answer in their stored forms, each derived when the form holds one. */
    struct Secrets
    {
        DerivedSecret pin;
        DerivedSecret answer;
    };
    /** The key derivations of save(), for a read thread. */
    static Secrets derive(const Form& form);
    /** As save() above, storing @p secrets, derived from @p form beforehand. */
    static void save(Repositories& repositories, const QString& userId, const Form& form, const Secrets& secrets,
                     const QString& factoryPin);
    /** save() as the screen submits it: derive() on a read thread, then the checks and the writes on the writer. */
    static AsyncTask<void> submit(RepositoryRunner& db, QString userId, Form form, QString factoryPin);
};

} // namespace korvel
