#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include "korvel_core_sql/sql_connection.h"

namespace korvel {

void configureKorvelSqlitePragmas(SqlConnection& connection)
{
    connection.executeScript(QStringLiteral("PRAGMA foreign_keys=ON;"));
    connection.executeScript(QStringLiteral("PRAGMA busy_timeout=5000;"));
    connection.executeScript(QStringLiteral("PRAGMA journal_mode=WAL;"));
    connection.executeScript(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    connection.executeScript(QStringLiteral("PRAGMA mmap_size=268435456;"));
}

} // namespace korvel
