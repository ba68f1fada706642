/*
 * Registers withoutAccents() as an SQL function, once per connection.
 */
#include "repositories/without_accents_sql.h"

#include "core/catalog/without_accents.h"
#include "korvel_core_sql/sql_connection.h"

namespace korvel {

void defineWithoutAccents(SqlConnection& connection)
{
    const QString name = QStringLiteral("unaccented");
    // The connection itself is asked, so no list of prepared connections is kept here.
    if (!connection.definesTextFunction(name))
        connection.defineTextFunction(name, &withoutAccents);
}

} // namespace korvel
