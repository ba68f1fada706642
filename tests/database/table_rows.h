/*
 * Finds a declared table by its name and inserts a minimal row into it that refers to a given
 * product, filling the other required columns from the table's own declaration.
 */
#pragma once

#include "database/korvel_database.h"
#include "korvel_core_sql/schema_sql.h"

#include <stdexcept>

namespace korvel::test {

inline const TableDecl& declarationOf(QLatin1StringView table)
{
    for (const TableDecl* declared : KorvelDatabase::declaredTables()) {
        if (declared->name() == table)
            return *declared;
    }
    throw std::logic_error("undeclared table");
}

/** Inserts a row into table that names productId, with a placeholder in every other required column. */
inline void insertRowNaming(SqlConnection& db, const TableDecl& table, const QString& productId)
{
    QStringList columns {QStringLiteral("product_id")};
    SqlArgs values {productId};
    for (const ColumnDecl& column : table.columns) {
        if (!column.isRequired() || column.name() == QStringLiteral("product_id"))
            continue;
        columns << quotedIdentifier(column.name());
        // Text gets 'row-1' and every other kind the integer 1, the same on each call, so two rows
        // clash where such a column must be unique.
        values.push_back(column.kind == ColumnKind::Text ? SqlValue(QStringLiteral("row-1")) : SqlValue(1));
    }
    // One question mark per column: product_id and two more give "?, ?, ?".
    const QString placeholders = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(quotedIdentifier(table.name()), columns.join(QStringLiteral(", ")), placeholders),
               values);
}

} // namespace korvel::test
