#pragma once

#include "database/tables/audit_logs_table.h"
#include "database/tables/business_profiles_table.h"
#include "database/tables/products_table.h"
#include "database/tables/users_table.h"
#include "korvel_core_sql/sql_database.h"

namespace korvel {

/**
 * The one database of the installation: korvel_pos.sqlite with every declared table, at schema
 * version 44. Opens on the first call of connection() (see SqlDatabase).
 */
class KorvelDatabase : public SqlDatabase
{
public:
    static constexpr int SchemaVersion = 44;

    /** A database at the path that resolvePath gives on first use. */
    explicit KorvelDatabase(PathResolver resolvePath);
    /** The installation's database in the user's Documents folder. */
    static std::unique_ptr<KorvelDatabase> openInDocuments();

    int schemaVersion() const override { return SchemaVersion; }

    const ProductsTable& products() const { return _products; }

    /** Every declared table, in the order the schema creates them. */
    static std::vector<const TableDecl*> declaredTables();

protected:
    void onCreate(SqlConnection& connection) override;
    void onUpgrade(SqlConnection& connection, int from, int to) override;
    QHash<QString, QStringList> deletePropagation() const override;

private:
    ProductsTable _products;
};

/**
 * The path of korvel_pos.sqlite in the user's Documents folder. Throws a KorvelError when the system
 * reports no Documents folder; a reported folder that does not exist is created on open.
 */
QString korvelDatabaseFilePath();

} // namespace korvel
