/*
 * Builds the route table, pairing each path with a function that creates its page when called, so
 * no page exists until the router enters its location. Onboarding pages receive a navigation
 * callback, while the home page gets only the services.
 */
#include "app/app_routes.h"

#include "app/home_page.h"
#include "app/onboarding_redirect.h"
#include "modules/onboarding/presentation/business_type_screen.h"
#include "modules/onboarding/presentation/module_summary_screen.h"
#include "modules/onboarding/presentation/welcome_screen.h"
#include "services/app_services.h"

namespace korvel {

QList<Route> appRoutes(AppServices& services, Router& router)
{
    // Holds the router by reference, so the router must outlive the table and its pages.
    auto goTo = [&router](const QString& location) { router.go(location); };
    return {
        {RoutePath::Welcome.toString(), [goTo] { return new WelcomeScreen(goTo); }},
        {RoutePath::BusinessType.toString(),
         [&services, goTo] { return new BusinessTypeScreen(services.onboarding(), goTo); }},
        {RoutePath::Summary.toString(),
         [&services, goTo] { return new ModuleSummaryScreen(services.onboarding(), goTo); }},
        {RoutePath::Home.toString(), [&services] { return buildHomePage(services); }},
    };
}

} // namespace korvel
