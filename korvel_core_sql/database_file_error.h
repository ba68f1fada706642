#pragma once

#include "korvel_core_sql/kept_copy.h"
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
        /** The file, or its folder, left the database's name while this process had it open. */
        Moved,
        /** Another program wrote into the file while this process had it open. */
        Overwritten,
        /** The log a crash left beside the file would have damaged it: it was set aside. */
        ForeignLogSetAside,
        /** The file is shorter than it says it is: another program cut it; its log was set aside. */
        CutShort,
    };

    /** True for SQLite's codes of a damaged file or of no database at all. */
    static bool isCorruption(int code);

    static DatabaseFileError corrupt(const QString& path, int code);
    /**
     * Another file took @p path; what the program had stored was kept as @p keptCopy. Without it (@p missing
     * says why) the message says not to close the program, which alone holds it, and how to have the copy made.
     */
    static DatabaseFileError replaced(const QString& path, const QString& keptCopy = {},
                                      KeptCopy::Missing missing = KeptCopy::Missing::Other);
    /**
     * The file at @p path is no longer there: with @p folderMoved its folder went (the file, whole, with
     * it); otherwise the file alone, and what the program had stored was kept as @p keptCopy (see replaced()).
     */
    static DatabaseFileError moved(const QString& path, bool folderMoved, const QString& keptCopy,
                                   KeptCopy::Missing missing = KeptCopy::Missing::Other);
    /** Another program wrote into the file at @p path; its log is kept out of it. */
    static DatabaseFileError overwritten(const QString& path);
    /** The log beside @p path was set aside under @p keptAs. */
    static DatabaseFileError foreignLogSetAside(const QString& path, const QString& keptAs);
    /** The file at @p path lacks pages it says it has; its log, if any, was set aside under @p keptLog. */
    static DatabaseFileError cutShort(const QString& path, const QString& keptLog);
    /**
     * What the start says after opening the file at @p path as it is, another program having changed it
     * under the last run: that run's log was set aside under @p keptLog.
     */
    static QString openedAfterChange(const QString& path, const QString& keptLog);

    Kind kind() const noexcept { return _kind; }
    const QString& filePath() const noexcept { return _filePath; }

private:
    DatabaseFileError(QString message, int code, Kind kind, QString filePath);

    Kind _kind;
    QString _filePath;
};

} // namespace korvel
