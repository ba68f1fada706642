#pragma once

#include "database/tables/users_table.h"

#include <functional>
#include <optional>

class QWidget;

namespace korvel {

class AppServices;

/**
 * "Cambiar mi PIN" for @p user (the current user when not given): the current PIN is checked with the
 * login check and its attempt limit, so this dialog cannot be used to guess a PIN ("PIN actual
 * incorrecto", also while blocked); a new PIN under 4 characters reads "El PIN nuevo debe tener 4
 * dígitos"; a refusal of the store (not 4 to 12 digits) shows its own message. The dialog stays open
 * on every error; once stored it closes and the snack bar says "PIN actualizado.".
 */
void changeMyPin(QWidget* context, AppServices& services, const std::optional<User>& user = std::nullopt);

/**
 * "Pregunta de seguridad para <nombre>": stores the user's own recovery question and answer;
 * @p done receives whether it saved (false when cancelled).
 */
void configureUserSecurityQuestion(QWidget* context, AppServices& services, const User& user,
                                   std::function<void(bool)> done = {});

} // namespace korvel
