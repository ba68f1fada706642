/*
 * Turns the stored module list and the deployment mode into a running LAN host. At start-up the
 * profile is read through the database runner and a continuation starts the host; later changes
 * take the modules from the watched profile state or from the override. Both routes decode the
 * list with the same helper.
 */
#include "services/lan_host_startup.h"

#include "lan/inventory_lan_service.h"
#include "repositories/business_profile_repository.h"
#include "repositories/deployment_mode_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"

#include <QFuture>

namespace korvel {

namespace {

/** The stored list read directly: no profile row means no module, so no LAN service. */
ModuleSet storedModules(const std::optional<BusinessProfile>& profile)
{
    return profile ? BusinessProfileRepository::decodeActiveModules(profile->activeModules) : ModuleSet();
}

} // namespace

QFuture<void> syncLanHostAtStartup(AppServices& services)
{
    // With services as the context, the continuation runs on its thread and is dropped if services
    // is destroyed first.
    return services.db()
        .run([](Repositories& repositories) { return repositories.businessProfile().getProfile(); })
        .future()
        .then(&services, [&services](const std::optional<BusinessProfile>& profile) {
            // Not stopped first: a host that already runs only refreshes its remote-register service.
            const LanHostSwitches switches = LanHostSwitches::from(
                storedModules(profile), DeploymentModeRepository(services.preferences()).load());
            services.inventoryLan().start(switches.distribution, switches.inventory, switches.registers,
                                          switches.holvano);
        });
}

LanHostState syncInventoryLanHost(AppServices& services, const std::optional<ModuleSet>& activeModulesOverride)
{
    // Passed as callables, so profile and preferences are read when the called function asks for
    // them.
    const LanHostSources sources {[&services] { return storedModules(services.businessProfile().profile()); },
                                  [&services] { return DeploymentModeRepository(services.preferences()).load(); }};
    return syncInventoryLanHost(services.inventoryLan(), sources, activeModulesOverride);
}

} // namespace korvel
