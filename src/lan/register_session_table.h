#pragma once

#include "korvel_clock/clock.h"
#include "lan/connected_register_info.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/** One remote register's PIN login: who, on which register, under which name, until when. */
struct RegisterSession
{
    QString token;
    QString userId;
    QString userName;
    QString deviceId;
    /** 1 to 40 characters: the name the register gave itself, or "Caja conectada". */
    QString registerName;
    QDateTime expiresAt;
};

/**
 * The live logins of the remote registers, in the order they were made, at most one per device. A
 * session is never extended: it ends a fixed time after its login, at logout, or when its device logs in
 * again. Not thread-safe: the register service guards it.
 */
class RegisterSessionTable
{
public:
    /** 12 hours. */
    static constexpr qint64 lifetimeSeconds = 43'200;

    explicit RegisterSessionTable(Clock clock = {});

    /** Removes every expired session and answers the connected registers by name. */
    QList<ConnectedRegisterInfo> purge();
    /** Stores a new session of the device (its earlier ones must be gone) and answers it. */
    RegisterSession open(const QString& userId, const QString& userName, const QString& deviceId,
                         const QString& registerName);
    void removeDevice(const QString& deviceId);
    void removeToken(const QString& token);
    /** The session of @p token, only when it belongs to @p deviceId. */
    std::optional<RegisterSession> find(const QString& token, const QString& deviceId) const;
    /** The register name of the device's first session. */
    std::optional<QString> nameOf(const QString& deviceId) const;

private:
    Clock _clock;
    std::vector<RegisterSession> _sessions;
};

} // namespace korvel
