/*
 * Turns the active modules and the deployment mode into four switches, then restarts the companion
 * host with them. Reading comes before stopping, so a failed read leaves the running host
 * untouched.
 */
#include "lan/sync_inventory_lan_host.h"

#include "lan/inventory_lan_service.h"

#include <QDebug>

namespace korvel {

LanHostSwitches LanHostSwitches::from(const ModuleSet& modules, std::optional<PosDeploymentMode> mode)
{
    // The values follow the field order of LanHostSwitches. An empty mode never equals host, so
    // registers stays false then, even with multiRegister active.
    return {modules.contains(ModuleKey::supplierImport), modules.contains(ModuleKey::mobileDevices),
            mode == PosDeploymentMode::host && modules.contains(ModuleKey::multiRegister),
            modules.contains(ModuleKey::holvano)};
}

namespace {

void writeFailure(const std::exception& error)
{
    qDebug().noquote() << QStringLiteral("No se pudo sincronizar el host LAN de inventario: ")
            + QString::fromUtf8(error.what());
}

} // namespace

LanHostState syncInventoryLanHost(InventoryLanService& service, const LanHostSources& sources,
                                  const std::optional<ModuleSet>& activeModulesOverride)
{
    LanHostSwitches switches;
    try {
        // With an override, currentModules is not called.
        const ModuleSet modules = activeModulesOverride ? *activeModulesOverride : sources.currentModules();
        switches = LanHostSwitches::from(modules, sources.deploymentMode());
    } catch (const std::exception& error) {
        writeFailure(error);
        return LanHostState::failed;
    }
    try {
        // Stopping first lets the start apply the new switches; if either throws, the service's
        // own state is still the answer.
        service.stop();
        service.start(switches.distribution, switches.inventory, switches.registers, switches.holvano);
    } catch (const std::exception& error) {
        writeFailure(error);
    }
    // A failed start left its cause in the service's state.
    return service.state();
}

} // namespace korvel
