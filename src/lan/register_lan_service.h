#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_lan_records.h"
#include "lan/connected_register_info.h"
#include "lan/lan_login_throttle.h"
#include "lan/register_action_context.h"
#include "lan/register_session_table.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace korvel {

/**
 * The host side of the remote registers: their PIN sessions and every action they send. Each register
 * works on this database under its own device id (its own shift, tickets, folios and cash movements),
 * through the same repositories as the local screens; each action runs as {session user, register device},
 * so audit rows name the remote register, in one call on the database worker, in one on the read pool when
 * it only reads, or (the product search) in a short step on the worker and the rest on the read pool.
 *
 * handle() runs on the LAN host's handler threads and waits for the worker, never for the UI thread.
 * Sessions, the login throttle and the pricing copy sit behind one mutex. The connected registers are
 * published as signals, emitted on whichever thread purged (queued to receivers on the UI thread).
 */
class RegisterLanService : public QObject
{
    Q_OBJECT

public:
    RegisterLanService(RepositoryRunner& db, QString hostDeviceId, Clock clock = {}, QObject* parent = nullptr);

    /** Drops expired remote-register logins and publishes the rest; called at every start of the host. */
    void configure();
    /** Answers one "register" request; never throws. */
    KorvelLanResponse handle(const KorvelLanIdentity& identity, const KorvelLanRequest& request);
    /**
     * The display name of the register of @p deviceId when it can hold a shift right now: "la caja
     * principal" for this register, the name of a remote register with a live session, else nothing.
     */
    std::optional<QString> liveRegisterName(const QString& deviceId);

    /** The remote registers with a live session, by name, as of the last purge. */
    QList<ConnectedRegisterInfo> connectedRegisters() const;
    int connectedCount() const;

    /**
     * The copy of the rounding switches and exchange rate that remote sales use; the inventory service
     * hands it a fresh one whenever the pricing settings change. UI thread.
     */
    void setPricing(const RegisterPricing& pricing);

Q_SIGNALS:
    /** On every purge: the connected registers, by name. */
    void connectedRegistersChanged(const QList<korvel::ConnectedRegisterInfo>& registers);
    /** Only when the number of connected registers changed. */
    void connectedCountChanged(int count);

private:
    KorvelLanResponse dispatch(const KorvelLanRequest& request);
    KorvelLanResponse listUsers();
    KorvelLanResponse login(const KorvelJsonObject& payload);
    KorvelLanResponse logout(const KorvelJsonObject& payload);
    KorvelLanResponse loginOnWorker(Repositories& repositories, const UserRepository::PinLogin& pinLogin,
                                    const UserRepository::PinCheck& check, const QString& pin,
                                    const QString& deviceId, const QString& registerName);
    RegisterSession requireSession(const KorvelJsonObject& payload);
    void purgeAndPublish();
    RegisterPricing pricing() const;

    RepositoryRunner& _db;
    QString _hostDeviceId;
    mutable std::mutex _mutex;
    RegisterSessionTable _sessions;
    LanLoginThrottle _throttle;
    RegisterPricing _pricing;
    QList<ConnectedRegisterInfo> _connected;
};

} // namespace korvel
