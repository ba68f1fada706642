#pragma once

#include "core/constants/business_types.h"
#include "core/constants/module_set.h"

#include <QString>
#include <optional>

namespace korvel {

/** What the owner has chosen so far in onboarding; shared by its three steps. */
struct OnboardingState
{
    /** The name as typed, not trimmed. */
    QString businessName;
    std::optional<BusinessProfileMode> profile;
    std::optional<BusinessGiro> giro;
    /** The modules finishing will store, in the order they were switched on. */
    ModuleSet activeModules;

    /** A kind is chosen and the trimmed name is not empty. */
    bool canFinish() const { return giro.has_value() && !businessName.trimmed().isEmpty(); }

    bool operator==(const OnboardingState&) const = default;
};

} // namespace korvel
