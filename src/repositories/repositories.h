#pragma once

#include "database/korvel_database.h"

namespace korvel {

/**
 * Every repository of the process, living on the database worker. Work submitted through
 * RepositoryRunner receives this object; repositories are created on first use and then shared.
 */
class Repositories
{
public:
    explicit Repositories(KorvelDatabase& database)
        : _database(database)
    {
    }

    KorvelDatabase& database() { return _database; }

private:
    KorvelDatabase& _database;
};

} // namespace korvel
