/*
 * Follows one user's row through a database watch and answers role and permission questions from
 * the last row delivered. Changing the id drops that row and points the same watch at the new id,
 * so until the next delivery the answers are those of a cashier without permissions. Each state
 * change ends in changed().
 */
#include "services/current_user_state.h"

#include "core/access/permissions.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <QDebug>

namespace korvel {

CurrentUserState::CurrentUserState(RepositoryRunner& db, QObject* parent)
    : QObject(parent)
    , _db(db)
    , _userId(QStringLiteral("local-admin"))
{
    _watch = _db.watch<std::optional<User>>(
        UserRepository::watchedTables(), this, readUser(_userId),
        [this](const std::optional<User>& user) {
            // A delivery equal to the held row changes nothing, so listeners are not told.
            if (user == _user)
                return;
            _user = user;
            Q_EMIT changed();
        },
        [](const KorvelError& error) {
            qDebug().noquote() << "No se pudo leer el usuario actual:" << error.message();
        });
}

void CurrentUserState::setCurrentUserId(const QString& userId)
{
    if (userId == _userId)
        return;
    _userId = userId;
    // The old row goes before changed() is emitted; otherwise the new id would answer with the
    // previous user's role.
    _user.reset();
    _db.rewatch(*_watch, UserRepository::watchedTables(), readUser(_userId));
    Q_EMIT changed();
}

void CurrentUserState::setAuthenticated()
{
    if (_authenticated)
        return;
    _authenticated = true;
    _signedInUserId = _userId;
    Q_EMIT changed();
}

QString CurrentUserState::currentUserRole() const
{
    return _user ? _user->role : QStringLiteral("cashier");
}

bool CurrentUserState::isAdmin() const
{
    return Permissions::isAdminRole(currentUserRole());
}

bool CurrentUserState::currentUserCan(const QString& permissionKey) const
{
    return _user && Permissions::allows(*_user, permissionKey);
}

std::function<std::optional<User>(Repositories&)> CurrentUserState::readUser(const QString& userId)
{
    return [userId](Repositories& repositories) { return repositories.users().getById(userId); };
}

} // namespace korvel
