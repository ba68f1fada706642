#pragma once

#include "database/tables/users_table.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace korvel {

class AppServices;

/** Receives the chosen or created user, or nothing when the person cancelled. */
using UserChoice = std::function<void(const std::optional<User>& user)>;

/**
 * "¿Quién recibe el turno?": the active users, each proven with its PIN (promptPinFor), and "Nuevo cajero".
 * A new cashier is created by an administrator: the current user when administrative, otherwise an
 * active administrator chosen here who confirms with their PIN. @p done receives the user (a new cashier
 * keeps the temporary factory PIN), or nothing when cancelled.
 */
void pickUserWithPin(QWidget* context, AppServices& services, UserChoice done);

/**
 * "PIN de <nombre>": true through @p done when the typed PIN passes the audited login check (without a
 * register, with its attempt limit). A wrong PIN shows "PIN incorrecto"; cancelling checks nothing.
 */
void promptPinFor(QWidget* context, AppServices& services, const User& user, std::function<void(bool)> done);

/**
 * "Nuevo cajero" (or "Nuevo usuario" with @p allowRoleSelection, never offering the owner role): creates
 * the user with the temporary factory PIN. @p actingUserId is the administrator who creates it (the
 * current user when not given); the repository refuses anybody else.
 */
void promptCreateCashier(QWidget* context, AppServices& services, bool allowRoleSelection, UserChoice done,
                         const std::optional<QString>& actingUserId = std::nullopt);

} // namespace korvel
