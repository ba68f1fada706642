#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace korvel {

/** A register whose sales can be listed and that can hold a shift: its device id and the name it shows. */
struct ConnectedRegisterInfo
{
    QString deviceId;
    QString name;

    bool operator==(const ConnectedRegisterInfo&) const = default;
};

} // namespace korvel

Q_DECLARE_METATYPE(korvel::ConnectedRegisterInfo)
