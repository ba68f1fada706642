#include "korvel_core_sql/sql_connection.h"

#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_core_sql/database_write_error.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/schema_sql.h"
#include "korvel_core_sql/sql_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <exception>
#include <sqlite3.h>
#include <string>
#include <utility>

namespace korvel {

namespace {

/**
 * SQLite counts the memory it holds under one mutex of the whole process, taken at every allocation and
 * release of every connection: with the read threads reading, the writer's sales queued on that mutex
 * (a quarter more of its time per sale). Nothing reads the counts, so they are off; the setting only
 * takes before SQLite's first use, hence at the start of the program, before any connection opens.
 */
[[maybe_unused]] const bool memoryCountsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

QString sqliteMessage(sqlite3* db, int code)
{
    const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return QStringLiteral("Error de base de datos: %1").arg(QString::fromUtf8(text));
}

/**
 * The file of the connection @p db on @p path that SQLite could open for reading only, when a statement
 * failed with @p code for that reason; empty otherwise. SQLite opens for reading only what this user may
 * not write; the database file then reads as read-only, while its write-ahead log says so by the plain
 * code and the log's index by codes of its own.
 */
QString readOnlyFile(sqlite3* db, int code, int systemErrno, const QString& path)
{
    if (DatabaseWriteError::causeOf(SqlException(QString(), code, systemErrno))
        != DatabaseWriteError::Cause::NoPermission)
        return {};
    if (db == nullptr || sqlite3_db_readonly(db, "main") == 1 || (code & 0xff) != SQLITE_READONLY)
        return path;
    switch (code) {
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
    case SQLITE_READONLY_RECOVERY:
        return path + QStringLiteral("-shm");
    case SQLITE_READONLY:
        return path + QStringLiteral("-wal");
    default:
        return path;
    }
}

/**
 * What a person reads when a statement on the file at @p path fails with @p code and SQLite's
 * @p sqliteText: a full disk and a file this user may not write (@p readOnly) say what to do, in the
 * interface's language; anything else as SQLite says it.
 */
QString failureMessage(int code, const QString& sqliteText, const QString& path, const QString& readOnly)
{
    if ((code & 0xff) == SQLITE_FULL) {
        return QStringLiteral("Error de base de datos: no queda espacio en el disco de %1. Libera espacio y vuelve "
                              "a intentarlo.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    }
    if (!readOnly.isEmpty())
        return QStringLiteral("Error de base de datos: ")
            + DatabaseWriteError::noPermission(path, code, readOnly).message();
    return sqliteText;
}

// Returning SQLITE_IGNORE for DELETE keeps SQLite from the truncate optimisation, which would
// delete rows without calling the update hook and so without notifying watchers. A drop also asks for
// deletes: from SQLite's schema table (every drop) and, for a table or a view of either kind or a virtual
// table, from the dropped object itself; ignored, the drop silently does nothing, so those deletes are
// allowed. The checks run while a statement is prepared, on the thread that prepares it, in the order
// DELETE schema, DROP x, DELETE x.
bool dropsWithItsOwnDelete(int action)
{
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
        return true;
    default:
        return false;
    }
}

int authorize(void*, int action, const char* table, const char*, const char*, const char*)
{
    // The object whose drop check came right before this call, if any.
    thread_local std::string droppedObject;
    const std::string justDropped = std::exchange(droppedObject, {});
    if (dropsWithItsOwnDelete(action) && table != nullptr) {
        droppedObject = table;
        return SQLITE_OK;
    }
    if (action != SQLITE_DELETE || table == nullptr)
        return SQLITE_OK;
    if (std::strncmp(table, "sqlite_", 7) == 0 || justDropped == table)
        return SQLITE_OK;
    return SQLITE_IGNORE;
}

void callTextFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* function = static_cast<const SqlConnection::TextFunction*>(sqlite3_user_data(context));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int bytes = sqlite3_value_bytes(arguments[0]);
    try {
        const QByteArray result = (*function)(QString::fromUtf8(text, bytes)).toUtf8();
        sqlite3_result_text(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

quint64 columnMask(const ColumnValues& values)
{
    quint64 mask = 0;
    for (const ColumnValue& entry : values)
        mask |= entry.column == RowIdColumn ? (quint64(1) << 63) : (quint64(1) << entry.column);
    return mask;
}

QString placeholders(size_t count)
{
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += i == 0 ? QLatin1StringView("?") : QLatin1StringView(", ?");
    return text;
}

} // namespace

std::unique_ptr<SqlConnection> SqlConnection::open(const QString& path)
{
    return open(path, korvelSqliteOpenFlags);
}

std::unique_ptr<SqlConnection> SqlConnection::open(const QString& path, int flags, const char* vfs)
{
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, vfs);
    if (code != SQLITE_OK) {
        const QString message = sqliteMessage(db, code);
        const int systemErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
        sqlite3_close_v2(db);
        throw SqlException(message, code, systemErrno);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<SqlConnection>(new SqlConnection(db, path));
}

SqlConnection::SqlConnection(sqlite3* db, QString path)
    : _db(db)
    , _path(std::move(path))
    , _readOnly(sqlite3_db_readonly(db, "main") == 1)
    , _log(*this)
{
    sqlite3_update_hook(_db, &SqlConnection::onUpdate, this);
    sqlite3_commit_hook(_db, &SqlConnection::onCommit, this);
    sqlite3_rollback_hook(_db, &SqlConnection::onRollback, this);
    sqlite3_set_authorizer(_db, &authorize, nullptr);
    // Asked now and then while a statement runs; a few hundred steps are a few microseconds.
    sqlite3_progress_handler(_db, 500, &SqlConnection::onProgress, this);
    DatabaseFileGuard::databaseOpened(_path);
}

void SqlConnection::defineTextFunction(const QString& name, TextFunction function)
{
    auto owned = std::make_unique<TextFunction>(std::move(function));
    const int code = sqlite3_create_function_v2(_db, name.toUtf8().constData(), 1,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, owned.get(),
                                                &callTextFunction, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throwLastError(code);
    // Replaced only now: SQLite no longer points at the old one.
    _textFunctions[name] = std::move(owned);
}

SqlConnection::~SqlConnection()
{
    _log.closing();
    for (sqlite3_stmt* statement : std::as_const(_statements))
        sqlite3_finalize(statement);
    for (const auto& entry : _writeStatements)
        sqlite3_finalize(entry.second);
    sqlite3_close_v2(_db);
    _log.closed();
    DatabaseFileGuard::databaseClosed(_path);
}

void SqlConnection::keepLogOnClose(bool keep)
{
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr);
}

void SqlConnection::throwLastError(int code)
{
    throwFailure(code, sqliteMessage(_db, code));
}

void SqlConnection::throwFailure(int code, const QString& sqliteText)
{
    // Once the file changed under its name, whatever fails says so: a file shortened or written over under
    // the program reads as damaged or short (the writer has no memory map, so it is an error, not a
    // fault), while the damage is another program's writing. The file is looked at only on such a failure.
    if (_fileChange == OpenFileWatch::Change::None && _log.isTied()
        && (DatabaseFileError::isCorruption(code) || (code & 0xff) == SQLITE_IOERR))
        mayCommit();
    if (_fileChange != OpenFileWatch::Change::None)
        throw fileChangedError();
    if (DatabaseFileError::isCorruption(code)) {
        _stoppedBy = int(DatabaseFileError::Kind::Corrupt);
        throw DatabaseFileError::corrupt(_path, code);
    }
    if (code == SQLITE_CONSTRAINT_COMMITHOOK && _stoppedBy)
        throw DatabaseFileError::corrupt(_path, SQLITE_CORRUPT);
    const int systemErrno = sqlite3_system_errno(_db);
    const QString readOnly = readOnlyFile(_db, code, systemErrno, _path);
    throw SqlException(failureMessage(code, sqliteText, _path, readOnly), code, systemErrno, readOnly);
}

bool SqlConnection::mayCommit()
{
    if (_stoppedBy)
        return false;
    _fileChange = _log.fileChange();
    switch (_fileChange) {
    case OpenFileWatch::Change::None:
        return true;
    case OpenFileWatch::Change::Replaced:
        _stoppedBy = int(DatabaseFileError::Kind::Replaced);
        break;
    case OpenFileWatch::Change::FileMoved:
    case OpenFileWatch::Change::FolderMoved:
        _stoppedBy = int(DatabaseFileError::Kind::Moved);
        break;
    case OpenFileWatch::Change::Overwritten:
        _stoppedBy = int(DatabaseFileError::Kind::Overwritten);
        break;
    }
    return false;
}

DatabaseFileError SqlConnection::fileChangedError()
{
    using Change = OpenFileWatch::Change;
    if (_fileChange == Change::Overwritten) {
        // Its log was written for the file as it was: copied into what is there now, it would damage it.
        keepLogOnClose(true);
        return DatabaseFileError::overwritten(_path);
    }
    if (_fileChange == Change::FolderMoved)
        return DatabaseFileError::moved(_path, true, {});
    // What the program stored so far lives only in the file it holds open, which has no name any more.
    // Tried again at each refusal until it is made: room may have been freed meanwhile.
    if (_keptCopy.path.isEmpty())
        _keptCopy = KeptCopy::make(_db, _path, *_fileOperations, _freeBytes);
    if (_fileChange == Change::FileMoved)
        return DatabaseFileError::moved(_path, false, _keptCopy.path, _keptCopy.missing);
    return DatabaseFileError::replaced(_path, _keptCopy.path, _keptCopy.missing);
}

void SqlConnection::setKeptCopyFiles(FileOperations& operations, KeptCopy::FreeBytes freeBytes)
{
    _fileOperations = &operations;
    _freeBytes = std::move(freeBytes);
}

void SqlConnection::afterCommit()
{
    _log.afterCommit();
    // The log file's step cut commits a transaction of its own, which wrote nothing to tell anyone about.
    _commitSeen = false;
}

void SqlConnection::requireLiveTransaction()
{
    if (_transactionDepth == 0)
        return;
    if (!_aborted && !sqlite3_get_autocommit(_db))
        return;
    _aborted = true;
    throw SqlException(
        QStringLiteral("Error de base de datos: la transacción se canceló y no se guardó ningún cambio."),
        SQLITE_ABORT);
}

SqlStatement SqlConnection::prepare(const QString& sql)
{
    requireLiveTransaction();
    // The progress handler stops a long statement; this stops a stopped read's next one, however short.
    if (stoppable() && ReadStop::Scope::stopped())
        throw SqlException(QStringLiteral("Error de base de datos: la lectura se detuvo."), SQLITE_INTERRUPT);
    // Written over by another program: what the file holds now is not what this program stored, and its
    // cache would mix both.
    if (_stoppedBy == int(DatabaseFileError::Kind::Overwritten))
        throw fileChangedError();
    if (sqlite3_stmt* cached = _statements.value(sql); cached != nullptr && !_leased.contains(cached)) {
        _leased.insert(cached);
        return SqlStatement(*this, cached, true);
    }
    const bool cache = !_statements.contains(sql);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v3(_db, utf8.constData(), int(utf8.size()), cache ? SQLITE_PREPARE_PERSISTENT : 0,
                                        &statement, nullptr);
    if (code != SQLITE_OK)
        throwLastError(code);
    if (statement == nullptr)
        throw SqlException(QStringLiteral("Error de base de datos: la sentencia está vacía"), SQLITE_MISUSE);
    if (cache) {
        _statements.insert(sql, statement);
        _leased.insert(statement);
    }
    return SqlStatement(*this, statement, cache);
}

ColumnIndexes SqlConnection::columnsOf(const SqlRow& row, const TableDecl& table, QStringView prefix)
{
    sqlite3_stmt* statement = row.statement();
    // Only kept statements, which are leased while they run: another's address may come back for a new one.
    if (!_leased.contains(statement))
        return resolveColumns(row, table, prefix);
    const int reprepared = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    std::vector<KnownColumns>& known = _knownColumns[statement];
    for (KnownColumns& columns : known) {
        if (columns.table != &table || columns.prefix != prefix)
            continue;
        if (columns.reprepared != reprepared) {
            columns.indexes = resolveColumns(row, table, prefix);
            columns.reprepared = reprepared;
        }
        return columns.indexes;
    }
    known.push_back({&table, prefix.toString(), reprepared, resolveColumns(row, table, prefix)});
    return known.back().indexes;
}

void SqlConnection::giveBack(sqlite3_stmt* statement)
{
    _leased.remove(statement);
}

void SqlConnection::execute(const QString& sql, const SqlArgs& args)
{
    TiedLog::StatementCheckpoint checkpoint(_log, sql);
    {
        SqlStatement statement = prepare(sql);
        statement.bind(args);
        statement.run();
    }
    checkpoint.ran();
    publishIfCommitted();
}

void SqlConnection::executeScript(const QString& sql)
{
    requireLiveTransaction();
    TiedLog::StatementCheckpoint checkpoint(_log, sql);
    char* error = nullptr;
    const int code = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        const QString text = QStringLiteral("Error de base de datos: %1").arg(QString::fromUtf8(error));
        sqlite3_free(error);
        throwFailure(code, text);
    }
    checkpoint.ran();
    publishIfCommitted();
}

int SqlConnection::changes() const
{
    return sqlite3_changes(_db);
}

void SqlConnection::query(const QString& sql, const SqlArgs& args, const RowCallback& onRow)
{
    TiedLog::StatementCheckpoint checkpoint(_log, sql);
    {
        SqlStatement statement = prepare(sql);
        statement.bind(args);
        while (statement.step())
            onRow(statement.row());
    }
    checkpoint.ran();
    publishIfCommitted();
}

std::optional<SqlValue> SqlConnection::scalar(const QString& sql, const SqlArgs& args)
{
    std::optional<SqlValue> result;
    query(sql, args, [&](const SqlRow& row) {
        if (!result)
            result = row.value(0);
    });
    return result;
}

std::vector<std::vector<SqlValue>> SqlConnection::rows(const QString& sql, const SqlArgs& args)
{
    std::vector<std::vector<SqlValue>> result;
    query(sql, args, [&](const SqlRow& row) {
        std::vector<SqlValue> values;
        const int count = row.columnCount();
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(row.value(i));
        result.push_back(std::move(values));
    });
    return result;
}

sqlite3_stmt* SqlConnection::writeStatement(WriteKind kind, const TableDecl& table, const ColumnValues& values,
                                            const QString& whereSql)
{
    const auto key = std::make_tuple(&table, int(kind), columnMask(values), whereSql);
    if (auto found = _writeStatements.find(key); found != _writeStatements.end())
        return found->second;

    QStringList names;
    for (const ColumnValue& entry : values)
        names << quotedIdentifier(columnName(table, entry));
    const QString target = quotedIdentifier(table.name());
    QString sql;
    if (kind == WriteKind::Update) {
        QStringList assignments;
        for (const QString& name : std::as_const(names))
            assignments << name + QLatin1StringView(" = ?");
        sql = QLatin1StringView("UPDATE ") + target + QLatin1StringView(" SET ")
            + assignments.join(QLatin1StringView(", "));
        if (!whereSql.isEmpty())
            sql += QLatin1StringView(" WHERE ") + whereSql;
    } else if (names.isEmpty()) {
        sql = QLatin1StringView("INSERT INTO ") + target + QLatin1StringView(" DEFAULT VALUES");
    } else {
        sql = QLatin1StringView("INSERT INTO ") + target + QLatin1StringView(" (") + names.join(QLatin1StringView(", "))
            + QLatin1StringView(") VALUES (") + placeholders(values.size()) + QLatin1Char(')');
    }
    if (kind == WriteKind::Upsert) {
        QStringList keyNames;
        for (int column : table.primaryKey)
            keyNames << quotedIdentifier(table.columns[size_t(column)].name());
        QStringList assignments;
        for (const ColumnValue& entry : values) {
            const bool isKey
                = std::find(table.primaryKey.begin(), table.primaryKey.end(), entry.column) != table.primaryKey.end();
            if (entry.column != RowIdColumn && !isKey) {
                const QString name = quotedIdentifier(columnName(table, entry));
                assignments << name + QLatin1StringView(" = excluded.") + name;
            }
        }
        sql += QLatin1StringView(" ON CONFLICT (") + keyNames.join(QLatin1StringView(", "))
            + QLatin1StringView(") DO ");
        sql += assignments.isEmpty() ? QString(QLatin1StringView("NOTHING"))
                                     : QLatin1StringView("UPDATE SET ") + assignments.join(QLatin1StringView(", "));
    }

    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int code
        = sqlite3_prepare_v3(_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK)
        throwLastError(code);
    _writeStatements.emplace(key, statement);
    return statement;
}

int SqlConnection::writeColumns(WriteKind kind, const TableDecl& table, const ColumnValues& values,
                                const QString& whereSql, const SqlArgs& whereArgs)
{
    requireLiveTransaction();
    if (kind == WriteKind::Update && values.empty())
        return 0;
    sqlite3_stmt* raw = writeStatement(kind, table, values, whereSql);
    const bool leased = _leased.contains(raw);
    sqlite3_stmt* statementHandle = raw;
    if (leased) {
        // The same write is already running further up the stack: use a private copy.
        const int code = sqlite3_prepare_v3(_db, sqlite3_sql(raw), -1, 0, &statementHandle, nullptr);
        if (code != SQLITE_OK)
            throwLastError(code);
    } else {
        _leased.insert(raw);
    }
    {
        SqlStatement statement(*this, statementHandle, !leased);
        SqlArgs args;
        args.reserve(values.size() + whereArgs.size());
        for (const ColumnValue& entry : values)
            args.push_back(entry.value);
        args.insert(args.end(), whereArgs.begin(), whereArgs.end());
        statement.bind(args);
        statement.run();
    }
    const int changed = changes();
    publishIfCommitted();
    return changed;
}

void SqlConnection::beginTransaction()
{
    if (_transactionDepth == 0) {
        // A read-only connection's transaction is one snapshot to read: it takes no write lock.
        executeScript(_readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        executeScript(QStringLiteral("SAVEPOINT korvel_%1").arg(_transactionDepth));
        _pendingAtSavepoint.push_back(_pendingTables);
    }
    ++_transactionDepth;
}

void SqlConnection::commitTransaction()
{
    if (_transactionDepth == 1) {
        executeScript(QStringLiteral("COMMIT"));
    } else {
        executeScript(QStringLiteral("RELEASE korvel_%1").arg(_transactionDepth - 1));
        // The released savepoint's writes now belong to the enclosing level.
        _pendingAtSavepoint.pop_back();
    }
    --_transactionDepth;
    publishIfCommitted();
    afterCommit();
}

void SqlConnection::rollbackTransaction()
{
    --_transactionDepth;
    // SQLite may already have rolled back the whole transaction on its own (a full disk, an I/O error,
    // RAISE(ROLLBACK)): then there is nothing left to roll back, and the enclosing levels must fail too.
    const bool rolledBackBySqlite = sqlite3_get_autocommit(_db) != 0;
    if (_transactionDepth == 0) {
        if (!rolledBackBySqlite)
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        _pendingTables.clear();
        _pendingAtSavepoint.clear();
        _commitSeen = false;
        _aborted = false;
        return;
    }
    if (rolledBackBySqlite) {
        _aborted = true;
    } else {
        const QByteArray name = QStringLiteral("korvel_%1").arg(_transactionDepth).toUtf8();
        sqlite3_exec(_db, QByteArray("ROLLBACK TO " + name + "; RELEASE " + name).constData(), nullptr, nullptr,
                     nullptr);
    }
    // The tables written since this savepoint began were not written after all.
    _pendingTables = std::move(_pendingAtSavepoint.back());
    _pendingAtSavepoint.pop_back();
}

void SqlConnection::publishIfCommitted()
{
    if (!_commitSeen || !sqlite3_get_autocommit(_db))
        return;
    _commitSeen = false;
    TableChanges changes(std::exchange(_pendingTables, {}));
    if (_changeListener && !changes.isEmpty())
        _changeListener(changes);
    afterCommit();
}

int SqlConnection::onProgress(void* self)
{
    const auto* connection = static_cast<const SqlConnection*>(self);
    return connection->stoppable() && ReadStop::Scope::stopped() ? 1 : 0;
}

void SqlConnection::onUpdate(void* self, int operation, const char*, const char* table, long long)
{
    auto* connection = static_cast<SqlConnection*>(self);
    const QString name = QString::fromUtf8(table);
    connection->_pendingTables.insert(name);
    if (operation == SQLITE_DELETE) {
        for (const QString& cascaded : connection->_deletePropagation.value(name))
            connection->_pendingTables.insert(cascaded);
    }
}

int SqlConnection::onCommit(void* self)
{
    auto* connection = static_cast<SqlConnection*>(self);
    // A refused commit becomes a rollback: nothing of it is stored.
    if (!connection->mayCommit())
        return 1;
    connection->_commitSeen = true;
    return 0;
}

void SqlConnection::onRollback(void* self)
{
    auto* connection = static_cast<SqlConnection*>(self);
    connection->_pendingTables.clear();
    connection->_commitSeen = false;
}

SqlTransaction::SqlTransaction(SqlConnection& connection)
    : _connection(connection)
{
    _connection.beginTransaction();
}

SqlTransaction::~SqlTransaction()
{
    if (!_done)
        _connection.rollbackTransaction();
}

void SqlTransaction::commit()
{
    _connection.commitTransaction();
    _done = true;
}

} // namespace korvel
