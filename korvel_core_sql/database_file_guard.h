#pragma once

#include <QString>

namespace korvel {

/**
 * The one check for a path a person typed or picked, made before the path is opened. SQLite's locks on
 * Linux belong to the process and are dropped when any descriptor of the same file closes: reading or
 * writing the database or its side files from anywhere else in the process (a logo preview, an import,
 * an export) lets another program delete the live write-ahead log, and later writes are lost.
 *
 * A path is refused when its name is one of a database's files (".sqlite" and its side files, and what a
 * restore keeps beside it), or when it is the same file (device and inode, so hard links and symbolic
 * links count) as a database that this process holds open, or one of its "-wal", "-shm" or "-journal"
 * files. The check itself only asks the file system for the files' identities; it opens nothing.
 * Thread-safe.
 */
class DatabaseFileGuard
{
public:
    /** What a person reads when a path is refused. */
    static QString refusalMessage();

    /** Records that this process opened the database at @p path (SqlConnection does). */
    static void databaseOpened(const QString& path);
    /** Forgets one opening recorded by databaseOpened(). */
    static void databaseClosed(const QString& path);

    /** True when @p path must not be opened: by its name or by its identity, see the class. */
    static bool refuses(const QString& path);
    /** Throws ArgumentError with refusalMessage() when refuses(@p path). */
    static void check(const QString& path);

    /** True for a database file's name, its side files' and what a restore keeps beside it. */
    static bool isDatabaseFileName(const QString& fileName);
    /** True for the names of the side files that SQLite keeps beside a database file. */
    static bool isDatabaseSideFileName(const QString& fileName);
};

} // namespace korvel
