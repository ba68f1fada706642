/*
 * Checks the acting user's right before a write, by reading that user's row through the given
 * repositories on each call. A check returns quietly when the right is held and throws otherwise;
 * an empty user id or a missing row is refused with the same error.
 */
#include "modules/products/application/acting_permission.h"

#include "core/access/permissions.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

namespace korvel {

namespace {

[[noreturn]] void refuse()
{
    throw StateError(QStringLiteral("No tienes permiso para hacer este cambio."));
}

std::optional<User> actingUser(Repositories& repositories)
{
    const QString& userId = repositories.acting().userId;
    if (userId.isEmpty())
        return std::nullopt;
    return repositories.users().getById(userId);
}

} // namespace

void ActingPermission::require(Repositories& repositories, const QString& key)
{
    const std::optional<User> user = actingUser(repositories);
    if (!user || !Permissions::allows(*user, key))
        refuse();
}

void ActingPermission::requireOwner(Repositories& repositories)
{
    const std::optional<User> user = actingUser(repositories);
    // The role alone is not enough: an owner whose row is inactive or marked deleted is refused
    // too.
    if (!user || user->role != QStringLiteral("owner") || !user->active || user->deleted)
        refuse();
}

void ActingPermission::requireAdmin(Repositories& repositories)
{
    const std::optional<User> user = actingUser(repositories);
    if (!user || !Permissions::isAdminRole(user->role) || !user->active || user->deleted)
        refuse();
}

} // namespace korvel
