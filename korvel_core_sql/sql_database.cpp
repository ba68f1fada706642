#include "korvel_core_sql/sql_database.h"

#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/database_file_length.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/database_write_error.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/leftover_log.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/own_finding.h"
#include "korvel_core_sql/own_writes_vfs.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/sql_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <sqlite3.h>

namespace korvel {

namespace {

/**
 * Refuses a file written by a newer version before anything is set on it: switching the journal mode
 * would already rewrite its header.
 */
void refuseNewerSchema(SqlConnection& connection, int target)
{
    const int stored = int(connection.scalar(QStringLiteral("PRAGMA user_version"))->toInteger());
    if (stored > target) {
        throw NewerSchemaError(
            QStringLiteral("No se pudo abrir la base de datos: fue creada por una versión más reciente de Korvel POS."),
            connection.path());
    }
}

/**
 * A write-ahead log or log index beside the file that this user may not write (a run as another user
 * left them, or they were made read-only) is opened for reading only: the data shows, and every write
 * fails. Taking the write lock once finds it, while the opening can still say so and be tried again.
 */
void requireWritableLog(SqlConnection& connection)
{
    connection.executeScript(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"));
}

/** Changes when another connection commits to the file; our own commits leave it alone. */
qint64 dataVersion(SqlConnection& connection)
{
    return connection.scalar(QStringLiteral("PRAGMA data_version"))->toInteger();
}

} // namespace

SqlDatabase::SqlDatabase(PathResolver resolvePath)
    : _resolvePath(std::move(resolvePath))
{ }

SqlDatabase::~SqlDatabase() = default;

void SqlDatabase::setOpeningCondition(std::function<void()> condition)
{
    _openingCondition = std::move(condition);
}

void SqlDatabase::setChangeListener(SqlConnection::ChangeListener listener)
{
    _changeListener = std::move(listener);
    if (_connection)
        _connection->setChangeListener(_changeListener);
}

SqlConnection& SqlDatabase::connection()
{
    if (SqlConnection* bound = ThreadConnection::boundTo(*this))
        return *bound;
    if (_connection)
        return *_connection;
    if (_closed)
        throw StateError(QStringLiteral("No se pudo usar la base de datos: ya está cerrada."));
    if (_rememberedError && !roomWasMade())
        std::rethrow_exception(_rememberedError);
    _rememberedError = nullptr;
    _roomToRetry.reset();

    QString path;
    try {
        path = _resolvePath();
    } catch (...) {
        _rememberedError = std::current_exception();
        throw;
    }

    // The first read to need the file may be one a newer search stops: the opening still finishes.
    const ReadStop::Scope unstoppable = ReadStop::Scope::unstoppable();
    if (_openingCondition)
        _openingCondition();
    createFolderOf(path);
    std::unique_ptr<SqlConnection> connection;
    bool migrating = false;
    try {
        connection = openChecked(path);
        migrating = true;
        migrate(*connection);
        migrating = false;
        LogTie::install(*connection);
        connection->tieLogToFile();
    } catch (const DatabaseFileError&) {
        connection.reset();
        _rememberedError = std::current_exception();
        throw;
    } catch (const SqlException& error) {
        // Closed first: the failed attempt's log goes, and the file is as it was for what follows.
        connection.reset();
        failWith(error, path, migrating);
    } catch (...) {
        if (migrating)
            _rememberedError = std::current_exception();
        throw;
    }
    connection->setChangeListener(_changeListener);
    if (_writer) {
        connection->copyLogOffThread([writer = _writer, database = this] {
            // Refused while the worker stops: the connection then waits for the copy as it closes.
            (void)writer->post([database] {
                if (database->isOpen())
                    database->connection().logCopyEnded();
            });
        });
    }
    _dataVersion = dataVersion(*connection);
    _connection = std::move(connection);
    return *_connection;
}

void SqlDatabase::failWith(const SqlException& error, const QString& path, bool migrating)
{
    const QString folder = QFileInfo(path).absolutePath();
    const std::optional<DatabaseWriteError> explained = DatabaseWriteError::explain(error, path, freeBytes(folder));
    if (!explained) {
        // A failing upgrade step fails the same way every time: it is not run again within this run.
        if (migrating)
            _rememberedError = std::current_exception();
        throw;
    }
    // A permission put right or a disk back in order is seen by the next call; a full disk is tried
    // again only once the room asked for is free, so as not to fill it again and again meanwhile.
    if (explained->neededFreeBytes() > 0) {
        _rememberedError = std::make_exception_ptr(*explained);
        _roomToRetry = RoomToRetry {folder, explained->neededFreeBytes()};
    }
    throw *explained;
}

bool SqlDatabase::roomWasMade() const
{
    return _roomToRetry && freeBytes(_roomToRetry->folder) >= _roomToRetry->bytes;
}

bool SqlDatabase::publishOutsideWrites()
{
    if (!_connection || _connection->inTransaction())
        return false;
    const qint64 version = dataVersion(*_connection);
    if (version == _dataVersion)
        return false;
    _dataVersion = version;
    if (_changeListener) {
        TableChanges changes;
        for (const auto& row : _connection->rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            changes.add(row.front().toText());
        _changeListener(changes);
    }
    return true;
}

void SqlDatabase::createFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw SqlException(QStringLiteral("No se pudo crear la carpeta de la base de datos: %1").arg(folder),
                           SQLITE_CANTOPEN);
    }
}

std::unique_ptr<SqlConnection> SqlDatabase::openChecked(const QString& path)
{
    if (OwnFinding::liesBeside(path))
        return openAfterOwnFinding(path);
    // A crash during a copy of the log into the file leaves the file shorter than its first page says,
    // the rest still in the log: its length is measured with the log once the log is known to be its own.
    if (LeftoverLog::liesBeside(path))
        return openAfterLeftoverLog(path);
    if (DatabaseFileLength::cutShort(path, false))
        throw DatabaseFileError::cutShort(path, QString());
    return openConnection(path);
}

std::unique_ptr<SqlConnection> SqlDatabase::openAfterOwnFinding(const QString& path)
{
    QString kept = OwnFinding::keptLog(path);
    // The last run ended before it could set its log aside (a crash after the finding): done here, unread.
    if (LeftoverLog::liesBeside(path)) {
        kept = LeftoverLog::setAside(path, QDateTime::currentDateTime()).log;
        OwnFinding::noteSetAside(path, kept);
    }
    if (DatabaseFileLength::cutShort(path, false))
        throw DatabaseFileError::cutShort(path, kept);
    std::unique_ptr<SqlConnection> connection = openConnection(path);
    if (!kept.isEmpty())
        _openingNotice = DatabaseFileError::openedAfterChange(path, kept);
    OwnFinding::forget(path);
    return connection;
}

std::unique_ptr<SqlConnection> SqlDatabase::openAfterLeftoverLog(const QString& path)
{
    if (const std::optional<LogTie::Stamp> fileAlone = LogTie::readFileAlone(path)) {
        if (std::unique_ptr<SqlConnection> replayed = openIfTied(path, *fileAlone))
            return replayed;
        const LeftoverLog::Kept kept = LeftoverLog::setAside(path, QDateTime::currentDateTime());
        // Not its log: nothing brings back the pages cut off the file.
        if (DatabaseFileLength::cutShort(path, false))
            throw DatabaseFileError::cutShort(path, kept.log);
        throw DatabaseFileError::foreignLogSetAside(path, kept.log);
    }
    // A file written before the tie existed (or that does not read as a database on its own): nothing
    // says the log is its own, so a file cut short is refused before anything is replayed, and its whole
    // content is checked instead.
    if (DatabaseFileLength::cutShort(path, false))
        throw DatabaseFileError::cutShort(path, LeftoverLog::setAside(path, QDateTime::currentDateTime()).log);
    if (std::unique_ptr<SqlConnection> replayed = openIfSound(path))
        return replayed;
    const LeftoverLog::Kept kept = LeftoverLog::setAside(path, QDateTime::currentDateTime());
    if (openIfSound(path))
        throw DatabaseFileError::foreignLogSetAside(path, kept.log);
    // Damaged without the log too: the log was not the cause, and stays where it was.
    LeftoverLog::putBack(path, kept);
    throw DatabaseFileError::corrupt(path, SQLITE_CORRUPT);
}

std::unique_ptr<SqlConnection> SqlDatabase::openIfTied(const QString& path, const LogTie::Stamp& fileAlone)
{
    std::unique_ptr<SqlConnection> connection;
    std::optional<LogTie::Stamp> replayed;
    try {
        // Until the tie is known to hold, closing must not copy the replayed log into the file.
        connection = openConnection(path, true);
        replayed = LogTie::read(*connection);
    } catch (const SqlException& error) {
        // Pages that do not fit may read as damage, or as a schema without the tie's table.
        if (!DatabaseFileError::isCorruption(error.code()) && (error.code() & 0xff) != SQLITE_ERROR)
            throw;
        return nullptr;
    }
    if (!replayed || !LogTie::fits(fileAlone, *replayed))
        return nullptr;
    // The log is the file's: pages it says the file has and does not hold itself must be in the file.
    if (DatabaseFileLength::cutShort(path, true)) {
        connection.reset();
        throw DatabaseFileError::cutShort(path, LeftoverLog::setAside(path, QDateTime::currentDateTime()).log);
    }
    connection->keepLogOnClose(false);
    return connection;
}

std::unique_ptr<SqlConnection> SqlDatabase::openIfSound(const QString& path)
{
    std::unique_ptr<SqlConnection> connection;
    try {
        // Until the check passed, closing must not copy the replayed log into the file.
        connection = openConnection(path, true);
    } catch (const SqlException& error) {
        if (!DatabaseFileError::isCorruption(error.code()))
            throw;
        return nullptr;
    }
    if (!LeftoverLog::isSound(*connection))
        return nullptr;
    connection->keepLogOnClose(false);
    return connection;
}

std::unique_ptr<SqlConnection> SqlDatabase::openConnection(const QString& path, bool keepLog)
{
    // A failure here drops the half-opened connection; the next call tries again from the start.
    std::unique_ptr<SqlConnection> connection = SqlConnection::open(path, openFlags(), OwnWritesVfs::name());
    connection->keepLogOnClose(keepLog);
    // SQLite opens a file it may not write for reading only. Refused before the first read: reading a
    // file in write-ahead-log mode would leave a log index beside it with the file's own permissions,
    // which keeps it unwritable even once the file's permission is put right.
    if (sqlite3_db_readonly(connection->handle(), "main") == 1)
        throw SqlException(QStringLiteral("Error de base de datos: el archivo es de solo lectura."), SQLITE_READONLY, 0,
                           path);
    refuseNewerSchema(*connection, schemaVersion());
    configureKorvelSqlitePragmas(*connection);
    requireWritableLog(*connection);
    connection->setDeletePropagation(deletePropagation());
    return connection;
}

void SqlDatabase::migrate(SqlConnection& connection)
{
    const int target = schemaVersion();
    const int stored = int(connection.scalar(QStringLiteral("PRAGMA user_version"))->toInteger());
    if (stored == target)
        return;
    refuseNewerSchema(connection, target);
    // One transaction for the whole migration and the version number: a failed or interrupted
    // migration leaves the file exactly at its old version and content.
    connection.transaction([&] {
        if (stored == 0)
            onCreate(connection);
        else
            onUpgrade(connection, stored, target);
        connection.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(target));
    });
}

int SqlDatabase::openFlags() const
{
    return korvelSqliteOpenFlags;
}

qint64 SqlDatabase::freeBytes(const QString& folder) const
{
    return QStorageInfo(folder).bytesAvailable();
}

void SqlDatabase::close()
{
    _connection.reset();
    _closed = true;
}

namespace {

/** The database and connection that a ThreadConnection binds on this thread. */
thread_local const SqlDatabase* boundDatabase = nullptr;
thread_local SqlConnection* boundConnection = nullptr;

} // namespace

SqlDatabase::ThreadConnection::ThreadConnection(const SqlDatabase& database, SqlConnection& connection)
    : _outerDatabase(boundDatabase)
    , _outerConnection(boundConnection)
{
    boundDatabase = &database;
    boundConnection = &connection;
}

SqlDatabase::ThreadConnection::~ThreadConnection()
{
    boundDatabase = _outerDatabase;
    boundConnection = _outerConnection;
}

SqlConnection* SqlDatabase::ThreadConnection::boundTo(const SqlDatabase& database)
{
    return boundDatabase == &database ? boundConnection : nullptr;
}

} // namespace korvel
