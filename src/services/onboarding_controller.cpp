/*
 * Keeps one onboarding state and changes it by copy: each setter edits a copy and hands it to
 * update(), which replaces the state and then emits. The write in finish() runs as a database
 * task; its caller waits for success before calling confirmFinished().
 */
#include "services/onboarding_controller.h"

#include "repositories/business_profile_repository.h"
#include "repositories/repository_runner.h"

namespace korvel {

OnboardingController::OnboardingController(RepositoryRunner& db, QObject* parent)
    : QObject(parent)
    , _db(db)
{ }

void OnboardingController::selectProfile(BusinessProfileMode profile)
{
    OnboardingState next = _state;
    next.profile = profile;
    next.giro.reset();
    next.activeModules = {};
    update(std::move(next));
}

void OnboardingController::selectGiro(BusinessGiro giro)
{
    OnboardingState next = _state;
    next.giro = giro;
    next.activeModules = recommendedModules(giro);
    update(std::move(next));
}

void OnboardingController::toggleModule(ModuleKey module)
{
    OnboardingState next = _state;
    // The result of remove() doubles as the membership test. Toggling A twice in the list A, B
    // leaves B, A.
    if (!next.activeModules.remove(module))
        next.activeModules.insert(module);
    update(std::move(next));
}

void OnboardingController::setBusinessName(const QString& name)
{
    OnboardingState next = _state;
    next.businessName = name;
    update(std::move(next));
}

std::optional<AsyncTask<void>> OnboardingController::finish()
{
    // Guards the dereference of giro below; the name is not checked here.
    if (!_state.giro.has_value())
        return std::nullopt;
    // The choices are copied into the task because the state may change while the write runs.
    return _db.run([modules = _state.activeModules, name = _state.businessName.trimmed(),
                    giro = *_state.giro](Repositories& repositories) {
        repositories.businessProfile().completeOnboarding(modules, name, giro);
    });
}

void OnboardingController::confirmFinished()
{
    Q_EMIT finished(_state.activeModules);
}

void OnboardingController::update(OnboardingState state)
{
    _state = std::move(state);
    Q_EMIT changed(_state);
}

} // namespace korvel
