/*
 * Turns table and column declarations into SQLite statements. createTableStatement() writes a
 * table as it stands at a given schema version, leaving out columns and keys that came later, and
 * addColumnStatement() adds a single column to an existing table. Both build the column's text
 * with columnDefinition(), so a column reads the same either way.
 */
#include "korvel_core_sql/schema_sql.h"

#include "korvel_core_sql/column_values.h"

#include <QStringList>

namespace korvel {

QString quotedIdentifier(const QString& name)
{
    QString escaped = name;
    // A quote inside a name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QLatin1StringView sqlType(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
        return QLatin1StringView("TEXT");
    case ColumnKind::Real:
        return QLatin1StringView("REAL");
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime:
        break;
    }
    return QLatin1StringView("INTEGER");
}

QString columnDefinition(const ColumnDecl& column)
{
    QString definition = quotedIdentifier(column.name()) + QLatin1Char(' ') + sqlType(column.kind);
    // A column's own constraint text replaces everything below: nullability, default and the
    // boolean check.
    if (column.constraint != nullptr)
        return definition + QLatin1Char(' ') + QLatin1StringView(column.constraint);
    definition += column.nullable ? QLatin1StringView(" NULL") : QLatin1StringView(" NOT NULL");
    if (column.defaultSql != nullptr)
        definition += QLatin1StringView(" DEFAULT ") + QLatin1StringView(column.defaultSql);
    // A boolean named paid with default 0 gives "paid" INTEGER NOT NULL DEFAULT 0 CHECK ("paid" IN
    // (0, 1)). In a nullable column NULL still passes, as SQLite fails a CHECK only on a false
    // result.
    if (column.kind == ColumnKind::Boolean)
        definition
            += QLatin1StringView(" CHECK (") + quotedIdentifier(column.name()) + QLatin1StringView(" IN (0, 1))");
    return definition;
}

namespace {

QString keyColumns(const TableDecl& table, const std::vector<int>& key)
{
    QStringList names;
    for (int column : key)
        names << quotedIdentifier(table.columns[size_t(column)].name());
    return names.join(QLatin1StringView(", "));
}

bool keyExistsAt(const TableDecl& table, const std::vector<int>& key, int schemaVersion)
{
    for (int column : key) {
        // One column that is too new drops the whole key: with columns since 1 and 3, the key is
        // missing at version 2, where it would name a column the table lacks.
        if (table.columns[size_t(column)].since > schemaVersion)
            return false;
    }
    return true;
}

} // namespace

QString createTableStatement(const TableDecl& table, int schemaVersion)
{
    QStringList parts;
    for (const ColumnDecl& column : table.columns) {
        if (column.since <= schemaVersion)
            parts << columnDefinition(column);
    }
    // An empty key would pass keyExistsAt(), so it is ruled out first; PRIMARY KEY () is a syntax
    // error.
    if (!table.primaryKey.empty() && keyExistsAt(table, table.primaryKey, schemaVersion))
        parts << QLatin1StringView("PRIMARY KEY (") + keyColumns(table, table.primaryKey) + QLatin1Char(')');
    for (const std::vector<int>& key : table.uniqueKeys) {
        if (keyExistsAt(table, key, schemaVersion))
            parts << QLatin1StringView("UNIQUE (") + keyColumns(table, key) + QLatin1Char(')');
    }
    return QLatin1StringView("CREATE TABLE IF NOT EXISTS ") + quotedIdentifier(table.name()) + QLatin1StringView(" (")
        + parts.join(QLatin1StringView(", ")) + QLatin1StringView(");");
}

// SQLite refuses to add a PRIMARY KEY or UNIQUE column this way, and a NOT NULL one needs a
// default other than NULL when the table has rows.
QString addColumnStatement(const TableDecl& table, const ColumnDecl& column)
{
    return QLatin1StringView("ALTER TABLE ") + quotedIdentifier(table.name()) + QLatin1StringView(" ADD COLUMN ")
        + columnDefinition(column) + QLatin1Char(';');
}

QString columnName(const TableDecl& table, const ColumnValue& entry)
{
    // Answered before the lookup, since the rowid is not read from the declared columns.
    if (entry.column == RowIdColumn)
        return QStringLiteral("rowid");
    return table.columns[size_t(entry.column)].name();
}

} // namespace korvel
