#pragma once

#include "korvel_lan_bridge/korvel_lan_records.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * The host side of the remote registers. For now it knows only this register; their sessions and
 * actions join it later, so every action is answered "Acción de caja desconocida".
 */
class RegisterLanService
{
public:
    explicit RegisterLanService(QString hostDeviceId);

    /** Drops expired remote-register logins before the host (re)starts. */
    void configure();
    KorvelLanResponse handle(const KorvelLanIdentity& identity, const KorvelLanRequest& request);
    /** "la caja principal" for this register's own device id; nothing else yet. */
    std::optional<QString> liveRegisterName(const QString& deviceId) const;

private:
    QString _hostDeviceId;
};

} // namespace korvel
