#pragma once

#include <QString>

namespace korvel {

/**
 * The program's own finding that another program changed the database file under it (OpenFileWatch),
 * kept in a small file beside it, "<file>-wal.no-aplicar", synced to the disk the moment the change is
 * found. The write-ahead log beside the file was written for the file as it was: copied or replayed into
 * what is there now, it would damage it. The program sets the log aside itself as it closes, and notes
 * here under which name; after a crash, the next start sets it aside. Either way the start then opens the
 * file as it is, says what was set aside and where, and forgets the finding.
 */
class OwnFinding
{
public:
    /** Keeps, durably, that the file at @p path changed under the program; failing quietly where it cannot. */
    static void record(const QString& path);
    static bool liesBeside(const QString& path);
    /** Notes that the log beside @p path was set aside as @p keptLog. */
    static void noteSetAside(const QString& path, const QString& keptLog);
    /** The name the log was set aside under, as noted; empty when it was not. */
    static QString keptLog(const QString& path);
    /** Forgets the finding: the start has set the log aside and said so. */
    static void forget(const QString& path);
};

} // namespace korvel
