// The movements list's search gives the rows of the plain statement (every audit row tested with LIKE,
// sorted, then cut at the limit), whichever way it finds them, over the whole history and within dates.
#include "repository_test_fixture.h"
#include "support/sqlite_step_counter.h"
#include "support/statement_counter.h"

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** The ids the plain statement lists for @p query: every row tested, sorted, cut at the limit. */
QStringList plainList(SqlConnection& db, const MovementQuery& query)
{
    const auto& [filter, from, to, text, user] = query;
    QString sql = u"SELECT a.id FROM audit_logs AS a LEFT JOIN products AS p ON p.id = a.entity_id"
                  " LEFT JOIN categories AS c ON c.id = p.category_id"
                  " LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id WHERE "_s
        + MovementFilterRules::condition(filter) + u" AND (a.user_id = ?4 OR ?4 IS NULL)"_s;
    if (!text.trimmed().isEmpty())
        sql += u" AND (p.name LIKE ?1 OR c.name LIKE ?1 OR a.reason LIKE ?1)"_s;
    SqlArgs args {QString(u'%' + text.trimmed() + u'%'), std::nullopt, std::nullopt, user};
    if (from) {
        sql += u" AND a.created_at >= ?2"_s;
        args[1] = *from;
    }
    if (to) {
        sql += u" AND a.created_at < ?3"_s;
        args[2] = *to;
    }
    sql += u" ORDER BY a.created_at DESC, a.rowid DESC LIMIT 300"_s;
    QStringList ids;
    db.query(sql, args, [&](const SqlRow& row) { ids << row.text(0); });
    return ids;
}

QStringList listedIds(AuditLogRepository& audit, const MovementQuery& query)
{
    QStringList ids;
    for (const MovementEntry& entry : audit.movements(query))
        ids << entry.log.id;
    return ids;
}

struct SearchCase
{
    const char* name;
    QString text;
};

class MovementSearchTest : public test::RepositoryTest, public ::testing::WithParamInterface<SearchCase>
{
protected:
    MovementSearchTest()
    {
        db.transaction([&] {
            db.execute(u"INSERT INTO categories (id, name) VALUES ('c1', 'Lácteos'), ('c2', 'Galletería')"_s);
            db.execute(u"INSERT INTO products (id, internal_code, name, sale_price_cents, category_id) VALUES"
                       " ('p1', 'P1', 'Leche entera', 2650, 'c1'), ('p2', 'P2', 'Galletas Marías', 1800, 'c2'),"
                       " ('p3', 'P3', 'GALLETAS SALADAS', 2100, NULL), ('p4', 'P4', 'Café \"Oro\"', 9900, NULL)"_s);
            const QString products[] = {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s};
            const QString reasons[] = {u"Venta V%1"_s, u"Ajuste de inventario"_s, u"Devolución venta V%1"_s,
                                       u"Entrada de inventario"_s, u"Cancelación de venta V%1"_s};
            // Three days of history, several rows in some seconds, more "Venta" rows than the list holds.
            // Some rows are stored after newer ones: a replayed sale keeps the time it was made, and the
            // clock is once set back an hour (the rows written meanwhile are newer than the next ones).
            for (int i = 0; i < 420; ++i) {
                const QString reason = reasons[i % 5].contains(u"%1"_s) ? reasons[i % 5].arg(i) : reasons[i % 5];
                const QString user = i % 9 == 0 ? u"u2"_s : u"u1"_s;
                audit().record(products[i % 4], u"product_stock"_s,
                               {.fieldName = u"quantity"_s,
                                .oldValue = u"5"_s,
                                .newValue = u"4"_s,
                                .userId = user,
                                .reason = reason});
                if (i % 50 == 49)
                    audit().record(u"r%1"_s.arg(i), u"sale"_s,
                                   {.userId = user, .reason = u"Venta R%1"_s.arg(i), .createdAt = now.addSecs(-30000)});
                if (i == 300)
                    advance(-3600);
                if (i % 7 == 0)
                    audit().record(u"s%1"_s.arg(i), u"sale"_s, {.reason = u"Venta V%1"_s.arg(i)});
                if (i % 11 == 0)
                    audit().record(products[i % 4], u"product"_s,
                                   {.fieldName = u"salePriceCents"_s, .oldValue = u"1"_s, .newValue = u"2"_s});
                if (i % 13 == 0)
                    audit().record(u"f1"_s, u"family_stock"_s,
                                   {.fieldName = u"quantity"_s,
                                    .oldValue = u"1"_s,
                                    .newValue = u"2"_s,
                                    .reason = u"AJUSTE 50_50 \"lote\""_s});
                if (i % 3 == 0)
                    advance(600);
            }
        });
    }
};

TEST_P(MovementSearchTest, ListsTheRowsOfThePlainStatement)
{
    const QString text = GetParam().text;
    const QDateTime dayStart = now.addDays(-1);
    const std::vector<std::pair<std::optional<QDateTime>, std::optional<QDateTime>>> ranges {
        {std::nullopt, std::nullopt}, {dayStart, dayStart.addSecs(3 * 3600)}, {dayStart, std::nullopt}};
    // The kinds the fixture holds, one that shows several of them, and one that it holds no row of.
    const MovementFilter filters[] = {MovementFilter::all,
                                      MovementFilter::sales,
                                      MovementFilter::returns,
                                      MovementFilter::inventory,
                                      MovementFilter::inventoryExits,
                                      MovementFilter::inventoryEntries,
                                      MovementFilter::priceChanges,
                                      MovementFilter::cash};
    // No cashier, the one of most rows, the one of a few, one with none.
    const std::optional<QString> users[] = {std::nullopt, u"u1"_s, u"u2"_s, u"u9"_s};
    for (const auto& [from, to] : ranges) {
        for (const MovementFilter filter : filters) {
            for (const std::optional<QString>& user : users) {
                const MovementQuery query {.filter = filter, .from = from, .to = to, .query = text, .userId = user};
                SCOPED_TRACE(from ? "with dates" : "dates cleared");
                SCOPED_TRACE(int(filter));
                SCOPED_TRACE(user.value_or(u"nadie"_s).toStdString());
                EXPECT_EQ(listedIds(audit(), query), plainList(db, query));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Searches, MovementSearchTest,
    ::testing::Values(SearchCase {"AccentedReason", u"Devolución"_s},
                      SearchCase {"UnaccentedFindsNoAccent", u"devolucion"_s},
                      SearchCase {"AccentedCapitalIsNotFolded", u"DEVOLUCIÓN"_s},
                      SearchCase {"AccentedProduct", u"marías"_s}, SearchCase {"AccentedCategory", u"lácteos"_s},
                      SearchCase {"AsciiCaseFolded", u"VENTA"_s}, SearchCase {"ManyRowsMatch", u"venta"_s},
                      SearchCase {"ProductNamesInBothCases", u"galletas"_s}, SearchCase {"CategoryOnly", u"Galleter"_s},
                      SearchCase {"OneLetter", u"v"_s}, SearchCase {"OneAccentedLetter", u"é"_s},
                      SearchCase {"TwoLetters", u"50"_s}, SearchCase {"Underscore", u"50_50"_s},
                      SearchCase {"PercentInside", u"aj%inv"_s}, SearchCase {"OnlyWildcards", u"%_"_s},
                      SearchCase {"Quotes", u"\"Oro\""_s}, SearchCase {"QuotedReason", u"\"lote\""_s},
                      SearchCase {"Surrounded", u"  entera  "_s}, SearchCase {"NothingMatches", u"zzzz"_s},
                      SearchCase {"ShortNothingMatches", u"xq"_s}, SearchCase {"NoText", u""_s},
                      SearchCase {"Blank", u"   "_s}, SearchCase {"AcrossWords", u"venta v1"_s},
                      SearchCase {"ReplayedSales", u"venta r"_s}),
    [](const ::testing::TestParamInfo<SearchCase>& row) { return std::string(row.param.name); });

class MovementWindowTest : public test::RepositoryTest
{
};

TEST_F(MovementWindowTest, OlderRowsFillTheListWhenTheFilterPassesOverTheNewestCandidates)
{
    db.execute(u"INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES"
               " ('p1', 'P1', 'Galletas de avena', 1800)"_s);
    db.transaction([&] {
        audit().record(u"cm-1"_s, u"cash_movement"_s,
                       {.fieldName = u"amount_cents"_s,
                        .newValue = u"5000"_s,
                        .reason = u"Entrada de efectivo: galletas a granel"_s});
        for (int i = 0; i < 700; ++i) {
            advance(60);
            audit().record(
                u"p1"_s, u"product_stock"_s,
                {.fieldName = u"quantity"_s, .oldValue = u"5"_s, .newValue = u"4"_s, .reason = u"Venta V%1"_s.arg(i)});
        }
    });
    const QString cashRow = db.scalar(u"SELECT id FROM audit_logs WHERE entity_type = 'cash_movement'"_s)->toText();
    const QString newestStockRow = db.scalar(u"SELECT id FROM audit_logs ORDER BY created_at DESC LIMIT 1"_s)->toText();

    const MovementQuery cash {.filter = MovementFilter::cash, .query = u"galletas"_s};
    const std::vector<MovementEntry> cashList = audit().movements(cash);
    ASSERT_EQ(cashList.size(), 1u);
    EXPECT_EQ(cashList.front().log.id, cashRow);

    const std::vector<MovementEntry> all = audit().movements({.query = u"galletas"_s});
    ASSERT_EQ(all.size(), size_t(AuditLogRepository::ListLimit));
    EXPECT_EQ(all.front().log.id, newestStockRow);
}

class MovementProductReadTest : public test::RepositoryTest
{
};

// A text naming more products than an index query names one by one, whose rows are few among the newest:
// their rows are read product by product. A row found both by its reason and by its product, and a product
// with rows of both types (stock and price), are listed once, and the list is the plain statement's.
TEST_F(MovementProductReadTest, ListsEachRowOnceWhenProductsAreReadOneByOne)
{
    db.transaction([&] {
        db.execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
                   " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                   " SELECT 'c-' || i, 'C' || i, 'Caja de cerillos ' || i, 500 FROM n"_s);
        for (int i = 0; i < 8000; ++i) {
            advance(60);
            const QString user = i % 3 == 0 ? u"u2"_s : u"u1"_s;
            if (i % 10 != 0) {
                audit().record(u"d-%1"_s.arg(i % 20), u"product_stock"_s,
                               {.fieldName = u"quantity"_s,
                                .oldValue = u"5"_s,
                                .newValue = u"4"_s,
                                .userId = user,
                                .reason = u"Venta V%1"_s.arg(i)});
                continue;
            }
            // More products than the list holds rows, most with rows of both types.
            const QString product = u"c-%1"_s.arg((i / 10) % 290);
            if (i % 30 == 0)
                audit().record(
                    product, u"product"_s,
                    {.fieldName = u"salePriceCents"_s, .oldValue = u"500"_s, .newValue = u"550"_s, .userId = user});
            else
                audit().record(product, u"product_stock"_s,
                               {.fieldName = u"quantity"_s,
                                .oldValue = u"5"_s,
                                .newValue = i % 30 == 10 ? u"9"_s : u"4"_s,
                                .userId = user,
                                .reason = i % 30 == 10 ? u"Ajuste por caja rota"_s : u"Venta V%1"_s.arg(i)});
        }
    });
    const MovementFilter filters[] = {MovementFilter::all, MovementFilter::inventory, MovementFilter::inventoryEntries,
                                      MovementFilter::priceChanges};
    const std::optional<QString> users[] = {std::nullopt, u"u1"_s, u"u2"_s};
    for (const MovementFilter filter : filters) {
        for (const std::optional<QString>& user : users) {
            const MovementQuery query {.filter = filter, .query = u"caja"_s, .userId = user};
            SCOPED_TRACE(int(filter));
            SCOPED_TRACE(user.value_or(u"nadie"_s).toStdString());
            EXPECT_EQ(listedIds(audit(), query), plainList(db, query));
        }
    }
}

struct ReadCase
{
    const char* name;
    MovementQuery query;
    /** The reads of the index. */
    int indexReads;
    size_t rows;
    /**
     * The row (in the order stored) stamped a day ahead, as a clock running fast writes it, when there is
     * one: stored before the newest rows, it is the newest of all.
     */
    int rowOfTomorrow = -1;
};

class MovementReadTest : public test::RepositoryTest, public ::testing::WithParamInterface<ReadCase>
{
};

// A search over the whole history never walks the history: it reads the index, newest stored rows first,
// and stops once the list is full, so the rows it reads follow the rows the filter, the user and the text
// show. A second read covers the rows stored just before the last one kept when one of them is newer
// (the time fence alone cannot tell for the rows of its last block, which rows stored in time order
// leave behind at every full list). A text of one or two characters first searches the filter's newest
// rows (found by a first read), which a common one fills.
TEST_P(MovementReadTest, ReadsTheIndexNotTheHistory)
{
    db.transaction([&] {
        for (int i = 0; i < AuditLogRepository::ShortTextRows + 100; ++i) {
            advance(60);
            audit().record(u"p1"_s, u"product_stock"_s,
                           {.fieldName = u"quantity"_s,
                            .oldValue = u"5"_s,
                            .newValue = u"4"_s,
                            .userId = u"u1"_s,
                            .reason = u"Venta V%1"_s.arg(i),
                            .createdAt = i == GetParam().rowOfTomorrow ? std::optional(now.addDays(1)) : std::nullopt});
        }
    });
    const ReadCase& row = GetParam();
    test::StatementCounter walks(db, {"INDEXED BY idx_audit_logs_created_at"});
    test::StatementCounter indexReads(db, {"audit_search MATCH"});
    const std::vector<MovementEntry> list = audit().movements(row.query);
    EXPECT_EQ(walks.count(), 0);
    EXPECT_EQ(indexReads.count(), row.indexReads);
    EXPECT_EQ(list.size(), row.rows);
    if (row.rowOfTomorrow >= 0 && !list.empty())
        EXPECT_EQ(list.front().log.reason, u"Venta V%1"_s.arg(row.rowOfTomorrow));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, MovementReadTest,
    ::testing::Values(ReadCase {"WordTheFilterHides", {.filter = MovementFilter::cash, .query = u"venta"_s}, 1, 0},
                      ReadCase {"ShortTextOfNothing", {.query = u"zq"_s}, 3, 0},
                      ReadCase {"ShortTextOfMany", {.filter = MovementFilter::inventoryExits, .query = u"V"_s}, 2, 300},
                      ReadCase {"WordOfMany", {.query = u"venta"_s}, 1, 300},
                      ReadCase {"WordOfManyOneStoredEarlierIsNewest", {.query = u"venta"_s}, 2, 300, 380},
                      ReadCase {"WordOfManyOneLongBeforeIsNewest", {.query = u"venta"_s}, 2, 300, 3},
                      ReadCase {"CashierWithoutRows", {.userId = u"u9"_s}, 1, 0},
                      ReadCase {"CashierOfMany", {.userId = u"u1"_s}, 1, 300},
                      ReadCase {"TextNothingHolds", {.query = u"venta ve"_s}, 1, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

struct CostCase
{
    const char* name;
    MovementQuery query;
};

class MovementCostTest : public test::RepositoryTest, public ::testing::WithParamInterface<CostCase>
{
protected:
    MovementCostTest()
    {
        db.transaction([&] {
            db.execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99)"
                       " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                       " SELECT 'r-' || i, 'R' || i, 'Refresco retornable ' || i, 1500 FROM n"_s);
            db.execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)"
                       " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                       " SELECT 'p-' || i, 'P' || i, 'Producto ' || i, 1000 FROM n"_s);
            // More products of that name than an index query names one by one, with no rows at all.
            db.execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
                       " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                       " SELECT 'x-' || i, 'X' || i, 'Producto sin movimientos ' || i, 1000 FROM n"_s);
            // The returnable drinks were sold first, and never since.
            for (int i = 0; i < 400; ++i)
                record(u"r-%1"_s.arg(i % 100), i);
            // A clock that ran a month ahead, set right at once.
            record(u"p-1"_s, 400, now.addDays(30));
            // A cashier of many sales, who once adjusted ten of the other products.
            for (int i = 0; i < AuditLogRepository::ShortTextRows + 100; ++i)
                audit().record(u"s-u3-%1"_s.arg(i), u"sale"_s, {.userId = u"u3"_s, .reason = u"Venta U%1"_s.arg(i)});
            for (int i = 0; i < 10; ++i)
                audit().record(u"p-%1"_s.arg(i), u"product_stock"_s,
                               {.fieldName = u"quantity"_s,
                                .oldValue = u"5"_s,
                                .newValue = u"6"_s,
                                .userId = u"u3"_s,
                                .reason = u"Conteo"_s});
        });
        addHistory(1000);
    }

    /** @p rows more rows of the other products: sales with their stock rows, adjustments, price changes. */
    void addHistory(int rows)
    {
        db.transaction([&] {
            for (int i = 0; i < rows; ++i) {
                const QString product = u"p-%1"_s.arg(i % 50);
                if (i % 3 == 2)
                    audit().record(product, u"product"_s,
                                   {.fieldName = u"salePriceCents"_s,
                                    .oldValue = u"100"_s,
                                    .newValue = u"120"_s,
                                    .userId = u"u2"_s,
                                    .reason = u"Precio del producto"_s});
                else if (i % 5 == 4)
                    audit().record(u"s-%1"_s.arg(_stored), u"sale"_s, {.reason = u"Venta V%1"_s.arg(_stored)});
                else
                    record(product, _stored);
                ++_stored;
            }
        });
    }

    /** A stock row of @p product: a sale's, or one in three an adjustment upwards. */
    void record(const QString& product, int number, std::optional<QDateTime> at = std::nullopt)
    {
        advance(60);
        const bool adjustment = number % 3 == 0;
        audit().record(product, u"product_stock"_s,
                       {.fieldName = u"quantity"_s,
                        .oldValue = u"5"_s,
                        .newValue = adjustment ? u"9"_s : u"4"_s,
                        .userId = u"u1"_s,
                        .reason = adjustment ? u"Ajuste de inventario"_s : u"Venta V%1"_s.arg(number),
                        .createdAt = at});
        _stored = std::max(_stored, number + 1);
    }

    /** The virtual machine steps of one list of @p query, which must be the plain statement's. */
    long long stepsOf(const MovementQuery& query)
    {
        EXPECT_EQ(listedIds(audit(), query), plainList(db, query));
        test::SqliteStepCounter steps(db.handle());
        audit().movements(query);
        return steps.steps();
    }

    int _stored = 0;
};

// Rows stored since the rows a list is made of cost it nothing: not when one older row is stamped ahead
// (the list reads that row's block again, not every row since), nor when the text names more products
// than the index query can name and their rows are old (each product's rows are read from its own index)
// or most of their rows are not shown (the filter hides them, or another cashier made them), nor when a common
// reason holds the text's words apart ("de de" in "Ajuste de inventario"). Each list is also the plain
// statement's: a product row found both by its reason and by its product, or a product with rows of both
// types, is listed once.
TEST_P(MovementCostTest, DoesNotGrowWithTheRowsStoredSince)
{
    const MovementQuery query = GetParam().query;
    const long long before = stepsOf(query);
    addHistory(4000);
    const long long after = stepsOf(query);
    EXPECT_LT(after, before * 3 / 2) << before << " steps before";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MovementCostTest,
    ::testing::Values(CostCase {"StampedAheadNoText", {}}, CostCase {"StampedAheadWord", {.query = u"venta"_s}},
                      CostCase {"StampedAheadExits", {.filter = MovementFilter::inventoryExits, .query = u"venta"_s}},
                      CostCase {"ManyOldProducts", {.query = u"retornable"_s}},
                      CostCase {"ManyOldProductsExits",
                                {.filter = MovementFilter::inventoryExits, .query = u"retornable"_s}},
                      CostCase {"ManyOldProductsAdjustments",
                                {.filter = MovementFilter::inventoryAdjustments, .query = u"retornable"_s}},
                      CostCase {"ManyOldProductsOfACashier", {.query = u"retornable"_s, .userId = u"u1"_s}},
                      CostCase {"ManyProductsAlsoFoundByReason", {.query = u"producto"_s}},
                      CostCase {"ManyProductsAlsoFoundByReasonPrices",
                                {.filter = MovementFilter::priceChanges, .query = u"producto"_s}},
                      CostCase {"ManyProductsOfACashierPrices",
                                {.filter = MovementFilter::priceChanges, .query = u"producto"_s, .userId = u"u2"_s}},
                      CostCase {"ManyProductsOfACashier", {.query = u"producto"_s, .userId = u"u1"_s}},
                      CostCase {"ManyProductsACashierTouchedLongAgo", {.query = u"producto"_s, .userId = u"u3"_s}},
                      CostCase {"WordsOfACommonReasonApart", {.query = u"de de"_s}},
                      CostCase {"WordsOfACommonReasonApartAdjustments",
                                {.filter = MovementFilter::inventoryAdjustments, .query = u"de de"_s}}),
    [](const ::testing::TestParamInfo<CostCase>& row) { return std::string(row.param.name); });

} // namespace
