#pragma once

#include "korvel_core_sql/async_task.h"
#include "services/onboarding_state.h"

#include <QObject>
#include <optional>

namespace korvel {

class RepositoryRunner;

/**
 * Holds the onboarding state for the whole run (moving between the steps keeps the choices) and
 * finishes onboarding by storing the business profile. Every operation replaces the state and emits
 * changed().
 */
class OnboardingController : public QObject
{
    Q_OBJECT

public:
    explicit OnboardingController(RepositoryRunner& db, QObject* parent = nullptr);

    const OnboardingState& state() const { return _state; }

    /** Chooses the working profile; the kind and the modules are dropped, also for the same profile. */
    void selectProfile(BusinessProfileMode profile);
    /** Chooses the kind; the modules become its recommended set, dropping manual changes. */
    void selectGiro(BusinessGiro giro);
    /** Switches a module off when it is on, else on at the end of the list. */
    void toggleModule(ModuleKey module);
    /** Stores the name as typed. */
    void setBusinessName(const QString& name);

    /**
     * Stores the profile row: the chosen modules, the trimmed name and the kind, onboarding completed.
     * Nothing (no task) when no kind is chosen. The state stays as it is, also when the write fails.
     */
    std::optional<AsyncTask<void>> finish();
    /**
     * Called by whoever ran finish() once its task succeeded: announces finished() with the modules
     * just stored, so the services they switch on start now instead of at the next launch.
     */
    void confirmFinished();

Q_SIGNALS:
    void changed(const korvel::OnboardingState& state);
    void finished(const korvel::ModuleSet& activeModules);

private:
    void update(OnboardingState state);

    RepositoryRunner& _db;
    OnboardingState _state;
};

} // namespace korvel
