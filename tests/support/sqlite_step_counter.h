#pragma once

#include <sqlite3.h>

namespace korvel::test {

/**
 * Counts the virtual-machine steps SQLite runs on a connection while this lives: a read that walks a
 * table grows with its rows, one served by an index seek stays small, so a slow road shows without a
 * clock.
 */
class SqliteStepCounter
{
public:
    explicit SqliteStepCounter(sqlite3* db)
        : _db(db)
    {
        sqlite3_progress_handler(_db, 1, &SqliteStepCounter::onStep, this);
    }
    ~SqliteStepCounter() { sqlite3_progress_handler(_db, 0, nullptr, nullptr); }
    SqliteStepCounter(const SqliteStepCounter&) = delete;
    SqliteStepCounter& operator=(const SqliteStepCounter&) = delete;

    long long steps() const { return _steps; }

private:
    static int onStep(void* self)
    {
        ++static_cast<SqliteStepCounter*>(self)->_steps;
        return 0;
    }

    sqlite3* _db;
    long long _steps = 0;
};

} // namespace korvel::test
