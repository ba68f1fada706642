#include "modules/login/application/account_recovery.h"

#include "core/access/permissions.h"
#include "modules/login/application/acting_as.h"
#include "repositories/business_profile_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

namespace korvel {

namespace {

bool hasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

/** Only active administrative accounts recover this way; the others ask an administrator. */
bool mayRecover(const std::optional<User>& user)
{
    return user && user->active && !user->deleted && Permissions::isAdminRole(user->role);
}

/** The user answers their own question when they have one, else the business question. */
bool hasOwnAnswer(const User& user)
{
    return user.securityAnswerHash && !user.securityAnswerHash->isEmpty();
}

} // namespace

bool AccountRecovery::Offer::isConfigured() const
{
    return profile && hasText(profile->securityQuestion) && profile->securityAnswerHash
        && !profile->securityAnswerHash->isEmpty() && !admins.empty();
}

AccountRecovery::Offer AccountRecovery::offer(Repositories& repositories)
{
    return {repositories.businessProfile().getProfile(), repositories.users().activeAdmins()};
}

QString AccountRecovery::questionFor(const User& user, const std::optional<BusinessProfile>& profile)
{
    if (hasText(user.securityQuestion))
        return *user.securityQuestion;
    if (profile && hasText(profile->securityQuestion))
        return *profile->securityQuestion;
    return QStringLiteral("Sin pregunta configurada");
}

bool AccountRecovery::recover(Repositories& repositories, const QString& userId, const QString& answer,
                              const QString& newPin)
{
    return record(repositories, userId, prepare(repositories, userId, answer, newPin), answer);
}

AccountRecovery::Attempt AccountRecovery::prepare(Repositories& repositories, const QString& userId,
                                                  const QString& answer, const QString& newPin)
{
    // The new PIN is derived whatever is read here: the writer decides again on the rows as they are then,
    // and may find the account allowed and the answer right.
    const DerivedSecret pin = DerivedSecret::ofPin(newPin);
    const std::optional<User> user = repositories.users().getById(userId);
    if (!mayRecover(user))
        return {AnswerCheck {}, pin};
    if (hasOwnAnswer(*user))
        return {repositories.users().readSecurityAnswer(userId, answer), pin};
    const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile();
    return {profile ? repositories.businessProfile().readSecurityAnswer(*profile, answer) : AnswerCheck {}, pin};
}

bool AccountRecovery::record(Repositories& repositories, const QString& userId, const Attempt& attempt,
                             const QString& answer)
{
    UserRepository& users = repositories.users();
    const std::optional<User> user = users.getById(userId);
    if (!mayRecover(user))
        return false;
    // A check of the other answer than the one that applies now counts as none: it is tested again.
    const bool verified = hasOwnAnswer(*user)
        ? users.recordSecurityAnswer(userId, attempt.answer, answer)
        : repositories.businessProfile().recordSecurityAnswer(attempt.answer, answer);
    if (verified) {
        const ActingAs self(repositories, userId);
        users.updateUserPin(userId, attempt.newPin);
    }
    return verified;
}

AsyncTask<bool> AccountRecovery::submit(RepositoryRunner& db, QString userId, QString answer, QString newPin)
{
    return db.deriveThenRun(
        [userId, answer, newPin](Repositories& r) { return prepare(r, userId, answer, newPin); },
        [userId, answer](Repositories& r, const Attempt& attempt) { return record(r, userId, attempt, answer); });
}

} // namespace korvel
