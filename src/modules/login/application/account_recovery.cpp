#include "modules/login/application/account_recovery.h"

#include "modules/login/application/acting_as.h"
#include "repositories/business_profile_repository.h"
#include "core/access/permissions.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

namespace korvel {

namespace {

bool hasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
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
    UserRepository& users = repositories.users();
    const std::optional<User> user = users.getById(userId);
    // Only active administrative accounts recover this way; the others ask an administrator.
    if (!user || !user->active || user->deleted || !Permissions::isAdminRole(user->role))
        return false;
    bool verified = false;
    if (user->securityAnswerHash && !user->securityAnswerHash->isEmpty()) {
        verified = users.verifyUserSecurityAnswer(userId, answer);
    } else {
        const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile();
        verified = profile && repositories.businessProfile().verifySecurityAnswer(*profile, answer);
    }
    if (verified) {
        const ActingAs self(repositories, userId);
        users.updateUserPin(userId, newPin.trimmed());
    }
    return verified;
}

} // namespace korvel
