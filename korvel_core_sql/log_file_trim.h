#pragma once

#include <QtGlobal>

struct sqlite3;

namespace korvel {

/**
 * Cuts the write-ahead log's file back to its size limit a step at a time, on the writer, after the log
 * started afresh. SQLite would cut it in one go in the commit that starts it afresh; after a long read the
 * file may hold hundreds of megabytes, and freeing them takes the file system a third of a second and more
 * on a shop PC, which that commit (a sale) would wait for. A step frees a few megabytes.
 *
 * Only what lies past the log's last frame is cut, with the write lock held so nothing is appended
 * meanwhile, and only while no other connection has committed since the log started afresh (then this
 * connection's frame count would not be the log's).
 */
class LogFileTrim
{
public:
    static constexpr qint64 StepBytes = 8 * 1024 * 1024;

    /** Takes over the size limit of @p db (PRAGMA journal_size_limit), which SQLite then no longer applies. */
    void takeOver(sqlite3* db);
    /** Whether SQLite's limit was taken over. */
    bool active() const { return _limit >= 0; }
    /** The log was started afresh by a commit of @p db: its file may be cut back from now on. */
    void logRestarted(sqlite3* db);
    /** Cuts one step past the log's @p logPages frames when the file is over the limit; between transactions only. */
    void step(sqlite3* db, int logPages);

private:
    qint64 _limit = -1;
    int _pageSize = 0;
    bool _due = false;
    qint64 _dataVersion = 0;
};

} // namespace korvel
