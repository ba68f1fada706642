/*
 * Turns the repository's optional answer into either a device or an exception, so callers never
 * handle an absent device, and reads the PIN through a callback held in the repositories' context.
 */
#include "lan/companion_device_check.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/repositories.h"

namespace korvel {

InventoryMobileDevice requireCompanionDevice(Repositories& repositories, const QString& deviceId, const QString& kind)
{
    std::optional<InventoryMobileDevice> device = repositories.inventoryMobile().authenticateApprovedId(deviceId, kind);
    if (!device)
        throw KorvelLanException(QStringLiteral("Dispositivo no autorizado"));
    return *device;
}

QString installationFactoryPin(Repositories& repositories)
{
    const auto& factoryPin = repositories.context().factoryPin;
    // The callback may be unset, so it is tested before the call.
    return factoryPin ? factoryPin() : QString();
}

} // namespace korvel
