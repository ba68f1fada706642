/*
 * Compares a newly created database with the declarations behind it, reading the result back from
 * SQLite's own catalogue. Declared columns are turned into the text built from table_info, and
 * generated CREATE statements into the text that sqlite_master keeps, so that both sides compare
 * as strings. What the declarations do not cover is listed by hand: raw columns, tables and
 * indexes. The lists are complete, so an unexpected table or index fails a test just as a missing
 * one does.
 */
#include "database/korvel_database_test.h"
#include "korvel_core_sql/schema_sql.h"
#include "query_texts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace korvel;
using namespace korvel::test;

namespace {

class SchemaCreationTest : public KorvelDatabaseTest
{
protected:
    Texts texts(const QString& sql, const SqlArgs& args = {}) { return queryTexts(db, sql, args); }

    /** Each column as "name type notnull default pk", in stored order. */
    Texts storedColumns(const QString& table)
    {
        // A column without a default has a NULL dflt_value, and joining NULL with || would make
        // the whole text NULL, hence ifnull. The name notnull is quoted because it is an SQL
        // keyword. A required text column outside the key reads, for example, "device_id TEXT 1
        // null 0".
        return texts(u"SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, 'null') || ' ' "
                     "|| pk FROM pragma_table_info(?)"_s,
                     {table});
    }
};

/** The column as PRAGMA table_info reports it when the table was created from its declaration. */
std::string declaredColumn(const TableDecl& table, int index)
{
    const ColumnDecl& column = table.columns[size_t(index)];
    const auto key = std::find(table.primaryKey.begin(), table.primaryKey.end(), index);
    // table_info counts key positions from 1 and gives 0 outside the key. With a primaryKey of {2,
    // 0}, column 2 gets 1, column 0 gets 2 and column 1 gets 0.
    const qint64 keyPosition = key == table.primaryKey.end() ? 0 : qint64(key - table.primaryKey.begin()) + 1;
    QString defaultText = u"null"_s;
    if (column.defaultSql != nullptr) {
        // SQLite reports an expression default without its enclosing parentheses.
        defaultText = QString::fromLatin1(column.defaultSql);
        if (defaultText.startsWith(u'(') && defaultText.endsWith(u')'))
            defaultText = defaultText.mid(1, defaultText.size() - 2);
    }
    return u"%1 %2 %3 %4 %5"_s.arg(column.name(), sqlType(column.kind))
        .arg(column.nullable ? 0 : 1)
        .arg(defaultText)
        .arg(keyPosition)
        .toStdString();
}

/** The CREATE TABLE text that SQLite keeps for a table made by createTableStatement. */
QString keptStatement(const TableDecl& table)
{
    // SQLite leaves IF NOT EXISTS and the closing semicolon out of the text it keeps; chop(1)
    // relies on the statement ending in exactly that one character.
    QString statement = createTableStatement(table).remove(u" IF NOT EXISTS"_s);
    statement.chop(1);
    return statement;
}

} // namespace

TEST_F(SchemaCreationTest, EveryDeclaredTableHasItsDeclaredColumnsInOrder)
{
    for (const TableDecl* table : KorvelDatabase::declaredTables()) {
        SCOPED_TRACE(table->sqlName);
        Texts expected;
        for (int i = 0; i < int(table->columns.size()); ++i)
            expected.push_back(declaredColumn(*table, i));
        QString expectedSql = keptStatement(*table);
        if (table == &InventoryMobileDevicesTable::declaration()) {
            // The two columns that only raw SQL reads and writes, added behind the declared ones.
            expected.insert(expected.end(), {"kind TEXT 1 'inventory' 0", "last_data_sync_at INTEGER 0 null 0"});
            // ALTER TABLE ADD COLUMN writes the new text behind the last column and ahead of the
            // table constraints, so the raw columns land in front of PRIMARY KEY, unquoted as they
            // were added.
            expectedSql.replace(u", PRIMARY KEY"_s,
                                u", kind TEXT NOT NULL DEFAULT 'inventory', last_data_sync_at INTEGER, PRIMARY KEY"_s);
        }
        EXPECT_EQ(storedColumns(table->name()), expected);
        // The full text also covers CHECK and REFERENCES clauses, which table_info does not
        // report.
        EXPECT_EQ(texts(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {QString(table->name())}),
                  Texts {expectedSql.toStdString()});
    }
}

TEST_F(SchemaCreationTest, TheTablesAreTheDeclaredOnesAndTheContingencyBatches)
{
    // The movements search index, the tables SQLite keeps it in (it stores no content), the kinds it holds,
    // its time fence, its reasons indexed whole and its products' newest rows; the row that ties the
    // write-ahead log to the file.
    Texts expected {"holvano_batches",       "audit_search",         "audit_search_config",
                    "audit_search_data",     "audit_search_idx",     "audit_search_kinds",
                    "audit_search_fence",    "audit_search_reasons", "audit_search_products",
                    "korvel_log_tie"};
    for (const TableDecl* table : KorvelDatabase::declaredTables())
        expected.emplace_back(table->sqlName);
    // std::sort and SQLite's default BINARY collation both order these names by bytes, so the two
    // lists line up.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s), expected);

    // The id reads as nullable although it is the key: SQLite does not imply NOT NULL for a TEXT
    // primary key in an ordinary table.
    EXPECT_EQ(storedColumns(u"holvano_batches"_s),
              (Texts {"id TEXT 0 null 1", "device_id TEXT 1 null 0", "register_id TEXT 1 null 0",
                      "user_id TEXT 1 null 0", "payload_hash TEXT 1 null 0", "payload_json TEXT 1 null 0",
                      "status TEXT 1 'pending' 0", "sale_count INTEGER 1 null 0", "sales_total_cents INTEGER 1 null 0",
                      "provider_payments_cents INTEGER 1 null 0", "created_at INTEGER 1 null 0",
                      "applied_at INTEGER 0 null 0"}));
}

TEST_F(SchemaCreationTest, TheIndexesAreTheDeclaredOnesWithACaseInsensitiveCodeLookup)
{
    Texts expected = {
        "idx_holvano_batches_status_register: CREATE INDEX idx_holvano_batches_status_register "
        "ON holvano_batches (status, register_id)",
        "idx_product_codes_code: CREATE INDEX idx_product_codes_code ON product_codes (code COLLATE NOCASE)",
        "idx_audit_search_fence_newest: CREATE INDEX idx_audit_search_fence_newest ON audit_search_fence (newest)",
        "idx_quotes_device_folio: CREATE INDEX idx_quotes_device_folio ON quotes (device_id, folio)",
        "idx_tickets_source_quote: CREATE UNIQUE INDEX idx_tickets_source_quote ON tickets (source_quote_id) "
        "WHERE source_quote_id IS NOT NULL",
    };
    for (const IndexDecl* index : KorvelDatabase::declaredIndexes()) {
        if (index != &KorvelDatabase::idxProductCodesCode())
            expected.push_back(std::string(index->sqlName) + ": " + index->createStatement().toStdString());
    }
    // This sorts by name and SQL together, the query by name alone. They agree because ':' comes
    // before '_' and the letters, so a name still precedes a longer one that begins with it; a
    // digit in that place would reverse the two.
    std::sort(expected.begin(), expected.end());
    // Indexes that SQLite makes by itself for keys have a NULL sql and are left out.
    EXPECT_EQ(texts(u"SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                    "ORDER BY name"_s),
              expected);

    QString plan;
    // The last column of a plan row holds the readable detail. The lookup asks for NOCASE, the
    // collation of the index; under another collation SQLite could not use that index for the
    // comparison.
    for (const std::vector<SqlValue>& step : db.rows(
             u"EXPLAIN QUERY PLAN SELECT product_id FROM product_codes WHERE code = ? COLLATE NOCASE"_s, {u"abc"_s}))
        plan += step.back().toDisplayString();
    EXPECT_TRUE(plan.contains(u"idx_product_codes_code"_s)) << plan.toStdString();
}

TEST_F(SchemaCreationTest, ANewFileHoldsOnlyTheEightDefaultRechargeAmounts)
{
    EXPECT_EQ(db.scalar(u"PRAGMA user_version"_s)->toInteger(), KorvelDatabase::SchemaVersion);
    EXPECT_EQ(texts(u"SELECT id || ' ' || amount_cents || ' ' || sort_order || ' ' || commission_cents || ' ' || "
                    "dealer_rebate_cents || ' ' || active FROM recharge_amounts ORDER BY sort_order"_s),
              (Texts {"default-recharge-1000 1000 0 0 0 1", "default-recharge-2000 2000 1 0 0 1",
                      "default-recharge-3000 3000 2 0 0 1", "default-recharge-5000 5000 3 0 0 1",
                      "default-recharge-8000 8000 4 0 0 1", "default-recharge-10000 10000 5 0 0 1",
                      "default-recharge-15000 15000 6 0 0 1", "default-recharge-20000 20000 7 0 0 1"}));
    // Taken after the database was created, so it is a valid upper bound, and the 60 seconds leave
    // room for the setup. A time stored in milliseconds would lie far above it and drop out of the
    // count.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM recharge_amounts WHERE created_at BETWEEN ? AND ?"_s, {now - 60, now})
                  ->toInteger(),
              8);

    for (const TableDecl* table : KorvelDatabase::declaredTables()) {
        if (table == &RechargeAmountsTable::declaration())
            continue;
        // Names from the declarations only.
        EXPECT_EQ(db.scalar(u"SELECT count(*) FROM "_s + quotedIdentifier(table->name()))->toInteger(), 0)
            << table->sqlName;
    }
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM holvano_batches"_s)->toInteger(), 0);
}
