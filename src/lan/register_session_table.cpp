/*
 * Holds the remote registers' logins in one vector, in login order, and scans it for each lookup.
 * Only purge() compares expiry times: find() and nameOf() still answer an expired session until it
 * has run, so a caller that needs live ones purges first. open() appends without looking for an
 * earlier session of the device, so removeDevice() has to come before it.
 */
#include "lan/register_session_table.h"

#include <QUuid>
#include <algorithm>
#include <map>

namespace korvel {

RegisterSessionTable::RegisterSessionTable(Clock clock)
    : _clock(std::move(clock))
{ }

QList<ConnectedRegisterInfo> RegisterSessionTable::purge()
{
    const QDateTime now = _clock.now();
    // A session whose end equals now is kept; it goes once now is later.
    std::erase_if(_sessions, [&now](const RegisterSession& session) { return session.expiresAt < now; });
    // Keyed by device id, so a device is listed once, and registers sharing a name keep their
    // device-id order through the stable sort instead of swapping places between purges.
    std::map<QString, ConnectedRegisterInfo> byDevice;
    for (const RegisterSession& session : _sessions)
        byDevice[session.deviceId] = {session.deviceId, session.registerName};
    QList<ConnectedRegisterInfo> connected;
    for (const auto& entry : byDevice)
        connected.append(entry.second);
    std::stable_sort(connected.begin(), connected.end(),
                     [](const ConnectedRegisterInfo& a, const ConnectedRegisterInfo& b) { return a.name < b.name; });
    return connected;
}

RegisterSession RegisterSessionTable::open(const QString& userId, const QString& userName, const QString& deviceId,
                                           const QString& registerName)
{
    // The end is fixed here: a login at 08:00 UTC ends at 20:00 UTC.
    RegisterSession session {QUuid::createUuid().toString(QUuid::WithoutBraces), userId, userName, deviceId,
                             registerName, _clock.now().addSecs(lifetimeSeconds)};
    _sessions.push_back(session);
    return session;
}

void RegisterSessionTable::removeDevice(const QString& deviceId)
{
    std::erase_if(_sessions, [&deviceId](const RegisterSession& session) { return session.deviceId == deviceId; });
}

void RegisterSessionTable::removeToken(const QString& token)
{
    std::erase_if(_sessions, [&token](const RegisterSession& session) { return session.token == token; });
}

std::optional<RegisterSession> RegisterSessionTable::find(const QString& token, const QString& deviceId) const
{
    const auto found = std::find_if(_sessions.begin(), _sessions.end(), [&](const RegisterSession& session) {
        return session.token == token && session.deviceId == deviceId;
    });
    // An empty token finds nothing, whatever the search above matched.
    if (token.isEmpty() || found == _sessions.end())
        return std::nullopt;
    return *found;
}

std::optional<QString> RegisterSessionTable::nameOf(const QString& deviceId) const
{
    const auto found = std::find_if(_sessions.begin(), _sessions.end(),
                                    [&deviceId](const RegisterSession& session) { return session.deviceId == deviceId; });
    if (found == _sessions.end())
        return std::nullopt;
    return found->registerName;
}

} // namespace korvel
