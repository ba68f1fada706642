/*
 * Turns a PIN check into one of the login outcomes. run() reads and derives the PIN itself and
 * then joins record(), which takes both steps as already done. record() writes the login row first
 * and looks at shifts only when that call accepts the PIN.
 */
#include "modules/login/application/login_check.h"

#include "repositories/cash_register_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

namespace korvel {

LoginCheck LoginCheck::run(Repositories& repositories, const QString& userId, const QString& pin,
                           const QString& deviceId)
{
    const UserRepository::PinLogin login = repositories.users().readPinLogin(userId);
    return record(repositories, login, UserRepository::checkPinLogin(login, pin.trimmed()), pin, deviceId);
}

LoginCheck LoginCheck::record(Repositories& repositories, const UserRepository::PinLogin& login,
                              const UserRepository::PinCheck& check, const QString& pin, const QString& deviceId)
{
    UserRepository& users = repositories.users();
    const QString& userId = login.userId;
    // A refusal returns the default LoginCheck, whose outcome is Refused.
    if (!users.recordPinLogin(login, check, pin.trimmed()))
        return {};

    CashRegisterRepository& registers = repositories.cashRegisters();
    const std::optional<User> user = users.getById(userId);
    const std::optional<CashRegister> here = registers.openRegister(deviceId);
    const std::optional<QString> openedBy = here ? std::optional(here->openedBy) : std::nullopt;
    if (!canEnterOpenShift(openedBy, user ? user->role : QString(), userId)) {
        // Dereferencing openedBy here relies on canEnterOpenShift() letting the user in when this
        // device has no open shift.
        const std::optional<User> holder = users.getById(*openedBy);
        return {.outcome = Outcome::ShiftHeldByAnother,
                .holderName = holder ? holder->name : QStringLiteral("otro cajero")};
    }
    // Checked last, so somebody else's shift on this device takes precedence over the user's own
    // shift on another one.
    if (std::optional<CashRegister> elsewhere = registers.openShiftElsewhere(deviceId, userId))
        return {.outcome = Outcome::OwnShiftElsewhere, .shiftElsewhere = std::move(elsewhere)};
    return {.outcome = Outcome::Allowed};
}

} // namespace korvel
