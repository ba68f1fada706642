/*
 * Decides entry to an open shift; the empty test comes first because *openedBy needs a value.
 */
#include "core/access/shift_access.h"

#include "core/access/permissions.h"

namespace korvel {

bool canEnterOpenShift(const std::optional<QString>& openedBy, const QString& role, const QString& userId)
{
    return !openedBy || *openedBy == userId || Permissions::isAdminRole(role);
}

} // namespace korvel
