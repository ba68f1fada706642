#pragma once

#include "core/constants/app_modules.h"

#include <QString>
#include <functional>

namespace korvel {

/**
 * What the main window, the management frame and the settings hub ask about the signed-in user and the
 * business: read afresh on every rebuild, so a changed role, permission or module takes effect at once.
 */
struct ShellAccess
{
    /** Whether the current user holds a permission key (administrative roles hold them all). */
    std::function<bool(const QString& permission)> can;
    /** Whether the current user's role is owner, manager or administrator. */
    std::function<bool()> isAdmin;
    /** Whether a module of the business profile is on. */
    std::function<bool(ModuleKey)> moduleActive;
};

} // namespace korvel
