#pragma once

#include "korvel_core_sql/table_decl.h"

#include <QString>
#include <climits>

namespace korvel {

/** An identifier in double quotes, inner quotes doubled. Only fixed names from the code come here. */
QString quotedIdentifier(const QString& name);

/** "TEXT", "INTEGER" or "REAL". */
QLatin1StringView sqlType(ColumnKind kind);

/**
 * A column as it stands in CREATE TABLE and ADD COLUMN: quoted name, type, NULL or NOT NULL, the
 * default, then the CHECK of a boolean; a column with a literal constraint has name, type and that text.
 */
QString columnDefinition(const ColumnDecl& column);

/**
 * CREATE TABLE IF NOT EXISTS with the columns that existed at schemaVersion (all of today's by default),
 * then the primary key and the unique keys whose columns all existed then.
 */
QString createTableStatement(const TableDecl& table, int schemaVersion = INT_MAX);

/** ALTER TABLE ... ADD COLUMN with the column's full current definition. */
QString addColumnStatement(const TableDecl& table, const ColumnDecl& column);

/** The SQL default expression that yields the current Unix second. */
inline constexpr const char* CurrentUnixSecondSql = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

} // namespace korvel
