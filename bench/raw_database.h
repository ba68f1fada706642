#pragma once

// A raw SQLite handle opened as our layer opens its connection: with the same open flags and the same
// pragmas in the same order, so a twin reads with the same map setting and journal mode as ours.
#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include <QString>
#include <sqlite3.h>

namespace korvel::bench {

class RawDatabase
{
public:
    /** Opened as a read thread's connection (ReadPool): read-only, with its pragmas after the common ones. */
    enum ReadConnectionTag
    {
        ReadConnection
    };

    explicit RawDatabase(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &_db, korvelSqliteOpenFlags, nullptr);
        for (const char* pragma : korvelSqlitePragmaStatements)
            exec(pragma);
    }
    RawDatabase(const QString& path, ReadConnectionTag)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &_db, korvelSqliteReadOnlyFlags, nullptr);
        for (const char* pragma : korvelSqlitePragmaStatements)
            exec(pragma);
        for (const char* pragma : korvelReadPragmaStatements)
            exec(pragma);
    }
    ~RawDatabase() { sqlite3_close(_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* handle() const { return _db; }
    /** Runs @p sql, which may hold several statements; gives SQLite's result code. */
    int exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* _db = nullptr;
};

} // namespace korvel::bench
