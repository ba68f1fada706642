#pragma once

#include "korvel_core_sql/sql_error.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * The database file could not be written while it was opened or upgraded, for a cause its user can put
 * right: no permission to write it (or its folder, or the log files beside it), a full disk, a failing
 * disk. The message names the file and what to do; the file itself was left as it was.
 */
class DatabaseWriteError : public SqlException
{
public:
    enum class Cause
    {
        NoPermission,
        DiskFull,
        DiskFailure,
    };

    /** The cause of a failure that SQLite reported, when it is one of those. */
    static std::optional<Cause> causeOf(const SqlException& error);

    /** @p error said for the file at @p path, whose disk has @p freeBytes left; nothing for another cause. */
    static std::optional<DatabaseWriteError> explain(const SqlException& error, const QString& path, qint64 freeBytes);

    /**
     * A file that could not be made beside the database at @p path, with the system's error number
     * @p systemErrno, said as explain() says it; nothing for another cause.
     */
    static std::optional<DatabaseWriteError> explainCreation(int systemErrno, const QString& path, qint64 freeBytes);

    /**
     * No permission to write the file at @p path; names the first part of it that this user cannot write
     * (the file, its write-ahead log or the log's index, or its folder), else @p readOnlyFile, the one
     * SQLite could open for reading only (SqlException::readOnlyFile()), else the file itself.
     */
    static DatabaseWriteError noPermission(const QString& path, int code, const QString& readOnlyFile = {});
    /** The disk is full: says how much room opening a file of @p fileBytes needs, with @p freeBytes free. */
    static DatabaseWriteError diskFull(const QString& path, qint64 fileBytes, qint64 freeBytes, int code);
    static DatabaseWriteError diskFailure(const QString& path, int code);

    Cause cause() const noexcept { return _cause; }
    const QString& filePath() const noexcept { return _filePath; }
    /** For a full disk, the free bytes that the message asks for: trying again with less is pointless. */
    qint64 neededFreeBytes() const noexcept { return _neededFreeBytes; }

private:
    DatabaseWriteError(QString message, int code, Cause cause, QString filePath, qint64 neededFreeBytes = 0);

    Cause _cause;
    QString _filePath;
    qint64 _neededFreeBytes;
};

} // namespace korvel
