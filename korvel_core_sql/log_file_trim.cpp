#include "korvel_core_sql/log_file_trim.h"

#include <QScopeGuard>
#include <algorithm>
#include <sqlite3.h>

namespace korvel {

namespace {

/** A frame of the log: a page and its 24-byte header; the file begins with a 32-byte header. */
constexpr qint64 FrameHeaderBytes = 24;
constexpr qint64 LogHeaderBytes = 32;

qint64 integerPragma(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

} // namespace

void LogFileTrim::takeOver(sqlite3* db)
{
    _limit = integerPragma(db, "PRAGMA journal_size_limit");
    _pageSize = int(integerPragma(db, "PRAGMA page_size"));
    if (_limit < 0 || _pageSize <= 0) {
        _limit = -1;
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_size_limit = -1", nullptr, nullptr, nullptr);
}

void LogFileTrim::logRestarted(sqlite3* db)
{
    if (!active())
        return;
    _due = true;
    _dataVersion = integerPragma(db, "PRAGMA data_version");
}

void LogFileTrim::step(sqlite3* db, int logPages)
{
    if (!_due)
        return;
    sqlite3_file* log = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || log == nullptr
        || log->pMethods == nullptr || log->pMethods->xFileSize(log, &size) != SQLITE_OK) {
        return;
    }
    const qint64 lastFrameEnd = LogHeaderBytes + qint64(logPages) * (_pageSize + FrameHeaderBytes);
    const qint64 target = std::max({_limit, lastFrameEnd, size - StepBytes});
    if (target >= size) {
        _due = size > std::max(_limit, lastFrameEnd);
        return;
    }
    // The write lock keeps every other connection from appending while the file is cut.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    const auto done = qScopeGuard([db] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); });
    if (integerPragma(db, "PRAGMA data_version") != _dataVersion) {
        // Another connection committed: its frames follow this connection's count. SQLite's next fresh start cuts.
        _due = false;
        return;
    }
    log->pMethods->xTruncate(log, target);
}

} // namespace korvel
