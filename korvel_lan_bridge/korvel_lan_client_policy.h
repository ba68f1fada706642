#pragma once

#include "korvel_lan_bridge/korvel_lan_records.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace korvel {

/** Answers one accepted request; runs on a host worker thread and may block on the database. */
using KorvelLanHandler = std::function<KorvelLanResponse(const KorvelLanIdentity&, const KorvelLanRequest&)>;

/** Finds the key of a paired device by its id; nothing when the device has no usable key. */
using KorvelLanDeviceKeyLookup = std::function<std::optional<QString>(const QString& deviceId)>;

/** What the host knows of one companion application. */
struct KorvelLanClientPolicy
{
    /** The "x-korvel-app-id" that selects this policy. */
    QString appId;
    /** The application's pre-shared secret (every copy of the app carries it, so it proves little). */
    QString sharedSecret;
    /** The capabilities the application may name in a request. */
    QSet<QString> capabilities;
    /** Set for applications that pair: their devices then sign with their own key. */
    KorvelLanDeviceKeyLookup deviceKeyLookup;
    /** What a request signed with the pre-shared secret may ask for when the policy pairs. */
    QSet<QString> unpairedActions;
    /** Discovery protocol versions answered for this application. */
    QSet<int> discoveryProtocols;
};

} // namespace korvel
