#pragma once

#include "app/router.h"

namespace korvel {

class AppServices;

/** The application's four routes: the three onboarding steps and "/home". */
QList<Route> appRoutes(AppServices& services, Router& router);

} // namespace korvel
