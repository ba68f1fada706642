#include "korvel_core_sql/sql_database.h"

#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/sql_error.h"

#include <QDir>
#include <QFileInfo>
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

void SqlDatabase::setChangeListener(SqlConnection::ChangeListener listener)
{
    _changeListener = std::move(listener);
    if (_connection)
        _connection->setChangeListener(_changeListener);
}

SqlConnection& SqlDatabase::connection()
{
    if (_connection)
        return *_connection;
    if (_closed)
        throw StateError(QStringLiteral("No se pudo usar la base de datos: ya está cerrada."));
    if (_rememberedError)
        std::rethrow_exception(_rememberedError);

    QString path;
    try {
        path = _resolvePath();
    } catch (...) {
        _rememberedError = std::current_exception();
        throw;
    }

    // The first read to need the file may be one a newer search stops: the opening still finishes.
    const ReadStop::Scope unstoppable = ReadStop::Scope::unstoppable();
    std::unique_ptr<SqlConnection> connection = openConnection(path);
    try {
        migrate(*connection);
    } catch (...) {
        _rememberedError = std::current_exception();
        throw;
    }
    connection->setChangeListener(_changeListener);
    _dataVersion = dataVersion(*connection);
    _connection = std::move(connection);
    return *_connection;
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

std::unique_ptr<SqlConnection> SqlDatabase::openConnection(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw SqlException(QStringLiteral("No se pudo crear la carpeta de la base de datos: %1").arg(folder),
                           SQLITE_CANTOPEN);
    }
    // A failure here drops the half-opened connection; the next call tries again from the start.
    std::unique_ptr<SqlConnection> connection = SqlConnection::open(path);
    refuseNewerSchema(*connection, schemaVersion());
    configureKorvelSqlitePragmas(*connection);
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

void SqlDatabase::close()
{
    _connection.reset();
    _closed = true;
}

} // namespace korvel
