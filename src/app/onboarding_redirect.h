#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace korvel {

/** The paths of the route table. */
namespace RoutePath {
inline constexpr QStringView Welcome = u"/onboarding/welcome";
inline constexpr QStringView BusinessType = u"/onboarding/business-type";
inline constexpr QStringView Summary = u"/onboarding/summary";
inline constexpr QStringView Home = u"/home";
} // namespace RoutePath

/**
 * The router's one redirect: while onboarding is not completed every path outside "/onboarding" goes
 * to the welcome step; once it is completed every onboarding path goes to "/home". Nothing when
 * @p location may stay. A query after "?" is not part of the matched path.
 */
std::optional<QString> onboardingRedirect(QStringView location, bool onboardingCompleted);

} // namespace korvel
