/*
 * Sells products into a fresh database, returns some or all of what was sold, and compares the
 * refund, the stock, the cash movements, the sale's status and the audit rows with worked amounts.
 * The two parameterized suites cover how refunds add up over several returns and which fractions a
 * product's unit allows; the plain tests cover discounts, cards, shared stock, lots, refusals,
 * credit and the shift report. A test sells first, because a return names lines of a stored sale,
 * and later returns of that sale depend on what earlier ones took. Refusals are checked by taking
 * a snapshot of counts and stock before the call and comparing it afterwards.
 */
#include "korvel_register_shared/sale_quantity_rule.h"
#include "stored_sale_fixture.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

class ReturnsRepositoryTest : public StoredSaleTest
{
protected:
    ReturnsRepository& returns() { return repositories.returns(); }

    qint64 auditRows(const QString& entityType)
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE entity_type = ?"), {entityType})
            ->toInteger();
    }

    /** Row counts and stock, to compare before and after a refused return. */
    std::vector<qint64> footprint()
    {
        // The stock is scaled by 1000 to fit among the integer counts, so 17.5 on the shelf
        // becomes 17500 and half a piece still shows as a difference. SQL total() yields 0 rather
        // than NULL when there are no stock rows.
        return {count(u"sale_returns"_qs), count(u"cash_movements"_qs), count(u"audit_logs"_qs),
                qint64(db.scalar(u"SELECT total(quantity) FROM product_stock"_qs)->toReal() * 1000),
                db.scalar(u"SELECT count(*) FROM sales WHERE status = 'cancelled'"_qs)->toInteger()};
    }
};

// One line sold once and returned in several calls: quantities[i] is the i-th return and
// refunds[i] the cents it must give, so both lists have the same length. The refunds add up to
// sold times priceCents.
struct RefundSequence
{
    const char* name;
    double sold;
    qint64 priceCents;
    std::vector<double> quantities;
    std::vector<qint64> refunds;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its name
// in failure messages instead of dumping its bytes.
void PrintTo(const RefundSequence& c, std::ostream* out)
{
    *out << c.name;
}

class RefundSequenceTest : public ReturnsRepositoryTest, public testing::WithParamInterface<RefundSequence>
{
};

// Returns the line piece by piece until nothing is left. The last return must take the remaining
// cents and also cancel the sale, even when its quantity is a hair over what remains.
TEST_P(RefundSequenceTest, TheLastReturnRefundsWhatIsLeftOfTheLine)
{
    const RefundSequence& c = GetParam();
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = c.priceCents, .stock = 10});
    const Sale sale = sell({{soap, c.sold}});
    std::vector<qint64> answered;
    for (double quantity : c.quantities)
        answered.push_back(returnLines(sale, {{0, quantity}}));
    // In a cash sale the amount answered, the value in the return rows and the cash paid out are
    // the same. Credit sales are where they part, so the three are read separately.
    EXPECT_EQ(answered, c.refunds);
    EXPECT_EQ(refundRows(sale), c.refunds);
    EXPECT_EQ(refunds(), c.refunds);
    // Compared with a margin because the sequence may return slightly more than was sold, as 1 +
    // 1.0000005 against 2.
    EXPECT_NEAR(stockOf(soap.id), 10, 0.00001);
    EXPECT_EQ(reread(sale).status, QStringLiteral("cancelled"));
}

// In the first case 4 at 250 make 1000: one unit gives 250 and the other three 750. In the second,
// 1.0000005 exceeds the 1 remaining by less than the tolerance, so it is accepted and pays the 500
// left.
INSTANTIATE_TEST_SUITE_P(Sequences, RefundSequenceTest,
                         testing::Values(RefundSequence {"quarter_then_rest", 4, 250, {1, 3}, {250, 750}},
                                         RefundSequence {"within_tolerance", 2, 500, {1, 1.0000005}, {500, 500}}),
                         CaseName());

// A sale from a shelf of 20 at 1000 cents a unit, followed by one return. When stored is empty the
// return is refused, so refund is 0 and shelfAfter is just 20 minus sold.
struct ReturnedQuantityCase
{
    const char* name;
    QString unitSold;
    double sold;
    /** The product's unit when the goods come back. */
    QString unitReturned;
    double returned;
    /** The quantity the return row stores, or nothing when the return is refused. */
    std::optional<double> stored;
    qint64 refund;
    double shelfAfter;
};

void PrintTo(const ReturnedQuantityCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReturnedQuantities : public ReturnsRepositoryTest, public testing::WithParamInterface<ReturnedQuantityCase>
{
};

// A return of half a bar of soap sold by the piece once paid $5.00 out of the drawer and left 17.5 bars on
// the shelf.
TEST_P(ReturnedQuantities, AreWholePiecesStoredExactly)
{
    const ReturnedQuantityCase& c = GetParam();
    const Product soap
        = addProduct(QStringLiteral("Jabón de barra"), {.priceCents = 1000, .stock = 20, .unit = c.unitSold});
    const Sale sale = sell({{soap, c.sold}});
    // The unit changes after the sale and before the return, so the rule meets a product whose
    // present unit may differ from the one it was sold in.
    db.execute(u"UPDATE products SET unit = ? WHERE id = ?"_qs, {c.unitReturned, soap.id});
    // Taken after the sale and the unit change, so that only the return itself could make a
    // difference.
    const std::vector<qint64> before = footprint();

    const QString error = errorOf([&] { returnLines(sale, {{0, c.returned}}); });

    EXPECT_EQ(stockOf(soap.id), c.shelfAfter);
    // A refund of 0 stands for no cash movement at all, not for a movement of zero cents.
    EXPECT_EQ(refunds(), c.refund ? std::vector<qint64> {c.refund} : std::vector<qint64> {});
    if (!c.stored) {
        EXPECT_EQ(error, SaleQuantityRule::fractionOfPieceMessage());
        EXPECT_EQ(footprint(), before);
        return;
    }
    EXPECT_EQ(error, QString());
    // The comparison is exact on purpose: 1.0000005 of a piece must be stored as 1, without its
    // excess. The query can omit a filter because this test makes a single return.
    EXPECT_EQ(db.scalar(u"SELECT quantity_returned FROM sale_returns"_qs)->toReal(), *c.stored);
}

// The shelf figures are 20 minus sold plus what was stored: nearlyOneBar gives 20 − 3 + 1 = 18,
// and halfAKilo 20 − 3 + 0.5 = 17.5. The last two cases differ only in whether the return empties
// the line: 1.5 of 1.5 is taken whole, 0.5 of 1.5 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnedQuantities,
    testing::Values(
        ReturnedQuantityCase {"halfABar", u"pieza"_qs, 3, u"pieza"_qs, 0.5, std::nullopt, 0, 17},
        ReturnedQuantityCase {"nearlyOneBar", u"pieza"_qs, 3, u"pieza"_qs, 1.0000005, 1.0, 1000, 18},
        ReturnedQuantityCase {"halfAKilo", u"kg"_qs, 3, u"kg"_qs, 0.5, 0.5, 500, 17.5},
        // Sold by weight before the product was sold by the piece: the rest of the line only undoes the sale.
        ReturnedQuantityCase {"restOfALineSoldByWeight", u"kg"_qs, 1.5, u"pieza"_qs, 1.5, 1.5, 1500, 20},
        ReturnedQuantityCase {"partOfALineSoldByWeight", u"kg"_qs, 1.5, u"pieza"_qs, 0.5, std::nullopt, 0, 18.5}),
    CaseName());

TEST_F(ReturnsRepositoryTest, ThirdsOfAnOddAmountLeaveTheRoundingToTheLastUnit)
{
    // Three units worth 1000 together: one line of a product at 1000 sold as 1 unit of 3 pieces.
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = 1000, .stock = 10});
    CheckoutRequest r;
    r.lines.push_back(CartLine {soap, 3, 2000, std::nullopt, std::nullopt}); // 3000 − 2000 = 1000
    r.paymentType = u"cash"_qs;
    r.registerId = shift.id;
    r.deviceId = deviceId;
    r.userId = userId;
    const Sale sale = sales().checkout(r);
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 333);
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 333);
    // The last unit gets what remains, 1000 − 333 − 333 = 334. Rounding each third by itself would
    // pay back 999 and leave a cent behind.
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 334);
}

TEST_F(ReturnsRepositoryTest, AFullReturnCancelsTheSaleWithBothAuditRows)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = 1000});
    const Product rice = addProduct(QStringLiteral("Arroz"), {.priceCents = 2000});
    // The discount of 300 on 3000 is shared in proportion to price: 100 off the soap and 200 off
    // the rice.
    const Sale sale = sell({{soap, 1}, {rice, 1}}, {.discount = 300}); // charged 900 and 1800
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 900) << "the charged amount, not the shelf price";
    // The rice is still with the customer, so a partial return must leave the sale open to further
    // ones.
    EXPECT_EQ(reread(sale).status, QStringLiteral("completed"));
    EXPECT_EQ(returnLines(sale, {{1, 1}}, u"no sirve"_qs), 1800);
    const Sale cancelled = reread(sale);
    EXPECT_EQ(cancelled.status, QStringLiteral("cancelled"));
    EXPECT_EQ(cancelled.cancelReason, QStringLiteral("Devolución total · no sirve"));
    const auto statusRows = audit().forEntity(u"sale"_qs, sale.id);
    ASSERT_GE(statusRows.size(), 2u);
    // Audit rows come newest first, so front() is the cancellation that the second return caused.
    // The reason given with that return is appended to the automatic text.
    EXPECT_EQ(statusRows.front().reason, QStringLiteral("Cancelación automática por devolución total · no sirve"));
    EXPECT_EQ(statusRows.front().newValue, QStringLiteral("cancelled"));
    const auto returnRows = audit().forEntity(u"sale_return"_qs, sale.id);
    ASSERT_EQ(returnRows.size(), 2u);
    EXPECT_EQ(returnRows.front().newValue, QStringLiteral("1800"));
    EXPECT_EQ(returnRows.front().reason, QStringLiteral("no sirve"));
    EXPECT_EQ(errorOf([&] {
                  returnLines(sale, {{0, 1}});
              }),
              QStringLiteral("La venta ya no está disponible para devolución."));
}

// A line with quantity 0 is accepted rather than refused: it adds no return row and no cash
// movement, yet the attempt is audited with a value of 0.
TEST_F(ReturnsRepositoryTest, ZeroQuantitiesStoreNothingButTheAuditRow)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Sale sale = sell({{soap, 2}});
    EXPECT_EQ(returnLines(sale, {{0, 0}}), 0);
    EXPECT_EQ(count(u"sale_returns"_qs), 0);
    EXPECT_TRUE(refunds().empty());
    const auto rows = audit().forEntity(u"sale_return"_qs, sale.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().newValue, QStringLiteral("0"));
    EXPECT_EQ(returns().process({.sale = sale}).cashCents, 0) << "an empty list reads nothing";
}

TEST_F(ReturnsRepositoryTest, ACardReturnStillPaysCashAndSharedStockGoesBackToTheFamily)
{
    db.execute(u"INSERT INTO families (id, name) VALUES ('f-1', 'Refrescos')"_qs);
    setFamilyStock(u"f-1"_qs, 10);
    // The product has no stock of its own; selling and returning it move the family's shared
    // quantity, 10 − 2 + 1 = 9.
    const Product cola
        = addProduct(QStringLiteral("Cola"),
                     {.priceCents = 1500, .stock = std::nullopt, .familyId = u"f-1"_qs, .inventoryMode = u"shared"_qs});
    const Sale sale = sell({{cola, 2}}, {.type = u"card"_qs});
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 8);
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 1500);
    // The sale was paid by card, but the refund is still recorded as cash leaving the drawer.
    EXPECT_EQ(refunds(), std::vector<qint64> {1500});
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 9);
}

TEST_F(ReturnsRepositoryTest, LotsTakeBackWhatTheLineTookFromThem)
{
    // Without a stock figure of its own, the product is sold from the lot received next: 3 − 2 + 1
    // = 2 remain in it. The allocation row separately records that 1 of the units taken has come
    // back.
    const Product pill = addProduct(QStringLiteral("Pastilla"), {.stock = std::nullopt});
    repositories.medicines().receiveBatch(pill, u"L-1"_qs, now.addDays(30), 3);
    const Sale sale = sell({{pill, 2}});
    returnLines(sale, {{0, 1}});
    EXPECT_DOUBLE_EQ(db.scalar(u"SELECT quantity FROM medicine_batches"_qs)->toReal(), 2);
    EXPECT_DOUBLE_EQ(db.scalar(u"SELECT returned_quantity FROM sale_batch_allocations"_qs)->toReal(), 1);
}

TEST_F(ReturnsRepositoryTest, RefusalsRollBackEverything)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Product rice = addProduct(QStringLiteral("Arroz"));
    const Sale sale = sell({{soap, 2}, {rice, 1}});
    const Sale other = sell({{soap, 1}});
    const SaleItem foreign = items(other).front();
    // A copy of a real line of this sale with only its id changed, so it still belongs to the sale
    // but matches no stored row.
    SaleItem missing = items(sale).front();
    missing.id = u"gone"_qs;
    const SaleItem first = items(sale).front();

    struct Refusal
    {
        std::vector<ReturnLine> lines;
        const char* message;
        const char* name;
    };
    // Each list opens with a valid return of one soap, so the failure comes at the second line and
    // anything done for the first must be undone. In too_much the same line appears twice: 1 +
    // 1.01 passes the 2 sold although neither quantity does alone.
    const Refusal refusals[] = {
        {{{first, 1}, {first, std::nan("")}}, "La devolución contiene un renglón inválido.", "nan"},
        {{{first, 1}, {foreign, 1}}, "La devolución contiene un renglón inválido.", "other_sale"},
        {{{first, 1}, {missing, 1}}, "La devolución contiene un renglón inexistente.", "missing"},
        {{{first, 1}, {first, 1.01}}, "La cantidad a devolver supera la disponible.", "too_much"},
    };
    for (const Refusal& refusal : refusals) {
        const std::vector<qint64> before = footprint();
        ReturnRequest request {.deviceId = deviceId,
                               .lines = refusal.lines,
                               .reason = u"x"_qs,
                               .registerId = shift.id,
                               .sale = sale,
                               .userId = userId};
        EXPECT_EQ(errorOf([&] { returns().process(request); }), QString::fromUtf8(refusal.message)) << refusal.name;
        EXPECT_EQ(footprint(), before) << refusal.name;
    }
    // Nothing of this sale was returned, so its status alone must cause the refusal.
    db.execute(u"UPDATE sales SET status = 'cancelled' WHERE id = ?"_qs, {other.id});
    EXPECT_EQ(errorOf([&] {
                  returnLines(other, {{0, 1}});
              }),
              QStringLiteral("La venta ya no está disponible para devolución."));
}

// Credit sales: the value comes off the debt first

TEST_F(ReturnsRepositoryTest, ACreditReturnLowersTheDebtBeforeTouchingTheDrawer)
{
    const Product radio = addProduct(QStringLiteral("Radio"), {.priceCents = 1000});
    const Sale sale = sell({{radio, 5}}, {.type = u"credit"_qs}); // owes 5000
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 0) << "nothing paid: nothing leaves the drawer";
    EXPECT_EQ(receivableOf(sale).balanceCents, 4000);
    const auto rows = audit().forEntity(u"receivable"_qs, receivableOf(sale).id);
    EXPECT_EQ(rows.front().fieldName, QStringLiteral("balanceCents"));
    EXPECT_EQ(rows.front().oldValue, QStringLiteral("5000"));
    EXPECT_EQ(rows.front().newValue, QStringLiteral("4000"));
    EXPECT_EQ(rows.front().reason, QString(u"Devolución venta "_qs + sale.folio + u": dañado"_qs));

    payOnAccount(sale, 2000, u"cash"_qs); // balance 2000
    // The debt was 5000 − 1000 returned − 2000 paid = 2000. It absorbs the first 2000 of this
    // return, and only the rest is cash. One radio is still out, so the receivable ends as paid,
    // not cancelled.
    EXPECT_EQ(returnLines(sale, {{0, 3}}), 1000) << "3000 returned: 2000 off the debt, 1000 in cash";
    EXPECT_EQ(receivableOf(sale).balanceCents, 0);
    EXPECT_EQ(receivableOf(sale).status, QStringLiteral("paid"));
    EXPECT_EQ(refundRows(sale), (std::vector<qint64> {1000, 3000})) << "return rows keep the returned value";
    EXPECT_EQ(refunds(), std::vector<qint64> {1000});

    // No debt remains to lower, so the last radio is refunded wholly in cash.
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 1000);
    EXPECT_EQ(reread(sale).status, QStringLiteral("cancelled"));
    EXPECT_EQ(receivableOf(sale).status, QStringLiteral("cancelled")) << "a full return leaves no debt";
    EXPECT_EQ(refunds(), (std::vector<qint64> {1000, 1000})) << "the 2000 paid went back in full";
}

// The whole value, 2 × 1000, comes off the debt, which goes straight to cancelled without being
// paid. The audit row still shows the 2000 returned although no cash moved.
TEST_F(ReturnsRepositoryTest, AFullCreditReturnWithNothingPaidCancelsTheDebt)
{
    const Product radio = addProduct(QStringLiteral("Radio"), {.priceCents = 1000});
    const Sale sale = sell({{radio, 2}}, {.type = u"credit"_qs});
    EXPECT_EQ(returnLines(sale, {{0, 2}}), 0);
    EXPECT_TRUE(refunds().empty());
    EXPECT_EQ(receivableOf(sale).balanceCents, 0);
    EXPECT_EQ(receivableOf(sale).status, QStringLiteral("cancelled"));
    EXPECT_EQ(audit().forEntity(u"sale_return"_qs, sale.id).front().newValue, QStringLiteral("2000"));
}

// The returns of a shift, for its report

TEST_F(ReturnsRepositoryTest, DetailsOfAShiftCarryFolioAndUserNewestFirst)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Sale first = sell({{soap, 2}});
    const Sale second = sell({{soap, 1}});
    returnLines(first, {{0, 1}}, u"uno"_qs);
    // Moves the clock so the two returns have different times and their order is settled.
    advance(60);
    returnLines(second, {{0, 1}}, u"dos"_qs);
    // Written directly, with this shift and user but a sale id that does not exist, so the missing
    // sale is the only reason to leave it out.
    db.execute(u"INSERT INTO sale_returns (id, sale_id, sale_item_id, product_id, product_name_snapshot,"
               " quantity_returned, refund_cents, reason, register_id, user_id) VALUES"
               " ('orphan', 'nope', 'x', 'p', 'P', 1, 1, 'r', ?, ?)"_qs,
               {shift.id, userId});

    const std::vector<RegisterReturnDetail> details = returns().watchDetailsForRegister(shift.id);
    ASSERT_EQ(details.size(), 2u) << "a return without its sale is not listed";
    EXPECT_EQ(details[0].saleFolio, second.folio);
    EXPECT_EQ(details[0].saleReturn.reason, QStringLiteral("dos"));
    EXPECT_EQ(details[1].saleFolio, first.folio);
    EXPECT_EQ(details[1].userName, QStringLiteral("Nombre u-1"));
    EXPECT_TRUE(returns().watchDetailsForRegister(u"other-shift"_qs).empty());
    // The table holds three return rows by now; only the one belonging to this sale may come back.
    EXPECT_EQ(returns().watchForSale(first.id).size(), 1u);
}

} // namespace
} // namespace korvel::test
