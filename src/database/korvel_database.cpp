#include "database/korvel_database.h"

#include "korvel_core_sql/korvel_error.h"
#include "korvel_core_sql/korvel_sql_migration_helpers.h"
#include "korvel_core_sql/schema_sql.h"

#include <QDir>
#include <QStandardPaths>

namespace korvel {

KorvelDatabase::KorvelDatabase(PathResolver resolvePath)
    : SqlDatabase(std::move(resolvePath))
{
}

std::unique_ptr<KorvelDatabase> KorvelDatabase::openInDocuments()
{
    return std::make_unique<KorvelDatabase>(&korvelDatabaseFilePath);
}

std::vector<const TableDecl*> KorvelDatabase::declaredTables()
{
    return {&BusinessProfilesTable::declaration(), &ProductsTable::declaration(), &UsersTable::declaration(),
        &AuditLogsTable::declaration()};
}

void KorvelDatabase::onCreate(SqlConnection& connection)
{
    for (const TableDecl* table : declaredTables())
        connection.executeScript(createTableStatement(*table));
}

void KorvelDatabase::onUpgrade(SqlConnection& connection, int from, int to)
{
    Q_UNUSED(to);
    const KorvelSqlMigrationHelpers helpers(connection);
    // Files this far back only ever held the catalogue table; bring it to today's columns.
    helpers.createTableIfMissing(ProductsTable::declaration());
    for (const ColumnDecl& column : ProductsTable::declaration().columns) {
        if (column.since > from)
            helpers.addColumnIfMissing(ProductsTable::declaration(), column.name());
    }
}

QHash<QString, QStringList> KorvelDatabase::deletePropagation() const
{
    // Rows that SQLite removes through ON DELETE CASCADE, reported to watchers with their parent.
    return {
        {QStringLiteral("products"), {QStringLiteral("medicine_products"), QStringLiteral("medicine_batches")}},
        {QStringLiteral("sale_items"), {QStringLiteral("sale_batch_allocations")}},
    };
}

QString korvelDatabaseFilePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw KorvelError(QStringLiteral("No se pudo encontrar la carpeta Documentos del usuario."));
    return QDir(documents).filePath(QStringLiteral("korvel_pos.sqlite"));
}

} // namespace korvel
