#pragma once

#include "korvel_core_sql/table_decl.h"

#include <QString>

namespace korvel {

class SqlConnection;

/** Schema checks and guarded changes that the upgrade steps use. Table names come from the code only. */
class KorvelSqlMigrationHelpers
{
public:
    explicit KorvelSqlMigrationHelpers(SqlConnection& connection)
        : _connection(connection)
    { }

    bool tableExists(const QString& table) const;
    /** Exact, case-sensitive comparison of column names. */
    bool columnExists(const QString& table, const QString& column) const;
    /** ALTER TABLE ... ADD COLUMN with the full current definition, when the column is missing. */
    void addColumnIfMissing(const TableDecl& table, const QString& column) const;
    /** CREATE TABLE IF NOT EXISTS with the current declaration, when the table is missing. */
    void createTableIfMissing(const TableDecl& table) const;

    /** Unconditional forms used by the early upgrade steps. */
    void addColumn(const TableDecl& table, const QString& column) const;
    void createTable(const TableDecl& table) const;
    void dropColumn(const QString& table, const QString& column) const;
    void deleteTable(const QString& table) const;

private:
    const ColumnDecl& declaredColumn(const TableDecl& table, const QString& column) const;

    SqlConnection& _connection;
};

} // namespace korvel
