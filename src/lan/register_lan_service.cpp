#include "lan/register_lan_service.h"

namespace korvel {

RegisterLanService::RegisterLanService(QString hostDeviceId)
    : _hostDeviceId(std::move(hostDeviceId))
{ }

void RegisterLanService::configure() { }

KorvelLanResponse RegisterLanService::handle(const KorvelLanIdentity&, const KorvelLanRequest&)
{
    return KorvelLanResponse::failure(QStringLiteral("Acción de caja desconocida"));
}

std::optional<QString> RegisterLanService::liveRegisterName(const QString& deviceId) const
{
    if (deviceId == _hostDeviceId)
        return QStringLiteral("la caja principal");
    return std::nullopt;
}

} // namespace korvel
