// The report reads on a seeded database: which sales count, how amounts and quantities add up, the
// orders the screens rely on, and the local dates and times of the weekday reports. The tuned reads are
// also checked against the plain statements (every line joined to its sale, grouped in memory).
#include "repository_test_fixture.h"
#include "repositories/reports_repository.h"
#include "support/case_name.h"

#include <QDate>
#include <QSet>
#include <QTime>
#include <cmath>
#include <ctime>
#include <map>

using namespace korvel;
using namespace korvel::test;

namespace {

// Builds a local time; the default of noon keeps a sale well inside its date when the hour does
// not matter to the case.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

/** Sales, lines, returns and products written straight into the tables, with the times the case needs. */
class ReportsTest : public RepositoryTest
{
public:
    // Only these two users exist, so a sale under another id stands for a cashier who is no longer
    // known. The clock is fixed for repeatable windows, and tests that count back from today set
    // their own value before reading.
    ReportsTest()
    {
        db.execute(QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES"
                                  " ('u-ana', 'Ana', 'x', 'cashier'), ('u-beto', 'Beto', 'x', 'cashier')"));
        now = at(2025, 3, 20, 10);
    }

    ReportsRepository& reports() { return repositories.reports(); }

    // Writes no stock row, so a product has none until setStock() is called. The price is a
    // constant, because the amounts in these tests come from the sale lines.
    void addProduct(const QString& id, const QString& name, const QString& unit = QStringLiteral("pieza"))
    {
        db.execute(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents, unit)"
                                  " VALUES (?, ?, ?, 1000, ?)"),
                   {id, QString(QStringLiteral("I-") + id), name, unit});
    }

    // The row's id is derived from the product's, so this is meant to be called once per product.
    void setStock(const QString& productId, double quantity)
    {
        db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"),
                   {QString(QStringLiteral("st-") + productId), productId, quantity});
    }

    // A column name cannot be bound as a parameter and is put into the statement as text, so it
    // has to be one of the listed names. The assertion returns from this helper only; the calling
    // test goes on, already marked as failed.
    void setColumn(const QString& productId, const QString& column, const SqlValue& value)
    {
        static const QSet<QString> allowed {QStringLiteral("min_stock_quantity"), QStringLiteral("archived"),
                                            QStringLiteral("active"), QStringLiteral("category_id")};
        ASSERT_TRUE(allowed.contains(column));
        db.execute(QStringLiteral("UPDATE products SET %1 = ? WHERE id = ?").arg(column), {value, productId});
    }

    // Stores the sale without lines and returns its id for addLine(). The total is whatever the
    // caller passes and is not derived from lines, so a test that reads both has to keep them in
    // step itself.
    QString addSale(const QDateTime& when, const QString& user = QStringLiteral("u-ana"), qint64 total = 1000,
                    const QString& status = QStringLiteral("completed"), const QString& registerId = QStringLiteral("r-1"))
    {
        // The counter is raised here once and read again for the folio, so sale s-3 carries folio
        // V3.
        const QString id = QStringLiteral("s-%1").arg(++_sales);
        db.execute(QStringLiteral("INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents,"
                                  " total_cents, payment_type, status, created_at) VALUES (?, ?, ?, ?, 'KV', ?, ?,"
                                  " 'cash', ?, ?)"),
                   {id, QStringLiteral("V%1").arg(_sales), registerId, user, total, total, status, when});
        return id;
    }

    // The tests fill this by position: quantity, subtotal, charged, cost. Subtotal and charged are
    // for the whole line, while cost is per unit, so {3, 4000, nullopt, 1050} sells for 4000 and
    // costs 3150. Without a charged amount the plain subtotal counts.
    struct Line
    {
        double quantity = 1;
        qint64 subtotal = 1000;
        std::optional<qint64> charged;
        std::optional<qint64> cost;
    };

    // The name snapshot is the same text on every line and the unit price is 0. A report that took
    // its name or amount from those columns would therefore fail its comparison.
    QString addLine(const QString& saleId, const QString& productId, const Line& line)
    {
        const QString id = QStringLiteral("i-%1").arg(++_lines);
        db.execute(QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity,"
                                  " unit_price_cents, subtotal_cents, charged_subtotal_cents,"
                                  " cost_price_cents_snapshot) VALUES (?, ?, ?, 'instantánea', ?, 0, ?, ?, ?)"),
                   {id, saleId, productId, line.quantity, line.subtotal, line.charged, line.cost});
        return id;
    }

    /** One sale of one line at @p when. */
    QString sell(const QString& productId, const QDateTime& when) { return sell(productId, when, Line()); }
    // Returns the id of the line, not of the sale, because that is what addReturn() takes. The
    // sale's total is the line's plain subtotal, even when a charged amount is given.
    QString sell(const QString& productId, const QDateTime& when, const Line& line,
                 const QString& status = QStringLiteral("completed"))
    {
        const QString sale = addSale(when, QStringLiteral("u-ana"), line.subtotal, status);
        return addLine(sale, productId, line);
    }

    // The item must already exist, since its sale is looked up from it. The refund and date are
    // free, so a return can fall outside the range of its sale. The product id written is the
    // constant 'p' whatever the line sold; the line is the link to the real product and its cost.
    void addReturn(const QString& itemId, double quantity, qint64 refund, const QDateTime& when)
    {
        const SqlValue sale = *db.scalar(QStringLiteral("SELECT sale_id FROM sale_items WHERE id = ?"), {itemId});
        db.execute(QStringLiteral("INSERT INTO sale_returns (id, sale_id, sale_item_id, product_id,"
                                  " product_name_snapshot, quantity_returned, refund_cents, reason, register_id,"
                                  " user_id, created_at) VALUES (?, ?, ?, 'p', 'x', ?, ?, 'r', 'r-1', 'u-ana', ?)"),
                   {QStringLiteral("ret-%1").arg(++_returns), sale, itemId, quantity, refund, when});
    }

private:
    // The counters start over with each test's fixture and keep the generated ids unique within
    // it.
    int _sales = 0;
    int _lines = 0;
    int _returns = 0;
};

// --- Profit -------------------------------------------------------------------------------------------

const QDateTime rangeFrom = at(2025, 3, 1, 0);
// The end is exclusive: midnight of the 16th keeps all of 15 March inside and leaves the first
// moment of the 16th out.
const QDateTime rangeTo = at(2025, 3, 16, 0);

// The seed runs on the test's own fixture, which is why the helpers above are public. The expected
// values are, in order, revenue, cost and the number of sold lines without a cost.
struct ProfitCase
{
    std::string name;
    std::function<void(ReportsTest&)> seed;
    ProfitSummary expected;
};

class ProfitSummaryTest : public ReportsTest, public testing::WithParamInterface<ProfitCase>
{
};

TEST_P(ProfitSummaryTest, AddsUpTheRange)
{
    // The product has to exist before the seed runs, because the seeds only add sales and returns
    // of 'p'.
    addProduct(QStringLiteral("p"), QStringLiteral("Pan"));
    GetParam().seed(*this);
    EXPECT_EQ(reports().profitSummary(rangeFrom, rangeTo), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfitSummaryTest,
    testing::Values(
        ProfitCase {"NothingSold", [](ReportsTest&) {}, {0, 0, 0}},
        ProfitCase {"ChargedSubtotalWinsOverThePlainOne",
                    [](ReportsTest& f) {
                        // Revenue is 1000 + 800 = 1800: the first line's 1200 gives way to its
                        // charged 1000, while the second has no charged amount and uses 800. Cost
                        // is 600 + 500 = 1100.
                        f.sell(QStringLiteral("p"), at(2025, 3, 2), {1, 1200, 1000, 600});
                        f.sell(QStringLiteral("p"), at(2025, 3, 3), {1, 800, std::nullopt, 500});
                    },
                    {1800, 1100, 0}},
        ProfitCase {"CostIsSnapshotTimesQuantityRoundedPerLine",
                    [](ReportsTest& f) {
                        // The costs are 3 × 1050 = 3150, 0.333 × 1000 = 333 and 0.5 × 3 = 1.5,
                        // which rounds up to 2. Cutting off the fraction instead would give 3484
                        // in place of 3485.
                        f.sell(QStringLiteral("p"), at(2025, 3, 2), {3, 4000, std::nullopt, 1050});
                        f.sell(QStringLiteral("p"), at(2025, 3, 2), {0.333, 500, std::nullopt, 1000});
                        f.sell(QStringLiteral("p"), at(2025, 3, 2), {0.5, 1, std::nullopt, 3}); // 1.5 → 2
                    },
                    {4501, 3150 + 333 + 2, 0}},
        ProfitCase {"OnlyCompletedSalesInsideTheRangeCount",
                    [](ReportsTest& f) {
                        // The first two sales sit on the first and last minute of the range and
                        // make 300 and 30. The others lie just outside it or are cancelled, and
                        // their 5000 would stand out in the sum if one slipped in.
                        f.sell(QStringLiteral("p"), at(2025, 3, 1, 0), {1, 100, std::nullopt, 10});
                        f.sell(QStringLiteral("p"), at(2025, 3, 15, 23, 59), {1, 200, std::nullopt, 20});
                        f.sell(QStringLiteral("p"), at(2025, 3, 16, 0), {1, 5000, std::nullopt, 10});
                        f.sell(QStringLiteral("p"), at(2025, 2, 28, 23, 59), {1, 5000, std::nullopt, 10});
                        f.sell(QStringLiteral("p"), at(2025, 3, 5), {1, 5000, std::nullopt, 10},
                               QStringLiteral("cancelled"));
                    },
                    {300, 30, 0}},
        ProfitCase {"LineWithoutCostAddsRevenueAndIsCounted",
                    [](ReportsTest& f) {
                        // Half of the line comes back, so revenue is 900 - 450 = 450. Without a
                        // cost nothing is added or taken off on that side, and the line is still
                        // counted once: its return neither adds to the count nor lowers it.
                        const QString item = f.sell(QStringLiteral("p"), at(2025, 3, 4), {2, 900});
                        f.addReturn(item, 1, 450, at(2025, 3, 5));
                    },
                    {450, 0, 1}},
        ProfitCase {"ReturnInsideTheRangeOfAnEarlierSaleIsTakenOff",
                    [](ReportsTest& f) {
                        // A return counts by its own date. The February sale adds nothing, but its
                        // return in March takes off 1000 of revenue and one unit's cost of 1050,
                        // leaving 2000 - 1000 and 1200 - 1050.
                        const QString item = f.sell(QStringLiteral("p"), at(2025, 2, 20), {3, 3000, std::nullopt, 1050});
                        f.addReturn(item, 1, 1000, at(2025, 3, 10));
                        f.sell(QStringLiteral("p"), at(2025, 3, 10), {1, 2000, std::nullopt, 1200});
                    },
                    {1000, 150, 0}},
        ProfitCase {"ReturnAfterTheRangeChangesNothing",
                    [](ReportsTest& f) {
                        const QString item = f.sell(QStringLiteral("p"), at(2025, 3, 10), {2, 2000, std::nullopt, 700});
                        // Midnight of the 16th is the first moment past the range, so the full
                        // 2000 and 2 × 700 remain.
                        f.addReturn(item, 1, 1000, at(2025, 3, 16, 0));
                    },
                    {2000, 1400, 0}},
        ProfitCase {"ReturnOfACancelledSaleChangesNothing",
                    [](ReportsTest& f) {
                        // The cancelled sale never counted as revenue, so taking its refund off
                        // would push the result down to -2000.
                        const QString item = f.sell(QStringLiteral("p"), at(2025, 2, 10), {1, 2000, std::nullopt, 700},
                                                    QStringLiteral("cancelled"));
                        f.addReturn(item, 1, 2000, at(2025, 3, 10));
                    },
                    {0, 0, 0}},
        ProfitCase {"MoreRefundsThanSalesGiveANegativeRevenue",
                    [](ReportsTest& f) {
                        // Revenue is 1000 - 4000 and cost is 500 - 2 × 1000. Neither is clamped at
                        // zero.
                        const QString item = f.sell(QStringLiteral("p"), at(2025, 2, 10), {2, 4000, std::nullopt, 1000});
                        f.addReturn(item, 2, 4000, at(2025, 3, 10));
                        f.sell(QStringLiteral("p"), at(2025, 3, 11), {1, 1000, std::nullopt, 500});
                    },
                    {-3000, -1500, 0}},
        // A line of exactly the largest amount that costs more: its cost is what it cost, a loss.
        ProfitCase {"ACostAboveTheLargestAmountStaysExact",
                    [](ReportsTest& f) {
                        // Each line costs 2 × 6 = 12 trillion against a revenue of 10 trillion.
                        // Two lines less one full return leave exactly one line's figures. All
                        // these values are below 2^53, so a double still holds them exactly.
                        const QString item = f.sell(QStringLiteral("p"), at(2025, 3, 2),
                                                    {2, 10'000'000'000'000, std::nullopt, 6'000'000'000'000});
                        f.sell(QStringLiteral("p"), at(2025, 3, 3),
                               {2, 10'000'000'000'000, std::nullopt, 6'000'000'000'000});
                        f.addReturn(item, 2, 10'000'000'000'000, at(2025, 3, 4));
                    },
                    {10'000'000'000'000, 12'000'000'000'000, 0}}),
    CaseName());

TEST(ProfitSummaryMarginTest, IsAbsentOnlyAtRevenueZero)
{
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's arguments at the commas. With revenue at zero the margin would
    // be a division by zero, so there is no value at all.
    EXPECT_FALSE((ProfitSummary {0, 1000, 0}.marginPercent()));
    EXPECT_DOUBLE_EQ(*(ProfitSummary {3000, 2000, 0}.marginPercent()), 100.0 / 3.0);
    // Both figures are negative: (-3000 + 1500) / -3000 is 0.5, so a net refund still has a
    // positive margin of 50.
    EXPECT_DOUBLE_EQ(*(ProfitSummary {-3000, -1500, 0}.marginPercent()), 50.0);
    EXPECT_DOUBLE_EQ(*(ProfitSummary {1000, 1500, 0}.marginPercent()), -50.0);
}

// --- Cashiers and best sellers ------------------------------------------------------------------------

TEST_F(ReportsTest, CashiersOfARangeCountCompletedSalesOfKnownUsersLargestFirst)
{
    // Ana reaches 1500 with two sales and Beto with one, which forces the tie. The three sales of
    // 9000 must each drop out for a different reason: cancelled, unknown user, and dated after the
    // range.
    addSale(at(2025, 3, 2), QStringLiteral("u-ana"), 1000);
    addSale(at(2025, 3, 3), QStringLiteral("u-ana"), 500);
    addSale(at(2025, 3, 3), QStringLiteral("u-beto"), 1500);
    addSale(at(2025, 3, 4), QStringLiteral("u-beto"), 9000, QStringLiteral("cancelled"));
    addSale(at(2025, 3, 4), QStringLiteral("u-gone"), 9000);
    addSale(at(2025, 3, 20), QStringLiteral("u-beto"), 9000);
    // Equal totals: by name.
    EXPECT_EQ(reports().salesByCashier(rangeFrom, rangeTo),
              (std::vector<CashierPerformance> {{QStringLiteral("Ana"), 2, 1500}, {QStringLiteral("Beto"), 1, 1500}}));
    EXPECT_TRUE(reports().salesByCashier(at(2025, 1, 1), at(2025, 2, 1)).empty());
}

TEST_F(ReportsTest, BestSellersGroupByProductUnderTheirCurrentNameAndStopAtTen)
{
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        // The number is padded to two digits so that sorting by name and by number agree.
        addProduct(id, QStringLiteral("Producto %1").arg(i, 2, 10, QLatin1Char('0')));
        // Revenue rises with the index, from 100 for p0 to 1200 for p11.
        sell(id, at(2025, 3, 2), {1, 100 * (i + 1)});
    }
    sell(QStringLiteral("p0"), at(2025, 3, 3), {1.5, 2000, 1900}); // p0: 2,000 in all, 2.5 units
    // Were this cancelled sale counted, p11 would reach 6200 and move to the top.
    sell(QStringLiteral("p11"), at(2025, 3, 3), {1, 5000}, QStringLiteral("cancelled"));
    // Archiving and renaming after the sales shows that past revenue stays in the ranking and that
    // the name comes from the product as it is now.
    setColumn(QStringLiteral("p0"), QStringLiteral("archived"), true);
    db.execute(QStringLiteral("UPDATE products SET name = 'Pan nuevo' WHERE id = 'p0'"));

    const std::vector<TopSellingProduct> top = reports().topSellingProducts(rangeFrom, rangeTo);
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[0], (TopSellingProduct {QStringLiteral("Pan nuevo"), 2.5, 2000}));
    EXPECT_EQ(top[1], (TopSellingProduct {QStringLiteral("Producto 11"), 1, 1200}));
    // After p0 come p11 down to p3 with 400, which fills the ten places; p1 with 200 and p2 with
    // 300 are cut.
    EXPECT_EQ(top[9].productName, QStringLiteral("Producto 03"));
    EXPECT_EQ(reports().topSellingProducts(rangeFrom, rangeTo, 3).size(), 3u);
}

TEST_F(ReportsTest, BestSellersWithEqualRevenueFollowByName)
{
    // Zanahoria is added and sold first, so insertion order would put it on top; with 500 each,
    // the name has to decide.
    addProduct(QStringLiteral("b"), QStringLiteral("Zanahoria"));
    addProduct(QStringLiteral("a"), QStringLiteral("Arroz"));
    sell(QStringLiteral("b"), at(2025, 3, 2), {1, 500});
    sell(QStringLiteral("a"), at(2025, 3, 2), {2, 500});
    const std::vector<TopSellingProduct> top = reports().topSellingProducts(rangeFrom, rangeTo);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].productName, QStringLiteral("Arroz"));
}

// --- Low stock ----------------------------------------------------------------------------------------

struct LowStockCase
{
    // The optional fields leave a column or row unwritten, which is different from writing 0. A
    // case marked as listed must give both numbers, because the expected row is built from them.
    std::string name;
    std::optional<double> minimum;
    std::optional<double> stock; // nothing: no stock row
    bool archived = false;
    bool listed = false;
};

class LowStockTest : public ReportsTest, public testing::WithParamInterface<LowStockCase>
{
};

TEST_P(LowStockTest, ListsProductsAtOrBelowTheirMinimum)
{
    const LowStockCase& c = GetParam();
    addProduct(QStringLiteral("p"), QStringLiteral("Frijol"));
    if (c.minimum)
        setColumn(QStringLiteral("p"), QStringLiteral("min_stock_quantity"), *c.minimum);
    if (c.stock)
        setStock(QStringLiteral("p"), *c.stock);
    // Set in every case, after the other columns, so that archiving is the only thing that keeps
    // an otherwise low product off the list.
    setColumn(QStringLiteral("p"), QStringLiteral("archived"), c.archived);
    const std::vector<LowStockProduct> rows = reports().lowStockProducts();
    if (c.listed)
        EXPECT_EQ(rows, (std::vector<LowStockProduct> {{QStringLiteral("Frijol"), *c.stock, *c.minimum}}));
    else
        EXPECT_TRUE(rows.empty());
}

// The fields are name, minimum, stock, archived, listed. In doubles 0.1 + 0.2 is
// 0.30000000000000004, slightly more than 0.3, so a bare comparison would miss a product that is
// at its minimum. The case at 5.5 against 5 shows that the tolerance stays small.
INSTANTIATE_TEST_SUITE_P(Cases, LowStockTest,
                         testing::Values(LowStockCase {"ExactlyAtTheMinimum", 5, 5, false, true},
                                         LowStockCase {"BelowZero", 2, -1, false, true},
                                         LowStockCase {"ARoundingHairAbove", 0.3, 0.1 + 0.2, false, true},
                                         LowStockCase {"AboveTheMinimum", 5, 5.5, false, false},
                                         LowStockCase {"WithoutAMinimum", std::nullopt, 0, false, false},
                                         LowStockCase {"WithoutAStockRow", 5, std::nullopt, false, false},
                                         LowStockCase {"Archived", 5, 1, true, false}),
                         CaseName());

TEST_F(ReportsTest, LowStockIsOrderedByNameAndIncludesInactiveProducts)
{
    // The insertion order is the exact reverse of the expected one, and the ids sort differently
    // from the names too.
    const std::pair<QString, QString> products[] = {{QStringLiteral("c"), QStringLiteral("Sal")},
                                                    {QStringLiteral("a"), QStringLiteral("Azúcar")},
                                                    {QStringLiteral("b"), QStringLiteral("Aceite")}};
    for (const auto& [id, name] : products) {
        addProduct(id, name);
        setColumn(id, QStringLiteral("min_stock_quantity"), 3.0);
        setStock(id, 1);
    }
    // Unlike an archived product, an inactive one still needs restocking and stays on the list.
    setColumn(QStringLiteral("c"), QStringLiteral("active"), false);
    std::vector<QString> names;
    for (const LowStockProduct& row : reports().lowStockProducts())
        names.push_back(row.productName);
    EXPECT_EQ(names, (std::vector<QString> {QStringLiteral("Aceite"), QStringLiteral("Azúcar"), QStringLiteral("Sal")}));
}

// --- Products without sales ---------------------------------------------------------------------------

TEST_F(ReportsTest, StaleProductsListNeverSoldFirstByCodeUnitThenOldestSale)
{
    // Thirty days back from here is 1 March, so a product with a completed sale after that is not
    // stale.
    now = at(2025, 3, 31, 10);
    addProduct(QStringLiteral("agua"), QStringLiteral("agua"));
    addProduct(QStringLiteral("zeta"), QStringLiteral("Zeta"));
    addProduct(QStringLiteral("old"), QStringLiteral("Antiguo"), QStringLiteral("kg"));
    addProduct(QStringLiteral("older"), QStringLiteral("Más antiguo"));
    addProduct(QStringLiteral("fresh"), QStringLiteral("Fresco"));
    addProduct(QStringLiteral("cancelled"), QStringLiteral("Cancelado"));
    addProduct(QStringLiteral("archived"), QStringLiteral("Archivado"));
    setStock(QStringLiteral("old"), 2.5);
    setColumn(QStringLiteral("archived"), QStringLiteral("archived"), true);
    setColumn(QStringLiteral("zeta"), QStringLiteral("active"), false);
    sell(QStringLiteral("old"), at(2025, 2, 20));
    // The newer sale is written first, so the result must be the latest date and not the last row
    // found.
    sell(QStringLiteral("older"), at(2025, 1, 5));
    sell(QStringLiteral("older"), at(2024, 12, 5));
    sell(QStringLiteral("fresh"), at(2025, 3, 30));
    // A cancelled sale is no sale: the product must appear among the never sold, without a date,
    // although this one is recent.
    sell(QStringLiteral("cancelled"), at(2025, 3, 30), {}, QStringLiteral("cancelled"));
    // This sale is old enough to be stale, so only the archived flag keeps the product out.
    sell(QStringLiteral("archived"), at(2025, 1, 1));

    const std::vector<StaleProduct> rows = reports().staleProducts(30);
    // Never sold products come first, and by code unit the capitals of Cancelado and Zeta sort
    // before the lower-case agua. The sold ones follow from the oldest last sale on. A missing
    // stock row reads as 0, and being inactive does not hide Zeta.
    EXPECT_EQ(rows, (std::vector<StaleProduct> {
                        {QStringLiteral("cancelled"), QStringLiteral("Cancelado"), 0, QStringLiteral("pieza"), {}},
                        {QStringLiteral("zeta"), QStringLiteral("Zeta"), 0, QStringLiteral("pieza"), {}},
                        {QStringLiteral("agua"), QStringLiteral("agua"), 0, QStringLiteral("pieza"), {}},
                        {QStringLiteral("older"), QStringLiteral("Más antiguo"), 0, QStringLiteral("pieza"),
                         at(2025, 1, 5)},
                        {QStringLiteral("old"), QStringLiteral("Antiguo"), 2.5, QStringLiteral("kg"), at(2025, 2, 20)},
                    }));
}

TEST_F(ReportsTest, StaleWindowCountsBackWholeDaysOfTwentyFourHoursFromNow)
{
    now = at(2025, 3, 31, 10, 30);
    addProduct(QStringLiteral("edge"), QStringLiteral("Borde"));
    addProduct(QStringLiteral("before"), QStringLiteral("Antes"));
    sell(QStringLiteral("edge"), at(2025, 3, 16, 10, 30)); // exactly 15 × 24 hours ago
    // One minute earlier than the limit is outside the window, so only this product is stale; a
    // sale exactly at the limit still counts as recent.
    sell(QStringLiteral("before"), at(2025, 3, 16, 10, 29));
    const std::vector<StaleProduct> rows = reports().staleProducts(15);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].productId, QStringLiteral("before"));
}

// --- Weekdays -----------------------------------------------------------------------------------------

TEST_F(ReportsTest, WeekdayRankingTakesTheLastSaleOfEachDateAndAveragesItsMinute)
{
    now = at(2025, 3, 19, 9); // a Wednesday
    addProduct(QStringLiteral("pan"), QStringLiteral("Pan"), QStringLiteral("pieza"));
    addProduct(QStringLiteral("leche"), QStringLiteral("Leche"), QStringLiteral("litro"));
    // Mondays 10 and 17 March 2025.
    sell(QStringLiteral("pan"), at(2025, 3, 10, 8, 0), {4});
    // This is the later of two sales on 10 March and the only one that counts for the time of day:
    // 19:10 is minute 1150. The 8:00 sale still adds its 4 units.
    sell(QStringLiteral("pan"), at(2025, 3, 10, 19, 10), {2});
    // 20:01 is minute 1201. The average with 1150 is 1175.5, cut to 1175, which the label shows as
    // 19:35.
    sell(QStringLiteral("pan"), at(2025, 3, 17, 20, 1), {3});
    sell(QStringLiteral("leche"), at(2025, 3, 17, 23, 59), {10});
    // Midnight belongs to the new day. If it were taken for Monday, leche would show 60 units
    // instead of 10.
    sell(QStringLiteral("leche"), at(2025, 3, 18, 0, 0), {50}); // Tuesday
    sell(QStringLiteral("leche"), at(2025, 3, 10, 9, 0), {50}, QStringLiteral("cancelled"));

    // The order is by units per selling day, not by total: leche sold 10 on one date, and pan 9
    // over two dates, which is 4.5.
    const std::vector<WeekdayTopProduct> monday = reports().topProductsByWeekday(1, 2);
    ASSERT_EQ(monday.size(), 2u);
    EXPECT_EQ(monday[0], (WeekdayTopProduct {QStringLiteral("leche"), QStringLiteral("Leche"), QStringLiteral("litro"),
                                             10, 1, 23 * 60 + 59}));
    EXPECT_EQ(monday[1], (WeekdayTopProduct {QStringLiteral("pan"), QStringLiteral("Pan"), QStringLiteral("pieza"), 9,
                                             2, 1175}));
    EXPECT_EQ(monday[1].avgLastSaleLabel(), QStringLiteral("19:35"));
    EXPECT_DOUBLE_EQ(monday[1].averagePerDay(), 4.5);
    EXPECT_EQ(reports().topProductsByWeekday(2, 2).size(), 1u);
    // No sale falls on a Wednesday, and a weekday without sales gives an empty list.
    EXPECT_TRUE(reports().topProductsByWeekday(3, 2).empty());
    // One week back no longer reaches 10 March.
    EXPECT_EQ(reports().topProductsByWeekday(1, 1)[1].sellingDays, 1);
}

TEST_F(ReportsTest, WeekdayRankingKeepsTheTenBestPerSellingDay)
{
    now = at(2025, 3, 19, 9);
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        addProduct(id, QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
        // Two products share each quantity from 1 to 6. Everything sells on a single date, so the
        // average is the quantity itself.
        sell(id, at(2025, 3, 17, 9), {double(i % 6 + 1)});
    }
    const std::vector<WeekdayTopProduct> rows = reports().topProductsByWeekday(1, 4);
    // The ten places hold the pairs with 6 down to 2 units; the two products with 1 unit, P00 and
    // P06, drop out.
    ASSERT_EQ(rows.size(), 10u);
    // 6 units twice (P05, P11), then 5 units twice (P04, P10), ...: equal averages by name.
    EXPECT_EQ(rows[0].productName, QStringLiteral("P05"));
    EXPECT_EQ(rows[1].productName, QStringLiteral("P11"));
    EXPECT_EQ(rows[2].productName, QStringLiteral("P04"));
}

TEST_F(ReportsTest, OneProductsWeekdaysAreSevenRowsMondayFirst)
{
    now = at(2025, 3, 19, 9);
    addProduct(QStringLiteral("pan"), QStringLiteral("Pan"));
    // Monday adds up to 2 + 1 + 3 = 6 units, but over two dates only, because both sales of the
    // 17th share one.
    sell(QStringLiteral("pan"), at(2025, 3, 17, 8), {2});
    sell(QStringLiteral("pan"), at(2025, 3, 17, 18), {1});
    sell(QStringLiteral("pan"), at(2025, 3, 10, 18), {3});
    sell(QStringLiteral("pan"), at(2025, 3, 16, 23, 59), {0.5});
    // The cancelled sale leaves Saturday at zero, yet its row must still be there.
    sell(QStringLiteral("pan"), at(2025, 3, 15, 10), {7}, QStringLiteral("cancelled"));
    EXPECT_EQ(reports().salesByWeekdayForProduct(QStringLiteral("pan"), 2),
              (std::vector<WeekdaySales> {{1, 6, 2}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0.5, 1}}));
    // An unknown product also gives the seven zero rows, so a caller can rely on the size without
    // checking.
    const std::vector<WeekdaySales> none = reports().salesByWeekdayForProduct(QStringLiteral("nada"), 8);
    ASSERT_EQ(none.size(), 7u);
    EXPECT_EQ(none[6], (WeekdaySales {7, 0, 0}));
}

TEST_F(ReportsTest, DepartmentsSumProductsWithoutAKnownCategoryAsOne)
{
    db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c-1', 'Lácteos')"));
    addProduct(QStringLiteral("leche"), QStringLiteral("Leche"));
    addProduct(QStringLiteral("pan"), QStringLiteral("Pan"));
    addProduct(QStringLiteral("sal"), QStringLiteral("Sal"));
    setColumn(QStringLiteral("leche"), QStringLiteral("category_id"), QStringLiteral("c-1"));
    // No category has this id. Such a product must join the one without any category, giving 1000
    // + 1500 = 2500 in one row instead of two or a lost amount.
    setColumn(QStringLiteral("sal"), QStringLiteral("category_id"), QStringLiteral("c-missing"));
    sell(QStringLiteral("leche"), at(2025, 3, 2), {1, 3000});
    sell(QStringLiteral("pan"), at(2025, 3, 2), {1, 1000});
    sell(QStringLiteral("sal"), at(2025, 3, 2), {1, 1500});
    // r-1 is the register addSale() uses by default, so all three sales belong to it.
    EXPECT_EQ(reports().salesByDepartment(QStringLiteral("r-1")),
              (std::vector<DepartmentSales> {{QStringLiteral("Lácteos"), 3000}, {QStringLiteral("Sin departamento"), 2500}}));
}

// --- Tuned reads against the plain statements ---------------------------------------------------------

/** Ten weeks of sales at odd hours, a few cancelled, with returns, over eight products. */
class PlainStatementTest : public ReportsTest
{
protected:
    // Everything here follows from the loop index by remainders, with no random numbers, so each
    // run compares the same data. The different divisors mix cancelled sales, missing costs,
    // charged amounts and returns in many combinations.
    PlainStatementTest()
    {
        now = at(2025, 3, 19, 21, 17);
        for (int p = 0; p < 8; ++p)
            addProduct(QStringLiteral("p%1").arg(p), QStringLiteral("Producto %1").arg(p));
        QDateTime when = at(2025, 1, 1, 7, 3);
        for (int i = 0; i < 600; ++i) {
            // The step varies from 1 hour to about 6.5 hours, which spreads the sales over all
            // times of day, including those near midnight where a date can be misjudged.
            when = when.addSecs(3'600 + (i * 7'919) % 20'000);
            const QString sale = addSale(when, i % 3 ? QStringLiteral("u-ana") : QStringLiteral("u-beto"), 100 + i,
                                         i % 17 == 0 ? QStringLiteral("cancelled") : QStringLiteral("completed"));
            for (int l = 0; l < 1 + i % 3; ++l) {
                // Quantities are quarters from 0.25 to 1.75. Doubles add these without error, so
                // the sums do not depend on the order of the rows.
                Line line {0.25 * (1 + (i + l) % 7), 100 + (i * 31 + l) % 900, std::nullopt, std::nullopt};
                if (i % 4 == 0)
                    line.charged = line.subtotal - 10;
                // Each fifth sale has lines without a cost, which exercises the count of lines
                // without cost.
                if (i % 5)
                    line.cost = 40 + i % 60;
                // Within a sale the product moves on by 5 modulo 8, so up to three lines always
                // name different products.
                const QString item = addLine(sale, QStringLiteral("p%1").arg((i * 3 + l * 5) % 8), line);
                if (i % 23 == 0)
                    addReturn(item, 0.25, 50, when.addSecs(86'400 * (i % 4)));
            }
        }
    }

    /** Both weekday reads, for every day and 2 and 8 weeks, against the plain read grouped here. */
    void expectWeekdayReadsMatchThePlainRead();

    /** Every completed line at or after cutoff with its sale time and product, as the plain statement reads them. */
    struct PlainLine
    {
        QString productId;
        QString name;
        QString unit;
        double quantity;
        QDateTime createdAt;
    };
    // There is no ORDER BY, so callers must not rely on the order of the lines. The join with
    // products leaves out lines whose product does not exist.
    std::vector<PlainLine> plainLines(const QDateTime& cutoff)
    {
        std::vector<PlainLine> lines;
        db.query(QStringLiteral("SELECT i.product_id, p.name, p.unit, i.quantity, s.created_at FROM sale_items i"
                                " JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id"
                                " WHERE s.status = 'completed' AND s.created_at >= ?"),
                 {cutoff}, [&](const SqlRow& row) {
                     lines.push_back({row.text(0), row.text(1), row.text(2), row.real(3), row.dateTime(4)});
                 });
        return lines;
    }
};

TEST_F(PlainStatementTest, RangeReadsMatchThePlainJoins)
{
    // The range covers February, with 1 March excluded, and has data on both sides, so errors at
    // either end can show.
    const QDateTime from = at(2025, 2, 1, 0);
    const QDateTime to = at(2025, 3, 1, 0);
    ProfitSummary plain;
    db.query(QStringLiteral("SELECT coalesce(i.charged_subtotal_cents, i.subtotal_cents), i.cost_price_cents_snapshot,"
                            " i.quantity FROM sale_items i JOIN sales s ON s.id = i.sale_id"
                            " WHERE s.status = 'completed' AND s.created_at >= ? AND s.created_at < ?"),
             {from, to}, [&](const SqlRow& row) {
                 // Revenue is added before the cost is looked at, because a line without a cost
                 // still earns money. The cost is rounded line by line, half away from zero,
                 // before it is summed.
                 plain.revenueCents += row.integer(0);
                 if (row.isNull(1))
                     ++plain.itemsWithoutCost;
                 else
                     plain.costCents += qint64(std::llround(double(row.integer(1)) * row.real(2)));
             });
    // Here the return's date is tested against the range, while the status comes from its sale.
    // The cost taken off uses the sold line's snapshot for the returned quantity.
    db.query(QStringLiteral("SELECT r.refund_cents, i.cost_price_cents_snapshot, r.quantity_returned FROM sale_returns r"
                            " JOIN sale_items i ON i.id = r.sale_item_id JOIN sales s ON s.id = r.sale_id"
                            " WHERE s.status = 'completed' AND r.created_at >= ? AND r.created_at < ?"),
             {from, to}, [&](const SqlRow& row) {
                 plain.revenueCents -= row.integer(0);
                 // A returned line without a cost is skipped and not counted, since the count
                 // covers sold lines only.
                 if (!row.isNull(1))
                     plain.costCents -= qint64(std::llround(double(row.integer(1)) * row.real(2)));
             });
    // Guards against an empty seed, where two summaries of zeros would agree and prove nothing.
    EXPECT_GT(plain.revenueCents, 0);
    EXPECT_EQ(reports().profitSummary(from, to), plain);

    // Names are unique in this data and can serve as the key. The map also keeps them sorted,
    // which the sort below builds on.
    std::map<QString, std::pair<double, qint64>> byProduct;
    db.query(QStringLiteral("SELECT p.name, i.quantity, coalesce(i.charged_subtotal_cents, i.subtotal_cents)"
                            " FROM sale_items i JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id"
                            " WHERE s.status = 'completed' AND s.created_at >= ? AND s.created_at < ?"),
             {from, to}, [&](const SqlRow& row) {
                 byProduct[row.text(0)].first += row.real(1);
                 byProduct[row.text(0)].second += row.integer(2);
             });
    std::vector<TopSellingProduct> plainTop;
    for (const auto& [name, totals] : byProduct)
        plainTop.push_back({name, totals.first, totals.second});
    // The sort has to be stable: products with equal revenue then keep the map's order by name,
    // the tie rule of the report.
    std::stable_sort(plainTop.begin(), plainTop.end(),
                     [](const auto& a, const auto& b) { return a.revenueCents > b.revenueCents; });
    // The minimum stops resize() from adding blank rows when fewer than five products sold.
    plainTop.resize(std::min<std::size_t>(plainTop.size(), 5));
    const std::vector<TopSellingProduct> tuned = reports().topSellingProducts(from, to, 5);
    // A fatal check, because the loop indexes both lists by the size of one.
    ASSERT_EQ(tuned.size(), plainTop.size());
    for (std::size_t i = 0; i < tuned.size(); ++i) {
        EXPECT_EQ(tuned[i].productName, plainTop[i].productName);
        // The two sides may add the quantities in a different order, so a tiny rounding difference
        // is allowed; the cents are integers and must match exactly.
        EXPECT_NEAR(tuned[i].quantitySold, plainTop[i].quantitySold, 1e-9);
        EXPECT_EQ(tuned[i].revenueCents, plainTop[i].revenueCents);
    }
}

TEST_F(PlainStatementTest, WeekdayReadsMatchThePlainReadGroupedInMemory)
{
    expectWeekdayReadsMatchThePlainRead();
}

/** Sets a zone with clock changes for the life of the test, before the sales are written. */
class NewYorkTime
{
public:
    // The old value is saved before the body overwrites it. The flag is needed because qgetenv()
    // returns an empty array both for an unset and for an empty variable. tzset() makes the C
    // library read the new zone.
    NewYorkTime()
        : _hadZone(qEnvironmentVariableIsSet("TZ"))
        , _zone(qgetenv("TZ"))
    {
        qputenv("TZ", "America/New_York");
        tzset();
    }
    // Restores the variable, or removes it if it was not set, so tests that run later in this
    // process see the zone they started with.
    ~NewYorkTime()
    {
        if (_hadZone)
            qputenv("TZ", _zone);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _hadZone;
    QByteArray _zone;
};

// The order of the bases matters. NewYorkTime is built first, so the sales written by the
// constructor of PlainStatementTest already use its zone, and it is destroyed last.
class PlainStatementAcrossAClockChangeTest : private NewYorkTime, public PlainStatementTest
{
};

// With the clocks moving from 2:00 to 3:00, a read that used one fixed offset for the whole window
// would misplace sales near midnight or shift their minutes by 60. Without zone data the day would
// have 24 hours and the test would prove nothing, so it is skipped.
TEST_F(PlainStatementAcrossAClockChangeTest, WeekdayReadsMatchThePlainReadWhenClocksGoForward)
{
    // Eight weeks back from 19 March 2025 include 9 March, a 23-hour day in New York.
    if (QDate(2025, 3, 9).startOfDay().secsTo(QDate(2025, 3, 10).startOfDay()) != 23 * 3'600)
        GTEST_SKIP() << "no time-zone data for America/New_York";
    expectWeekdayReadsMatchThePlainRead();
}

void PlainStatementTest::expectWeekdayReadsMatchThePlainRead()
{
    for (int weeks : {2, 8}) {
        // The window is counted in days of 24 hours, not in calendar days. In New York, eight
        // weeks back from 21:17 on 19 March is 20:17 on 22 January, an hour earlier on the clock.
        const QDateTime cutoff = now.addSecs(-qint64(weeks) * 7 * 86'400);
        const std::vector<PlainLine> lines = plainLines(cutoff);
        for (int weekday = 1; weekday <= 7; ++weekday) {
            std::map<QString, WeekdayTopProduct> products;
            // For each product, the latest sale of each local date. The number of dates is also
            // the number of selling days.
            std::map<QString, std::map<QDate, QDateTime>> lastOfDate;
            for (const PlainLine& line : lines) {
                // The conversion comes before the weekday is taken, because the same moment can
                // fall on another date in UTC.
                const QDateTime local = line.createdAt.toLocalTime();
                if (local.date().dayOfWeek() != weekday)
                    continue;
                WeekdayTopProduct& product = products[line.productId];
                product.productId = line.productId;
                product.productName = line.name;
                product.unit = line.unit;
                product.totalQuantity += line.quantity;
                QDateTime& last = lastOfDate[line.productId][local.date()];
                // The lines come in no fixed order, so each time is compared; an invalid value
                // marks the first sale of a date.
                if (!last.isValid() || local > last)
                    last = local;
            }
            std::vector<WeekdayTopProduct> plain;
            // A product gets here only through at least one line, so it has at least one date and
            // the division below never meets a zero.
            for (auto& [id, product] : products) {
                int minutes = 0;
                for (const auto& [date, time] : lastOfDate[id])
                    minutes += time.time().hour() * 60 + time.time().minute();
                product.sellingDays = qint64(lastOfDate[id].size());
                // Integer division cuts the fraction, as the report does: 1175.5 becomes 1175.
                product.avgLastSaleMinute = int(minutes / product.sellingDays);
                plain.push_back(product);
            }
            // Comparing the averages for equality works because the sums of quarters are exact, so
            // equal sales give equal values and the name decides.
            std::sort(plain.begin(), plain.end(), [](const auto& a, const auto& b) {
                return a.averagePerDay() != b.averagePerDay() ? a.averagePerDay() > b.averagePerDay()
                                                              : a.productName < b.productName;
            });
            // Only eight products exist, so the report's limit of ten never cuts its list and the
            // full lists can be compared.
            const std::vector<WeekdayTopProduct> tuned = reports().topProductsByWeekday(weekday, weeks);
            ASSERT_EQ(tuned.size(), plain.size()) << "weekday " << weekday << ", weeks " << weeks;
            for (std::size_t i = 0; i < tuned.size(); ++i) {
                EXPECT_EQ(tuned[i].productId, plain[i].productId);
                EXPECT_NEAR(tuned[i].totalQuantity, plain[i].totalQuantity, 1e-9);
                EXPECT_EQ(tuned[i].sellingDays, plain[i].sellingDays);
                EXPECT_EQ(tuned[i].avgLastSaleMinute, plain[i].avgLastSaleMinute);
            }
        }
        // The seven rows are laid out first, so a weekday without sales stays in the result with
        // zeros.
        std::vector<WeekdaySales> plainDays;
        // Sets of dates, so that several sales on one day count as a single selling day.
        std::vector<QSet<QDate>> dates(7);
        for (int weekday = 1; weekday <= 7; ++weekday)
            plainDays.push_back({weekday, 0, 0});
        for (const PlainLine& line : lines) {
            if (line.productId != u"p3")
                continue;
            const QDate date = line.createdAt.toLocalTime().date();
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so one less is the index of the
            // row.
            plainDays[std::size_t(date.dayOfWeek() - 1)].totalQuantity += line.quantity;
            dates[std::size_t(date.dayOfWeek() - 1)].insert(date);
        }
        for (std::size_t i = 0; i < 7; ++i)
            plainDays[i].sellingDays = dates[i].size();
        EXPECT_EQ(reports().salesByWeekdayForProduct(QStringLiteral("p3"), weeks), plainDays);
    }
}

// Compares the products as sets. The order of the stale list is not part of this check.
TEST_F(PlainStatementTest, StaleReadMatchesThePlainSoldSet)
{
    const QDateTime cutoff = now.addSecs(-qint64(15) * 86'400);
    QSet<QString> sold;
    db.query(QStringLiteral("SELECT DISTINCT i.product_id FROM sale_items i JOIN sales s ON s.id = i.sale_id"
                            " WHERE s.status = 'completed' AND s.created_at >= ?"),
             {cutoff}, [&](const SqlRow& row) { sold.insert(row.text(0)); });
    // Added after the seed, so no sale can refer to it. The expected set therefore has at least
    // one member, and an empty result cannot pass.
    addProduct(QStringLiteral("never"), QStringLiteral("Nunca"));
    QSet<QString> stale;
    for (const StaleProduct& row : reports().staleProducts(15))
        stale.insert(row.productId);
    QSet<QString> expected {QStringLiteral("never")};
    // Of the seeded products, the stale ones are those without a completed sale since the cutoff.
    for (int p = 0; p < 8; ++p) {
        if (!sold.contains(QStringLiteral("p%1").arg(p)))
            expected.insert(QStringLiteral("p%1").arg(p));
    }
    EXPECT_EQ(stale, expected);
}

} // namespace
