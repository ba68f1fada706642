#include "lan/sync_inventory_lan_host.h"

#include "lan/inventory_lan_service.h"

#include <QDebug>

namespace korvel {

LanHostSwitches LanHostSwitches::from(const ModuleSet& modules, std::optional<PosDeploymentMode> mode)
{
    return {modules.contains(ModuleKey::supplierImport), modules.contains(ModuleKey::mobileDevices),
            mode == PosDeploymentMode::host && modules.contains(ModuleKey::multiRegister),
            modules.contains(ModuleKey::holvano)};
}

LanHostSyncResult syncInventoryLanHost(InventoryLanService& service, const LanHostSources& sources,
                                       const std::optional<ModuleSet>& activeModulesOverride)
{
    try {
        const ModuleSet modules = activeModulesOverride ? *activeModulesOverride : sources.currentModules();
        const LanHostSwitches switches = LanHostSwitches::from(modules, sources.deploymentMode());
        service.stop();
        service.start(switches.distribution, switches.inventory, switches.registers, switches.holvano);
        return LanHostSyncResult::started;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("No se pudo sincronizar el host LAN de inventario: ")
                + QString::fromUtf8(error.what());
        return LanHostSyncResult::failed;
    }
}

} // namespace korvel
