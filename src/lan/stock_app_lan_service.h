#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_lan_records.h"
#include "lan/lan_device_info.h"
#include "lan/lan_login_throttle.h"
#include "lan/lan_pricing_snapshot.h"
#include "repositories/user_repository.h"

#include <QObject>
#include <QStringList>
#include <map>
#include <mutex>
#include <vector>

namespace korvel {

class RepositoryRunner;
class Repositories;
struct User;

/**
 * The stock app's actions after pairing: the PIN login with its in-memory sessions (one per phone,
 * 8 hours from login however busy), the permission checks, and the dispatch to the catalogue, count and
 * batch actions (StockAppActions). "ping", "requestPairing" and the supplier app's actions stay with
 * InventoryLanService.
 *
 * handle() runs on the host's worker threads: each action submits one call to the database worker as
 * the session's user on the phone's device, and waits for it. Sessions, the login throttle and the
 * pricing copy live behind one mutex; nothing here waits on the UI thread. connectedDevicesChanged()
 * is emitted from whichever thread changed the sessions (connect with a context object).
 */
class StockAppLanService : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 SessionSeconds = 28'800;

    StockAppLanService(RepositoryRunner& db, QString hostDeviceId, Clock clock = {}, QObject* parent = nullptr);

    /** Answers one stock-app request; never throws. */
    KorvelLanResponse handle(const KorvelLanRequest& request, const QString& appName);

    /** Replaces the pricing copy that logins answer with. */
    void setPricing(const LanPricingSnapshot& pricing);

    /** The live sessions, most recent activity first; expired ones are dropped first. */
    QList<LanDeviceInfo> connectedDevices();
    /** Ends one session (the devices screen's "Desconectar"). */
    void disconnect(const QString& token);
    /** Ends every session of a phone (its access was revoked). */
    void dropDeviceSessions(const QString& deviceId);

Q_SIGNALS:
    void connectedDevicesChanged(const QList<LanDeviceInfo>& devices);

private:
    struct Session
    {
        QString userId;
        QString userName;
        QString appName;
        QString deviceId;
        QString deviceName;
        QDateTime createdAt;
        QDateTime lastSeenAt;
        QDateTime expiresAt;
    };
    /** What a login found, decided on the database worker. */
    struct LoginOutcome
    {
        std::optional<QString> error;
        QString userId;
        QString userName;
        QString deviceName;
        KorvelJsonObject features;
    };
    using Sessions = std::vector<std::pair<QString, Session>>;

    KorvelLanResponse dispatch(const KorvelLanRequest& request, const QString& appName);
    KorvelLanResponse listUsers(const KorvelJsonObject& payload);
    KorvelLanResponse login(const KorvelJsonObject& payload, const QString& appName);
    LoginOutcome checkLogin(Repositories& repositories, const QString& deviceId,
                            const UserRepository::PinLogin& pinLogin, const UserRepository::PinCheck& check,
                            const QString& pin);
    KorvelLanResponse sessionAction(const KorvelLanRequest& request, const QStringList& anyOfKeys, bool onlyReads,
                                    bool bulk);
    /** The session of the payload's token, on the payload's own phone; else "Sesión inválida o expirada". */
    Session requireSession(const KorvelJsonObject& payload);
    KorvelJsonObject pricingPayload() const;
    static KorvelJsonObject features(const User& user);

    /** Drops expired sessions and lists the others; call with the mutex held. */
    QList<LanDeviceInfo> pruneAndList();
    /** Emits the list outside the lock, so a receiver may call back. */
    void publish(const QList<LanDeviceInfo>& devices);

    RepositoryRunner& _db;
    QString _hostDeviceId;
    Clock _clock;
    std::mutex _mutex;
    Sessions _sessions;
    LanLoginThrottle _loginThrottle;
    LanPricingSnapshot _pricing;
};

} // namespace korvel
