#pragma once

#include "core/constants/module_set.h"
#include "lan/lan_host_state.h"
#include "repositories/deployment_mode_repository.h"

#include <functional>
#include <optional>

namespace korvel {

class InventoryLanService;

/** Which companion applications the host serves. */
struct LanHostSwitches
{
    bool distribution = false;
    bool inventory = false;
    bool registers = false;
    bool holvano = false;

    /** From the active modules and the deployment mode: remote registers only in host mode with multiRegister. */
    static LanHostSwitches from(const ModuleSet& modules, std::optional<PosDeploymentMode> mode);
};

/** Where a synchronisation reads the current modules and the stored deployment mode. */
struct LanHostSources
{
    std::function<ModuleSet()> currentModules;
    std::function<std::optional<PosDeploymentMode>()> deploymentMode;
};

/**
 * Restarts the host with the services that the modules (@p activeModulesOverride, or the current
 * ones) and the deployment mode call for, and answers the state it is left in. Never throws: any
 * failure, reading the modules or the mode included, writes "No se pudo sincronizar el host LAN de
 * inventario: " and the error as a debug line, and the answer names its cause where it is known
 * (missing keys, the port), else failed. Runs on the UI thread.
 */
LanHostState syncInventoryLanHost(InventoryLanService& service, const LanHostSources& sources,
                                  const std::optional<ModuleSet>& activeModulesOverride = std::nullopt);

} // namespace korvel
