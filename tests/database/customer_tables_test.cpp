/*
 * Checks the tables for clients, their debts, layaways and quotes against a real SQLite file. The
 * fixture gives each test a new database, and the tests write through db and read back over the
 * same connection, so no rows pass from one test to another. Two tests compare SQL text made from
 * the declarations; the others store rows to see which defaults, unique keys and checks take
 * effect. Most cases are closures handed to the shared expect helpers, which run them in the order
 * listed.
 */
#include "database/korvel_database_test.h"

using namespace Qt::StringLiterals;
using namespace korvel;
using namespace korvel::test;

namespace {

// Must stay equal to the id 'x1' that expectStoredDefaults writes into its SELECT; under another
// id the inserted row would not be found.
const QString X1 = QStringLiteral("x1");

class CustomerTablesTest : public KorvelDatabaseTest
{
protected:
    // Varies only the id and the source pair and keeps the rest fixed, so a refusal can only come
    // from the primary key or from UNIQUE (source_type, source_id). No client c1 is stored, and
    // the inserts are expected to pass without one.
    void receivable(const char* id, const char* sourceType, const char* sourceId)
    {
        db.insert(ReceivablesTable(),
                  ReceivablesCompanion::insert(QLatin1StringView(id), u"c1"_s, QLatin1StringView(sourceType),
                                               QLatin1StringView(sourceId), u"Venta a crédito V000001"_s, 5000, 5000,
                                               u"u1"_s));
    }

    // Takes the device before the folio, while the companion wants the folio second and the device
    // last. Both are strings, so a swapped pair would still compile.
    void layaway(const char* id, const char* deviceId, const char* folio)
    {
        db.insert(LayawaysTable(),
                  LayawaysCompanion::insert(QLatin1StringView(id), QLatin1StringView(folio), u"c1"_s, 12000, u"u1"_s,
                                            QLatin1StringView(deviceId)));
    }
};

} // namespace

// The helper compares the text in sqlite_master with the generated statement, less its IF NOT
// EXISTS, which SQLite does not keep. A table that is missing ends the helper at once, so the
// tables after it in the list are not compared.
TEST_F(CustomerTablesTest, ANewDatabaseCreatesEveryCustomerCreditAndQuoteTableAsDeclared)
{
    expectCreatedAsDeclared(db,
                            {&ClientsTable::declaration(), &ClientProductPricesTable::declaration(),
                             &MembershipsTable::declaration(), &ReceivablesTable::declaration(),
                             &ReceivablePaymentsTable::declaration(), &LayawaysTable::declaration(),
                             &LayawayItemsTable::declaration(), &QuotesTable::declaration(),
                             &QuoteItemsTable::declaration(), &QuoteFoliosTable::declaration()});
}

TEST_F(CustomerTablesTest, TablesEndWithTheirPrimaryAndUniqueKeys)
{
    // The fragments are written out by hand because the test above compares two texts that both
    // come from the declaration, and a wrong key in the declaration would pass there.
    const std::vector<std::pair<const TableDecl*, const char*>> endings = {
        {&ReceivablesTable::declaration(), R"(, PRIMARY KEY ("id"), UNIQUE ("source_type", "source_id"));)"},
        {&ReceivablePaymentsTable::declaration(),
         R"("created_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', )"
         R"(CURRENT_TIMESTAMP) AS INTEGER)), PRIMARY KEY ("id"));)"},
        {&LayawaysTable::declaration(), R"(, PRIMARY KEY ("id"), UNIQUE ("device_id", "folio"));)"},
        {&QuoteFoliosTable::declaration(),
         R"(("device_id" TEXT NOT NULL, "next_value" INTEGER NOT NULL, )"
         R"(PRIMARY KEY ("device_id"));)"},
        {&ClientsTable::declaration(),
         R"("discount_bps" INTEGER NULL, "archived" INTEGER NOT NULL DEFAULT 0 )"
         R"(CHECK ("archived" IN (0, 1)), )"},
    };
    for (const auto& [table, ending] : endings) {
        SCOPED_TRACE(table->sqlName);
        // A search anywhere in the statement, since the fragment for clients stops at a comma
        // before the keys. The other fragments carry the closing parenthesis and semicolon
        // themselves.
        EXPECT_TRUE(createTableStatement(*table).contains(QString::fromUtf8(ending)))
            << qPrintable(createTableStatement(*table));
    }
}

TEST_F(CustomerTablesTest, AnInsertOfTheRequiredFieldsStoresTheDeclaredDefaults)
{
    // Local time, but the expected start_date below is converted from this same value, so the
    // result does not depend on the time zone of the machine.
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
    // Each case writes to its own table, so all of them can use the id x1. Every column with a
    // default is left out of the insert, apart from the quantity of layaway_items, which has to be
    // given.
    const std::vector<StoredDefaults> cases = {
        {"clients",
         [](SqlConnection& c) { c.insert(ClientsTable(), ClientsCompanion::insert(X1, u"Ana"_s)); },
         {{"phone", nullptr}, {"notes", nullptr}, {"discount_bps", nullptr}, {"archived", 0}},
         {"created_at", "updated_at"}},
        {"client_product_prices",
         [](SqlConnection& c) {
             c.insert(ClientProductPricesTable(), ClientProductPricesCompanion::insert(X1, u"c1"_s, u"p1"_s, 1800));
         },
         {},
         {"created_at", "updated_at"}},
        {"memberships",
         [&](SqlConnection& c) {
             // This closure holds start by reference, so the cases must run before the test body
             // ends, as the loop below does.
             c.insert(MembershipsTable(),
                      MembershipsCompanion::insert(X1, u"c1"_s, u"Mensual"_s, start, start.addMonths(1)));
         },
         {{"plan_product_id", nullptr}, {"start_date", start.toSecsSinceEpoch()}},
         {"created_at", "updated_at"}},
        {"receivables",
         [](SqlConnection& c) {
             c.insert(
                 ReceivablesTable(),
                 ReceivablesCompanion::insert(X1, u"c1"_s, u"manual"_s, X1, u"Adeudo manual"_s, 3000, 3000, u"u1"_s));
         },
         {{"status", u"open"_s}, {"due_at", nullptr}},
         {"created_at", "updated_at"}},
        {"receivable_payments",
         [](SqlConnection& c) {
             c.insert(ReceivablePaymentsTable(),
                      ReceivablePaymentsCompanion::insert(X1, u"rc1"_s, u"r1"_s, u"u1"_s, 1000, u"cash"_s));
         },
         {{"notes", nullptr}},
         {"created_at"}},
        {"layaways",
         [](SqlConnection& c) {
             c.insert(LayawaysTable(), LayawaysCompanion::insert(X1, u"A000001"_s, u"c1"_s, 12000, u"u1"_s, u"d1"_s));
         },
         {{"status", u"open"_s}, {"notes", nullptr}, {"due_at", nullptr}},
         {"created_at", "updated_at"}},
        {"layaway_items",
         [](SqlConnection& c) {
             // 0.125 × 8000 = 1000, so the figures agree. 0.125 is a power of two and comes back
             // from a REAL column exactly, which lets the check compare for equality.
             c.insert(LayawayItemsTable(),
                      LayawayItemsCompanion::insert(X1, u"l1"_s, u"p1"_s, u"Chiles"_s, 0.125, 8000, 1000));
         },
         {{"quantity", 0.125}},
         {}},
        {"quotes",
         [](SqlConnection& c) {
             c.insert(QuotesTable(), QuotesCompanion::insert(X1, u"C000001"_s, 4500, u"u1"_s, u"d1"_s));
         },
         {{"status", u"open"_s}, {"client_id", nullptr}, {"converted_sale_id", nullptr}, {"notes", nullptr}},
         {"created_at"}},
        {"quote_items",
         [](SqlConnection& c) {
             c.insert(QuoteItemsTable(), QuoteItemsCompanion::insert(X1, u"q1"_s, u"Pan"_s, 500, 500));
         },
         {{"quantity", 1.0}, {"product_id", nullptr}},
         {}},
    };
    for (const StoredDefaults& each : cases)
        expectStoredDefaults(db, each);
}

TEST_F(CustomerTablesTest, SqliteEnforcesTheUniqueKeysAndChecks)
{
    // Client and product are the same in every call; only the id differs, so the second call
    // repeats the pair under a new primary key.
    const auto clientPrice = [&](const char* id) {
        db.insert(ClientProductPricesTable(),
                  ClientProductPricesCompanion::insert(QLatin1StringView(id), u"c1"_s, u"p1"_s, 1800));
    };
    // The order matters, as a refused step collides with a row an earlier step stored: r2 repeats
    // (sale, s1) of r1, while r3 passes because its pair is (layaway, s1). The client in the last
    // step has every required column, which leaves the CHECK on archived as the reason for the
    // refusal.
    expectKeySteps({
        {"the debt of a sale", [&] { receivable("r1", "sale", "s1"); }, false},
        {"a second debt of the same sale", [&] { receivable("r2", "sale", "s1"); }, true},
        {"the debt of a layaway with the same source id", [&] { receivable("r3", "layaway", "s1"); }, false},
        {"the debt of another sale", [&] { receivable("r4", "sale", "s2"); }, false},
        {"a layaway A000001 on d1", [&] { layaway("l1", "d1", "A000001"); }, false},
        {"a layaway A000001 on d2", [&] { layaway("l2", "d2", "A000001"); }, false},
        {"a second layaway A000001 on d1", [&] { layaway("l3", "d1", "A000001"); }, true},
        // One price per client and product is kept by the repository, not by the schema.
        {"a client price", [&] { clientPrice("cp1"); }, false},
        {"a second price for the same client and product", [&] { clientPrice("cp2"); }, false},
        {"a client archived as 2",
         [&] { db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c9', 'Luis', 2)"_s); }, true},
    });
    // r1, r3 and r4 remain, and below l1 and l2: a refused insert leaves no row behind.
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM receivables"_s)->toInteger(), 3);
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM layaways"_s)->toInteger(), 2);
}

// The same companion, with only two fields set, goes through both paths. An update checks the
// fields that are present, whereas an insert also asks for the required ones that are absent.
TEST_F(CustomerTablesTest, AStatusChangePassesAsAnUpdateButNotAsAnInsert)
{
    layaway("l1", "d1", "A000001");
    LayawaysCompanion change;
    change.status = u"paid"_s;
    change.updatedAt = QDateTime::currentDateTime();

    EXPECT_EQ(db.update(LayawaysTable(), change, u"id = ?"_s, {u"l1"_s}), 1);
    try {
        db.insert(LayawaysTable(), change);
        // Records the failure without throwing, so the handler below does not swallow it.
        ADD_FAILURE() << "the insert went through";
    } catch (const InvalidDataException& error) {
        // The message gives each bad field its own line, under its C++ name and not its column
        // name. The leading newline and the colon pin the whole name, so "id" is not found inside
        // "clientId".
        for (const char* field : {"id", "folio", "clientId", "totalCents", "createdBy", "deviceId"})
            EXPECT_TRUE(error.message().contains(u'\n' + QLatin1StringView(field) + u':')) << field;
        EXPECT_FALSE(error.message().contains(u"\nstatus:"_s)) << error.what();
    }
    EXPECT_EQ(db.scalar(u"SELECT status FROM layaways WHERE id = 'l1'"_s)->toText(), u"paid"_s);
}
