#pragma once

#include <functional>

struct sqlite3;

namespace korvel {

/**
 * SQLite's file system with one addition for the connections that copy the write-ahead log into the
 * database file (the writer and the log's copier): their writes of the database file go in batches of
 * BatchPages, each begun only when its guard says the file is still as the last batch left it, and each
 * told to the guard once written (or once the copy is done, the file synced or cut). A batch refused fails the copy with
 * an I/O error, so the rest of the log never goes into a file another program wrote meanwhile.
 *
 * Everything else (the log, its index, reads, locks) is the system's file system's own, whichever is the
 * default when the file is opened.
 */
class OwnWritesVfs
{
public:
    static constexpr int BatchPages = 64;

    struct Guard
    {
        std::function<bool()> batchMayBegin;
        std::function<void()> batchWritten;
    };

    /** The file system's name, registered at the first call. */
    static const char* name();
    /** Guards the database file of @p db, opened through this file system, with @p guard (null: unguarded). */
    static void guard(sqlite3* db, const Guard* guard);
};

} // namespace korvel
