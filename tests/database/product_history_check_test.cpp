#include "database/korvel_database_test.h"
#include "database/product_history_check.h"
#include "korvel_core_sql/schema_sql.h"

using namespace Qt::StringLiterals;

using namespace korvel;
using namespace korvel::test;

namespace {

const TableDecl& declarationOf(QLatin1StringView table)
{
    for (const TableDecl* declared : KorvelDatabase::declaredTables()) {
        if (declared->name() == table)
            return *declared;
    }
    throw std::logic_error("undeclared table");
}

/** Inserts a row into table that names productId, with a placeholder in every other required column. */
void insertRowNaming(SqlConnection& db, const TableDecl& table, const QString& productId)
{
    QStringList columns {u"product_id"_s};
    SqlArgs values {productId};
    for (const ColumnDecl& column : table.columns) {
        if (!column.isRequired() || column.name() == u"product_id"_s)
            continue;
        columns << quotedIdentifier(column.name());
        values.push_back(column.kind == ColumnKind::Text ? SqlValue(u"row-1"_s) : SqlValue(1));
    }
    const QString placeholders = QStringList(columns.size(), u"?"_s).join(u", "_s);
    db.execute(
        u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quotedIdentifier(table.name()), columns.join(u", "_s), placeholders),
        values);
}

class ProductHistoryTableTest : public KorvelDatabaseTest, public ::testing::WithParamInterface<const char*>
{
};

class ProductHistoryCheckTest : public KorvelDatabaseTest
{
};

} // namespace

TEST_P(ProductHistoryTableTest, ARowNamingTheProductIsHistory)
{
    insertRowNaming(db, declarationOf(QLatin1StringView(GetParam())), u"p1"_s);
    const ProductHistoryCheck check(db);
    EXPECT_TRUE(check.hasHistory(u"p1"_s));
    EXPECT_FALSE(check.hasHistory(u"p2"_s));
}

INSTANTIATE_TEST_SUITE_P(HistoryTables, ProductHistoryTableTest,
                         ::testing::ValuesIn(ProductHistoryCheck::historyTables().begin(),
                                             ProductHistoryCheck::historyTables().end()),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

TEST_F(ProductHistoryCheckTest, CatalogueRowsOfTheProductAreNoHistory)
{
    for (const char* table : {"product_codes", "product_aliases", "product_stock", "sale_modes",
                              "watched_product_counts", "supplier_catalog_links", "client_product_prices"})
        insertRowNaming(db, declarationOf(QLatin1StringView(table)), u"p1"_s);
    EXPECT_FALSE(ProductHistoryCheck(db).hasHistory(u"p1"_s));
}
