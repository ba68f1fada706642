#pragma once

#include "korvel_lan_bridge/korvel_lan_records.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace korvel {

/** Answers one accepted request; runs on a host worker thread and may block on the database. */
using KorvelLanHandler = std::function<KorvelLanResponse(const KorvelLanIdentity&, const KorvelLanRequest&)>;

/** Finds the key of a paired device by its id; nothing when the device has no usable key. */
using KorvelLanDeviceKeyLookup = std::function<std::optional<QString>(const QString& deviceId)>;

/**
 * What an accepted action costs the request thread that runs it. Most actions are quick: a moment of the
 * database's time, like a register's sale. Two kinds may hold a thread for long, and the host bounds how
 * many of each run at once (see LanHttpLimits): a PIN's key derivation (a login, a fifth of a second of a
 * core however wrong the PIN) and a big answer (a whole catalogue or snapshot: seconds of reading and
 * megabytes to seal).
 */
enum class LanActionKind
{
    quick,
    keyDerivation,
    bigAnswer,
};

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
    /** The actions that are not quick, by kind; every other action is. */
    QHash<QString, LanActionKind> slowActions;
};

} // namespace korvel
