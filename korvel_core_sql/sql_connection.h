#pragma once

#include "korvel_core_sql/kept_copy.h"
#include "korvel_core_sql/sql_statement.h"
#include "korvel_core_sql/table_changes.h"
#include "korvel_core_sql/table_integrity.h"
#include "korvel_core_sql/tied_log.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

struct sqlite3;

namespace korvel {
class DatabaseFileError;
class FileOperations;
} // namespace korvel

namespace korvel {

/**
 * One open SQLite connection and everything that runs on it: statements with bound parameters,
 * typed reads and writes of declared tables, transactions and change notification. The life of its
 * write-ahead log, once tied to the file, is TiedLog's.
 * Not thread-safe: one thread owns it (the database worker, or a test).
 */
class SqlConnection
{
public:
    using ChangeListener = std::function<void(const TableChanges&)>;
    using RowCallback = std::function<void(const SqlRow&)>;

    /** Opens (or creates) the file. Throws SqlException. */
    static std::unique_ptr<SqlConnection> open(const QString& path);
    /**
     * Opens the file with SQLite's open @p flags (korvelSqliteOpenFlags for open(path)), through the file
     * system named @p vfs (SQLite's default when null; OwnWritesVfs for a connection that copies its log).
     */
    static std::unique_ptr<SqlConnection> open(const QString& path, int flags, const char* vfs = nullptr);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    sqlite3* handle() const { return _db; }
    const QString& path() const { return _path; }

    /** Runs one statement to its end. */
    void execute(const QString& sql, const SqlArgs& args = {});
    /** Runs several statements without parameters, as written. */
    void executeScript(const QString& sql);
    /** Rows changed by the last INSERT, UPDATE or DELETE. */
    int changes() const;

    /** Runs a query and hands each result row to onRow. */
    void query(const QString& sql, const SqlArgs& args, const RowCallback& onRow);
    /** The first column of the first row, or nothing when no row comes back. */
    std::optional<SqlValue> scalar(const QString& sql, const SqlArgs& args = {});
    /** Every row as plain values. */
    std::vector<std::vector<SqlValue>> rows(const QString& sql, const SqlArgs& args = {});

    /** Rows of a declared table from a query that selects its columns (under prefix + "." when given). */
    template <typename Table>
    std::vector<typename Table::Row> select(const QString& sql, const SqlArgs& args = {}, QStringView prefix = {})
    {
        std::vector<typename Table::Row> result;
        std::optional<ColumnIndexes> indexes;
        query(sql, args, [&](const SqlRow& row) {
            if (!indexes)
                indexes = columnsOf(row, Table::declaration(), prefix);
            result.push_back(Table::mapRow(RowReader(row, *indexes)));
        });
        return result;
    }

    template <typename Table>
    std::optional<typename Table::Row> selectOne(const QString& sql, const SqlArgs& args = {}, QStringView prefix = {})
    {
        std::optional<typename Table::Row> found;
        query(sql, args, [&](const SqlRow& row) {
            if (!found)
                found.emplace(Table::mapRow(RowReader(row, columnsOf(row, Table::declaration(), prefix))));
        });
        return found;
    }

    /**
     * Where @p table's columns stand in @p row (resolveColumns()). Worked out once for a statement the
     * connection keeps, and again only when SQLite prepared it anew (the schema changed).
     */
    ColumnIndexes columnsOf(const SqlRow& row, const TableDecl& table, QStringView prefix);

    /** Inserts the present fields; absent ones take their SQL default. Refused before SQL when invalid. */
    template <typename Table> void insert(const Table& table, const typename Table::Companion& companion)
    {
        const ColumnValues values = checkedColumns(table, companion, true);
        writeColumns(WriteKind::Insert, Table::declaration(), values);
    }

    /** Inserts, or updates the present fields of the row with the same primary key. */
    template <typename Table> void upsert(const Table& table, const typename Table::Companion& companion)
    {
        const ColumnValues values = checkedColumns(table, companion, true);
        writeColumns(WriteKind::Upsert, Table::declaration(), values);
    }

    /** Updates the present fields of the rows that whereSql selects; returns how many rows changed. */
    template <typename Table>
    int update(const Table& table, const typename Table::Companion& companion, const QString& whereSql,
               const SqlArgs& whereArgs)
    {
        const ColumnValues values = checkedColumns(table, companion, false);
        return writeColumns(WriteKind::Update, Table::declaration(), values, whereSql, whereArgs);
    }

    /**
     * Runs fn inside a transaction (a savepoint when one is already open): committed when fn returns,
     * rolled back when it throws. Nothing else runs on the connection meanwhile.
     *
     * Some failures (a full disk, an I/O error, no memory, RAISE(ROLLBACK)) make SQLite roll back the
     * whole transaction, savepoints and all. From then on every statement throws until the outermost
     * transaction has unwound, so a caller that catches the inner error cannot write anything that
     * would be kept outside the transaction.
     */
    template <typename Fn> auto transaction(Fn&& fn) -> std::invoke_result_t<Fn&>;

    bool inTransaction() const { return _transactionDepth > 0; }
    /** Opened for reading only (a read thread's connection): every write on it fails. */
    bool isReadOnly() const { return _readOnly; }

    /** Called after each commit with the tables it wrote; never after a rollback. */
    void setChangeListener(ChangeListener listener) { _changeListener = std::move(listener); }
    /** Tables whose rows SQLite deletes with a deleted row of the key table (cascading foreign keys). */
    void setDeletePropagation(QHash<QString, QStringList> propagation) { _deletePropagation = std::move(propagation); }

    /** A function of one text, as SQL on this connection calls it. */
    using TextFunction = std::function<QString(const QString&)>;
    /**
     * Makes @p function callable from this connection's SQL as @p name(x): deterministic, so SQLite may
     * call it once per distinct value; NULL gives NULL, any other value is passed as its text. Defining a
     * name again replaces it. An exception of @p function becomes the statement's error.
     */
    void defineTextFunction(const QString& name, TextFunction function);
    /** Whether defineTextFunction() has defined @p name on this connection. */
    bool definesTextFunction(const QString& name) const { return _textFunctions.contains(name); }

    /** Leases a prepared statement (cached by its text). */
    SqlStatement prepare(const QString& sql);

    /**
     * Closing this connection leaves the write-ahead log as it is, instead of copying it into the file
     * (SQLite's last connection does that): for a file whose log may not belong to it.
     */
    void keepLogOnClose(bool keep);

    /**
     * Ties the write-ahead log to this file (LogTie, TiedLog): from now on this connection runs the
     * checkpoints itself, sealing the file before each, instead of SQLite's automatic ones, and refuses a
     * commit once the file under its name is no longer the one it wrote (OpenFileWatch). Seals and
     * checkpoints at once, so the log starts a generation of its own. Call on a migrated file that holds
     * the tie's row.
     */
    void tieLogToFile() { _log.tie(); }
    /** How many pages the log may hold before a checkpoint is run (SQLite's 1,000 by default). */
    int checkpointPages() const { return _log.checkpointPages(); }
    void setCheckpointPages(int pages) { _log.setCheckpointPages(pages); }
    /** Copies as much of the log into the file as readers allow now (sealed first, when tied). */
    void checkpoint() { _log.checkpoint(); }
    /**
     * A read that began at @p began ended (tied only): a checkpoint that reader may have held back (one
     * sealed after @p began) runs again, between transactions, so a log that grew past a long read is copied
     * back and cut by the next commit, not only after it has grown by another tenth. A read begun after
     * the seal cannot have held that checkpoint back and starts nothing (many short reads end every second),
     * unless it was the last read on the log (@p noReadLeft) and kept the log from starting afresh after a
     * whole copy: then the restart is tried again, so reads do not wait at the log's bound for nothing.
     */
    void readEnded(std::chrono::steady_clock::time_point began, bool noReadLeft = false)
    {
        _log.readEnded(began, noReadLeft);
    }
    /**
     * Copies the log into the file on a thread of its own from now on (LogCopier, tied only): the writer
     * seals and then goes on committing while the pages are written, and only finishes the log's
     * generation itself. @p wakeOwner is called on the copier's thread when a copy ended: it must have
     * logCopyEnded() called on this connection's thread. Without it (or when the copier cannot be
     * opened) this connection checkpoints itself. @p beforeCopy, @p betweenBatches: see LogCopier::open().
     */
    void copyLogOffThread(std::function<void()> wakeOwner, std::function<void()> beforeCopy = {},
                          std::function<void()> betweenBatches = {})
    {
        _log.copyOffThread(std::move(wakeOwner), std::move(beforeCopy), std::move(betweenBatches));
    }
    /**
     * Called on this connection's thread after each commit of a tied log with the pages the log holds (fewer
     * than before: it started afresh) and checkpointPages(): reads wait on it (ReadSchedule).
     */
    void setLogListener(std::function<void(int pages, int checkpointPages)> listener)
    {
        _log.setListener(std::move(listener));
    }
    /** Whether a copy of the log was begun and not finished yet. */
    bool copyingLog() const { return _log.copying(); }
    /** Takes a copy that ended, between transactions: finishes the log's generation or copies again. */
    void logCopyEnded() { _log.copyEnded(); }

    /**
     * Where a copy of what the file holds is made when another file takes its name (KeptCopy): the file
     * calls it makes and how much room the disk has. The system's, by default.
     */
    void setKeptCopyFiles(FileOperations& operations, KeptCopy::FreeBytes freeBytes);

    /**
     * The last SQLite error as a SqlException; a damaged file, or a commit refused because the file was
     * replaced, as a DatabaseFileError.
     */
    [[noreturn]] void throwLastError(int code);

private:
    friend class SqlStatement;
    friend class SqlTransaction;
    enum class WriteKind
    {
        Insert,
        Upsert,
        Update
    };

    SqlConnection(sqlite3* db, QString path);

    template <typename Table>
    ColumnValues checkedColumns(const Table& table, const typename Table::Companion& companion, bool inserting)
    {
        ColumnValues values = companion.toColumns();
        const VerificationResult verification = validateColumns(Table::declaration(), values, inserting);
        if (!verification.isValid())
            throwInvalidData(companion.toString(), verification);
        (void)table;
        return values;
    }

    int writeColumns(WriteKind kind, const TableDecl& table, const ColumnValues& values, const QString& whereSql = {},
                     const SqlArgs& whereArgs = {});
    sqlite3_stmt* writeStatement(WriteKind kind, const TableDecl& table, const ColumnValues& values,
                                 const QString& whereSql);
    void giveBack(sqlite3_stmt* statement);
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    void publishIfCommitted();
    /** Throws once SQLite has rolled back the open transaction on its own (see transaction()). */
    void requireLiveTransaction();
    /** Throws the failure @p code of a statement, as SQLite said it (@p sqliteText), for a person. */
    [[noreturn]] void throwFailure(int code, const QString& sqliteText);
    /**
     * Whether a commit may be stored: not once the file was found damaged, nor into a file that another
     * took the name of (the shop's data is then the other file, and what went here would be lost).
     */
    bool mayCommit();

    static void onUpdate(void* self, int operation, const char* database, const char* table, long long rowid);
    static int onCommit(void* self);
    /** Stops the running statement when the read it belongs to was stopped (ReadStop). */
    static int onProgress(void* self);
    /**
     * Whether a stopped read's statements stop now: outside a transaction, or on a read-only connection,
     * whose transactions only read. A write is never cut short.
     */
    bool stoppable() const { return _transactionDepth == 0 || _readOnly; }
    static void onRollback(void* self);
    /** After a commit, between transactions: the log's life goes on (TiedLog::afterCommit()). */
    void afterCommit();
    /** The error of a commit refused because the file changed under its name (_fileChange). */
    DatabaseFileError fileChangedError();

    sqlite3* _db;
    QString _path;
    bool _readOnly;
    QHash<QString, sqlite3_stmt*> _statements;
    QSet<sqlite3_stmt*> _leased;
    /** The columns of a table in the rows of a kept statement, as columnsOf() worked them out. */
    struct KnownColumns
    {
        const TableDecl* table;
        QString prefix;
        /** How often SQLite had prepared the statement anew when they were worked out. */
        int reprepared;
        ColumnIndexes indexes;
    };
    QHash<sqlite3_stmt*, std::vector<KnownColumns>> _knownColumns;
    std::map<std::tuple<const TableDecl*, int, quint64, QString>, sqlite3_stmt*> _writeStatements;
    int _transactionDepth = 0;
    /** Set when SQLite rolled back the whole transaction while savepoints were still open. */
    bool _aborted = false;
    /** Why nothing more is committed to this file (DatabaseFileError::Kind), once that is known. */
    std::optional<int> _stoppedBy;
    /** What happened to the file under its name, once a commit found it. */
    OpenFileWatch::Change _fileChange = OpenFileWatch::Change::None;
    /** The copy of what the file held when it was found changed, or why none could be made yet. */
    KeptCopy::Made _keptCopy;
    FileOperations* _fileOperations = &FileOperations::system();
    KeptCopy::FreeBytes _freeBytes = KeptCopy::systemFreeBytes;
    TiedLog _log;
    QSet<QString> _pendingTables;
    /** The pending tables as each open savepoint found them, so rolling one back forgets its writes. */
    std::vector<QSet<QString>> _pendingAtSavepoint;
    bool _commitSeen = false;
    ChangeListener _changeListener;
    QHash<QString, QStringList> _deletePropagation;
    /** The defined text functions, owned here so SQLite can hold their address until the connection closes. */
    std::map<QString, std::unique_ptr<TextFunction>> _textFunctions;
};

/** RAII transaction: rolled back on destruction unless commit() ran. Nests as savepoints. */
class SqlTransaction
{
public:
    explicit SqlTransaction(SqlConnection& connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit();

private:
    SqlConnection& _connection;
    bool _done = false;
};

template <typename Fn> auto SqlConnection::transaction(Fn&& fn) -> std::invoke_result_t<Fn&>
{
    SqlTransaction guard(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
        fn();
        guard.commit();
    } else {
        auto result = fn();
        guard.commit();
        return result;
    }
}

} // namespace korvel
