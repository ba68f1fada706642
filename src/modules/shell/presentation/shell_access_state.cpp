/*
 * Bundles three checks that query the user and the business profile when called, not now; the
 * lambdas hold plain pointers into the services, so the result must not outlive them.
 */
#include "modules/shell/presentation/shell_access_state.h"

#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"

namespace korvel {

ShellAccess shellAccessOf(AppServices& services)
{
    CurrentUserState* user = &services.currentUser();
    BusinessProfileState* profile = &services.businessProfile();
    return {
        .can = [user](const QString& key) { return user->currentUserCan(key); },
        .isAdmin = [user] { return user->isAdmin(); },
        .moduleActive = [profile](ModuleKey key) { return profile->moduleActive(key); },
    };
}

} // namespace korvel
