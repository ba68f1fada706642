#pragma once

#include "database/tables/users_table.h"
#include "korvel_errors/korvel_error.h"

#include <QObject>
#include <functional>
#include <optional>

namespace korvel {

class RepositoryRunner;
class Repositories;
template <typename Result> class WatchQuery;

/**
 * Who is signed in, in memory only: the current user id (initially "local-admin", set by the login
 * gate and the shift change), the signed-in flag, and what follows from the user's row, which is
 * watched so a new role or new permissions take effect at once.
 */
class CurrentUserState : public QObject
{
    Q_OBJECT

public:
    explicit CurrentUserState(RepositoryRunner& db, QObject* parent = nullptr);

    const QString& currentUserId() const { return _userId; }
    void setCurrentUserId(const QString& userId);

    /** False until the login gate lets a user in; never turns back. */
    bool isAuthenticated() const { return _authenticated; }
    void setAuthenticated();
    /**
     * The user who signed in (the current user when setAuthenticated ran; empty before). It stays when
     * the main window goes on as the opener of a shift that an administrator entered.
     */
    const QString& signedInUserId() const { return _signedInUserId; }

    /** The current user's row; empty while it loads or when it is missing. */
    const std::optional<User>& currentUser() const { return _user; }
    /** The row's role, "cashier" while the row loads or is missing. */
    QString currentUserRole() const;
    bool isAdmin() const;
    /** False while the row loads or is missing, else what Permissions allows. */
    bool currentUserCan(const QString& permissionKey) const;

Q_SIGNALS:
    /** The id, the signed-in flag or the user's row changed. */
    void changed();

private:
    static std::function<std::optional<User>(Repositories&)> readUser(const QString& userId);

    RepositoryRunner& _db;
    QString _userId;
    bool _authenticated = false;
    QString _signedInUserId;
    std::optional<User> _user;
    WatchQuery<std::optional<User>>* _watch = nullptr;
};

} // namespace korvel
