#pragma once

#include "database/tables/cash_registers_table.h"
#include "repositories/user_repository.h"

#include <QString>
#include <optional>

namespace korvel {

class Repositories;

/**
 * The database side of a login at this device: the audited PIN check and who may enter the device's
 * open shift. Shifts belong to a device and follow their user, so a good PIN is not yet a way in.
 */
struct LoginCheck
{
    enum class Outcome
    {
        /** Wrong PIN, blocked user or missing user alike. */
        Refused,
        /** The device's open shift belongs to somebody else and the user is not administrative. */
        ShiftHeldByAnother,
        /** The user's own open shift is on another device; the caller decides whether to move it. */
        OwnShiftElsewhere,
        /** Nothing stands in the way. */
        Allowed
    };

    Outcome outcome = Outcome::Refused;
    /** For ShiftHeldByAnother: the name of who opened the shift, "otro cajero" when unknown. */
    QString holderName;
    /** For OwnShiftElsewhere: that shift. */
    std::optional<CashRegister> shiftElsewhere;

    /**
     * Checks @p pin (trimmed) for @p userId with its attempt limit and audit rows (naming the acting
     * register), then the shifts of @p deviceId and of the user elsewhere. Writes nothing but the login
     * audit row.
     */
    static LoginCheck run(Repositories& repositories, const QString& userId, const QString& pin,
                          const QString& deviceId);
    /**
     * As run(), with the PIN already read and derived off the writer (UserRepository::readPinLogin() and
     * checkPinLogin() of the trimmed PIN): only the login's audit row and the shifts' reads are left.
     */
    static LoginCheck record(Repositories& repositories, const UserRepository::PinLogin& login,
                             const UserRepository::PinCheck& check, const QString& pin, const QString& deviceId);
};

} // namespace korvel
