#pragma once

#include <QDateTime>
#include <QString>

namespace korvel {

class SqlConnection;

/**
 * The write-ahead log that a run ended without closing the database (a crash, a power cut) leaves beside
 * the file. SQLite replays it onto the file at the next opening, whichever file now has the name: an
 * older copy put in its place would take another file's pages. Nothing here opens the log or its index;
 * they are only asked for their size and renamed while no connection of this process holds them.
 */
class LeftoverLog
{
public:
    /** The log and its index under the names they were set aside with. */
    struct Kept
    {
        QString log;
        QString index;
    };

    /** True when a log with content lies beside the database at @p path. */
    static bool liesBeside(const QString& path);

    /**
     * True when SQLite's quick check finds the file of @p connection sound, as it reads after replaying
     * the log; false when it reports damage or fails as a damaged file does.
     */
    static bool isSound(SqlConnection& connection);

    /** Renames the log and its index beside @p path out of SQLite's way, keeping them; @p now names them. */
    static Kept setAside(const QString& path, const QDateTime& now);
    /** Gives the log and index set aside by setAside() their names beside @p path again. */
    static void putBack(const QString& path, const Kept& kept);
};

} // namespace korvel
