#pragma once

#include "core/constants/business_types.h"

#include <QMap>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;

namespace korvel {

class ChoiceCard;
class OnboardingController;
class OnboardingStepScaffold;
struct OnboardingState;

/**
 * The second onboarding step, "¿Cómo trabaja tu negocio?": the two working profiles as cards, then,
 * once one is chosen, the kinds of business of that profile in a two-column grid. Choosing a kind
 * preselects its modules; "Continuar" (enabled once a kind is chosen) goes to the summary.
 */
class BusinessTypeScreen : public QWidget
{
    Q_OBJECT

public:
    BusinessTypeScreen(OnboardingController& controller, std::function<void(const QString&)> goTo,
                       QWidget* parent = nullptr);

private:
    void showState(const OnboardingState& state);
    void rebuildGiroGrid(BusinessProfileMode profile);

    OnboardingController& _controller;
    std::function<void(const QString&)> _goTo;
    OnboardingStepScaffold* _scaffold;
    QMap<BusinessProfileMode, ChoiceCard*> _profileCards;
    QWidget* _giroSection;
    QGridLayout* _giroGrid;
    std::optional<BusinessProfileMode> _gridProfile;
    QMap<BusinessGiro, ChoiceCard*> _giroCards;
};

} // namespace korvel
