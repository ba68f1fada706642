/*
 * Builds database files at old schema versions, opens them through the program's database classes,
 * and checks what the upgrade did to their schema and rows. Most tests follow one path: OldFile
 * writes the file, the test plants rows or objects through the raw connection, upgrade() swaps
 * that connection for KorvelDatabase, and queries compare the result with literal texts. The order
 * matters, since planting has to come before upgrade() closes the raw connection. The last tests
 * cover files that must stay unchanged: a step that fails, a newer version, a file without write
 * permission and a full disk.
 */
#include "constrained_database.h"
#include "database/audit_log_store.h"
#include "database/audit_search_terms.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/schema_sql.h"
#include "korvel_core_sql/sql_error.h"
#include "query_texts.h"
#include "schema_at_version.h"
#include "schema_snapshot.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace korvel;
using namespace korvel::test;

namespace {

/** A database file in its own temporary folder, written at an old version and then opened by the program. */
class OldFile
{
public:
    /** Creates the file at version; run extra statements through connection() before upgrade(). */
    explicit OldFile(int version)
        : _raw(createSchemaAtVersion(path(), version))
    { }

    // The constructor already calls this while it initialises _raw, so it may depend on _folder
    // and on nothing declared after it.
    QString path() const { return _folder.filePath(u"korvel_pos.sqlite"_s); }
    // Valid until release() or upgrade(); both reset the pointer, and a reference taken earlier
    // then dangles.
    SqlConnection& raw() { return *_raw; }
    void run(const QString& sql, const SqlArgs& args = {}) { _raw->execute(sql, args); }
    /** Closes the old connection, leaving the file as a program that has ended would. */
    void release() { _raw.reset(); }

    /** Closes the old connection and opens the file with KorvelDatabase, which upgrades it. */
    SqlConnection& upgrade()
    {
        // The old connection goes first, so the upgrade meets a file that no other connection
        // holds open.
        _raw.reset();
        // The member is assigned before connection() can throw. After a failed upgrade database()
        // therefore still returns the object that failed, which the test of a failing step relies
        // on.
        _database = std::make_unique<KorvelDatabase>([this] { return path(); });
        return _database->connection();
    }

    /** Opens the file again without the program, to look at what the upgrade left. */
    std::unique_ptr<SqlConnection> reopen() const { return SqlConnection::open(path()); }

    // Needs an earlier call of upgrade(), even one that threw; before that the pointer is null.
    KorvelDatabase& database() { return *_database; }

private:
    // Declaration order is a rule here: the folder is built before _raw opens a file in it, and is
    // destroyed last, after both connections are closed.
    TempFolder _folder;
    std::unique_ptr<SqlConnection> _raw;
    std::unique_ptr<KorvelDatabase> _database;
};

qint64 integer(SqlConnection& db, const QString& sql, const SqlArgs& args = {})
{
    return db.scalar(sql, args)->toInteger();
}

// Gives one "id=amount" text per sale line. The ifnull is needed because || with a NULL operand is
// NULL in SQLite, which would lose the id as well.
Texts chargedSubtotals(SqlConnection& db)
{
    return queryTexts(db, u"SELECT id || '=' || ifnull(charged_subtotal_cents, 'null') FROM sale_items ORDER BY id"_s);
}

/** The steps of EXPLAIN QUERY PLAN of sql, joined. */
QString queryPlan(SqlConnection& db, const QString& sql, const SqlArgs& args)
{
    QString plan;
    // The last column of a plan row is its readable detail, such as a search naming the index it
    // uses. The columns before it are numbers that the tests do not need.
    for (const std::vector<SqlValue>& step : db.rows(u"EXPLAIN QUERY PLAN "_s + sql, args))
        plan += step.back().toDisplayString() + u'\n';
    return plan;
}

// Opens the database and returns the message of the KorvelError it throws, or an empty string when
// it opens. Exceptions of other types pass through and fail the test.
QString failureOf(SqlDatabase& database)
{
    try {
        database.connection();
    } catch (const KorvelError& error) {
        return error.message();
    }
    return {};
}

// The whole content, for before-and-after comparisons. A file that cannot be opened for reading
// gives an empty array.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** An old file as the program leaves it (write-ahead log, closed) holding one product. */
QString closedFileWithAProduct(OldFile& file)
{
    // Write-ahead logging is recorded in the file itself, so it still applies when the file is
    // opened again.
    file.run(u"PRAGMA journal_mode = WAL"_s);
    file.run(u"INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES ('p1', 'P1', 'Pan', 500)"_s);
    // Closing the last connection moves the log into the main file and removes the -wal and -shm
    // files. The bytes that callers compare are complete only after this.
    file.release();
    return file.path();
}

// Every version a file may hold. The current version runs no step at all.
class UpgradeFromEveryVersion : public ::testing::TestWithParam<int>
{
};

} // namespace

// Takes a file from the version in the parameter to the current one and compares it with a file
// the program creates from nothing. A step that forgets a column or an index, or gives one a
// different definition, shows up here for each starting version that runs it.
TEST_P(UpgradeFromEveryVersion, EndsWithTheSchemaOfANewFile)
{
    OldFile file(GetParam());
    SqlConnection& upgraded = file.upgrade();

    // The new file has its own folder, so the two databases can share a file name and be open
    // together.
    TempFolder newFolder;
    KorvelDatabase newDatabase([&] { return newFolder.filePath(u"korvel_pos.sqlite"_s); });
    EXPECT_EQ(SchemaSnapshot::of(upgraded), SchemaSnapshot::of(newDatabase.connection()));
    EXPECT_EQ(integer(upgraded, u"PRAGMA user_version"_s), KorvelDatabase::SchemaVersion);
    EXPECT_EQ(queryTexts(upgraded, u"PRAGMA integrity_check"_s), Texts {"ok"});
    EXPECT_TRUE(upgraded.rows(u"PRAGMA foreign_key_check"_s).empty());
}

// Range leaves out its end, hence the + 1: the versions run from 1 up to and including
// SchemaVersion.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFromEveryVersion, ::testing::Range(1, KorvelDatabase::SchemaVersion + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             // Gives names such as "from44", so a failure tells which starting
                             // version broke.
                             return "from" + std::to_string(param.param);
                         });

TEST(SchemaUpgradeTest, ACurrentFileRunsNoStep)
{
    OldFile file(KorvelDatabase::SchemaVersion);
    SqlConnection& db = file.upgrade();
    // A new file gets the default recharge amounts; an existing current file is left as it is.
    EXPECT_EQ(integer(db, u"SELECT count(*) FROM recharge_amounts"_s), 0);
}

// Checks both the definition of the two indexes and that SQLite picks them. An index can exist and
// still go unused when its collation or columns do not fit the query.
TEST(SchemaUpgradeTest, AVersion44FileLooksUpTicketLinesAndInternalCodesByIndex)
{
    OldFile file(44);
    const QString ticketLines = u"SELECT * FROM ticket_items WHERE ticket_id = ?"_s;
    // The comparison has to be NOCASE like the index. With another collation SQLite could not use
    // idx_products_internal_code for it.
    const QString internalCode = u"SELECT * FROM products WHERE internal_code = ? COLLATE NOCASE AND archived = 0"_s;
    // The plan before the upgrade shows that the index used afterwards was not there already.
    EXPECT_FALSE(queryPlan(file.raw(), ticketLines, {u"t1"_s}).contains(u"USING INDEX"_s));
    SqlConnection& db = file.upgrade();

    EXPECT_EQ(queryTexts(db,
                         u"SELECT sql FROM sqlite_master WHERE name IN ('idx_ticket_items_ticket_id',"
                         " 'idx_products_internal_code') ORDER BY name"_s),
              (Texts {"CREATE INDEX idx_products_internal_code ON products (internal_code COLLATE NOCASE)",
                      "CREATE INDEX idx_ticket_items_ticket_id ON ticket_items (ticket_id)"}));
    const QString linesPlan = queryPlan(db, ticketLines, {u"t1"_s});
    EXPECT_TRUE(linesPlan.contains(u"idx_ticket_items_ticket_id"_s)) << linesPlan.toStdString();
    const QString codePlan = queryPlan(db, internalCode, {u"p00001"_s});
    EXPECT_TRUE(codePlan.contains(u"idx_products_internal_code"_s)) << codePlan.toStdString();
}

TEST(SchemaUpgradeTest, AVersion45FileReadsOneEntitysHistoryInTimeOrderByIndex)
{
    OldFile file(45);
    file.run(u"INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value, new_value, created_at)"
             " VALUES ('a1', 'product_stock', 'p1', 'quantity', '1.0', '2.0', 100),"
             " ('a2', 'product_stock', 'p2', 'quantity', '5.0', '4.0', 200),"
             " ('a3', 'product', 'p1', 'name', 'Pan', 'Pan blanco', 300)"_s);
    const QString rows = u"SELECT id || ' ' || entity_type || ' ' || entity_id || ' ' || created_at FROM audit_logs"
                         " ORDER BY id"_s;
    // Read before upgrade(), which closes the raw connection; the texts are kept to show that
    // adding the index changes no row.
    const Texts before = queryTexts(file.raw(), rows);
    SqlConnection& db = file.upgrade();

    EXPECT_EQ(queryTexts(db, u"SELECT sql FROM sqlite_master WHERE name = 'idx_audit_logs_entity_time'"_s),
              Texts {"CREATE INDEX idx_audit_logs_entity_time ON audit_logs (entity_type, entity_id, created_at)"});
    EXPECT_EQ(queryTexts(db, rows), before);
    // The newest rows of one product come straight from the index, without sorting its whole history.
    const QString plan = queryPlan(db,
                                   u"SELECT * FROM audit_logs WHERE entity_type = ? AND entity_id = ?"
                                   " AND created_at >= ? ORDER BY created_at DESC LIMIT 10"_s,
                                   {u"product_stock"_s, u"p1"_s, 0});
    EXPECT_TRUE(plan.contains(u"idx_audit_logs_entity_time"_s)) << plan.toStdString();
    // Equality on entity_type and entity_id leaves the matching entries ordered by created_at, so
    // SQLite can walk them backwards and stop after 10. A temporary B-tree in the plan would mean
    // a separate sort.
    EXPECT_FALSE(plan.contains(u"TEMP B-TREE"_s)) << plan.toStdString();
}

// Before version 47 there was no reason index; from 47 to 49 it held reasons without their kinds, at 50
// each character of a reason with its kind. At 51 it is built again, by words, whatever the file held: a
// tool that wrote rows past the application sets the version back to 50 to have them indexed. At 53 a
// reason without digits is indexed whole, and each product's newest rows are kept: a version 52 file is
// indexed again.
TEST(SchemaUpgradeTest, AnOlderFileIndexesTheRowsItAlreadyHoldsByWord)
{
    for (const int version : {46, 47, 50, 52, KorvelDatabase::SchemaVersion}) {
        SCOPED_TRACE(version);
        OldFile file(version);
        file.run(u"INSERT INTO audit_logs (id, entity_type, entity_id, reason, user_id, created_at) VALUES"
                 " ('a1', 'product_stock', 'p1', 'Entrada de inventario', 'u1', 100),"
                 " ('a2', 'sale', 's1', 'Venta V1', 'u2', 200),"
                 " ('a3', 'product_stock', 'p2', 'Ajuste de INVENTARIO', 'u1', 300),"
                 " ('a4', 'product', 'p1', NULL, NULL, 400), ('a5', 'user', 'u1', 'Inicio de sesión', 'u1', 500)"_s);
        // The last round has the current schema but claims version 50, so the steps above 50 run
        // over search tables that already exist and must rebuild them instead of failing.
        if (version == KorvelDatabase::SchemaVersion)
            file.run(u"PRAGMA user_version = 50"_s);
        SqlConnection& db = file.upgrade();

        // A login is in no filter of the movements list, so it is not indexed.
        const auto found = [&](MovementFilter filter, const QString& text, std::optional<QString> user = {}) {
            const QString match
                = AuditSearchTerms::match({.kinds = AuditLogStore::kindsShownBy(db, filter),
                                           .text = text,
                                           .userId = std::move(user),
                                           .productIds = std::vector<QString> {},
                                           .wholeReasons = AuditLogStore::wholeReasonsLike(db, filter, text, 10)});
            return queryTexts(db,
                              u"SELECT a.id FROM audit_search AS s JOIN audit_logs AS a ON a.rowid = s.rowid"
                              " WHERE s.audit_search MATCH ? ORDER BY a.id"_s,
                              {match});
        };
        // An empty text sets no limit on the words. Neither a4, whose reason is NULL, nor the
        // login a5 is among the results.
        EXPECT_EQ(found(MovementFilter::all, u""_s), (Texts {"a1", "a2", "a3"}));
        // Letter case does not count: a3 holds INVENTARIO in capitals.
        EXPECT_EQ(found(MovementFilter::all, u"inventario"_s), (Texts {"a1", "a3"}));
        // A single letter also matches inside a word. It stands in the middle of "inventario" in
        // a1 and a3, and begins both words of "Venta V1" in a2.
        EXPECT_EQ(found(MovementFilter::all, u"v"_s), (Texts {"a1", "a2", "a3"}));
        EXPECT_EQ(found(MovementFilter::sales, u"v"_s), (Texts {"a2"}));
        EXPECT_EQ(found(MovementFilter::cash, u"v"_s), Texts {});
        // The user filter drops a2, which belongs to u2. It leaves out a5 too, although that row
        // is by u1, because the row is not indexed.
        EXPECT_EQ(found(MovementFilter::all, u""_s, u"u1"_s), (Texts {"a1", "a3"}));
        // The text may cross a space and end inside a word: "de inv" is found in "Entrada de
        // inventario" and in "Ajuste de INVENTARIO".
        EXPECT_EQ(found(MovementFilter::all, u"de inv"_s, u"u1"_s), (Texts {"a1", "a3"}));
        // The newest times come from the stock rows a1 and a3. Row a4 is also about p1 and is
        // later, at 400, but it is of kind product and has no reason, so p1 stays at 100.
        EXPECT_EQ(queryTexts(db,
                             u"SELECT product_id || ' ' || entity_type || ' ' || user_id || ' ' || newest"
                             " FROM audit_search_products ORDER BY 1"_s),
                  (Texts {"p1 product_stock u1 100", "p2 product_stock u1 300"}));
        EXPECT_EQ(integer(db, u"PRAGMA user_version"_s), KorvelDatabase::SchemaVersion);
    }
}

// At 52 the time fence also keeps each block's own newest time: a version 51 file gets it from its rows,
// so one row stamped ahead marks its own block only.
TEST(SchemaUpgradeTest, AVersion51FileFencesEachBlockByItsOwnRows)
{
    OldFile file(51);
    // Rowids are set explicitly from 1 to 200, so it is known which block each row falls in. The
    // time equals the rowid except in row 70, which is stamped 100000.
    file.run(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
             " INSERT INTO audit_logs (rowid, id, entity_type, entity_id, reason, created_at)"
             " SELECT i, 'a' || i, 'sale', 's' || i, 'Venta V' || i, CASE WHEN i = 70 THEN 100000 ELSE i END FROM n"_s);
    SqlConnection& db = file.upgrade();

    const auto own
        = [&](int block) { return integer(db, u"SELECT own FROM audit_search_fence WHERE block = %1"_s.arg(block)); };
    // A block covers 64 rowids: block 0 ends at 63, block 1 runs from 64 to 127 and block 2 from
    // 128 to 191. Row 70 lies in block 1, so just that block's own time is 100000.
    EXPECT_EQ(own(0), 63);
    EXPECT_EQ(own(1), 100000);
    EXPECT_EQ(own(2), 191);
    // Unlike own, newest carries the highest time of earlier blocks forward: block 2 reports
    // 100000 although its own rows end at 191.
    EXPECT_EQ(integer(db, u"SELECT newest FROM audit_search_fence WHERE block = 2"_s), 100000);
}

// The lookup of a family's products has no index at version 47, and the same query must name
// idx_products_family_id in its plan after the upgrade.
TEST(SchemaUpgradeTest, AVersion47FileFindsAFamilysMembersByIndex)
{
    OldFile file(47);
    const QString members = u"SELECT id FROM products WHERE family_id = ?"_s;
    EXPECT_FALSE(queryPlan(file.raw(), members, {u"f1"_s}).contains(u"USING INDEX"_s));
    SqlConnection& db = file.upgrade();

    EXPECT_EQ(queryTexts(db, u"SELECT sql FROM sqlite_master WHERE name = 'idx_products_family_id'"_s),
              Texts {"CREATE INDEX idx_products_family_id ON products (family_id)"});
    const QString plan = queryPlan(db, members, {u"f1"_s});
    EXPECT_TRUE(plan.contains(u"idx_products_family_id"_s)) << plan.toStdString();
}

// Starts at version 2 with rows in seven tables and reads them back through the program's table
// types. A later column without a suitable default would give a wrong value or fail to read.
TEST(SchemaUpgradeTest, OlderRowsReadBackWithTheDefaultsOfLaterColumns)
{
    OldFile file(2);
    file.run(u"INSERT INTO users (id, name, pin_hash, role) VALUES ('u1', 'Ana', 'temporary:1', 'cashier')"_s);
    file.run(u"INSERT INTO business_profiles (id, business_name) VALUES ('local', 'Abarrotes')"_s);
    file.run(u"INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES ('p1', 'P00001', 'Pan', 500)"_s);
    file.run(u"INSERT INTO product_stock (id, product_id, quantity, min_stock) VALUES ('s1', 'p1', 4.5, 2)"_s);
    file.run(u"INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, total_cents, "
             "payment_type) VALUES ('v1', 'V000001', 'r1', 'u1', 'd1', 500, 500, 'cash')"_s);
    file.run(u"INSERT INTO ticket_items (id, ticket_id, product_id, product_name_snapshot, unit_price_cents) "
             "VALUES ('ti1', 't1', 'p1', 'Pan', 500)"_s);
    file.run(u"INSERT INTO audit_logs (id, entity_type, entity_id) VALUES ('a1', 'product', 'p1')"_s);
    SqlConnection& db = file.upgrade();

    // selectOne is dereferenced directly, here and below; each of these tables holds exactly one
    // row.
    const User user = *db.selectOne<UsersTable>(u"SELECT * FROM users"_s);
    EXPECT_EQ(user.permissionsJson, u"[]"_s);
    EXPECT_FALSE(user.deleted);
    EXPECT_FALSE(user.securityQuestion.has_value());
    EXPECT_EQ(db.selectOne<BusinessProfilesTable>(u"SELECT * FROM business_profiles"_s)->cashCountMode, u"simple"_s);
    const Product product = *db.selectOne<ProductsTable>(u"SELECT * FROM products"_s);
    EXPECT_EQ(product.itemType, u"physical"_s);
    EXPECT_EQ(product.reviewStatus, u"confirmed"_s);
    EXPECT_FALSE(product.watched);
    // The value comes from min_stock of the product_stock row, which held 2 for this product.
    EXPECT_EQ(product.minStockQuantity, 2.0) << "the old per-product minimum is kept";
    EXPECT_EQ(db.selectOne<ProductStockTable>(u"SELECT * FROM product_stock"_s)->quantity, 4.5);
    EXPECT_TRUE(db.selectOne<SalesTable>(u"SELECT * FROM sales"_s)->inventoryTracked);
    EXPECT_EQ(db.selectOne<TicketItemsTable>(u"SELECT * FROM ticket_items"_s)->quantityStep, 1.0);
    const AuditLog log = *db.selectOne<AuditLogsTable>(u"SELECT * FROM audit_logs"_s);
    EXPECT_FALSE(log.automatic);
    // The three fields were never written for this row, so none of them may hold a value.
    EXPECT_FALSE(log.movementType || log.relatedProductId || log.costAfterCents);
}

// The minimum moves from product_stock to products. The four products cover the possible cases:
// take the old value, keep one already set, ignore an old zero, and have no stock row to take it
// from.
TEST(SchemaUpgradeTest, EachProductsMinimumStockSurvivesTheDropOfTheOldColumn)
{
    OldFile file(11);
    // Product id, its minimum at version 11, and the old per-product minimum (none: no stock row).
    const std::vector<std::tuple<QString, SqlValue, SqlValue>> products {
        {u"copied"_s, nullptr, 2.5},
        {u"kept"_s, 7, 3},
        {u"zero"_s, nullptr, 0},
        {u"noStock"_s, nullptr, nullptr},
    };
    for (const auto& [id, minimum, oldMinimum] : products) {
        file.run(u"INSERT INTO products (id, internal_code, name, sale_price_cents, min_stock_quantity)"
                 " VALUES (?, ?, ?, 100, ?)"_s,
                 {id, id, id, minimum});
        // A null old minimum plants no stock row at all, which is not the same case as a stock row
        // with minimum 0.
        if (!oldMinimum.isNull())
            file.run(u"INSERT INTO product_stock (id, product_id, quantity, min_stock) VALUES (?, ?, 1, ?)"_s,
                     {QString(id + u"-s"_s), id, oldMinimum});
    }
    SqlConnection& db = file.upgrade();

    // "copied" takes 2.5 from its stock row. "kept" stays at 7 and does not become 3, because a
    // value in products wins. "zero" remains null: an old minimum of 0 counts as none.
    EXPECT_EQ(queryTexts(db, u"SELECT id || '=' || ifnull(min_stock_quantity, 'null') FROM products ORDER BY id"_s),
              (Texts {"copied=2.5", "kept=7.0", "noStock=null", "zero=null"}));
}

// The removal depends on the version a file starts at. The version 5 case plants the same kind of
// objects, passes through later versions, and still keeps them.
TEST(SchemaUpgradeTest, StoreCreditIsRemovedOnlyFromFilesOfVersions6And7)
{
    const QString storeCreditTable = u"CREATE TABLE store_credits (id TEXT PRIMARY KEY)"_s;
    const QStringList ticketAndReturnColumns = {
        u"ALTER TABLE tickets ADD COLUMN store_credit_code TEXT"_s,
        u"ALTER TABLE tickets ADD COLUMN store_credit_applied_cents INTEGER"_s,
        u"ALTER TABLE sale_returns ADD COLUMN refund_method TEXT"_s,
    };
    const QStringList saleColumns = {
        u"ALTER TABLE sales ADD COLUMN store_credit_code TEXT"_s,
        u"ALTER TABLE sales ADD COLUMN store_credit_applied_cents INTEGER"_s,
    };
    struct Case
    {
        int version;
        /** Objects planted beyond what a file of that version holds. */
        QStringList planted;
        /** The store-credit objects left after the upgrade. */
        Texts left;
    };
    const std::vector<Case> cases = {
        // No step touches a version-5 file: whatever it holds stays.
        {5,
         QStringList {storeCreditTable} + ticketAndReturnColumns + saleColumns,
         {"store_credits", "tickets.store_credit_code", "tickets.store_credit_applied_cents",
          "sale_returns.refund_method", "sales.store_credit_code", "sales.store_credit_applied_cents"}},
        // Version 6 never had the sale columns, so they are not dropped.
        {6, saleColumns, {"sales.store_credit_code", "sales.store_credit_applied_cents"}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        OldFile file(c.version);
        for (const QString& statement : c.planted)
            file.run(statement);
        // Dropping columns must not lose rows, so one ticket is followed through the upgrade.
        file.run(u"INSERT INTO tickets (id, ticket_number, user_id, device_id) VALUES ('t1', 1, 'u1', 'd1')"_s);
        SqlConnection& db = file.upgrade();

        // The table name goes first, then the columns by table and in stored order. The expected
        // lists in the cases follow that same order, since the comparison depends on it.
        Texts left = queryTexts(db, u"SELECT name FROM sqlite_master WHERE name = 'store_credits'"_s);
        for (const std::string table : {"tickets", "sale_returns", "sales"}) {
            for (const std::string& column : storedColumnNames(db, QString::fromStdString(table))) {
                if (column.starts_with("store_credit") || column == "refund_method")
                    left.push_back(table + '.' + column);
            }
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(queryTexts(db, u"SELECT id FROM tickets"_s), Texts {"t1"});
    }
}

// Seeding looks at whether the table has rows, not at whether the table exists or its amounts are
// active. The own row is switched off, yet it is enough to keep the defaults out.
TEST(SchemaUpgradeTest, TheRechargeAmountsAreSeededOnlyIntoAnEmptyTable)
{
    struct Case
    {
        const char* name;
        QStringList before;
        Texts ids;
    };
    // At version 19 the table does not exist yet, so two of the cases create it beforehand from
    // the program's own declaration.
    const QString createTable = createTableStatement(RechargeAmountsTable::declaration());
    const Texts defaults
        = {"default-recharge-1000", "default-recharge-2000",  "default-recharge-3000",  "default-recharge-5000",
           "default-recharge-8000", "default-recharge-10000", "default-recharge-15000", "default-recharge-20000"};
    const std::vector<Case> cases = {
        {"no table yet", {}, defaults},
        {"an empty table", {createTable}, defaults},
        {"a table holding a switched-off amount",
         {createTable, u"INSERT INTO recharge_amounts (id, amount_cents, active) VALUES ('own', 2500, 0)"_s},
         {"own"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OldFile file(19);
        for (const QString& statement : c.before)
            file.run(statement);
        SqlConnection& db = file.upgrade();
        // sort_order has to come before id: as text, "default-recharge-10000" would stand ahead of
        // "default-recharge-2000".
        EXPECT_EQ(queryTexts(db, u"SELECT id FROM recharge_amounts ORDER BY sort_order, id"_s), c.ids);
    }
}

// The drop goes by the version the file starts at. A version 20 file passes 21 on its way up and
// still keeps the column.
TEST(SchemaUpgradeTest, TheCatalogueKeyIsDroppedOnlyFromAVersion21File)
{
    for (const int version : {20, 21, 22}) {
        SCOPED_TRACE(version);
        OldFile file(version);
        // A version 21 file already has the column, and adding it twice would be an error. The
        // other two versions get it here, so the insert below works for all three.
        if (version != 21)
            file.run(u"ALTER TABLE business_profiles ADD COLUMN catalog_key_base64 TEXT"_s);
        file.run(
            u"INSERT INTO business_profiles (id, business_name, catalog_key_base64) VALUES ('local', 'Tienda', 'a2V5')"_s);
        SqlConnection& db = file.upgrade();
        EXPECT_EQ(contains(storedColumnNames(db, u"business_profiles"_s), "catalog_key_base64"), version != 21);
        EXPECT_EQ(queryTexts(db, u"SELECT business_name FROM business_profiles"_s), Texts {"Tienda"});
    }
}

// The upgrade copies a product's cost into the sale lines that lack one. Line i1 gets 1900; i2
// stays null because its product has no cost, and i3 because no product has the id "gone".
TEST(SchemaUpgradeTest, OlderSaleLinesTakeTheProductsCurrentCost)
{
    OldFile file(40);
    file.run(u"INSERT INTO products (id, internal_code, name, sale_price_cents, cost_price_cents) VALUES "
             "('costed', 'P1', 'Leche', 2650, 1900), ('uncosted', 'P2', 'Pan', 500, NULL)"_s);
    file.run(u"INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity, unit_price_cents, "
             "subtotal_cents) VALUES ('i1', 'v1', 'costed', 'Leche', 1, 2650, 2650), "
             "('i2', 'v1', 'uncosted', 'Pan', 1, 500, 500), ('i3', 'v1', 'gone', 'Queso', 1, 800, 800)"_s);
    SqlConnection& db = file.upgrade();
    EXPECT_EQ(queryTexts(db,
                         u"SELECT id || '=' || ifnull(cost_price_cents_snapshot, 'null') FROM sale_items "
                         "ORDER BY id"_s),
              (Texts {"i1=1900", "i2=null", "i3=null"}));
}

// Each line receives its share of the sale's total, rounded down, and the cents left over go one
// by one to the lines with the largest remainders. Ties go by id in byte order, so the result is
// the same on each run.
TEST(SchemaUpgradeTest, OlderSalesAreSpreadOverTheirLinesByLargestRemainder)
{
    OldFile file(42);
    file.run(u"INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, total_cents, "
             "payment_type) VALUES "
             "('discounted', 'V1', 'r1', 'u1', 'd1', 1000, 950, 'cash'), "
             "('free', 'V2', 'r1', 'u1', 'd1', 0, 100, 'cash'), "
             "('exact', 'V3', 'r1', 'u1', 'd1', 500, 500, 'cash'), "
             "('thirds', 'V4', 'r1', 'u1', 'd1', 3, 2, 'cash')"_s);
    const QString insertLine = u"INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity, "
                               "unit_price_cents, subtotal_cents) VALUES (?, ?, 'p1', 'Producto', 1, ?, ?)"_s;
    const std::vector<std::tuple<QString, QString, int>> lines = {
        // Byte order puts "Zeta" before "alpha": the tie goes to "Zeta".
        {u"alpha"_s, u"discounted"_s, 333},
        {u"Zeta"_s, u"discounted"_s, 333},
        {u"mid"_s, u"discounted"_s, 334},
        {u"free1"_s, u"free"_s, 0},
        {u"free2"_s, u"free"_s, 0},
        {u"exact1"_s, u"exact"_s, 200},
        {u"exact2"_s, u"exact"_s, 300},
        {u"third_c"_s, u"thirds"_s, 1},
        {u"third_a"_s, u"thirds"_s, 1},
        {u"third_b"_s, u"thirds"_s, 1},
        {u"orphan"_s, u"no-such-sale"_s, 700},
    };
    // The subtotal is passed twice: with quantity 1 it is also the unit price.
    for (const auto& [id, sale, subtotal] : lines)
        file.run(insertLine, {id, sale, subtotal, subtotal});
    SqlConnection& db = file.upgrade();

    EXPECT_EQ(chargedSubtotals(db),
              (Texts {"Zeta=317", "alpha=316", "exact1=200", "exact2=300", "free1=0", "free2=0", "mid=317",
                      "orphan=null", "third_a=1", "third_b=1", "third_c=0"}));
    // The shares add up to total_cents except for "free", whose lines have no subtotal to spread
    // 100 over. The join leaves out the orphan line.
    EXPECT_EQ(queryTexts(db,
                         u"SELECT sales.id || '=' || sum(charged_subtotal_cents) FROM sales "
                         "JOIN sale_items ON sale_items.sale_id = sales.id GROUP BY sales.id ORDER BY sales.id"_s),
              (Texts {"discounted=950", "exact=500", "free=0", "thirds=2"}));
}

TEST(SchemaUpgradeTest, TheBackfillsKeepValuesThatAreAlreadyThere)
{
    // A file where an earlier, interrupted upgrade had already added and filled the two columns.
    OldFile file(40);
    // With both columns present, the steps that would add them must notice this, as SQLite refuses
    // a second column of the same name.
    file.run(u"ALTER TABLE sale_items ADD COLUMN cost_price_cents_snapshot INTEGER NULL"_s);
    file.run(u"ALTER TABLE sale_items ADD COLUMN charged_subtotal_cents INTEGER NULL"_s);
    file.run(u"INSERT INTO products (id, internal_code, name, sale_price_cents, cost_price_cents) "
             "VALUES ('p1', 'P1', 'Leche', 2650, 1900)"_s);
    file.run(u"INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, total_cents, "
             "payment_type) VALUES ('v1', 'V1', 'r1', 'u1', 'd1', 1000, 900, 'cash')"_s);
    file.run(u"INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity, unit_price_cents, "
             "subtotal_cents, cost_price_cents_snapshot, charged_subtotal_cents) VALUES "
             "('kept', 'v1', 'p1', 'Leche', 1, 500, 500, 1234, 499), "
             "('filled', 'v1', 'p1', 'Leche', 1, 500, 500, NULL, NULL)"_s);
    SqlConnection& db = file.upgrade();
    // "filled" gets the product's cost of 1900 and 500 * 900 / 1000 = 450. "kept" holds on to 1234
    // and 499, although the same sums would give it 1900 and 450 too.
    EXPECT_EQ(queryTexts(db,
                         u"SELECT id || ' ' || cost_price_cents_snapshot || ' ' || charged_subtotal_cents "
                         "FROM sale_items ORDER BY id"_s),
              (Texts {"filled 1900 450", "kept 1234 499"}));
}

// The index is planted under the name the current schema uses, so an upgrade that created it
// without regard to an existing one would stop with an error.
TEST(SchemaUpgradeTest, QuoteIndexesThatAlreadyExistAreKept)
{
    OldFile file(42);
    file.run(u"CREATE INDEX idx_quotes_device_folio ON quotes (device_id, folio)"_s);
    SqlConnection& db = file.upgrade();
    EXPECT_EQ(queryTexts(db, u"SELECT name FROM sqlite_master WHERE name LIKE 'idx_%quote%' ORDER BY name"_s),
              (Texts {"idx_quotes_device_folio", "idx_tickets_source_quote"}));
}

// Shows that the upgrade is all or nothing. SQLite keeps tables and indexes in one set of names,
// so the planted index makes the creation of the table fail after several steps have succeeded.
TEST(SchemaUpgradeTest, AFailingStepLeavesTheFileAtItsOldVersionAndContent)
{
    OldFile file(38);
    // An index that takes the name of the table that step 43 creates.
    file.run(u"CREATE INDEX quote_folios ON products (name)"_s);
    file.run(u"INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES ('p1', 'P1', 'Pan', 500)"_s);
    file.run(u"INSERT INTO audit_logs (id, entity_type, entity_id) VALUES ('a1', 'product', 'p1')"_s);

    QString message;
    try {
        file.upgrade();
    } catch (const SqlException& error) {
        message = error.message();
    }
    // The message must name the planted object; this shows that the upgrade failed for the
    // intended reason.
    EXPECT_TRUE(message.contains(u"quote_folios"_s)) << qPrintable(message);
    // This asks the same KorvelDatabase object again, which has to throw once more instead of
    // handing out a half-opened connection.
    EXPECT_THROW(file.database().connection(), SqlException) << "the failure is remembered";

    // A plain connection shows what is stored in the file, without starting another upgrade.
    const std::unique_ptr<SqlConnection> db = file.reopen();
    EXPECT_EQ(integer(*db, u"PRAGMA user_version"_s), 38);
    // Steps 39 to 42 ran before the failure; none of their changes stays.
    EXPECT_FALSE(contains(storedColumnNames(*db, u"audit_logs"_s), "movement_type"));
    EXPECT_FALSE(contains(storedColumnNames(*db, u"products"_s), "special_price1_cents"));
    // The index still has its version 38 text, so changes to existing objects are undone as well
    // as added columns.
    EXPECT_EQ(queryTexts(*db, u"SELECT sql FROM sqlite_master WHERE name = 'idx_product_codes_code'"_s),
              Texts {"CREATE INDEX idx_product_codes_code ON product_codes (code)"});
    EXPECT_EQ(queryTexts(*db, u"SELECT type FROM sqlite_master WHERE name = 'quote_folios'"_s), Texts {"index"});
    EXPECT_EQ(queryTexts(*db, u"SELECT id FROM products UNION ALL SELECT id FROM audit_logs"_s), (Texts {"p1", "a1"}));
}

TEST(SchemaUpgradeTest, AFileOfANewerVersionIsRefusedAndLeftAsItIs)
{
    TempFolder folder;
    const QString path = folder.filePath(u"korvel_pos.sqlite"_s);
    {
        const std::unique_ptr<SqlConnection> db = SqlConnection::open(path);
        // The rollback journal mode is set on purpose. A switch to write-ahead logging rewrites
        // bytes in the file header, so the comparison of bytes below would notice it.
        db->executeScript(u"PRAGMA journal_mode = DELETE; CREATE TABLE future_things (id TEXT PRIMARY KEY); "
                          "INSERT INTO future_things VALUES ('f1'); PRAGMA user_version = %1;"_s.arg(
                              KorvelDatabase::SchemaVersion + 1));
    }
    const auto bytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Read after the block above has closed its connection, so nothing of the setup is still to be
    // written.
    const QByteArray before = bytes();
    KorvelDatabase database([&] { return path; });
    QString message;
    try {
        database.connection();
    } catch (const KorvelError& error) {
        message = error.message();
    }
    EXPECT_EQ(message, u"No se pudo abrir la base de datos: fue creada por una versión más reciente de Korvel POS."_s);
    // Not even switched to the write-ahead log: a newer version finds its file as it left it.
    EXPECT_EQ(bytes(), before);

    // Opened only after the bytes were compared, so this connection cannot affect that check.
    const std::unique_ptr<SqlConnection> db = SqlConnection::open(path);
    EXPECT_EQ(integer(*db, u"PRAGMA user_version"_s), KorvelDatabase::SchemaVersion + 1);
    // The second name is the index SQLite makes by itself for a TEXT primary key.
    EXPECT_EQ(queryTexts(*db, u"SELECT name FROM sqlite_master"_s),
              (Texts {"future_things", "sqlite_autoindex_future_things_1"}));
    EXPECT_EQ(queryTexts(*db, u"SELECT id FROM future_things"_s), Texts {"f1"});
}

// One starting version for the unwritable file test; name becomes the end of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct UnwritableCase
{
    const char* name;
    int version;
};

class AnUnwritableFile : public ::testing::TestWithParam<UnwritableCase>
{
};

// Runs for an old file and for a current one: even a file that needs no step is refused while it
// cannot be written.
TEST_P(AnUnwritableFile, IsNamedUntouchedAndOpensOnceItMayBeWritten)
{
    OldFile file(GetParam().version);
    const QString path = closedFileWithAProduct(file);
    // Taken before the database object exists, so it is the state the refused attempt must leave
    // behind.
    const QByteArray before = bytesOf(path);
    ConstrainedDatabase database(path);
    // Set before the first connection() call, so the very first attempt to open meets the
    // restriction.
    database.setWritable(false);

    const QString expected = u"Korvel POS no puede escribir en "_s + QDir::toNativeSeparators(path)
        + u". Revisa que tu usuario tenga permiso de escritura en ese archivo y en su carpeta."_s;
    EXPECT_EQ(failureOf(database), expected);
    // The refusal comes before an upgrade is started, not from a step that failed halfway.
    EXPECT_EQ(database.upgrades(), 0);
    EXPECT_EQ(bytesOf(path), before);
    // A log index made by a reader would take the file's mode and keep it unwritable after a fix.
    EXPECT_FALSE(QFileInfo::exists(path + u"-shm"_s));
    EXPECT_FALSE(QFileInfo::exists(path + u"-wal"_s));

    // The same object is used again: unlike a failing step, missing write permission is not
    // remembered, and the next connection() opens and upgrades the file.
    database.setWritable(true);
    SqlConnection& db = database.connection();
    EXPECT_EQ(integer(db, u"PRAGMA user_version"_s), KorvelDatabase::SchemaVersion);
    EXPECT_EQ(queryTexts(db, u"SELECT name FROM products"_s), Texts {"Pan"});
}

INSTANTIATE_TEST_SUITE_P(Table, AnUnwritableFile,
                         ::testing::Values(UnwritableCase {"older", 40},
                                           UnwritableCase {"current", KorvelDatabase::SchemaVersion}),
                         [](const auto& row) { return std::string(row.param.name); });

// Follows one database object through a full disk: the upgrade fails with a message giving the
// space needed, leaves the file at version 40, and succeeds once there is room.
TEST(SchemaUpgradeTest, ADiskThatFillsDuringTheUpgradeSaysHowMuchToFreeAndTheUpgradeRunsOnceThereIsRoom)
{
    OldFile file(40);
    const QString path = closedFileWithAProduct(file);
    ConstrainedDatabase database(path);
    database.fillDisk(0);

    const QString expected = u"No hay espacio suficiente para abrir tus datos ("_s + QDir::toNativeSeparators(path)
        + u"): se necesitan cerca de 1 MB libres y hay 0 MB. Libera al menos 1 MB en el disco de "_s
        + QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + u"."_s;
    EXPECT_EQ(failureOf(database), expected);
    // The second call must give the same message without a new attempt, which the count of 1 below
    // confirms.
    EXPECT_EQ(failureOf(database), expected);
    EXPECT_EQ(database.upgrades(), 1) << "not tried again while the disk has no more room";

    {
        // The inner scope closes this connection before the retry, so it cannot stand in the way
        // of the upgrade.
        const std::unique_ptr<SqlConnection> db = file.reopen();
        EXPECT_EQ(integer(*db, u"PRAGMA user_version"_s), 40);
        EXPECT_EQ(queryTexts(*db, u"PRAGMA integrity_check"_s), Texts {"ok"});
        EXPECT_EQ(queryTexts(*db, u"SELECT name FROM products"_s), Texts {"Pan"});
    }

    // 1 << 20 is 1048576 bytes, the 1 MB the message asked for, so following its advice must be
    // enough.
    database.makeRoom(1 << 20);
    SqlConnection& db = database.connection();
    // The added room allows one new attempt, which brings the count from 1 to 2.
    EXPECT_EQ(database.upgrades(), 2);
    EXPECT_EQ(integer(db, u"PRAGMA user_version"_s), KorvelDatabase::SchemaVersion);
    EXPECT_EQ(queryTexts(db, u"SELECT name FROM products"_s), Texts {"Pan"});
}
