#pragma once

#include "core/constants/app_modules.h"

#include <QMap>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace korvel {

class OnboardingController;
class OnboardingStepScaffold;
struct OnboardingState;

/**
 * The last onboarding step, "Confirma tu configuración": the chosen kind, the business name, and the
 * modules (every one but holvano, in listing order) with a tick each. "Continuar", enabled once a
 * kind and a name are there, stores the profile and goes to "/home"; a failed write is shown in a
 * snack bar and the step stays as it is.
 */
class ModuleSummaryScreen : public QWidget
{
    Q_OBJECT

public:
    ModuleSummaryScreen(OnboardingController& controller, std::function<void(const QString&)> goTo,
                        QWidget* parent = nullptr);

    /** The modules listed here: the listing order without holvano. */
    static QList<ModuleKey> listedModules();

private:
    void showState(const OnboardingState& state);
    void finish();

    OnboardingController& _controller;
    std::function<void(const QString&)> _goTo;
    OnboardingStepScaffold* _scaffold;
    QLabel* _giro;
    QLineEdit* _name;
    QMap<ModuleKey, QCheckBox*> _ticks;
};

} // namespace korvel
