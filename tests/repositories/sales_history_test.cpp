/*
 * Checks what can be done with sales already stored: finding them by text, device, payment type
 * and day, and cancelling them. The search tests insert sale rows directly, with times counted
 * from one local midnight, and compare the folios that come back in order. The cancellation tests
 * sell through the stored-sale fixture, may return goods or pay on account first, then cancel and
 * compare cash refunds, stock, receivable and audit rows. What was already returned or refunded
 * before a cancellation must not be given back again.
 */
#include "stored_sale_fixture.h"
#include "support/case_name.h"

#include <QTimeZone>

namespace korvel::test {
namespace {

// Search

/** Sales written directly, so that hundreds of them cost nothing. */
class SalesSearchTest : public SaleTest
{
protected:
    // The second cashier is named "Luis 0012" so that a search for digits can match a cashier as
    // well as a folio or a product.
    SalesSearchTest()
    {
        addUser(u"u-ana"_qs, u"owner"_qs);
        db.execute(u"UPDATE users SET name = 'Ana Pérez' WHERE id = 'u-ana'"_qs);
        addUser(u"u-luis"_qs, u"cashier"_qs);
        db.execute(u"UPDATE users SET name = 'Luis 0012' WHERE id = 'u-luis'"_qs);
    }

    // The sale and item ids are built from the folio, so each folio can be used once per test. No
    // stock is moved and no audit row is written here.
    QString addSale(const QString& folio, const QDateTime& at, const QString& device = u"KV-A"_qs,
                    const QString& payment = u"cash"_qs, const QString& user = u"u-ana"_qs,
                    const QString& product = u"Jabón"_qs)
    {
        const QString id = u"s-"_qs + folio;
        SalesCompanion row = SalesCompanion::insert(id, folio, u"r-1"_qs, user, device, 1000, 1000, payment);
        row.createdAt = at;
        db.insert(SalesTable(), row);
        db.insert(SaleItemsTable(),
                  SaleItemsCompanion::insert(u"i-"_qs + folio, id, u"p-1"_qs, product, 1, 1000, 1000));
        return id;
    }

    // Keeps the order of the search, so comparing with a list also checks that the newest sale
    // comes first.
    std::vector<QString> folios(const SalesSearch& filters)
    {
        std::vector<QString> result;
        for (const Sale& sale : sales().search(filters))
            result.push_back(sale.folio);
        return result;
    }

    static SalesSearch allDevices(const QString& query = {})
    {
        // KV-A is listed twice on purpose: a repeated device must not make its sales appear twice.
        return {.deviceIds = std::vector<QString> {u"KV-A"_qs, u"KV-B"_qs, u"KV-A"_qs}, .query = query};
    }

    // Local midnight, since a QDateTime built from a date and a time is in local time. The day
    // filter is tested against this boundary.
    const QDateTime day = QDateTime(QDate(2025, 6, 10), QTime(0, 0));
};

TEST_F(SalesSearchTest, TextMatchesFolioCashierAndProduct)
{
    addSale(u"V000123"_qs, day.addSecs(100));
    addSale(u"V000200"_qs, day.addSecs(200), u"KV-B"_qs, u"card"_qs, u"u-luis"_qs);
    addSale(u"V000300"_qs, day.addSecs(300), u"KV-A"_qs, u"cash"_qs, u"u-ana"_qs, u"Refresco 0012 ml"_qs);
    addSale(u"V000400"_qs, day.addSecs(400));
    addSale(u"v000124"_qs, day.addSecs(500));

    // Each match has its own cause: V000123 and v000124 contain the digits in the folio, V000200
    // was sold by "Luis 0012" and V000300 holds "Refresco 0012 ml". V000400 has none of them and
    // stays out.
    EXPECT_EQ(folios(allDevices(u"0012"_qs)),
              (std::vector<QString> {u"v000124"_qs, u"V000300"_qs, u"V000200"_qs, u"V000123"_qs}));
    EXPECT_EQ(folios(allDevices(u"v00012"_qs)), (std::vector<QString> {u"v000124"_qs, u"V000123"_qs}))
        << "folios match whatever the case";
    EXPECT_EQ(folios(allDevices(u"ana pé"_qs)).size(), 4u) << "the cashier's name through LIKE";
    EXPECT_EQ(folios(allDevices(u"   "_qs)).size(), 5u) << "blank text filters nothing";
    // Quotes, comment marks and LIKE wildcards must reach the query as plain data. The count after
    // the loop shows that the table and its five rows are still there.
    for (const QString& odd : {u"'"_qs, u"\"; DROP TABLE sales; --"_qs, u"%"_qs, u"_"_qs, u"')--"_qs})
        EXPECT_NO_THROW(sales().search(allDevices(odd))) << odd.toStdString();
    EXPECT_EQ(count(u"sales"_qs), 5);
    // No stored text holds a percent sign, so five results mean it is not looked up as a literal
    // character.
    EXPECT_EQ(folios(allDevices(u"%"_qs)).size(), 5u);
}

TEST_F(SalesSearchTest, NamesMatchWithoutRegardToAccents)
{
    // Luis makes these three sales so that "ana perez" has nothing to match until V-ANA is added
    // at the end. The same query then finds that one sale, although the stored name is "Ana
    // Pérez".
    addSale(u"V-ACCENTED"_qs, day.addSecs(100), u"KV-A"_qs, u"cash"_qs, u"u-luis"_qs, u"Azúcar a granel"_qs);
    addSale(u"V-PLAIN"_qs, day.addSecs(200), u"KV-A"_qs, u"cash"_qs, u"u-luis"_qs, u"Azucar morena"_qs);
    addSale(u"V-OTHER"_qs, day.addSecs(300), u"KV-A"_qs, u"cash"_qs, u"u-luis"_qs, u"Sal"_qs);
    const struct
    {
        QString text;
        std::vector<QString> folios;
    } cases[] = {
        {u"azucar"_qs, {u"V-PLAIN"_qs, u"V-ACCENTED"_qs}},
        {u"AZÚCAR"_qs, {u"V-PLAIN"_qs, u"V-ACCENTED"_qs}},
        {u"azu"_qs, {u"V-PLAIN"_qs, u"V-ACCENTED"_qs}},
        {u"ana perez"_qs, {}}, // Ana sold none of these
        {u"luís"_qs, {u"V-OTHER"_qs, u"V-PLAIN"_qs, u"V-ACCENTED"_qs}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folios(allDevices(c.text)), c.folios) << c.text.toStdString();
    addSale(u"V-ANA"_qs, day.addSecs(400));
    EXPECT_EQ(folios(allDevices(u"ana perez"_qs)), std::vector<QString> {u"V-ANA"_qs});
}

TEST_F(SalesSearchTest, FiltersDevicesTypesAndTheLocalDay)
{
    // The times sit on both edges of the day: one second before midnight is out, midnight itself
    // is in, second 86,399 is the last one in and second 86,400 belongs to the next day.
    addSale(u"V-BEFORE"_qs, day.addSecs(-1));
    addSale(u"V-START"_qs, day);
    addSale(u"V-CARD"_qs, day.addSecs(3600), u"KV-A"_qs, u"card"_qs);
    addSale(u"V-REMOTE"_qs, day.addSecs(7200), u"KV-GONE"_qs);
    addSale(u"V-LAST"_qs, day.addSecs(86'399));
    addSale(u"V-NEXT"_qs, day.addSecs(86'400));

    SalesSearch today = allDevices();
    // Noon is given instead of midnight, so the filter has to widen the moment to its whole day.
    // V-REMOTE falls within that day but is left out because KV-GONE is not among the listed
    // devices.
    today.date = day.addSecs(12 * 3600);
    EXPECT_EQ(folios(today), (std::vector<QString> {u"V-LAST"_qs, u"V-CARD"_qs, u"V-START"_qs}));
    today.paymentType = u"card"_qs;
    EXPECT_EQ(folios(today), std::vector<QString> {u"V-CARD"_qs});
    EXPECT_EQ(folios({.deviceId = u"KV-GONE"_qs}), std::vector<QString> {u"V-REMOTE"_qs});
    // An empty device list matches no sale, with or without text, while a list that is not set
    // does not filter: the bare search below finds all six.
    EXPECT_TRUE(folios({.deviceIds = std::vector<QString> {}}).empty());
    EXPECT_TRUE(folios({.deviceIds = std::vector<QString> {}, .query = u"V"_qs}).empty());
    EXPECT_EQ(folios({}).size(), 6u);
}

TEST_F(SalesSearchTest, TheCapOf500ComesBeforeTheText)
{
    // The oldest sale by a minute. The 500 that follow fill the cap, so this one is cut off before
    // its text is compared.
    addSale(u"V-OLD-MATCH"_qs, day);
    // One transaction spares SQLite a commit for each of the 500 sales.
    db.transaction([&] {
        for (int i = 0; i < 500; ++i)
            addSale(u"V"_qs + QString::number(100000 + i), day.addSecs(60 + i));
    });
    EXPECT_EQ(sales().search(allDevices()).size(), 500u);
    EXPECT_TRUE(folios(allDevices(u"OLD-MATCH"_qs)).empty()) << "the 501st sale is not searched";
    // The newest of the batch, 100000 + 499, is inside the cap and is found by its text.
    EXPECT_EQ(folios({.query = u"V100499"_qs}), std::vector<QString> {u"V100499"_qs});
    EXPECT_EQ(sales().watchRecent().size(), 50u);
    EXPECT_EQ(sales().watchRecent().front().folio, u"V100499"_qs);
}

// Cancellation

class SaleCancellationTest : public StoredSaleTest
{
};

struct CancelCase
{
    const char* name;
    SalePayment payment;
    /** A first line of 2000 returned before the cancellation. */
    bool returnFirst = false;
    // In the order the refunds are made: one from the earlier return comes before the one from the
    // cancellation.
    std::vector<qint64> expectedRefunds;
};

class CancelRefundTest : public SaleCancellationTest, public testing::WithParamInterface<CancelCase>
{
};

// The two lines cost 2000 and 6750. After a return of the first, the cancellation has only 6750
// left to refund; without it, the cash part of the whole 8750 is refunded at once.
TEST_P(CancelRefundTest, RefundsTheCashNotYetGivenBack)
{
    const CancelCase& c = GetParam();
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = 2000});
    const Product rice = addProduct(QStringLiteral("Arroz"), {.priceCents = 6750});
    const Sale sale = sell({{soap, 1}, {rice, 1}}, c.payment); // 8750
    if (c.returnFirst)
        returnLines(sale, {{0, 1}});
    cancel(sale, u"cliente se arrepintió"_qs);

    EXPECT_EQ(refunds(), c.expectedRefunds);
    const Sale cancelled = reread(sale);
    EXPECT_EQ(cancelled.status, QStringLiteral("cancelled"));
    EXPECT_EQ(cancelled.cancelReason, QStringLiteral("cliente se arrepintió"));
    // One unit of each was sold from 10. Soap that was returned earlier must not be put back a
    // second time, which would give 11.
    EXPECT_DOUBLE_EQ(stockOf(soap.id), 10);
    EXPECT_DOUBLE_EQ(stockOf(rice.id), 10);
    // This holds for the card case too, where no cash is refunded: the return rows record the
    // value of the goods, not the cash handed over.
    EXPECT_EQ(refundRows(sale).back(), 6750) << "the last return row is what was still charged";
    const auto rows = audit().forEntity(u"sale"_qs, sale.id);
    EXPECT_EQ(rows.front().reason, QString(u"Cancelación venta "_qs + sale.folio + u": cliente se arrepintió"_qs));
}

// With 10000 tendered and 1250 given as change, the refund is 8750, not the amount tendered. A
// cash sale stored without parts counts its whole total as cash, the mixed sale gives back only
// its 3000 in cash, and the card sale nothing.
INSTANTIATE_TEST_SUITE_P(
    Refunds, CancelRefundTest,
    testing::Values(CancelCase {"cash_with_tendered", {.cash = 8750, .tendered = 10000, .change = 1250}, false, {8750}},
                    CancelCase {"cash_after_a_return", {.cash = 8750}, true, {2000, 6750}},
                    CancelCase {"cash_without_parts", {}, false, {8750}},
                    CancelCase {"mixed", {.type = u"mixed"_qs, .cash = 3000, .card = 5750}, false, {3000}},
                    CancelCase {"card", {.type = u"card"_qs}, false, {}}),
    CaseName());

// Of the 5000 owed, 2000 is paid in cash and 1000 by card. Only the cash comes back, and the 2000
// still owed is written off with the receivable.
TEST_F(SaleCancellationTest, ACreditSaleRefundsOnlyItsCashPayments)
{
    const Product radio = addProduct(QStringLiteral("Radio"), {.priceCents = 5000});
    const Sale sale = sell({{radio, 1}}, {.type = u"credit"_qs});
    payOnAccount(sale, 2000, u"cash"_qs);
    payOnAccount(sale, 1000, u"card"_qs);
    cancel(sale);
    EXPECT_EQ(refunds(), std::vector<qint64> {2000});
    EXPECT_EQ(receivableOf(sale).status, QStringLiteral("cancelled"));
    EXPECT_EQ(receivableOf(sale).balanceCents, 0);
}

struct CreditHistory
{
    const char* name;
    /** Steps in order: a positive number returns that many units of 1000, a negative one pays that in cash. */
    std::vector<int> steps;
    /** The cash the client gets back over the returns and the final cancellation. */
    qint64 cashBack;
};

class CreditCancelTest : public SaleCancellationTest, public testing::WithParamInterface<CreditHistory>
{
};

// Plays the steps in order and then cancels. The refunds are added up because part of the cash may
// already come back with a return; the rule is about the sum, not about which step pays it.
TEST_P(CreditCancelTest, ACancellationGivesBackExactlyTheCashNotYetReturned)
{
    const Product radio = addProduct(QStringLiteral("Radio"), {.priceCents = 1000});
    const Sale sale = sell({{radio, 5}}, {.type = u"credit"_qs}); // owes 5000
    qint64 paid = 0;
    for (int step : GetParam().steps) {
        if (step > 0) {
            // The sale is read again for each step, so a return starts from the stored row and not
            // from the copy made at the time of sale.
            returnLines(reread(sale), {{0, double(step)}});
        } else {
            payOnAccount(sale, -step, u"cash"_qs);
            paid += -step;
        }
    }
    cancel(reread(sale));
    qint64 total = 0;
    for (qint64 refund : refunds())
        total += refund;
    EXPECT_EQ(total, GetParam().cashBack);
    // Computed from the steps, so it also guards the cashBack figures in the table against a wrong
    // entry.
    EXPECT_EQ(total, paid) << "what the client paid in cash comes back, once";
    EXPECT_EQ(receivableOf(sale).status, QStringLiteral("cancelled"));
}

// In the third history, paying 2000 leaves 3000 owed and returning four units takes off 4000,
// which is 1000 beyond the debt. In the fourth, 5000 falls to 4000, then 2000, then 0, and the
// cancellation of the last two units must still give back the 2000 paid.
INSTANTIATE_TEST_SUITE_P(Histories, CreditCancelTest,
                         testing::Values(CreditHistory {"nothing_paid", {1}, 0},
                                         CreditHistory {"paid_then_small_return", {-2000, 1}, 2000},
                                         CreditHistory {"paid_then_return_beyond_the_debt", {-2000, 4}, 2000},
                                         CreditHistory {"payment_between_two_returns", {1, -2000, 2}, 2000}),
                         CaseName());

TEST_F(SaleCancellationTest, ASecondCancellationChangesNothing)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Sale sale = sell({{soap, 2}});
    cancel(sale);
    // Counted after the first cancellation, so one more audit row from the second would show. The
    // first reason must also survive the second call.
    const qint64 audits = count(u"audit_logs"_qs);
    cancel(sale, u"otra vez"_qs);
    EXPECT_EQ(refunds(), std::vector<qint64> {2000});
    EXPECT_EQ(count(u"audit_logs"_qs), audits);
    EXPECT_EQ(reread(sale).cancelReason, QStringLiteral("error de captura"));
    // An id without a row is refused with a message, unlike a sale already cancelled, which is
    // passed over silently.
    Sale gone = sale;
    gone.id = u"missing"_qs;
    EXPECT_EQ(errorOf([&] { cancel(gone); }), QStringLiteral("La venta ya no existe."));
}

TEST_F(SaleCancellationTest, StockFollowsWhatTheSaleMovedAtTheTime)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Product pill = addProduct(QStringLiteral("Pastilla"), {.stock = std::nullopt});
    repositories.medicines().receiveBatch(pill, u"L-1"_qs, now.addDays(30), 3);
    const Sale untracked = sell({{soap, 2}});
    // The sale did take two units, from 10 to 8. Clearing its flag makes it look like one made
    // with inventory off, so the cancellation has to follow the sale's own flag and leave the
    // stock at 8.
    db.execute(u"UPDATE sales SET inventory_tracked = 0 WHERE id = ?"_qs, {untracked.id});
    cancel(untracked);
    EXPECT_DOUBLE_EQ(stockOf(soap.id), 8) << "a sale made without inventory moves none back";

    const Sale lots = sell({{pill, 2}});
    cancel(lots);
    // Two of the three units left the lot, and both the lot and the product's stock must get them
    // back. The query has no filter because there is one batch.
    EXPECT_DOUBLE_EQ(db.scalar(u"SELECT quantity FROM medicine_batches"_qs)->toReal(), 3);
    EXPECT_DOUBLE_EQ(stockOf(pill.id), 3);
}

TEST_F(SaleCancellationTest, AFailingStockMoveRollsEverythingBack)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Sale sale = sell({{soap, 2}}, {.type = u"credit"_qs});
    // Put under lot control after the sale: the line has no lots to go back to.
    db.execute(u"INSERT INTO medicine_products (product_id) VALUES (?)"_qs, {soap.id});
    // Taken after the sale, so that only rows left behind by the failed cancellation could change
    // it.
    const qint64 audits = count(u"audit_logs"_qs);
    EXPECT_FALSE(errorOf([&] { cancel(sale); }).isEmpty());
    EXPECT_EQ(reread(sale).status, QStringLiteral("completed"));
    EXPECT_EQ(count(u"sale_returns"_qs), 0);
    EXPECT_EQ(count(u"audit_logs"_qs), audits);
    // The sale's status, the return rows, the audit rows, the receivable and the stock must roll
    // back together; a cancelled debt beside a completed sale would lose what the client owes.
    EXPECT_EQ(receivableOf(sale).status, QStringLiteral("open"));
    EXPECT_DOUBLE_EQ(stockOf(soap.id), 8);
}

} // namespace
} // namespace korvel::test
