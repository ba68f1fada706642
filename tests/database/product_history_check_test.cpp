/*
 * Checks which rows make a product count as having history. One suite runs once per table in
 * historyTables(), with a single row naming p1; the other fills catalogue tables and expects no
 * history.
 */
#include "database/korvel_database_test.h"
#include "database/product_history_check.h"
#include "database/table_rows.h"

using namespace Qt::StringLiterals;

using namespace korvel;
using namespace korvel::test;

namespace {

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
    // The second product shows that the check looks at the id and not merely for a filled table.
    EXPECT_TRUE(check.hasHistory(u"p1"_s));
    EXPECT_FALSE(check.hasHistory(u"p2"_s));
}

// The list comes from the checked class itself, so a table added there gets its test without a
// change here.
INSTANTIATE_TEST_SUITE_P(HistoryTables, ProductHistoryTableTest,
                         ::testing::ValuesIn(ProductHistoryCheck::historyTables().begin(),
                                             ProductHistoryCheck::historyTables().end()),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

TEST_F(ProductHistoryCheckTest, CatalogueRowsOfTheProductAreNoHistory)
{
    // All rows are stored before the one check, so a single table counted as history fails it.
    for (const char* table : {"product_codes", "product_aliases", "product_stock", "sale_modes",
                              "watched_product_counts", "supplier_catalog_links", "client_product_prices"})
        insertRowNaming(db, declarationOf(QLatin1StringView(table)), u"p1"_s);
    EXPECT_FALSE(ProductHistoryCheck(db).hasHistory(u"p1"_s));
}
