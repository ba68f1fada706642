#pragma once

#include "korvel_core_sql/sql_error.h"

#include <QString>

namespace korvel {

/**
 * The database file is not, or no longer, the shop's sound file: it is damaged, it was replaced while it
 * was open, or the write-ahead log a crash left beside it was written for another file. Nothing more is
 * stored in it. The message names the file and says what to do.
 */
class DatabaseFileError : public SqlException
{
public:
    enum class Kind
    {
        /** SQLite found the file damaged ("database disk image is malformed"). */
        Corrupt,
        /** Another file took the database's name while this process had it open. */
        Replaced,
        /** The log a crash left beside the file would have damaged it: it was set aside. */
        ForeignLogSetAside,
    };

    /** True for SQLite's codes of a damaged file or of no database at all. */
    static bool isCorruption(int code);

    static DatabaseFileError corrupt(const QString& path, int code);
    static DatabaseFileError replaced(const QString& path);
    /** The log beside @p path was set aside under @p keptAs. */
    static DatabaseFileError foreignLogSetAside(const QString& path, const QString& keptAs);

    Kind kind() const noexcept { return _kind; }
    const QString& filePath() const noexcept { return _filePath; }

private:
    DatabaseFileError(QString message, int code, Kind kind, QString filePath);

    Kind _kind;
    QString _filePath;
};

} // namespace korvel
