#pragma once

#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <utility>

namespace korvel {

/** A PIN as read and derived off the writer, for UserRepository::recordPinLogin() on the writer. */
using PinCheckRead = std::pair<UserRepository::PinLogin, UserRepository::PinCheck>;

/**
 * Reads @p userId's login state and derives @p pin against it on a read thread: the key derivation
 * takes a fraction of a second, and on the writer every register's sale would wait for it. The caller
 * then records the attempt with recordPinLogin() on the writer, which decides the block again inside
 * its own transaction.
 */
inline AsyncTask<PinCheckRead> readPinCheck(RepositoryRunner& db, ActingParty acting, QString userId, QString pin)
{
    return db.readAs(std::move(acting), [userId = std::move(userId), pin = std::move(pin)](Repositories& r) {
        const UserRepository::PinLogin login = r.users().readPinLogin(userId);
        return PinCheckRead {login, UserRepository::checkPinLogin(login, pin)};
    });
}

} // namespace korvel
