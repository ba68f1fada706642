#pragma once

#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/sql_connection.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvel {

class DatabaseWorker;
class SqlException;

/**
 * A database file opened lazily: nothing touches the disk until the first call of connection().
 * The first call creates the folder, opens the file, runs the connection pragmas and brings the
 * schema to schemaVersion() (onCreate for a new file, onUpgrade for an older one) in one
 * transaction together with the version number.
 *
 * Failures: an error finding the file's path or in a migration step is remembered and every later call
 * fails with it; an error opening the file or running a pragma fails only that call, and the next
 * call tries the whole opening again. A file this user may not write (the database, or the write-ahead
 * log or its index beside it, which SQLite would open for reading only), a full disk or a failing disk,
 * met while opening or migrating, fails as a DatabaseWriteError that names the file and what to do;
 * the next call tries again (for a full disk, once the room it asked for is free).
 *
 * A write-ahead log that a crash left beside the file (LeftoverLog) is replayed by SQLite at the opening
 * only when it belongs to the file (LogTie): the file's own row, read without the log, is compared with the
 * row as the log leaves it, before anything is written. A log that belongs to another file (an older copy
 * of the shop, another shop's file) is set aside, kept, and the opening fails with a DatabaseFileError
 * that names both files. A file without the tie's row (written by an older version) is checked whole
 * instead: when it is damaged with the log and sound without it, the log is set aside the same way; when
 * damaged without the log too, the error says so (the log back in its place). A DatabaseFileError is
 * remembered: the file is left alone for the rest of the run.
 *
 * The file's length is checked against what it and its log say (DatabaseFileLength): a file cut short by
 * another program is refused and its log set aside. With a crash's log beside it, the check waits until the
 * log is known to be the file's own, and counts the pages the log holds: a crash during a copy of the log
 * into the file leaves it shorter than its first page says, the rest in the log. When the last run found the file
 * changed under it (OwnFinding), its log is never replayed: it was set aside (by that run as it closed, or
 * here after a crash) and the file is opened as it is, with a notice saying so (takeOpeningNotice()).
 *
 * Once open, the connection runs its own checkpoints (SqlConnection::tieLogToFile()), copying the log on
 * a thread of its own when a writer worker is set (setWriter()).
 */
class SqlDatabase
{
public:
    /** Gives the database file's path; may throw a KorvelError (for instance, no Documents folder). */
    using PathResolver = std::function<QString()>;

    explicit SqlDatabase(PathResolver resolvePath);
    virtual ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    /**
     * The open connection; opens and migrates on first use. Throws what the opening threw. On a thread
     * that a ThreadConnection binds to this database (a read thread), that thread's own connection.
     */
    SqlConnection& connection();
    /** True once a connection has been opened and migrated. */
    bool isOpen() const { return _connection != nullptr; }
    /**
     * What the opening has to tell the person, once: the last run found the file changed by another
     * program, and its log was set aside (where, and that the file was opened as it is). Empty otherwise.
     */
    QString takeOpeningNotice() { return std::exchange(_openingNotice, {}); }
    /** Closes the file for good: later calls fail. */
    void close();

    virtual int schemaVersion() const = 0;

    /**
     * Runs @p condition before each attempt to open the file, on the opening's thread, until one succeeds:
     * what it throws fails that attempt (and is not remembered), and the next call tries again. Set it
     * before the first call.
     */
    void setOpeningCondition(std::function<void()> condition);

    /**
     * The worker whose thread writes: from the opening on, the log is copied into the file on a thread of
     * its own and the worker is only asked to finish each copy (SqlConnection::copyLogOffThread()).
     * Without it the writing thread checkpoints itself. Set before the first call.
     */
    void setWriter(DatabaseWorker& writer) { _writer = &writer; }

    /** Called on the worker after each commit with the tables written; set before the first call. */
    void setChangeListener(SqlConnection::ChangeListener listener);

    /**
     * Hands the change listener the commits that other connections on the file (another copy of the
     * program, a tool) made since the last call, so that watches follow the file and not only our own
     * writes. SQLite counts such commits in data_version without saying what they wrote: every table
     * is reported. Call on the worker, outside a transaction; a database that is not open stays closed.
     * Answers whether there were any.
     */
    bool publishOutsideWrites();

    /**
     * While it lives, connection() called on this thread gives @p connection instead of the writer's
     * (ReadPool binds each read thread's read-only connection for the length of a read): repositories
     * read through connection() wherever they run.
     */
    class ThreadConnection
    {
    public:
        ThreadConnection(const SqlDatabase& database, SqlConnection& connection);
        ~ThreadConnection();
        ThreadConnection(const ThreadConnection&) = delete;
        ThreadConnection& operator=(const ThreadConnection&) = delete;

        /** The connection bound to @p database on this thread, if any. */
        static SqlConnection* boundTo(const SqlDatabase& database);

    private:
        const SqlDatabase* _outerDatabase;
        SqlConnection* _outerConnection;
    };

protected:
    virtual void onCreate(SqlConnection& connection) = 0;
    virtual void onUpgrade(SqlConnection& connection, int from, int to) = 0;
    /** Tables whose rows a delete of the key table removes by cascade. */
    virtual QHash<QString, QStringList> deletePropagation() const { return {}; }
    /** SQLite's flags for opening the file (korvelSqliteOpenFlags). */
    virtual int openFlags() const;
    /** The bytes this user may still write on the disk that holds @p folder. */
    virtual qint64 freeBytes(const QString& folder) const;

private:
    /** Where a full disk must have this many bytes free before the opening is tried again. */
    struct RoomToRetry
    {
        QString folder;
        qint64 bytes = 0;
    };

    static void createFolderOf(const QString& path);
    /** @p keepLog: closing the connection leaves the log beside the file as it is (keepLogOnClose). */
    std::unique_ptr<SqlConnection> openConnection(const QString& path, bool keepLog = false);
    /**
     * Opens the file at @p path, checked first: the last run's own finding (OwnFinding) sets its log aside;
     * a log a crash left is replayed only onto its file (openAfterLeftoverLog()); a file cut short is
     * refused, its log set aside (DatabaseFileLength).
     */
    std::unique_ptr<SqlConnection> openChecked(const QString& path);
    /** Opens the file as it is, the last run's log set aside, and keeps what to say (openingNotice()). */
    std::unique_ptr<SqlConnection> openAfterOwnFinding(const QString& path);
    /** Opens the file beside which a crash left its log (see the class); throws DatabaseFileError. */
    std::unique_ptr<SqlConnection> openAfterLeftoverLog(const QString& path);
    /**
     * The file at @p path opened, replaying the log beside it, when the log belongs to the file that on
     * its own reads @p fileAlone; else nothing, with the file and its log as they were.
     */
    std::unique_ptr<SqlConnection> openIfTied(const QString& path, const LogTie::Stamp& fileAlone);
    /**
     * The file at @p path opened, replaying a log beside it, when it reads as sound; else nothing, with
     * the file and its log as they were.
     */
    std::unique_ptr<SqlConnection> openIfSound(const QString& path);
    void migrate(SqlConnection& connection);
    /** Rethrows the failure being handled, said for the person when it is a cause they can put right. */
    [[noreturn]] void failWith(const SqlException& error, const QString& path, bool migrating);
    bool roomWasMade() const;

    PathResolver _resolvePath;
    std::unique_ptr<SqlConnection> _connection;
    std::exception_ptr _rememberedError;
    std::optional<RoomToRetry> _roomToRetry;
    SqlConnection::ChangeListener _changeListener;
    DatabaseWorker* _writer = nullptr;
    std::function<void()> _openingCondition;
    /** data_version as publishOutsideWrites() last saw it on the open connection. */
    qint64 _dataVersion = 0;
    bool _closed = false;
    QString _openingNotice;
};

} // namespace korvel
