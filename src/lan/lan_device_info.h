#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace korvel {

/** One logged-in stock-app session as the devices screen lists it. */
struct LanDeviceInfo
{
    QString token;
    QString deviceId;
    QString deviceName;
    QString userId;
    QString userName;
    QDateTime connectedAt;
    QDateTime lastSeenAt;

    bool operator==(const LanDeviceInfo&) const = default;
};

} // namespace korvel

Q_DECLARE_METATYPE(korvel::LanDeviceInfo)
