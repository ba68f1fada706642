#include "korvel_core_sql/bulk_write_tuning.h"

#include "korvel_core_sql/sql_connection.h"

#include <exception>
#include <utility>

namespace korvel {

namespace {

constexpr qint64 BulkCacheKibibytes = 65'536;
constexpr int BulkAutoCheckpointPages = 10'000;

qint64 pragmaValue(SqlConnection& connection, const char* name)
{
    return connection.scalar(QStringLiteral("PRAGMA %1").arg(QLatin1StringView(name)))->toInteger();
}

void setPragma(SqlConnection& connection, const char* name, qint64 value)
{
    connection.executeScript(QStringLiteral("PRAGMA %1=%2;").arg(QLatin1StringView(name)).arg(value));
}

} // namespace

void BulkWriteTuning::begin(SqlConnection& connection)
{
    if (_connection)
        return;
    _cacheSize = pragmaValue(connection, "cache_size");
    _autoCheckpointPages = connection.checkpointPages();
    _connection = &connection;
    // A negative cache size counts kibibytes rather than pages.
    setPragma(connection, "cache_size", -BulkCacheKibibytes);
    connection.setCheckpointPages(BulkAutoCheckpointPages);
}

void BulkWriteTuning::end() noexcept
{
    SqlConnection* connection = std::exchange(_connection, nullptr);
    if (!connection)
        return;
    // The settings only make writing faster: when they cannot be put back, the import still stands.
    try {
        connection->setCheckpointPages(_autoCheckpointPages);
        setPragma(*connection, "cache_size", _cacheSize);
        connection->checkpoint();
    } catch (const std::exception&) {
    }
}

} // namespace korvel
