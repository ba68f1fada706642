#pragma once

#include <QString>

namespace korvel {

class Repositories;

/**
 * The permission test of the writes that the product screens make at once (a code, the watched eye,
 * an archive): run on the worker inside the submitted call, against the acting user's row as it is
 * then, so a right withdrawn after the screen opened is refused too.
 */
class ActingPermission
{
public:
    /** Throws StateError "No tienes permiso para hacer este cambio." unless the acting user holds @p key. */
    static void require(Repositories& repositories, const QString& key);
    /** Throws the same StateError unless the acting user's role is "owner". */
    static void requireOwner(Repositories& repositories);
    /** Throws the same StateError unless the acting user is active and an owner, manager or administrator. */
    static void requireAdmin(Repositories& repositories);
};

} // namespace korvel
