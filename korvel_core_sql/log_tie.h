#pragma once

#include <QString>
#include <optional>

struct sqlite3;

namespace korvel {

class SqlConnection;

/**
 * What ties a write-ahead log to the file it was written for, kept by the program itself in a one-row
 * table of the file, so a log a crash left is replayed only onto that file, at a cost that does not grow
 * with the file.
 *
 * SQLite starts its log afresh (a new generation) at the first write after a checkpoint that copied all
 * of it into the file, and replays a log onto whichever file has the name. A log is safe to replay onto
 * the file as it stood when its generation began, and onto that file with any part of the generation
 * already copied in; onto anything older (an earlier copy of the same shop) or anything else it writes
 * pages that do not fit. The row holds two tokens:
 * - the seal: a new random token committed just before each checkpoint the program runs, so a file that
 *   a whole checkpoint leaves holds a seal no other state of the file holds;
 * - the generation: the seal the file held when the log's generation began, committed as the first
 *   write after a checkpoint that copied the whole log.
 *
 * A log fits the file when, replayed, its generation is the seal the file holds on its own (the file
 * the generation began from) or the generation the file holds on its own (the file already holds part
 * of this generation). Copies made with the SQLite backup interface keep the pages where they were and
 * count as the file at the moment they were made; VACUUM INTO lays the pages out anew, so its copies
 * take a fresh seal (forgetCopiedFrom()).
 *
 * Costs: one small commit before each checkpoint and one after a whole one (one per log generation,
 * about every thousand pages written); nothing per ordinary commit.
 */
class LogTie
{
public:
    struct Stamp
    {
        QString seal;
        QString generation;
        bool operator==(const Stamp&) const = default;
    };

    /**
     * What a copy of the log into the file must leave in the file: the tie's row and the fields of the
     * file's first page that change with its content (its page count, schema cookie and free pages).
     */
    struct FileState
    {
        Stamp tie;
        qint64 pages = 0;
        qint64 schemaVersion = 0;
        qint64 freePages = 0;
        bool operator==(const FileState&) const = default;
    };

    /** Creates the row on a file that has none (a new file, or one written before the tie existed). */
    static void install(SqlConnection& connection);
    /** The row as @p connection reads it; nothing for a file without the row. */
    static std::optional<Stamp> read(SqlConnection& connection);
    /**
     * The row of the file at @p path read on its own, without replaying the log beside it (SQLite opens
     * it read-only as an unchanging file, which leaves the log alone); nothing when the file has no row or
     * does not read as a database.
     */
    static std::optional<Stamp> readFileAlone(const QString& path);
    /** The state @p connection reads (file and log). */
    static std::optional<FileState> readState(SqlConnection& connection);
    /** The state of the file at @p path on its own, read as readFileAlone() reads. */
    static std::optional<FileState> readStateAlone(const QString& path);
    /** Whether a log that, replayed, reads @p replayed belongs to a file that on its own reads @p fileAlone. */
    static bool fits(const Stamp& fileAlone, const Stamp& replayed);

    /** Commits a new seal and answers it: run just before a checkpoint, as the last commit it copies. */
    static QString seal(SqlConnection& connection);
    /** Commits the seal as the generation: run just after a checkpoint that copied the whole log. */
    static void beginGeneration(SqlConnection& connection);
    /** Gives a copy made with VACUUM INTO, open on @p copy, a seal and generation of its own. */
    static void forgetCopiedFrom(SqlConnection& copy);
};

} // namespace korvel
