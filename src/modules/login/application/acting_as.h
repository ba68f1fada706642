#pragma once

#include "repositories/repositories.h"

namespace korvel {

/**
 * Makes @p userId the acting user of the repositories for one scope, on the same register, and puts the
 * previous party back afterwards, thrown or not. For the login steps where a person acts on their own
 * account before being signed in (first PIN, recovery).
 */
class ActingAs
{
public:
    ActingAs(Repositories& repositories, const QString& userId)
        : _repositories(repositories)
        , _previous(repositories.acting())
    {
        _repositories.setActing({userId, _previous.deviceId});
    }
    ~ActingAs() { _repositories.setActing(_previous); }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

private:
    Repositories& _repositories;
    ActingParty _previous;
};

} // namespace korvel
