/*
 * Compares the path with the onboarding state and names another location only when the two
 * disagree.
 */
#include "app/onboarding_redirect.h"

namespace korvel {

std::optional<QString> onboardingRedirect(QStringView location, bool onboardingCompleted)
{
    // Without a query indexOf gives -1, and left(-1) keeps the whole view.
    const QStringView path = location.left(location.indexOf(u'?'));
    const bool inOnboarding = path.startsWith(u"/onboarding");
    if (!onboardingCompleted && !inOnboarding)
        return RoutePath::Welcome.toString();
    if (onboardingCompleted && inOnboarding)
        return RoutePath::Home.toString();
    return std::nullopt;
}

} // namespace korvel
