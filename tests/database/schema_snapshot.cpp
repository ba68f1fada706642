#include "schema_snapshot.h"

#include "korvel_core_sql/sql_connection.h"

namespace korvel::test {

SchemaSnapshot SchemaSnapshot::of(SqlConnection& db)
{
    SchemaSnapshot snapshot;
    // The bare subscript stores an empty column list under the name, which the loop below fills.
    db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), {},
             [&](const SqlRow& row) { snapshot.tables[row.text(0)]; });
    for (auto& [table, columns] : snapshot.tables) {
        db.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {table},
                 [&](const SqlRow& row) {
                     columns << QStringLiteral("%1 %2 notnull=%3 default=%4 pk=%5")
                                    .arg(row.text(0), row.text(1), row.value(2).toDisplayString(),
                                         row.value(3).toDisplayString(), row.value(4).toDisplayString());
                 });
        columns.sort();
    }
    // Automatic indexes of PRIMARY KEY and UNIQUE constraints are included; SQLite keeps a null
    // SQL text for them.
    db.query(QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index'"), {},
             [&](const SqlRow& row) {
                 snapshot.indexes[row.text(0)] = row.text(1) + QStringLiteral(": ") + row.value(2).toDisplayString();
             });
    return snapshot;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SchemaSnapshot.
void PrintTo(const SchemaSnapshot& snapshot, std::ostream* out)
{
    for (const auto& [table, columns] : snapshot.tables)
        *out << "\n  table " << table.toStdString() << ": " << columns.join(QStringLiteral(", ")).toStdString();
    for (const auto& [index, sql] : snapshot.indexes)
        *out << "\n  index " << index.toStdString() << " on " << sql.toStdString();
}

} // namespace korvel::test
