#pragma once

#include "modules/shell/application/shell_access.h"

namespace korvel {

class AppServices;

/** The signed-in user's rights and the active modules, read from the application's state at each call. */
ShellAccess shellAccessOf(AppServices& services);

} // namespace korvel
