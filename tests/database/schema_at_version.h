#pragma once

#include "korvel_core_sql/sql_connection.h"

#include <QString>
#include <memory>

namespace korvel::test {

/**
 * Creates at path a database file as the program left it at schema version `version` (1 to the current one): the
 * declared tables that existed then with the columns of that version, the columns that later versions
 * dropped (store credit at 6 and 7, the stock minimums before 12, the catalogue key at 21), the indexes
 * and raw objects of that version, and PRAGMA user_version. No rows.
 *
 * Returns the open connection (without the program's pragmas) so that a test can add rows; release it
 * before opening the file with KorvelDatabase.
 */
std::unique_ptr<SqlConnection> createSchemaAtVersion(const QString& path, int version);

} // namespace korvel::test
