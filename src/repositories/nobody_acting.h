#pragma once

#include "repositories/repositories.h"

namespace korvel {

/**
 * For its lifetime, the repositories' calls run without a user or device, as the bulk catalogue imports
 * record their rows; the previous acting party comes back afterwards, thrown or not.
 */
class NobodyActing
{
public:
    explicit NobodyActing(Repositories& repositories)
        : _repositories(repositories)
        , _previous(repositories.acting())
    {
        _repositories.setActing({});
    }
    ~NobodyActing() { _repositories.setActing(_previous); }
    NobodyActing(const NobodyActing&) = delete;
    NobodyActing& operator=(const NobodyActing&) = delete;

private:
    Repositories& _repositories;
    ActingParty _previous;
};

} // namespace korvel
