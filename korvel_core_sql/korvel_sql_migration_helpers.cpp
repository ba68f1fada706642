/*
 * Checks the live schema and changes it for upgrade steps, running each statement through the one
 * connection held by reference. The guarded methods look first with tableExists() or
 * columnExists(), then hand over to the unconditional forms. What gets created or added comes from
 * the TableDecl, while the removals take bare names.
 */
#include "korvel_core_sql/korvel_sql_migration_helpers.h"

#include "korvel_core_sql/schema_sql.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"

namespace korvel {

bool KorvelSqlMigrationHelpers::tableExists(const QString& table) const
{
    // Matches tables only, not views, and compares case-sensitively, though SQLite itself treats
    // names differing only in case as the same table.
    return _connection
        .scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
        .has_value();
}

bool KorvelSqlMigrationHelpers::columnExists(const QString& table, const QString& column) const
{
    // The table name is bound, never written into the statement.
    bool found = false;
    // A table that does not exist yields no rows, so the answer is then false.
    _connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table},
                      [&](const SqlRow& row) { found = found || row.text(0) == column; });
    return found;
}

const ColumnDecl& KorvelSqlMigrationHelpers::declaredColumn(const TableDecl& table, const QString& column) const
{
    const int index = table.indexOf(column);
    // A negative index means the declaration lacks the column; throwing here stops addColumn()
    // before any SQL runs.
    if (index < 0) {
        throw StateError(QStringLiteral("No se pudo actualizar la base de datos: %1.%2 no está declarada")
                             .arg(table.name(), column));
    }
    return table.columns[size_t(index)];
}

void KorvelSqlMigrationHelpers::addColumnIfMissing(const TableDecl& table, const QString& column) const
{
    if (!columnExists(table.name(), column))
        addColumn(table, column);
}

void KorvelSqlMigrationHelpers::createTableIfMissing(const TableDecl& table) const
{
    if (!tableExists(table.name()))
        createTable(table);
}

void KorvelSqlMigrationHelpers::addColumn(const TableDecl& table, const QString& column) const
{
    _connection.executeScript(addColumnStatement(table, declaredColumn(table, column)));
}

void KorvelSqlMigrationHelpers::createTable(const TableDecl& table) const
{
    _connection.executeScript(createTableStatement(table));
}

void KorvelSqlMigrationHelpers::dropColumn(const QString& table, const QString& column) const
{
    // Identifiers cannot be bound as parameters, so both are quoted into the text.
    _connection.executeScript(
        QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(quotedIdentifier(table), quotedIdentifier(column)));
}

void KorvelSqlMigrationHelpers::deleteTable(const QString& table) const
{
    _connection.executeScript(QStringLiteral("DROP TABLE IF EXISTS %1;").arg(quotedIdentifier(table)));
}

} // namespace korvel
