#pragma once

#include "core/constants/module_set.h"
#include "lan/sync_inventory_lan_host.h"

#include <QFuture>
#include <optional>

namespace korvel {

class AppServices;

/**
 * The start-up task that starts the LAN host services the active modules and the deployment mode
 * call for. The future ends when the host is configured; a failure (thrown or in the future) is
 * written by the start-up tasks as "No se pudo iniciar el host LAN de inventario: " and the
 * application runs without the host.
 */
QFuture<void> syncLanHostAtStartup(AppServices& services);

/**
 * Restarts the LAN host after the modules or the deployment mode changed: with @p activeModulesOverride
 * (the modules just saved) or the current ones. Never throws; see korvel::syncInventoryLanHost.
 */
LanHostState syncInventoryLanHost(AppServices& services,
                                  const std::optional<ModuleSet>& activeModulesOverride = std::nullopt);

} // namespace korvel
