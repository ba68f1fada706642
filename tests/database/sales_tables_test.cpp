/*
 * Pins the schema of the sales and cash tables from two sides: the CREATE TABLE text that the
 * declarations generate, and what SQLite does with rows written to the tables. The first fixture
 * works on the database that KorvelDatabaseTest supplies as db. The second builds three tables in
 * a file of its own, so that the foreign keys between batch, sale line and allocation can be tried
 * without the rest of the schema. Writes that must be refused are part of the tests, and some
 * depend on rows that earlier steps left behind.
 */
#include "database/korvel_database_test.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace korvel;
using namespace korvel::test;

namespace {

const QString X1 = QStringLiteral("x1");

class SalesTablesTest : public KorvelDatabaseTest
{
};

} // namespace

TEST_F(SalesTablesTest, ANewDatabaseCreatesEverySalesAndCashTableAsDeclared)
{
    expectCreatedAsDeclared(
        db,
        {&SalesTable::declaration(), &SaleItemsTable::declaration(), &SaleBatchAllocationsTable::declaration(),
         &SaleReturnsTable::declaration(), &SaleFoliosTable::declaration(), &TicketsTable::declaration(),
         &TicketItemsTable::declaration(), &CashRegistersTable::declaration(), &CashMovementsTable::declaration(),
         &ShiftTransitionsTable::declaration(), &RechargeAmountsTable::declaration()});
}

TEST_F(SalesTablesTest, KeysAndConstraintsAreWrittenIntoTheTables)
{
    // Every fragment ends at a comma or at the closing parenthesis, so a clause added behind the
    // last one breaks the match. The folio fragment runs from the opening parenthesis to the final
    // one and therefore fixes the whole column list; the others say nothing of the columns before
    // them.
    const std::vector<std::pair<const TableDecl*, const char*>> fragments = {
        {&SaleBatchAllocationsTable::declaration(),
         R"("sale_item_id" TEXT NOT NULL REFERENCES sale_items(id) ON DELETE CASCADE, )"
         R"("batch_id" TEXT NOT NULL REFERENCES medicine_batches(id), )"
         R"("quantity" REAL NOT NULL, "returned_quantity" REAL NOT NULL DEFAULT 0.0, PRIMARY KEY ("id"));)"},
        {&SaleFoliosTable::declaration(),
         R"(("device_id" TEXT NOT NULL, "next_value" INTEGER NOT NULL, )"
         R"(PRIMARY KEY ("device_id"));)"},
        {&SalesTable::declaration(),
         R"("inventory_tracked" INTEGER NOT NULL DEFAULT 1 CHECK ("inventory_tracked" IN (0, 1)), )"},
        {&SalesTable::declaration(), R"("status" TEXT NOT NULL DEFAULT 'completed', )"},
        {&RechargeAmountsTable::declaration(), R"("active" INTEGER NOT NULL DEFAULT 1 CHECK ("active" IN (0, 1)), )"},
        {&TicketItemsTable::declaration(), R"("quantity_step" REAL NOT NULL DEFAULT 1.0, )"},
    };
    for (const auto& [table, fragment] : fragments) {
        SCOPED_TRACE(fragment);
        EXPECT_TRUE(createTableStatement(*table).contains(QString::fromUtf8(fragment)))
            << qPrintable(createTableStatement(*table));
    }
}

TEST_F(SalesTablesTest, AnInsertOfTheRequiredFieldsStoresTheDeclaredDefaults)
{
    // Each case holds the table name, an insert of the required values, the columns with the value
    // expected in them, and the time columns, which have no fixed value to list. A nullable column
    // left out of the insert is expected as NULL. Two tables have no case: sale_folios declares no
    // default, and the default of sale_batch_allocations is read back in SaleBatchAllocationsTest.
    const std::vector<StoredDefaults> cases = {
        {"sales",
         [](SqlConnection& c) {
             c.insert(SalesTable(),
                      SalesCompanion::insert(X1, u"V000001"_s, u"r1"_s, u"u1"_s, u"d1"_s, 1000, 1000, u"cash"_s));
         },
         {{"tax_total_cents", 0},
          {"discount_total_cents", 0},
          {"status", u"completed"_s},
          {"inventory_tracked", 1},
          {"client_id", nullptr},
          {"cash_amount_cents", nullptr},
          {"other_label", nullptr},
          {"tendered_cents", nullptr},
          {"cancel_reason", nullptr},
          {"shift_transition_id", nullptr}},
         {"created_at"}},
        {"sale_items",
         [](SqlConnection& c) {
             // 2.5 units at 2650 cents make the 6625 passed last. The charged subtotal is expected
             // to stay NULL and not to copy that figure.
             c.insert(SaleItemsTable(),
                      SaleItemsCompanion::insert(X1, u"s1"_s, u"p1"_s, u"Leche 1 L"_s, 2.5, 2650, 6625));
         },
         {{"discount_cents", 0},
          {"charged_subtotal_cents", nullptr},
          {"cost_price_cents_snapshot", nullptr},
          {"regular_unit_price_cents", nullptr},
          {"adjustment_label", nullptr}},
         {}},
        {"sale_returns",
         [](SqlConnection& c) {
             c.insert(SaleReturnsTable(),
                      SaleReturnsCompanion::insert(X1, u"s1"_s, u"i1"_s, u"p1"_s, u"Leche"_s, 1.0, 2650, u"Caducado"_s,
                                                   u"r1"_s, u"u1"_s));
         },
         {},
         {"created_at"}},
        {"tickets",
         [](SqlConnection& c) { c.insert(TicketsTable(), TicketsCompanion::insert(X1, 1, u"u1"_s, u"d1"_s)); },
         {{"status", u"open"_s},
          {"discount_cents", 0},
          {"name", nullptr},
          {"client_id", nullptr},
          {"source_quote_id", nullptr},
          {"frozen_total_cents", nullptr}},
         {"created_at", "updated_at"}},
        {"ticket_items",
         [](SqlConnection& c) {
             c.insert(TicketItemsTable(), TicketItemsCompanion::insert(X1, u"t1"_s, u"p1"_s, u"Pan"_s, 500));
         },
         {{"quantity", 1.0}, {"quantity_step", 1.0}, {"discount_cents", 0}, {"note", nullptr}},
         {"created_at"}},
        {"cash_registers",
         [](SqlConnection& c) {
             c.insert(CashRegistersTable(),
                      CashRegistersCompanion::insert(X1, QDateTime::currentDateTime(), u"u1"_s, 50000, u"d1"_s));
         },
         {{"status", u"open"_s},
          {"closed_at", nullptr},
          {"closed_by", nullptr},
          {"expected_cash_cents", nullptr},
          {"counted_cash_cents", nullptr},
          {"difference_cents", nullptr},
          {"count_breakdown_json", nullptr}},
         {"opened_at"}},
        {"cash_movements",
         [](SqlConnection& c) {
             auto movement = CashMovementsCompanion::insert(X1, u"r1"_s, u"cash_in"_s, 2000, u"u1"_s);
             movement.reason = std::nullopt;
             c.insert(CashMovementsTable(), movement);
         },
         {{"reason", nullptr}},
         {"created_at"}},
        {"shift_transitions",
         [](SqlConnection& c) {
             c.insert(ShiftTransitionsTable(), ShiftTransitionsCompanion::insert(X1, u"d1"_s, u"r1"_s, u"r2"_s));
         },
         {{"status", u"pending"_s}, {"completed_at", nullptr}, {"counted_by", nullptr}},
         {"started_at"}},
        {"recharge_amounts",
         [](SqlConnection& c) { c.insert(RechargeAmountsTable(), RechargeAmountsCompanion::insert(X1, 5000)); },
         {{"commission_cents", 0}, {"dealer_rebate_cents", 0}, {"active", 1}, {"sort_order", 0}},
         {"created_at"}},
    };
    for (const StoredDefaults& each : cases)
        expectStoredDefaults(db, each);
}

TEST_F(SalesTablesTest, SqliteEnforcesKeysAndChecks)
{
    const auto sale = [&](const char* id, const char* folio) {
        db.insert(SalesTable(),
                  SalesCompanion::insert(QLatin1StringView(id), QLatin1StringView(folio), u"r1"_s, u"u1"_s, u"d1"_s,
                                         100, 100, u"cash"_s));
    };
    const auto saleFolio = [&](const char* key, qint64 next) {
        db.insert(SaleFoliosTable(), SaleFoliosCompanion::insert(QLatin1StringView(key), next));
    };
    // The last value of a step tells whether the write must be refused. The steps share one
    // database and their order matters: the duplicate sale id needs s1 from the first step, and
    // the second counter for d1 needs the row stored before it. The key layaway:d1 is a different
    // text, so it can stand beside d1.
    expectKeySteps({
        {"a first sale", [&] { sale("s1", "V000001"); }, false},
        // Folios stay unique per device through the counter, not through the schema.
        {"a second sale with the same folio", [&] { sale("s2", "V000001"); }, false},
        {"a sale under an id already used", [&] { sale("s1", "V000002"); }, true},
        {"a counter for a device", [&] { saleFolio("d1", 2); }, false},
        {"the layaway counter of the same device", [&] { saleFolio("layaway:d1", 2); }, false},
        {"a second counter row for the device", [&] { saleFolio("d1", 5); }, true},
        {"a sale whose inventory flag is 2",
         [&] {
             // Raw SQL writes the flag as the plain number 2. The id s3 is new, so the primary key
             // has no part in the refusal and the CHECK on inventory_tracked causes it.
             db.execute(u"INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, "
                        u"total_cents, payment_type, inventory_tracked) "
                        u"VALUES ('s3', 'V3', 'r1', 'u1', 'd1', 1, 1, 'cash', 2)"_s);
         },
         true},
        {"a recharge amount whose active flag is 2",
         [&] { db.execute(u"INSERT INTO recharge_amounts (id, amount_cents, active) VALUES ('x9', 1000, 2)"_s); },
         true},
        {"a recharge amount switched off",
         [&] { db.execute(u"INSERT INTO recharge_amounts (id, amount_cents, active) VALUES ('x8', 1000, 0)"_s); },
         false},
    });
}

namespace {

/**
 * The allocations' foreign keys on their own tables, beside a batch table of just a key, with the
 * connection pragmas of every open (foreign keys on): the behaviour does not depend on the medicine schema.
 */
class SaleBatchAllocationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = SqlConnection::open(folder.filePath(QStringLiteral("allocations.sqlite")));
        configureKorvelSqlitePragmas(*db);
        db->executeScript(QStringLiteral("CREATE TABLE medicine_batches (id TEXT PRIMARY KEY);"));
        db->executeScript(createTableStatement(SaleItemsTable::declaration()));
        db->executeScript(createTableStatement(SaleBatchAllocationsTable::declaration()));
        for (const char* batch : {"b1", "b2", "b3"})
            db->execute(QStringLiteral("INSERT INTO medicine_batches (id) VALUES (?)"),
                        {QString(QLatin1StringView(batch))});
        for (const char* item : {"i1", "i2"}) {
            // No sales or products table exists here, so this insert depends on sale_items
            // declaring no foreign key to them.
            db->insert(
                SaleItemsTable(),
                SaleItemsCompanion::insert(QLatin1StringView(item), u"s1"_s, u"p1"_s, u"Paracetamol"_s, 3, 100, 300));
        }
        // Line i1 has two allocations and batch b1 is named by two, while b3 stays unused; the
        // deletion tests below rely on this layout.
        allocate("a1", "i1", "b1");
        allocate("a2", "i1", "b2");
        allocate("a3", "i2", "b1");
    }

    void allocate(const char* id, const char* item, const char* batch)
    {
        db->insert(SaleBatchAllocationsTable(),
                   SaleBatchAllocationsCompanion::insert(QLatin1StringView(id), QLatin1StringView(item),
                                                         QLatin1StringView(batch), 1.5));
    }

    // Sorted by id so that results can be compared as lists. The table name is put into the text
    // because SQL binds values, not identifiers.
    QStringList ids(const char* table)
    {
        QStringList found;
        db->query(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(QLatin1StringView(table)), {},
                  [&](const SqlRow& row) { found << row.text(0); });
        return found;
    }

    // The code is compared in its extended form: a foreign key violation is 787, while the plain
    // constraint code 19 would also cover a duplicate key or a failed CHECK. An exception of
    // another type is not caught here and fails the test in GoogleTest.
    void expectConstraintError(const std::function<void()>& write, int code)
    {
        try {
            write();
            ADD_FAILURE() << "the write went through";
        } catch (const SqlException& error) {
            EXPECT_EQ(error.code(), code) << error.what();
        }
    }

    // Declared before db so that it is destroyed after it: the connection goes first, then the
    // folder that holds its file.
    TempFolder folder;
    std::unique_ptr<SqlConnection> db;
};

} // namespace

TEST_F(SaleBatchAllocationsTest, AnAllocationStartsWithNothingReturned)
{
    EXPECT_EQ(db->scalar(u"SELECT returned_quantity FROM sale_batch_allocations WHERE id = 'a1'"_s), SqlValue(0.0));
}

TEST_F(SaleBatchAllocationsTest, DeletingASaleLineDeletesItsAllocations)
{
    db->execute(u"DELETE FROM sale_items WHERE id = 'i1'"_s);

    EXPECT_EQ(ids("sale_batch_allocations"), QStringList {u"a3"_s});
}

TEST_F(SaleBatchAllocationsTest, ABatchThatAnAllocationNamesCannotBeDeleted)
{
    // The batch key has no ON DELETE clause, so SQLite refuses to remove b1 while a1 and a3 name
    // it. Batch b3 has no allocation and can go, which shows that the refusal comes from the
    // reference.
    expectConstraintError([&] { db->execute(u"DELETE FROM medicine_batches WHERE id = 'b1'"_s); },
                          SQLITE_CONSTRAINT_FOREIGNKEY);
    db->execute(u"DELETE FROM medicine_batches WHERE id = 'b3'"_s);

    EXPECT_EQ(ids("medicine_batches"), (QStringList {u"b1"_s, u"b2"_s}));
    EXPECT_EQ(ids("sale_batch_allocations"), (QStringList {u"a1"_s, u"a2"_s, u"a3"_s}));
}

TEST_F(SaleBatchAllocationsTest, AnAllocationMustNameAnExistingLineAndBatch)
{
    // Each write breaks one key only: a4 names an existing batch and a5 an existing line, so the
    // two foreign keys are proved separately.
    expectConstraintError([&] { allocate("a4", "missing", "b1"); }, SQLITE_CONSTRAINT_FOREIGNKEY);
    expectConstraintError([&] { allocate("a5", "i2", "missing"); }, SQLITE_CONSTRAINT_FOREIGNKEY);

    EXPECT_EQ(ids("sale_batch_allocations"), (QStringList {u"a1"_s, u"a2"_s, u"a3"_s}));
}
