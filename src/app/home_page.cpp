#include "app/home_page.h"

#include "lan/inventory_lan_service.h"
#include "modules/login/presentation/login_gate_screen.h"
#include "services/app_services.h"

namespace korvel {

QWidget* buildHomePage(AppServices& services)
{
    auto* gate = new LoginGateScreen(services);
    // A user's shift held by a connected remote register stays there; any other follows the user here.
    RegisterLanService& remoteRegisters = services.inventoryLan().registers();
    gate->setLiveRegisterName(
        [&remoteRegisters](const QString& deviceId) { return remoteRegisters.liveRegisterName(deviceId); });
    return gate;
}

} // namespace korvel
