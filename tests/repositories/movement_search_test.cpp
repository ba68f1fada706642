// The movements list's search gives the rows of the plain statement (every audit row tested with LIKE,
// sorted, then cut at the limit), whichever way it finds them, over the whole history and within dates.
#include "database/audit_log_store.h"
#include "repository_test_fixture.h"

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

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
            for (int i = 0; i < 420; ++i) {
                const QString reason = reasons[i % 5].contains(u"%1"_s) ? reasons[i % 5].arg(i) : reasons[i % 5];
                audit().record(products[i % 4], u"product_stock"_s,
                               {.fieldName = u"quantity"_s, .oldValue = u"5"_s, .newValue = u"4"_s, .reason = reason});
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

    /** The ids the plain statement lists for @p text under @p filter, within [from, to) when given. */
    QStringList expected(MovementFilter filter, const QString& text, const std::optional<QDateTime>& from,
                         const std::optional<QDateTime>& to)
    {
        QString sql = u"SELECT a.id FROM audit_logs AS a LEFT JOIN products AS p ON p.id = a.entity_id"
                      " LEFT JOIN categories AS c ON c.id = p.category_id"
                      " LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id WHERE "_s
            + MovementFilterRules::condition(filter) + u" AND (p.name LIKE ?1 OR c.name LIKE ?1 OR a.reason LIKE ?1)"_s;
        SqlArgs args {QString(u'%' + text.trimmed() + u'%')};
        if (from) {
            sql += u" AND a.created_at >= ?2"_s;
            args.push_back(*from);
        }
        if (to) {
            sql += u" AND a.created_at < ?3"_s;
            args.resize(2);
            args.push_back(*to);
        }
        sql += u" ORDER BY a.created_at DESC, a.rowid DESC LIMIT 300"_s;
        QStringList ids;
        db.query(sql, args, [&](const SqlRow& row) { ids << row.text(0); });
        return ids;
    }

    /** The ids movementsStatement() lists along @p path, reading the newest @p window candidates. */
    QStringList along(const MovementQuery& query, MovementSearchPath path, std::optional<int> window = std::nullopt)
    {
        QStringList ids;
        const std::optional<QString> reasonMatch = audit().movementSearchPlan(query).reasonMatch;
        // The statement reads five joined texts, then the audit columns, the id first.
        db.query(AuditLogRepository::movementsStatement(query, path),
                 AuditLogRepository::movementsArguments(query, path, window, reasonMatch),
                 [&](const SqlRow& row) { ids << row.text(5); });
        return ids;
    }

    QStringList listed(const MovementQuery& query)
    {
        QStringList ids;
        for (const MovementEntry& entry : audit().movements(query))
            ids << entry.log.id;
        return ids;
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
    for (const auto& [from, to] : ranges) {
        for (const MovementFilter filter : filters) {
            const MovementQuery query {.filter = filter, .from = from, .to = to, .query = text};
            const QStringList want = expected(filter, text, from, to);
            SCOPED_TRACE(from ? "with dates" : "dates cleared");
            SCOPED_TRACE(int(filter));
            EXPECT_EQ(listed(query), want);
            EXPECT_EQ(along(query, MovementSearchPath::gather), want);
            EXPECT_EQ(along(query, MovementSearchPath::walk), want);
            // The newest candidates give the newest rows: the whole list once they fill it.
            for (const int window : {1, 37, 400}) {
                const QStringList newest = along(query, MovementSearchPath::gather, window);
                EXPECT_EQ(newest, want.mid(0, newest.size())) << window;
                if (newest.size() == AuditLogRepository::ListLimit) {
                    EXPECT_EQ(newest, want) << window;
                }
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
                      SearchCase {"ShortNothingMatches", u"xq"_s}),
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
        for (int i = 0; i < AuditLogRepository::GatherWindow + 100; ++i) {
            advance(60);
            audit().record(
                u"p1"_s, u"product_stock"_s,
                {.fieldName = u"quantity"_s, .oldValue = u"5"_s, .newValue = u"4"_s, .reason = u"Venta V%1"_s.arg(i)});
        }
    });
    const QString cashRow = db.scalar(u"SELECT id FROM audit_logs WHERE entity_type = 'cash_movement'"_s)->toText();
    const QString newestStockRow = db.scalar(u"SELECT id FROM audit_logs ORDER BY created_at DESC LIMIT 1"_s)->toText();

    const MovementQuery cash {.filter = MovementFilter::cash, .query = u"galletas"_s};
    ASSERT_EQ(audit().movementSearchPlan(cash).window, AuditLogRepository::GatherWindow);
    const std::vector<MovementEntry> cashList = audit().movements(cash);
    ASSERT_EQ(cashList.size(), 1u);
    EXPECT_EQ(cashList.front().log.id, cashRow);

    const std::vector<MovementEntry> all = audit().movements({.query = u"galletas"_s});
    ASSERT_EQ(all.size(), size_t(AuditLogRepository::ListLimit));
    EXPECT_EQ(all.front().log.id, newestStockRow);
}

// The rows a search reads follow the rows the filter shows: a word many hidden rows hold, or a short
// text that nothing holds, is looked up in the index instead of walking the whole history.
TEST_F(MovementWindowTest, ASearchReadsOnlyTheCandidatesTheFilterShows)
{
    db.transaction([&] {
        for (int i = 0; i < AuditLogRepository::GatherWindow + 100; ++i) {
            advance(60);
            audit().record(
                u"p1"_s, u"product_stock"_s,
                {.fieldName = u"quantity"_s, .oldValue = u"5"_s, .newValue = u"4"_s, .reason = u"Venta V%1"_s.arg(i)});
        }
    });
    const MovementQuery hidden {.filter = MovementFilter::cash, .query = u"venta"_s};
    const MovementQuery shortText {.query = u"zq"_s};
    for (const MovementQuery& query : {hidden, shortText}) {
        const MovementSearchPlan plan = audit().movementSearchPlan(query);
        EXPECT_EQ(plan.path, MovementSearchPath::gather) << query.query.toStdString();
        EXPECT_FALSE(plan.window.has_value()) << query.query.toStdString();
        EXPECT_TRUE(audit().movements(query).empty());
    }
    EXPECT_EQ(audit().movements({.filter = MovementFilter::inventoryExits, .query = u"V"_s}).size(),
              size_t(AuditLogRepository::ListLimit));
}

TEST(AuditReasonCandidates, LooksUpEveryRunBetweenWildcardsUnderEachKind)
{
    const QChar one(0xE001);
    const QChar two(0xE002);
    const std::vector<std::tuple<QString, std::vector<int>, std::optional<QString>>> cases {
        {u"ab"_s, {1}, u"(\"%1a%1b%1\")"_s.arg(one)},
        {u"a_b%c"_s, {1}, u"(\"%1a%1\" AND \"%1b%1\" AND \"%1c%1\")"_s.arg(one)},
        {u"v"_s, {1, 2}, u"(\"%1v%1\") OR (\"%2v%2\")"_s.arg(one, two)},
        {u"\"x"_s, {2}, u"(\"%1\"\"%1x%1\")"_s.arg(two)},
        {u"%_"_s, {1}, std::nullopt},
    };
    for (const auto& [text, kinds, match] : cases)
        EXPECT_EQ(AuditLogStore::reasonCandidates(text, kinds), match) << text.toStdString();
    // No stored kind passes the filter: a phrase of kind 0, under which nothing is stored.
    EXPECT_EQ(AuditLogStore::reasonCandidates(u"ab"_s, {}), u"(\"%1a%1b%1\")"_s.arg(QChar(0xE000)));
}

} // namespace
