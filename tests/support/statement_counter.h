#pragma once

#include "korvel_core_sql/sql_connection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <sqlite3.h>
#include <vector>

namespace korvel::test {

/**
 * Counts the statements run on a connection whose text holds one of the fragments, while it lives.
 * The count may grow on the database worker while a test reads it on its own thread.
 */
class StatementCounter
{
public:
    StatementCounter(sqlite3* handle, std::initializer_list<const char*> fragments)
        : _handle(handle)
        , _fragments(fragments)
    {
        sqlite3_trace_v2(_handle, SQLITE_TRACE_STMT, &StatementCounter::onStatement, this);
    }
    StatementCounter(SqlConnection& db, std::initializer_list<const char*> fragments)
        : StatementCounter(db.handle(), fragments)
    { }
    ~StatementCounter() { sqlite3_trace_v2(_handle, 0, nullptr, nullptr); }
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    int count() const { return _count; }

private:
    static int onStatement(unsigned, void* self, void*, void* sql)
    {
        auto* counter = static_cast<StatementCounter*>(self);
        const auto holds = [&](const char* fragment) {
            return std::strstr(static_cast<const char*>(sql), fragment) != nullptr;
        };
        if (std::ranges::any_of(counter->_fragments, holds))
            ++counter->_count;
        return 0;
    }

    sqlite3* _handle;
    std::vector<const char*> _fragments;
    std::atomic<int> _count = 0;
};

} // namespace korvel::test
