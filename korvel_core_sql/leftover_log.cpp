/*
 * Handles the log and index beside a database by name, so a caller can detect a leftover log,
 * judge the database through a connection, and move the pair away or back. Nothing is remembered
 * between calls: the caller must hold on to the Kept from setAside(), since putBack() finds the
 * files only through it.
 */
#include "korvel_core_sql/leftover_log.h"

#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/durable_files.h"
#include "korvel_core_sql/sql_connection.h"

#include <QFileInfo>

namespace korvel {

namespace {

QString logOf(const QString& path)
{
    return path + QStringLiteral("-wal");
}

QString indexOf(const QString& path)
{
    return path + QStringLiteral("-shm");
}

/** Renames @p from to @p to when there is a file to rename. */
void renameIfPresent(DurableFiles& files, const QString& from, const QString& to)
{
    if (files.exists(from))
        files.rename(from, to);
}

} // namespace

bool LeftoverLog::liesBeside(const QString& path)
{
    const QFileInfo log(logOf(path));
    // An empty log holds nothing to replay, so it counts as none.
    return log.exists() && log.size() > 0;
}

bool LeftoverLog::isSound(SqlConnection& connection)
{
    try {
        const std::optional<SqlValue> verdict = connection.scalar(QStringLiteral("PRAGMA quick_check(1)"));
        return verdict && verdict->toText() == u"ok";
    } catch (const SqlException& error) {
        // Only corruption codes count as a verdict; other failures say nothing about the file and
        // go on to the caller.
        if (DatabaseFileError::isCorruption(error.code()))
            return false;
        throw;
    }
}

LeftoverLog::Kept LeftoverLog::setAside(const QString& path, const QDateTime& now)
{
    const QString suffix = QStringLiteral(".apartado-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const Kept kept {logOf(path) + suffix, indexOf(path) + suffix};
    DurableFiles files;
    // The log first: without it, SQLite rebuilds an index left behind instead of trusting it.
    files.rename(logOf(path), kept.log);
    renameIfPresent(files, indexOf(path), kept.index);
    files.syncFolder(path);
    return kept;
}

void LeftoverLog::putBack(const QString& path, const Kept& kept)
{
    DurableFiles files;
    // Reverse order of setAside(): stopping between the renames leaves an index without its log,
    // never the log alone.
    renameIfPresent(files, kept.index, indexOf(path));
    files.rename(kept.log, logOf(path));
    files.syncFolder(path);
}

} // namespace korvel
