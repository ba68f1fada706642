#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include "korvel_core_sql/sql_connection.h"

namespace korvel {

void configureKorvelSqlitePragmas(SqlConnection& connection)
{
    for (const char* statement : korvelSqlitePragmaStatements)
        connection.executeScript(QLatin1StringView(statement));
}

void configureKorvelReadPragmas(SqlConnection& connection)
{
    configureKorvelSqlitePragmas(connection);
    for (const char* statement : korvelReadPragmaStatements)
        connection.executeScript(QLatin1StringView(statement));
}

} // namespace korvel
