#pragma once

#include <QString>

namespace korvel {

/**
 * Who does a piece of work and on which register: the signed-in user's id and this device's id (or,
 * for work done on behalf of another register, that register's id). Either may be empty when nobody
 * is known, for instance a refused login.
 */
struct ActingParty
{
    QString userId;
    QString deviceId;

    bool operator==(const ActingParty& other) const = default;
};

} // namespace korvel
