/*
 * Runs the layaway repository against a test database, from creating a layaway through payment to
 * delivery or cancellation, and checks the stock, debt, cash and audit rows that come with each
 * step. The base fixture opens one cash shift and has two clients; the tests build a request, call
 * the repository and then read the stored rows back, since the returned objects are copies that do
 * not follow later changes. Refusals are proved by comparing row counts taken just before and just
 * after the call. The parameterized suites run one test body over many cases: cancelling without a
 * usable shift, invalid requests, and quotes that cannot be converted. The last fixture adds a
 * stored quote, which supplies the client, lines and prices in place of a request.
 */
#include "database/folio_counter.h"
#include "repositories/cash_register_repository.h"
#include "repositories/layaway_repository.h"
#include "repositories/receivables_repository.h"
#include "sale_test_fixture.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

class LayawayRepositoryTest : public SaleTest
{
protected:
    LayawayRepositoryTest()
    {
        // One active and one archived client: requests use c-1 by default, and c-old is there for
        // the case that must be refused. The rows go in before any layaway, as creation checks the
        // client.
        db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c-1', 'Ana', 0), ('c-old', 'Beto', 1)"_qs);
        // The shift starts with 0 cents, so the expected cash in a test is simply the cash taken
        // minus the cash given back.
        shift = repositories.cashRegisters().open(deviceId, 0, userId);
    }

    LayawayRepository& layaways() { return repositories.layaways(); }

    // Builds a request that is valid by default: active client, open shift and no deposit. Tests
    // then change the one field they are about. The lines are taken by value and moved in, so a
    // caller can pass a braced list directly.
    NewLayaway request(std::vector<LayawayLine> lines, qint64 deposit = 0, const QString& type = u"cash"_qs)
    {
        return {.clientId = u"c-1"_qs,
                .deviceId = deviceId,
                .deposit = {.cents = deposit, .paymentType = type, .registerId = shift.id},
                .lines = std::move(lines),
                .userId = userId};
    }

    /** One piece of a product priced 100.00, with plenty of stock. */
    Layaway simpleLayaway(qint64 deposit = 0, const QString& type = u"cash"_qs)
    {
        // The total is 18000 cents. A deposit of 18000 therefore gives a paid layaway, while 5000
        // leaves it open with 13000 owed; stock goes from 5 to 4 in both cases.
        const Product vase = addProduct(u"Jarrón"_qs, {.priceCents = 18000, .stock = 5});
        return layaways().create(request({{vase, 1, 18000}}, deposit, type));
    }

    // Finds the debt by its source type and the layaway id, the link that creation stores. The
    // result is dereferenced without a check, so the layaway must already have been created.
    Receivable receivableOf(const Layaway& layaway)
    {
        return *repositories.receivables().findBySource(u"layaway"_qs, layaway.id);
    }

    // Pays through the receivables repository, as a later instalment would be, not through the
    // layaway one. The layaway passed in keeps its old status; read it again with byId to see the
    // effect of the payment.
    void pay(const Layaway& layaway, qint64 cents, const QString& type)
    {
        repositories.receivables().recordPayment({.amountCents = cents,
                                                  .deviceId = deviceId,
                                                  .paymentType = type,
                                                  .receivableId = receivableOf(layaway).id,
                                                  .registerId = shift.id,
                                                  .userId = userId});
    }

    // Reads the stored status by id, so it is right even when the layaway passed in is an outdated
    // copy.
    QString statusOf(const Layaway& layaway) { return layaways().byId(layaway.id)->status; }

    /** Rows of every table a layaway write touches, to show that a refusal wrote nothing. */
    std::vector<qint64> writtenRows()
    {
        // Counts show inserted and deleted rows but not updated ones: a stock quantity or a status
        // can change while the counts stay equal. That is why tests using this also check stockOf,
        // statusOf or quoteStatus where those could have moved.
        std::vector<qint64> counts;
        for (const char* table : {"layaways", "layaway_items", "receivables", "receivable_payments", "cash_movements",
                                  "audit_logs", "sale_folios", "product_stock", "family_stock"})
            counts.push_back(count(QString::fromUtf8(table)));
        return counts;
    }

    CashRegister shift;
};

// The folio number runs per device and per series. Two layaways on this device take 1 and 2,
// another device starts again at 1, and the sale series of the first device is still at its first
// number afterwards.
TEST_F(LayawayRepositoryTest, FoliosCountPerDeviceApartFromSales)
{
    const Product vase = addProduct(u"Jarrón"_qs, {.stock = 10});
    EXPECT_EQ(layaways().create(request({{vase, 1, 1000}})).folio, u"A000001"_qs);
    EXPECT_EQ(layaways().create(request({{vase, 1, 1000}})).folio, u"A000002"_qs);
    NewLayaway elsewhere = request({{vase, 1, 1000}});
    elsewhere.deviceId = u"KV-OTRA"_qs;
    const Layaway other = layaways().create(elsewhere);
    EXPECT_EQ(other.folio, u"A000001"_qs);
    EXPECT_EQ(other.deviceId, u"KV-OTRA"_qs);
    EXPECT_EQ(FolioCounter(db).claim(FolioSeries::Sale, deviceId), u"V000001"_qs);
}

// Follows one layaway from creation to delivery. The total is 2 x 1050 + 333 = 2433 cents, and the
// deposit is exactly that, so the layaway is born paid and can be delivered without another
// payment.
TEST_F(LayawayRepositoryTest, FullDepositSettlesAtOnceAndDelivers)
{
    const Product cup = addProduct(u"Taza"_qs, {.priceCents = 1050, .stock = 4});
    const Product spoon = addProduct(u"Cuchara"_qs, {.priceCents = 333, .stock = 1});
    const Layaway created = layaways().create(request({{cup, 2, 1050}, {spoon, 1, 333}}, 2433));

    EXPECT_EQ(created.totalCents, 2433);
    EXPECT_EQ(created.status, u"paid"_qs);
    EXPECT_EQ(created.createdBy, userId);
    const std::vector<LayawayItem> items = layaways().watchItems(created.id);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].productNameSnapshot, u"Taza"_qs);
    EXPECT_EQ(items[0].subtotalCents, 2100);
    EXPECT_EQ(items[1].subtotalCents, 333);
    EXPECT_DOUBLE_EQ(stockOf(cup.id), 2);
    EXPECT_DOUBLE_EQ(stockOf(spoon.id), 0);
    const Receivable receivable = receivableOf(created);
    // The debt's description, the deposit's note and the stock audit reason all carry the folio,
    // so the folio has to be claimed before those rows are written.
    EXPECT_EQ(receivable.description, u"Apartado A000001"_qs);
    EXPECT_EQ(receivable.balanceCents, 0);
    EXPECT_EQ(receivable.status, u"paid"_qs);
    EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), 2433);
    EXPECT_EQ(db.scalar(u"SELECT notes FROM receivable_payments"_qs)->toText(), u"Anticipo de A000001"_qs);
    // Ordering by rowid gives the order of writing. There is one movement per line, and the first
    // is checked to be a plain outgoing adjustment, not a sale.
    const auto stockMoves = db.rows(u"SELECT movement_type, source_type, reason FROM audit_logs"
                                    " WHERE entity_type = 'product_stock' ORDER BY rowid"_qs);
    ASSERT_EQ(stockMoves.size(), 2u);
    EXPECT_EQ(stockMoves[0][0].toText(), u"adjustment_out"_qs);
    EXPECT_EQ(stockMoves[0][1].toText(), u"manual_adjustment"_qs);
    EXPECT_EQ(stockMoves[0][2].toText(), u"Apartado A000001"_qs);
    const auto created_audit = audit().forEntity(u"layaway"_qs, created.id);
    ASSERT_EQ(created_audit.size(), 1u);
    EXPECT_EQ(created_audit[0].newValue, u"2433"_qs);
    EXPECT_EQ(created_audit[0].reason, u"Apartado A000001 creado"_qs);

    // Moves the clock on so that updatedAt can only equal now if the delivery itself stamped the
    // row.
    advance(60);
    layaways().deliver(deviceId, created, userId);
    const Layaway delivered = *layaways().byId(created.id);
    EXPECT_EQ(delivered.status, u"delivered"_qs);
    EXPECT_EQ(delivered.updatedAt, now);
    EXPECT_DOUBLE_EQ(stockOf(cup.id), 2) << "the goods left the stock when they were laid away";
    // The newest audit row comes first, so index 0 is the delivery and the creation row has moved
    // to index 1.
    const auto rows = audit().forEntity(u"layaway"_qs, created.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].oldValue, u"paid"_qs);
    EXPECT_EQ(rows[0].newValue, u"delivered"_qs);
    EXPECT_EQ(rows[0].reason, u"Apartado A000001 entregado"_qs);
}

// With a deposit of zero the shift is not looked at: the unknown register id is accepted and
// neither a payment nor a cash movement is written. The due date must reach both the layaway and
// its receivable.
TEST_F(LayawayRepositoryTest, NoDepositLeavesTheRegisterAlone)
{
    const Product cloth = addProduct(u"Tela"_qs, {.unit = u"metro"_qs});
    // 1.5 x 999 = 1498.5 cents, which rounds up to the 1499 expected below. A product sold by the
    // metre may have a fractional quantity.
    NewLayaway noDeposit = request({{cloth, 1.5, 999}});
    noDeposit.deposit.registerId = u"no-existe"_qs;
    noDeposit.dueAt = now.addDays(30);
    const Layaway created = layaways().create(noDeposit);
    EXPECT_EQ(created.status, u"open"_qs);
    EXPECT_EQ(created.totalCents, 1499);
    EXPECT_EQ(created.dueAt, now.addDays(30));
    EXPECT_EQ(receivableOf(created).dueAt, now.addDays(30));
    EXPECT_EQ(count(u"receivable_payments"_qs), 0);
    EXPECT_EQ(count(u"cash_movements"_qs), 0);
}

// Payments of 10000 and 5000 in cash and 3000 by card add up to the total of 18000. The
// cancellation gives back 15000 as a single movement, even though the cash came in twice, and
// leaves the card amount out.
TEST_F(LayawayRepositoryTest, CancellingRefundsOnlyTheCashInOneMovement)
{
    const Layaway created = simpleLayaway(10000);
    pay(created, 5000, u"cash"_qs);
    pay(created, 3000, u"card"_qs);
    advance(60);
    // The row is read again because the payments settled it after it was created; the copy in
    // created still says open.
    layaways().cancel(deviceId, *layaways().byId(created.id), u"Ya no lo quiere"_qs, shift.id, userId);

    EXPECT_EQ(statusOf(created), u"cancelled"_qs);
    const auto refunds = db.rows(u"SELECT amount_cents, reason FROM cash_movements WHERE type = 'refund'"_qs);
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0][0].toInteger(), 15000);
    EXPECT_EQ(refunds[0][1].toText(), u"Cancelación apartado A000001: Ya no lo quiere"_qs);
    // The drawer started at 0, took 15000 and gave back 15000. The card payment never entered this
    // figure, so a refund that included it would leave -3000.
    EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), 0);
    const Receivable receivable = receivableOf(created);
    EXPECT_EQ(receivable.status, u"cancelled"_qs);
    EXPECT_EQ(receivable.balanceCents, 0);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Jarrón"_qs), 5);
    // Creating the layaway already wrote a stock audit row, so the last one by rowid is the return
    // of the goods.
    const auto back = db.rows(u"SELECT movement_type, reason FROM audit_logs WHERE entity_type = 'product_stock'"
                              " ORDER BY rowid DESC LIMIT 1"_qs);
    EXPECT_EQ(back[0][0].toText(), u"adjustment_in"_qs);
    EXPECT_EQ(back[0][1].toText(), u"Cancelación apartado A000001"_qs);
    const auto rows = audit().forEntity(u"layaway"_qs, created.id);
    EXPECT_EQ(rows[0].oldValue, u"paid"_qs);
    EXPECT_EQ(rows[0].newValue, u"cancelled"_qs);
    EXPECT_EQ(rows[0].reason, u"Ya no lo quiere"_qs);
}

// One way of having no usable shift when cash has to be refunded. The two fields after the name
// are alternatives: when closeTheShift is true, registerId is not read.
struct RefundShiftCase
{
    const char* name;
    /** Closes the shift that took the deposit and passes its id. */
    bool closeTheShift;
    /** Otherwise the register id the cancellation passes. */
    const char* registerId;
};

class LayawayRefundShiftTest : public LayawayRepositoryTest, public ::testing::WithParamInterface<RefundShiftCase>
{
};

// The 5000 deposit was paid in cash, so cancelling has to record a refund and needs an open shift.
// When there is none, the whole cancellation is refused: the layaway stays open and the piece
// stays out of stock, 4 of 5.
TEST_P(LayawayRefundShiftTest, CashGoesBackOnlyThroughAnOpenShift)
{
    const Layaway created = simpleLayaway(5000);
    if (GetParam().closeTheShift)
        db.execute(u"UPDATE cash_registers SET status = 'closed'"_qs);
    const QString registerId = GetParam().closeTheShift ? shift.id : QString::fromUtf8(GetParam().registerId);
    // Taken after the shift is closed and before the cancellation, so the comparison covers the
    // cancellation alone.
    const std::vector<qint64> before = writtenRows();

    EXPECT_EQ(errorOf([&] { layaways().cancel(deviceId, created, u"Ya no lo quiere"_qs, registerId, userId); }),
              u"Se necesita una caja abierta para registrar el reembolso"_qs);
    EXPECT_EQ(writtenRows(), before);
    EXPECT_EQ(statusOf(created), u"open"_qs);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Jarrón"_qs), 4);
}

INSTANTIATE_TEST_SUITE_P(Layaways, LayawayRefundShiftTest,
                         ::testing::Values(RefundShiftCase {"ClosedShift", true, ""},
                                           RefundShiftCase {"UnknownShift", false, "no-existe"},
                                           RefundShiftCase {"NoShift", false, ""}),
                         CaseName());

// The need for a shift comes from the cash to refund, not from cancelling as such. With only a
// card payment, a closed shift and an unknown register id are both accepted.
TEST_F(LayawayRepositoryTest, WithoutCashPaidNoShiftIsNeededToCancel)
{
    const Layaway created = simpleLayaway(2000, u"card"_qs);
    db.execute(u"UPDATE cash_registers SET status = 'closed'"_qs);
    layaways().cancel(deviceId, created, u"Error"_qs, u"no-existe"_qs, userId);
    EXPECT_EQ(statusOf(created), u"cancelled"_qs);
    EXPECT_EQ(count(u"cash_movements"_qs), 0);
}

// Here the shift is open and valid, so a refund could be recorded; none is, because the deposit
// was paid by card. The payment type is checked first to show that the deposit was stored as card
// and not as the default cash.
TEST_F(LayawayRepositoryTest, CardDepositIsNotRefundedThroughTheDrawer)
{
    const Layaway created = simpleLayaway(2000, u"card"_qs);
    EXPECT_EQ(db.scalar(u"SELECT payment_type FROM receivable_payments"_qs)->toText(), u"card"_qs);
    EXPECT_EQ(count(u"cash_movements"_qs), 0);
    layaways().cancel(deviceId, created, u"Error"_qs, shift.id, userId);
    EXPECT_EQ(statusOf(created), u"cancelled"_qs);
    EXPECT_EQ(count(u"cash_movements"_qs), 0);
}

// Refusals: each one writes nothing and leaves the folio for the next layaway.

class LayawayRefusalTest;

// A case holds the message expected and a function that spoils a valid request. The function also
// gets the fixture, because some refusals depend on stored data, such as another product or a
// closed shift, and not just on the request.
struct RefusalCase
{
    const char* name;
    const char* error;
    /** Turns a valid request for one vase into the refused one. */
    std::function<NewLayaway(LayawayRefusalTest&, NewLayaway)> setUp;
};

// The helpers are public because the lambdas in the case list are not members and could not reach
// the protected ones inherited from the base fixture.
class LayawayRefusalTest : public LayawayRepositoryTest, public ::testing::WithParamInterface<RefusalCase>
{
public:
    Product physical(const QString& name, const ProductSetup& setup = {}) { return addProduct(name, setup); }
    // A row in medicine_products is what makes a product count as lot-controlled here; the product
    // itself is left unchanged.
    void markMedicine(const Product& product)
    {
        db.execute(u"INSERT INTO medicine_products (product_id) VALUES (?)"_qs, {product.id});
    }
    QString shiftId() const { return shift.id; }
    void closeShift() { db.execute(u"UPDATE cash_registers SET status = 'closed'"_qs); }
};

// The closing creation shows that a refusal does not use up a folio: the next valid layaway still
// gets A000001. It also works where setUp closed the shift, since that request has no deposit.
TEST_P(LayawayRefusalTest, WritesNothing)
{
    const Product vase = addProduct(u"Jarrón"_qs, {.stock = 3});
    const NewLayaway refused = GetParam().setUp(*this, request({{vase, 1, 1000}}));
    // Must come after setUp, which may add products and their stock rows; counted earlier, those
    // would look like writes of the refused creation.
    const std::vector<qint64> before = writtenRows();

    EXPECT_EQ(errorOf([&] { layaways().create(refused); }), QString::fromUtf8(GetParam().error));
    EXPECT_EQ(writtenRows(), before);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Jarrón"_qs), 3);
    // Checks by product id that no stock movement was audited for the requested products,
    // including those added by setUp. With no lines the loop does nothing and the row counts carry
    // the check.
    for (const LayawayLine& line : refused.lines)
        EXPECT_EQ(db.scalar(u"SELECT count(*) FROM audit_logs WHERE entity_id = ?"_qs, {line.product.id})->toInteger(),
                  0);

    EXPECT_EQ(layaways().create(request({{vase, 1, 1000}})).folio, u"A000001"_qs);
}

// The base request is one vase at 1000 cents with 3 in stock, so the numbers in the cases are to
// be read against a total of 1000 and a stock of 3.
INSTANTIATE_TEST_SUITE_P(
    Layaways, LayawayRefusalTest,
    ::testing::Values(
        RefusalCase {"NoLines", "El apartado no tiene productos",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         r.lines.clear();
                         return r;
                     }},
        RefusalCase {"ZeroQuantity", "El apartado contiene cantidades o precios inválidos",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         r.lines[0].quantity = 0;
                         return r;
                     }},
        RefusalCase {"NegativePrice", "El apartado contiene cantidades o precios inválidos",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         r.lines[0].unitPriceCents = -1;
                         return r;
                     }},
        RefusalCase {"NegativeDeposit", "El anticipo no puede superar el total",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         // A negative deposit gets the same message as one above the total; the
                         // accepted range is 0 to the total, both ends included.
                         r.deposit.cents = -1;
                         return r;
                     }},
        RefusalCase {"DepositAboveTotal", "El anticipo no puede superar el total",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         // One cent above the total of 1000, the smallest deposit that is too
                         // large.
                         r.deposit.cents = 1001;
                         return r;
                     }},
        RefusalCase {"ArchivedClient", "Selecciona un cliente activo",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         r.clientId = u"c-old"_qs;
                         return r;
                     }},
        RefusalCase {"ServiceProduct", "Solo se pueden apartar productos físicos",
                     [](LayawayRefusalTest& test, NewLayaway r) {
                         // The vase line stays valid, so one unsuitable line is enough to refuse
                         // the whole layaway.
                         r.lines.push_back({test.physical(u"Envío"_qs, {.itemType = u"service"_qs}), 1, 500});
                         return r;
                     }},
        RefusalCase {"LotMedicine", "Amoxicilina se controla por lote y todavía no admite apartados.",
                     [](LayawayRefusalTest& test, NewLayaway r) {
                         const Product medicine = test.physical(u"Amoxicilina"_qs);
                         test.markMedicine(medicine);
                         r.lines.push_back({medicine, 1, 500});
                         return r;
                     }},
        RefusalCase {"TwoLinesOverStock", "La operación dejaría el inventario en negativo.",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         // Two lines of 2 pieces each: either one fits in the stock of 3, but
                         // together they need 4. Checking each line against the starting stock
                         // would miss this.
                         r.lines[0].quantity = 2;
                         r.lines.push_back(r.lines[0]);
                         return r;
                     }},
        RefusalCase {"DepositWithoutOpenShift", "Se necesita una caja abierta para registrar el abono",
                     [](LayawayRefusalTest& test, NewLayaway r) {
                         // Both changes are needed. With the shift closed but no deposit, the
                         // layaway would be accepted.
                         test.closeShift();
                         r.deposit.cents = 500;
                         return r;
                     }},
        RefusalCase {"FreeGoods", "El adeudo debe ser mayor a cero",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         // A price of zero passes the line check that refuses -1, and with no
                         // deposit the deposit check passes too. The refusal comes from the debt,
                         // which has to be above zero, so nothing written before that point may
                         // remain.
                         r.lines[0].unitPriceCents = 0;
                         return r;
                     }},
        RefusalCase {"FractionOfAPiece", "Este producto se vende por pieza: la cantidad debe ser un número entero.",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         r.lines[0].quantity = 0.5;
                         return r;
                     }},
        RefusalCase {"PricedLineRoundingToNothing", "La cantidad es tan pequeña que el importe sería $0.00.",
                     [](LayawayRefusalTest& test, NewLayaway r) {
                         // 0.0004 x 1000 = 0.4 cents, which rounds to 0. The line has a price and
                         // a quantity above zero, yet would hand over goods for nothing, even
                         // though the vase keeps the total positive.
                         r.lines.push_back({test.physical(u"Sal"_qs, {.unit = u"kg"_qs}), 0.0004, 1000});
                         return r;
                     }},
        RefusalCase {"TotalPast64Bits", "El importe es demasiado grande. Revisa las cantidades y los precios.",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         // Each line fits in a signed 64-bit integer, whose maximum is about 9.22
                         // x 10^18, but two lines of 5 x 10^18 do not. The overflow arises in the
                         // sum of the lines.
                         r.lines[0].unitPriceCents = 5000000000000000000;
                         r.lines.push_back(r.lines[0]);
                         return r;
                     }},
        RefusalCase {"LineAmountPast64Bits", "El importe es demasiado grande. Revisa las cantidades y los precios.",
                     [](LayawayRefusalTest&, NewLayaway r) {
                         // The same limit reached within one line: 2 x 5 x 10^18 is already too
                         // large before any sum is made. The quantity of 2 is within stock, so
                         // stock is not the reason for the refusal.
                         r.lines[0].unitPriceCents = 5000000000000000000;
                         r.lines[0].quantity = 2;
                         return r;
                     }}),
    CaseName());

// 1.25 kg at 1200 cents gives exactly 1500, and the stock falls from 5 to 3.75. The unit of the
// product decides whether a fraction is allowed; the same kind of quantity is refused for a
// product sold by the piece.
TEST_F(LayawayRepositoryTest, BulkGoodsAreLaidAwayInFractions)
{
    const Product salt = addProduct(u"Sal"_qs, {.priceCents = 1200, .stock = 5, .unit = u"kg"_qs});
    const Layaway layaway = layaways().create(request({{salt, 1.25, 1200}}));
    EXPECT_EQ(layaway.totalCents, 1500);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Sal"_qs), 3.75);
}

// Rows drawn before another screen changed them

TEST_F(LayawayRepositoryTest, DeliveryNeedsTheStoredLayawayAndAccountSettled)
{
    const Layaway paid = simpleLayaway(18000);
    // Leaves the layaway marked paid while its account still owes 100 cents, to show that delivery
    // checks the stored balance as well as the status.
    db.execute(u"UPDATE receivables SET balance_cents = 100"_qs);
    EXPECT_EQ(errorOf([&] { layaways().deliver(deviceId, paid, userId); }),
              u"Liquida el apartado antes de entregarlo"_qs);
    db.execute(u"UPDATE receivables SET balance_cents = 0"_qs);

    layaways().cancel(deviceId, paid, u"Devuelto"_qs, shift.id, userId);
    // Counted after the cancellation, which writes audit rows of its own, so that only the refused
    // delivery is measured.
    const qint64 auditRows = count(u"audit_logs"_qs);
    EXPECT_EQ(errorOf([&] { layaways().deliver(deviceId, paid, userId); }),
              u"Liquida el apartado antes de entregarlo"_qs)
        << "a row still showing \"paid\" must not deliver a cancelled layaway";
    EXPECT_EQ(statusOf(paid), u"cancelled"_qs);
    EXPECT_EQ(count(u"audit_logs"_qs), auditRows);
}

// Both calls pass the same copy, which still says open. The second must find the stored row
// already cancelled and return without an error; acting on the copy would refund the 5000 again
// and raise the stock to 6.
TEST_F(LayawayRepositoryTest, CancellingAStaleRowWritesNothing)
{
    const Layaway open = simpleLayaway(5000);
    layaways().cancel(deviceId, open, u"Primera vez"_qs, shift.id, userId);
    const std::vector<qint64> afterFirst = writtenRows();
    layaways().cancel(deviceId, open, u"Otra pantalla"_qs, shift.id, userId);
    EXPECT_EQ(writtenRows(), afterFirst);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Jarrón"_qs), 5);
    EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), 0);
}

TEST_F(LayawayRepositoryTest, ADeliveredLayawayIsNeverCancelled)
{
    const Layaway paid = simpleLayaway(18000);
    layaways().deliver(deviceId, paid, userId);
    const std::vector<qint64> before = writtenRows();
    // Tries the outdated copy, which says paid, and the fresh row, which says delivered. Both must
    // be refused, so the decision cannot rest on the status passed in.
    for (const Layaway& row : {paid, *layaways().byId(paid.id)})
        EXPECT_EQ(errorOf([&] { layaways().cancel(deviceId, row, u"Tarde"_qs, shift.id, userId); }),
                  u"Un apartado entregado ya no puede cancelarse"_qs)
            << row.status.toStdString();
    EXPECT_EQ(writtenRows(), before);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Jarrón"_qs), 4);
}

// The place the stock returns to is decided at cancellation, from the product as it is then. The
// family goes 6, 4 and back to 6 for the first layaway, then to 5 for the second.
TEST_F(LayawayRepositoryTest, SharedStockGoesBackToTheFamilyOrToTheProductsOwnStockWithoutOne)
{
    db.execute(u"INSERT INTO families (id, name, inventory_mode) VALUES ('f-1', 'Velas', 'shared')"_qs);
    setFamilyStock(u"f-1"_qs, 6);
    const Product candle
        = addProduct(u"Vela"_qs, {.stock = std::nullopt, .familyId = u"f-1"_qs, .inventoryMode = u"shared"_qs});
    const Layaway first = layaways().create(request({{candle, 2, 500}}));
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 4);
    layaways().cancel(deviceId, first, u"Cambio"_qs, shift.id, userId);
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 6);

    const Layaway second = layaways().create(request({{candle, 1, 500}}, 500));
    // The product leaves its family while a piece is laid away. That piece can no longer return to
    // the shared stock, which stays at 5, and goes to the product's own stock, which had no
    // quantity and ends at 1.
    db.execute(u"UPDATE products SET family_id = NULL"_qs);
    layaways().cancel(deviceId, second, u"Cambio"_qs, shift.id, userId);
    EXPECT_EQ(statusOf(second), u"cancelled"_qs);
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 5);
    EXPECT_DOUBLE_EQ(stockOf(candle.id), 1) << "without a family the product sells from its own stock";
}

// From a quote

class LayawayFromQuoteTest : public LayawayRepositoryTest
{
protected:
    // The quote asks 1000 per piece while the product costs 1500, so a test can tell which price
    // was used. The quote's status is left to the column default, which the tests see as open.
    LayawayFromQuoteTest()
    {
        addProduct(u"Taza"_qs, {.priceCents = 1500, .stock = 10});
        db.execute(u"INSERT INTO quotes (id, folio, client_id, total_cents, created_by, device_id)"
                   " VALUES ('q-1', 'C000007', 'c-1', 2000, 'u-1', 'KV-TEST')"_qs);
        addQuoteLine(u"qi-1"_qs, u"p-Taza"_qs);
    }

    // Each line is 2 pieces at 1000 with a subtotal of 2000, whatever the product. The quote's own
    // total is not updated, so adding a line means setting that too if it matters.
    void addQuoteLine(const QString& id, const std::optional<QString>& productId)
    {
        db.execute(u"INSERT INTO quote_items (id, quote_id, product_id, product_name_snapshot, quantity,"
                   " unit_price_cents, subtotal_cents) VALUES (?, 'q-1', ?, 'Taza', 2, 1000, 2000)"_qs,
                   {id, productId ? SqlValue(*productId) : SqlValue()});
    }

    // Carries no client, lines or prices: the repository must read these from the stored quote. A
    // test changes them by updating the quote's rows before the call.
    LayawayFromQuote fromQuote(qint64 deposit = 0)
    {
        return {.quoteId = u"q-1"_qs,
                .deviceId = deviceId,
                .deposit = {.cents = deposit, .paymentType = u"cash"_qs, .registerId = shift.id},
                .userId = userId};
    }

    QString quoteStatus() { return db.scalar(u"SELECT status FROM quotes WHERE id = 'q-1'"_qs)->toText(); }
};

// The deposit of 500 against the quoted 2000 leaves 1500 owed. Stock goes from 10 to 8, and the
// quote is marked converted in the same call.
TEST_F(LayawayFromQuoteTest, TakesTheQuotedPricesAndConvertsTheQuote)
{
    const Layaway layaway = layaways().createFromQuote(fromQuote(500));
    EXPECT_EQ(layaway.clientId, u"c-1"_qs);
    EXPECT_EQ(layaway.totalCents, 2000) << "the quoted price, not the product's 15.00";
    EXPECT_EQ(layaway.notes, u"Desde cotización C000007"_qs);
    EXPECT_EQ(quoteStatus(), u"converted"_qs);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Taza"_qs), 8);
    EXPECT_EQ(receivableOf(layaway).balanceCents, 1500);
}

TEST_F(LayawayFromQuoteTest, ARoundedQuoteIsOwedAtTheQuotedTotal)
{
    // One line at 12.34 quoted under cash rounding: the quote, the ticket and the layaway all ask 12.50.
    db.execute(u"UPDATE quote_items SET quantity = 1, unit_price_cents = 1234, subtotal_cents = 1234"_qs);
    // The quote's total now differs from the sum of its lines by 16 cents. The total is what the
    // client owes; summing the lines would give 1234 and refuse the deposit of 1250 as too large.
    db.execute(u"UPDATE quotes SET total_cents = 1250"_qs);
    const Layaway layaway = layaways().createFromQuote(fromQuote(1250));
    EXPECT_EQ(layaway.totalCents, 1250);
    EXPECT_EQ(layaway.status, u"paid"_qs) << "a deposit of the quoted total settles it";
    const Receivable receivable = receivableOf(layaway);
    EXPECT_EQ(receivable.originalCents, 1250);
    EXPECT_EQ(receivable.balanceCents, 0);
    EXPECT_EQ(layaways().watchItems(layaway.id).front().subtotalCents, 1234) << "the line keeps its own amount";
    EXPECT_EQ(audit().forEntity(u"layaway"_qs, layaway.id).front().newValue, u"1250"_qs);
}

// The opposite case: rounding took the quote down to 1200 while its line is still 1234. A deposit
// of 1234 matches the line but exceeds the quoted total, so it is refused and the quote stays
// open.
TEST_F(LayawayFromQuoteTest, ADepositAboveTheQuotedTotalIsRefused)
{
    db.execute(u"UPDATE quote_items SET quantity = 1, unit_price_cents = 1234, subtotal_cents = 1234"_qs);
    db.execute(u"UPDATE quotes SET total_cents = 1200"_qs);
    const std::vector<qint64> before = writtenRows();
    EXPECT_EQ(errorOf([&] { layaways().createFromQuote(fromQuote(1234)); }),
              u"El anticipo no puede superar el total"_qs);
    EXPECT_EQ(writtenRows(), before);
    EXPECT_EQ(quoteStatus(), u"open"_qs);
}

struct QuoteRefusalCase
{
    const char* name;
    // One SQL statement run on the stored data before the conversion. A case that needs no change
    // uses a harmless SELECT.
    const char* change;
    const char* error;
    // Zero unless the case is about the deposit, so the other refusals cannot come from the
    // deposit or the shift.
    qint64 deposit = 0;
};

class LayawayFromQuoteRefusalTest : public LayawayFromQuoteTest, public ::testing::WithParamInterface<QuoteRefusalCase>
{
};

TEST_P(LayawayFromQuoteRefusalTest, LeavesTheQuoteAsItWas)
{
    db.execute(QString::fromUtf8(GetParam().change));
    // Read after the change, because some cases set the status themselves; a refused conversion
    // must leave a cancelled quote cancelled, not put it back to open.
    const QString statusBefore = quoteStatus();
    const std::vector<qint64> before = writtenRows();
    EXPECT_EQ(errorOf([&] { layaways().createFromQuote(fromQuote(GetParam().deposit)); }),
              QString::fromUtf8(GetParam().error));
    EXPECT_EQ(writtenRows(), before);
    EXPECT_EQ(quoteStatus(), statusBefore);
}

// Every case starts from the same quote of 2 pieces and 2000 cents. The deposit case asks for
// 2001, one cent too many. In the ticket case the quote itself is still open, but an open ticket
// on another device refers to it, which is enough to refuse.
INSTANTIATE_TEST_SUITE_P(
    Quotes, LayawayFromQuoteRefusalTest,
    ::testing::Values(
        QuoteRefusalCase {"SoldMeanwhile", "UPDATE quotes SET status = 'converted'",
                          "La cotización debe estar vigente y tener cliente"},
        QuoteRefusalCase {"Cancelled", "UPDATE quotes SET status = 'cancelled'",
                          "La cotización debe estar vigente y tener cliente"},
        QuoteRefusalCase {"WithoutClient", "UPDATE quotes SET client_id = NULL",
                          "La cotización debe estar vigente y tener cliente"},
        QuoteRefusalCase {"LineWithoutProduct",
                          "INSERT INTO quote_items (id, quote_id, product_name_snapshot, unit_price_cents,"
                          " subtotal_cents) VALUES ('qi-2', 'q-1', 'Vaso', 100, 100)",
                          "Producto no disponible"},
        QuoteRefusalCase {"FractionOfAPiece", "UPDATE quote_items SET quantity = 1.5",
                          "Este producto se vende por pieza: la cantidad debe ser un número entero."},
        QuoteRefusalCase {"ProductDeleted", "DELETE FROM products WHERE id = 'p-Taza'", "Producto no disponible"},
        QuoteRefusalCase {"DepositAboveTotal", "SELECT 1", "El anticipo no puede superar el total", 2001},
        QuoteRefusalCase {"ArchivedClient", "UPDATE clients SET archived = 1", "Selecciona un cliente activo"},
        QuoteRefusalCase {"HeldByAnOpenTicket",
                          "INSERT INTO tickets (id, ticket_number, user_id, device_id, source_quote_id, status)"
                          " VALUES ('t-1', 1, 'u-1', 'KV-OTRA', 'q-1', 'open')",
                          "La cotización está en el ticket «Ticket #1»: cóbralo o quítalo en Ventas antes de "
                          "apartarla."}),
    CaseName());

// The first conversion changes the quote's status, and that is what stops the second. A repeat
// would otherwise create another debt and take the stock from 8 to 6.
TEST_F(LayawayFromQuoteTest, ASecondConversionOfTheSameQuoteIsRefused)
{
    layaways().createFromQuote(fromQuote());
    EXPECT_EQ(errorOf([&] { layaways().createFromQuote(fromQuote()); }),
              u"La cotización debe estar vigente y tener cliente"_qs);
    EXPECT_EQ(count(u"layaways"_qs), 1);
    EXPECT_DOUBLE_EQ(stockOf(u"p-Taza"_qs), 8) << "the goods leave the shelf once";
}

} // namespace
} // namespace korvel::test
