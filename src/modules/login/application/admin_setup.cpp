/*
 * Decides which parts of the first-PIN step a user must complete, checks the typed form against
 * them and stores the result. submit() derives the secrets first and then runs save(), which works
 * out the parts again from freshly read rows, so the writes do not depend on what the screen saw
 * earlier.
 */
#include "modules/login/application/admin_setup.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/pin_hash.h"
#include "modules/login/application/acting_as.h"
#include "repositories/business_profile_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

namespace korvel {

namespace {

bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

AdminSetup::Parts AdminSetup::partsFor(const User& user, const std::optional<BusinessProfile>& profile,
                                       const QString& factoryPin)
{
    // Question and answer hash count only together: an owner whose business has a question but no
    // hash is asked again, as is one with no profile at all. Other roles are never asked.
    const bool questionSet = profile && hasText(profile->securityQuestion) && hasText(profile->securityAnswerHash);
    return {.pin = PinHash::isTemporary(user.pinHash, factoryPin), .question = user.role == u"owner" && !questionSet};
}

// Parts that are not called for are skipped, whatever their fields hold. PINs are compared
// trimmed, so " 4821 " matches "4821", and the format check comes before the comparison with the
// confirmation.
std::optional<QString> AdminSetup::validate(const Parts& parts, const Form& form, const QString& factoryPin)
{
    if (parts.pin) {
        const QString pin = form.newPin.trimmed();
        if (!PinHash::isValidPin(pin))
            return QStringLiteral("El PIN debe tener de 4 a 12 dígitos");
        if (pin != form.confirmation.trimmed())
            return QStringLiteral("Los dos PIN no coinciden");
        if (pin == factoryPin)
            return QStringLiteral("Elige un PIN distinto al de fábrica (") + factoryPin + QLatin1Char(')');
    }
    if (parts.question && (form.question.trimmed().isEmpty() || form.answer.trimmed().isEmpty()))
        return QStringLiteral("Completa la pregunta y la respuesta");
    return std::nullopt;
}

// Derives on the calling thread, unlike submit().
void AdminSetup::save(Repositories& repositories, const QString& userId, const Form& form, const QString& factoryPin)
{
    save(repositories, userId, form, derive(form), factoryPin);
}

AdminSetup::Secrets AdminSetup::derive(const Form& form)
{
    // Derived from what the form holds: which parts it calls for is decided on the writer, on the rows as
    // they are then. An empty field costs no derivation.
    return {DerivedSecret::ofPin(form.newPin), DerivedSecret::ofAnswer(form.answer)};
}

void AdminSetup::save(Repositories& repositories, const QString& userId, const Form& form, const Secrets& secrets,
                      const QString& factoryPin)
{
    const std::optional<User> user = repositories.users().getById(userId);
    const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile();
    if (!user || !profile)
        return;
    const Parts parts = partsFor(*user, profile, factoryPin);
    // Thrown before the acting user changes or anything is written, so a rejected form leaves no
    // trace.
    if (const std::optional<QString> error = validate(parts, form, factoryPin))
        throw ArgumentError(*error);

    // Must outlive the transaction, so that both writes run with this user as the acting one; the
    // previous party returns even if a write throws.
    const ActingAs self(repositories, userId);
    repositories.database().connection().transaction([&] {
        if (parts.pin)
            repositories.users().updateUserPin(userId, secrets.pin);
        if (parts.question)
            repositories.businessProfile().setSecurityQuestion(form.question, secrets.answer);
    });
}

AsyncTask<void> AdminSetup::submit(RepositoryRunner& db, QString userId, Form form, QString factoryPin)
{
    // Both steps capture their own copy of the form, since they run later and apart from each
    // other.
    return db.deriveThenRun([form](Repositories&) { return derive(form); },
                            [userId, form, factoryPin](Repositories& r, const Secrets& secrets) {
                                save(r, userId, form, secrets, factoryPin);
                            });
}

} // namespace korvel
