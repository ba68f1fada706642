/*
 * Exercises checkout from a request or a ticket to the stored sale, its items, stock, folio,
 * receivable and audit rows. Refusal tests count the affected tables before and after, and expect
 * no difference when a check fails early or a step fails inside the transaction. Other tests
 * follow payment parts, rounded and frozen totals, family stock, medicine lots, contingency sales
 * and quotes. The last ones count SQL statements, so that a sale does not repeat its lookups.
 * Requests are built by small helpers and then altered by each test.
 */
#include "database/audit_log_store.h"
#include "database/folio_counter.h"
#include "korvel_register_shared/sale_payment_allocation.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/medicine_repository.h"
#include "repositories/receivables_repository.h"
#include "sale_test_fixture.h"
#include "support/statement_counter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace korvel::test {
namespace {

const QString registerId = QStringLiteral("r-1");

class SalesRepositoryTest : public SaleTest
{
protected:
    /** A card sale of the lines with no payment parts given. */
    CheckoutRequest request(std::vector<CartLine> lines, const QString& paymentType = QStringLiteral("card"))
    {
        CheckoutRequest r;
        r.lines = std::move(lines);
        r.paymentType = paymentType;
        r.registerId = registerId;
        r.deviceId = deviceId;
        r.userId = userId;
        return r;
    }

    // Without a unit price the product's own sale price is charged: two units at the default 1000
    // make a line of 2000.
    static CartLine line(const Product& product, double quantity, std::optional<qint64> unitPrice = std::nullopt)
    {
        return CartLine {product, quantity, 0, std::nullopt, unitPrice};
    }

    // Empty until a sale has drawn a number on this device. A refused first sale must leave it
    // empty, and so must a sale that brings its own folio.
    std::optional<qint64> folioCounter()
    {
        const auto value
            = db.scalar(QStringLiteral("SELECT next_value FROM sale_folios WHERE device_id = ?"), {deviceId});
        return value ? std::optional<qint64>(value->toInteger()) : std::nullopt;
    }

    /** Everything a sale writes, to compare before and after a refused one. */
    std::vector<qint64> footprint()
    {
        // The values are compared by position. A missing folio counter becomes -1, so creating the
        // counter is seen as a change too. SQLite's total() gives 0.0 over no rows where sum()
        // gives NULL, so the result can be read on an empty table. Quantities are counted in
        // thousandths, so a move of half a unit shows as 500.
        return {count(u"sales"_qs),
                count(u"sale_items"_qs),
                count(u"audit_logs"_qs),
                count(u"receivables"_qs),
                count(u"sale_batch_allocations"_qs),
                folioCounter().value_or(-1),
                qint64(db.scalar(u"SELECT total(quantity) FROM product_stock"_qs)->toReal() * 1000),
                qint64(db.scalar(u"SELECT total(quantity) FROM medicine_batches"_qs)->toReal() * 1000)};
    }

    // Lines are added at the product's sale price and in the order given, which tests rely on when
    // they pick a line by its index.
    Ticket ticketWith(const std::vector<std::pair<Product, double>>& lines)
    {
        const Ticket t = tickets().create(deviceId, userId);
        for (const auto& [product, quantity] : lines)
            tickets().addSaleModeLine(t.id, product, product.salePriceCents, quantity);
        return t;
    }

    // Carries no lines and no client: checkoutTicket takes both from the ticket.
    CheckoutTicketRequest ticketRequest(const Ticket& t, const QString& paymentType = QStringLiteral("card"))
    {
        CheckoutTicketRequest r;
        r.ticketId = t.id;
        r.paymentType = paymentType;
        r.registerId = registerId;
        r.deviceId = deviceId;
        r.userId = userId;
        return r;
    }
};

// The checks before anything is written

struct CheckCase
{
    const char* name;
    // Breaks one thing in a request that would otherwise be accepted: two units of soap for 2000,
    // paid by card. The product is passed as well, for cases that add a line.
    std::function<void(CheckoutRequest&, const Product&)> change;
    const char* message;
};

// Without this GoogleTest would print the struct as raw bytes, which say nothing about the case.
void PrintTo(const CheckCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckoutCheckTest : public SalesRepositoryTest, public testing::WithParamInterface<CheckCase>
{
};

// The footprint is taken after the product is added, so only the checkout can change it. This is
// the first checkout on an empty database, which is why the folio counter must still be missing
// afterwards.
TEST_P(CheckoutCheckTest, RefusesWithItsMessageAndWritesNothing)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    CheckoutRequest r = request({line(soap, 2)}); // 2000
    GetParam().change(r, soap);
    const std::vector<qint64> before = footprint();
    EXPECT_EQ(errorOf([&] { sales().checkout(r); }), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(folioCounter(), std::nullopt);
}

using R = CheckoutRequest;
using P = const Product&;

// Limits are tried one step past the edge: a discount of 2001 on a line of 2000, a price of -1.
// NaN has its own case because each ordered comparison with it is false, so a test written as
// "quantity <= 0" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Checks, CheckoutCheckTest,
    testing::Values(
        CheckCase {"payment_type", [](R& r, P) { r.paymentType = u"cheque"_qs; }, "Método de pago inválido"},
        CheckCase {"dollars_without_pesos",
                   [](R& r, P) {
                       // The dollars and the rate are set but the amount in pesos is not. The
                       // three are valid only together, so two of them are refused, and so is the
                       // next case with none.
                       r.paymentType = u"dollar"_qs;
                       r.dollarCentsUsd = 2000;
                       r.exchangeRateMillis = 17500;
                   },
                   "El pago en dólares requiere monto en USD, su equivalente en pesos y el tipo de cambio usado — "
                   "los tres juntos."},
        CheckCase {"dollar_type_without_parts", [](R& r, P) { r.paymentType = u"dollar"_qs; },
                   "El pago en dólares requiere monto en USD, su equivalente en pesos y el tipo de cambio usado — "
                   "los tres juntos."},
        CheckCase {"empty_cart", [](R& r, P) { r.lines.clear(); }, "El carrito está vacío"},
        CheckCase {"zero_quantity", [](R& r, P) { r.lines[0].quantity = 0; }, "La cantidad debe ser mayor que cero"},
        CheckCase {"nan_quantity", [](R& r, P) { r.lines[0].quantity = std::nan(""); },
                   "La cantidad debe ser mayor que cero"},
        CheckCase {"negative_price", [](R& r, P) { r.lines[0].unitPriceCents = -1; },
                   "El precio y el descuento no pueden ser negativos"},
        CheckCase {"discount_above_line", [](R& r, P) { r.lines[0].discountCents = 2001; },
                   "El descuento supera el importe del producto"},
        CheckCase {"second_line_checked_after_first",
                   [](R& r, P p) {
                       // This second line is wrong as well, with a discount of 5000 on 1000. The
                       // quantity message of the first line must win, which shows that the lines
                       // are checked in order.
                       r.lines.push_back(CartLine {p, 1, 5000, std::nullopt, std::nullopt});
                       r.lines[0].quantity = -1;
                   },
                   "La cantidad debe ser mayor que cero"},
        CheckCase {"total_discount", [](R& r, P) { r.discountTotalCents = 2001; }, "El descuento total es inválido"},
        CheckCase {"negative_tendered", [](R& r, P) { r.tenderedCents = -1; },
                   "Los importes de pago no pueden ser negativos"},
        CheckCase {"credit_without_client",
                   [](R& r, P) {
                       r.paymentType = u"credit"_qs;
                       // A client id made only of spaces counts as no client.
                       r.clientId = u"  "_qs;
                   },
                   "Selecciona un cliente para vender a crédito"},
        CheckCase {"override_neither_total", [](R& r, P) { r.totalOverrideCents = 1900; },
                   "El total congelado no corresponde a la venta."},
        CheckCase {"parts_do_not_add_up",
                   [](R& r, P) {
                       // The parts make 1900 against a total of 2000.
                       r.paymentType = u"mixed"_qs;
                       r.cashAmountCents = 1000;
                       r.cardAmountCents = 900;
                   },
                   "Los métodos de pago no suman el total de la venta."},
        CheckCase {"tendered_and_change_disagree",
                   [](R& r, P) {
                       r.paymentType = u"cash"_qs;
                       r.cashAmountCents = 2000;
                       r.tenderedCents = 5000;
                       // 5000 received for 2000 leaves 3000 of change, so the 2000 stated here
                       // contradicts the other two figures.
                       r.changeCents = 2000;
                   },
                   "El importe recibido y el cambio no coinciden."},
        CheckCase {"line_amount_past_64_bits",
                   [](R& r, P) {
                       // The price fits in 64 bits, whose signed limit is about 9.22e18, but two
                       // units make 1e19. The product has to be checked before it is used as an
                       // amount.
                       r.lines[0].unitPriceCents = 5000000000000000000;
                       r.paymentType = u"card"_qs;
                   },
                   "El importe es demasiado grande. Revisa las cantidades y los precios."},
        CheckCase {"payment_parts_that_wrap_to_the_total",
                   [](R& r, P) {
                       // Two maximum values add up to 2^64 - 2, which wraps to -2 in 64 bits, and
                       // the 2002 in pesos brings that to exactly 2000, the total of the sale. An
                       // unchecked sum would accept this payment.
                       r.paymentType = u"mixed"_qs;
                       r.cashAmountCents = std::numeric_limits<qint64>::max();
                       r.cardAmountCents = std::numeric_limits<qint64>::max();
                       r.dollarAmountCents = 2002;
                       // One dollar at 20.02 is 2002 cents, so the dollar part agrees with itself
                       // and the refusal has to come from the sum.
                       r.dollarCentsUsd = 100;
                       r.exchangeRateMillis = 20020;
                   },
                   "Los métodos de pago no suman el total de la venta."},
        CheckCase {"lines_sum_past_64_bits",
                   [](R& r, P p) {
                       // Here each line fits on its own and only their sum, 1e19, passes the
                       // limit.
                       r.lines[0] = CartLine {p, 1, 0, std::nullopt, 5000000000000000000};
                       r.lines.push_back(r.lines[0]);
                   },
                   "El importe es demasiado grande. Revisa las cantidades y los precios."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Payments as the checkout screen allocates them

struct AllocatedPaymentCase
{
    const char* name;
    SalePaymentAllocation::Input input;
};

void PrintTo(const AllocatedPaymentCase& c, std::ostream* out)
{
    *out << c.name;
}

class AllocatedPaymentTest : public SalesRepositoryTest, public testing::WithParamInterface<AllocatedPaymentCase>
{
};

// Takes a payment the way the checkout screen does: the input is allocated, handed over to the
// request, sold and read back from the sale. The two classes must agree on each amount, including
// which ones stay empty, or a payment accepted on screen would be refused or changed at checkout.
TEST_P(AllocatedPaymentTest, IsStoredAsAllocated)
{
    const SalePaymentAllocation::Input& input = GetParam().input;
    const std::optional<SalePaymentAllocation> allocation = SalePaymentAllocation::tryCreate(input);
    // An assertion, not an expectation, because the allocation is dereferenced below.
    ASSERT_TRUE(allocation) << "the checkout screen accepts this payment";
    // One product priced at the whole total makes the sale add up to what was allocated.
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = input.totalCents});
    CheckoutRequest r = request({line(soap, 1)});
    r.setPayment(allocation->handOver());

    const Sale sale = sales().checkout(r);
    // The values are matched by position, so this list must follow the order of the members of
    // SalePaymentHandOver.
    const SalePaymentHandOver stored {sale.paymentType,      sale.cashAmountCents,    sale.cardAmountCents,
                                      sale.otherAmountCents, sale.dollarAmountCents, sale.otherLabel,
                                      sale.dollarCentsUsd,   sale.exchangeRateMillis, sale.tenderedCents,
                                      sale.changeCents};
    EXPECT_EQ(stored, allocation->handOver());
}

// Twenty dollars at 17.50 are 35000 cents in pesos, which covers the third case exactly. In the
// last one the card pays 4000 of 10000, so 6000 is due in cash and the 7000 received is 1000 too
// much.
INSTANTIATE_TEST_SUITE_P(
    MixedPayments, AllocatedPaymentTest,
    testing::Values(
        // Card 650 and 20 dollars at 17.50 pay $1,000 exactly: no cash part, nothing handed back.
        AllocatedPaymentCase {"card_and_dollars",
                              {.paymentType = u"mixed"_qs,
                               .totalCents = 100000,
                               .cardAmountCents = 65000,
                               .dollarCentsUsd = 2000,
                               .exchangeRateMillis = 17500}},
        // The same with $100 typed as cash: all of it comes back as change.
        AllocatedPaymentCase {"card_and_dollars_with_cash_typed",
                              {.paymentType = u"mixed"_qs,
                               .totalCents = 100000,
                               .cashReceivedCents = 10000,
                               .cardAmountCents = 65000,
                               .dollarCentsUsd = 2000,
                               .exchangeRateMillis = 17500}},
        AllocatedPaymentCase {"dollars_alone",
                              {.paymentType = u"mixed"_qs,
                               .totalCents = 35000,
                               .dollarCentsUsd = 2000,
                               .exchangeRateMillis = 17500}},
        AllocatedPaymentCase {"card_and_cash",
                              {.paymentType = u"mixed"_qs,
                               .totalCents = 10000,
                               .cashReceivedCents = 7000,
                               .cardAmountCents = 4000}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Totals and amounts

TEST_F(SalesRepositoryTest, RoundedTotalIsSpreadOverTheLines)
{
    // The prices add up to 3579, which rounds to 3600. Only the first product has a tax rate, 1600
    // basis points or 16 %, so the tax total comes from that line alone.
    const Product a = addProduct(QStringLiteral("A"), {.priceCents = 1234, .taxRateBps = 1600, .costCents = 700});
    const Product b = addProduct(QStringLiteral("B"), {.priceCents = 2345});
    CheckoutRequest r = request({line(a, 1), line(b, 1)}, QStringLiteral("cash"));
    // The total is rounded although enabled is false, so it is salesEnabled that decides for
    // sales.
    r.autoRounding = AutoRoundingConfig {.enabled = false, .salesEnabled = true};
    // The raw total is no longer enough once rounding applies: the payment must match 3600.
    r.cashAmountCents = 3579;
    EXPECT_EQ(errorOf([&] { sales().checkout(r); }),
              QStringLiteral("Los métodos de pago no suman el total de la venta."));

    r.cashAmountCents = 3600;
    r.tenderedCents = 5000;
    r.changeCents = 1400;
    const Sale sale = sales().checkout(r);
    // Still the first folio: the refused attempt above did not use up a number.
    EXPECT_EQ(sale.folio, QStringLiteral("V000001"));
    EXPECT_EQ(sale.subtotalCents, 3579);
    EXPECT_EQ(sale.totalCents, 3600);
    // The price includes the tax, and the tax is taken from the 1234 before rounding: 1234 -
    // 1063.79 gives 170. Taken from the rounded 1250 it would be 172.
    EXPECT_EQ(sale.taxTotalCents, 170); // 1234 - 1234 / 1.16
    EXPECT_EQ(sale.status, QStringLiteral("completed"));
    EXPECT_TRUE(sale.inventoryTracked);
    EXPECT_EQ(sale.createdAt, now);
    const std::vector<SaleItem> items = sales().watchItems(sale.id);
    ASSERT_EQ(items.size(), 2u);
    // The 21 cents of rounding are split as 16 and 5, so that the charged subtotals, 1250 and
    // 2350, add up to the 3600 paid.
    EXPECT_EQ(items[0].chargedSubtotalCents, 1250);
    EXPECT_EQ(items[1].chargedSubtotalCents, 2350);
    EXPECT_EQ(items[0].productNameSnapshot, QStringLiteral("A"));
    EXPECT_EQ(items[0].costPriceCentsSnapshot, 700);
    EXPECT_EQ(items[0].regularUnitPriceCents, 1234);
    EXPECT_EQ(stockOf(a.id), 9.0);

    const std::vector<AuditLog> rows = audit().forEntity(QStringLiteral("sale"), sale.id);
    ASSERT_EQ(rows.size(), 1u);
    // The audit row holds the rounded total, the same amount as the sale.
    EXPECT_EQ(rows[0].newValue, QStringLiteral("3600"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("Venta V000001"));
    EXPECT_EQ(sales().watchLatest(deviceId)->id, sale.id);
}

// A frozen total is accepted only if it equals the sum of the lines or that sum rounded. For 3579
// this admits 3579 and 3600, even though the request sets no rounding of its own, and refuses
// 3500.
TEST_F(SalesRepositoryTest, AFrozenTotalMustBeTheRawOrTheRoundedTotal)
{
    const Product a = addProduct(QStringLiteral("A"), {.priceCents = 3579, .stock = 100});
    for (const qint64 frozen : {3600, 3579}) {
        CheckoutRequest r = request({line(a, 1)});
        r.totalOverrideCents = frozen;
        EXPECT_EQ(sales().checkout(r).totalCents, frozen);
    }
    CheckoutRequest r = request({line(a, 1)});
    r.totalOverrideCents = 3500;
    EXPECT_EQ(errorOf([&] { sales().checkout(r); }), QStringLiteral("El total congelado no corresponde a la venta."));
}

// The amounts stay null and are not filled in with the total, so a sale without stated parts can
// be told from one that gave them.
TEST_F(SalesRepositoryTest, ACardSaleWithoutPartsStoresNoAmounts)
{
    const Product a = addProduct(QStringLiteral("A"));
    const Sale sale = sales().checkout(request({line(a, 1)}));
    EXPECT_EQ(sale.cardAmountCents, std::nullopt);
    EXPECT_EQ(sale.cashAmountCents, std::nullopt);
    EXPECT_EQ(sale.tenderedCents, std::nullopt);
}

// Failures inside the transaction leave nothing

TEST_F(SalesRepositoryTest, FailuresInsideTheTransactionLeaveNothing)
{
    // Three in stock, of which the first sale takes one, so the cases below start from two.
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 3});
    const Product freebie = addProduct(QStringLiteral("Regalo"), {.priceCents = 0});
    const Product pill = addProduct(QStringLiteral("Pastilla"), {.stock = std::nullopt});
    repositories.medicines().receiveBatch(pill, u"L-1"_qs, now.addDays(30), 2);
    // With the counter in place, a folio number drawn by a failing sale and not rolled back would
    // change the footprint.
    const Sale first = sales().checkout(request({line(soap, 1)})); // the counter now exists

    // A product at price zero gives a credit sale without a debt, which is refused only when the
    // receivable is to be created, by then inside the transaction.
    CheckoutRequest credit = request({line(freebie, 1)}, QStringLiteral("credit"));
    credit.clientId = u"c-1"_qs;
    CheckoutRequest repeated = request({line(soap, 1)});
    repeated.idOverride = first.id;
    const struct
    {
        const char* name;
        CheckoutRequest request;
        // An empty message means that some error is expected but its text is not compared, as for
        // the repeated id.
        QString message;
    } cases[] = {
        {"second_line_beyond_stock", request({line(soap, 1), line(soap, 2)}),
         u"Sólo hay 1 pieza de Jabon disponibles."_qs},
        {"lots_short", request({line(pill, 3)}),
         u"No hay existencia vigente suficiente de Pastilla. Disponible por lote: 2.00."_qs},
        {"credit_of_nothing", credit, u"El adeudo debe ser mayor a cero"_qs},
        {"repeated_id", repeated, {}},
    };
    for (const auto& c : cases) {
        // Taken again for each case, so a failure is blamed on the case that caused it.
        const std::vector<qint64> before = footprint();
        QString message;
        try {
            sales().checkout(c.request);
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
        // In the first case the message says one piece is left, not two: the first line had
        // already taken its unit when the second failed. The equal footprint then shows that this
        // unit was put back.
        if (!c.message.isEmpty())
            EXPECT_EQ(message, c.message) << c.name;
        else
            EXPECT_FALSE(message.isEmpty()) << c.name;
        EXPECT_EQ(footprint(), before) << c.name;
    }
    // The second folio, after four failures in between: none of them left a gap in the numbering.
    EXPECT_EQ(sales().checkout(request({line(soap, 1)})).folio, QStringLiteral("V000002"));
}

// Stock

TEST_F(SalesRepositoryTest, StockMovesOnlyForPhysicalProductsWhileInventoryIsOn)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 5});
    // A service has no stock row, and selling three of them must neither fail nor create one. The
    // count of product_stock below stays at 1, the soap.
    const Product haircut = addProduct(QStringLiteral("Corte"), {.stock = std::nullopt, .itemType = u"service"_qs});
    const Sale tracked = sales().checkout(request({line(soap, 2), line(haircut, 3)}));
    EXPECT_EQ(stockOf(soap.id), 3.0);
    EXPECT_EQ(count(u"product_stock"_qs), 1);
    // The stock movement is found through source_id, the link from an audit row back to the sale
    // that caused it.
    const auto stockRow = db.selectOne<AuditLogsTable>(
        u"SELECT * FROM audit_logs WHERE entity_type = 'product_stock' AND source_id = ?"_qs, {tracked.id});
    ASSERT_TRUE(stockRow);
    EXPECT_EQ(stockRow->movementType, QStringLiteral("sale"));
    EXPECT_EQ(stockRow->sourceFolio, tracked.folio);
    EXPECT_EQ(stockRow->reason, QStringLiteral("Venta ") + tracked.folio);
    EXPECT_TRUE(stockRow->automatic);

    // An empty module set switches inventory off. The next sale asks for 50 with 3 in stock and
    // goes through, moves nothing and is marked as untracked, which a later cancellation reads to
    // know that there is nothing to put back.
    profile().updateBusinessSettings(ModuleSet {}, u"Tienda"_qs, BusinessGiro {});
    const Sale untracked = sales().checkout(request({line(soap, 50)}));
    EXPECT_FALSE(untracked.inventoryTracked);
    EXPECT_EQ(stockOf(soap.id), 3.0);
}

// Index rows written one by one between the statements of a sale become a segment each of the full-text
// table, merged later at a cost that dwarfs the sale: every road of a sale writes them together, once.
TEST_F(SalesRepositoryTest, EveryRoadOfASaleWritesItsIndexRowsTogether)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 50});
    const Product salt = addProduct(QStringLiteral("Sal"), {.stock = 50});
    const Product rice = addProduct(QStringLiteral("Arroz"), {.stock = 50});
    // Runs a sale and returns how many executed statements contain the given fragment, the row
    // range used when index rows are written as a group. The counter lives only as long as this
    // call, so each road is counted by itself.
    const auto indexWrites = [&](const std::function<void()>& sell) {
        StatementCounter reads(db, {"a.rowid BETWEEN ?1 AND ?2"});
        sell();
        return reads.count();
    };
    // A remote register's cart.
    EXPECT_EQ(indexWrites([&] { sales().checkout(request({line(soap, 1), line(salt, 1), line(rice, 1)})); }), 1);
    // A replay of several sales in one transaction, as a contingency batch applies them.
    EXPECT_EQ(indexWrites([&] {
                  db.transaction([&] {
                      // Opened before the two checkouts so that both add to the same batch instead
                      // of writing their own. It must be written inside the transaction, so that
                      // the index rows are committed or undone with the sales.
                      AuditReasonBatch reasons(db);
                      sales().checkout(request({line(soap, 1), line(salt, 1)}));
                      sales().checkout(request({line(rice, 1)}));
                      reasons.write();
                  });
              }),
              1);
    // Every row is found by the list under its filter.
    EXPECT_EQ(audit().movements({.filter = MovementFilter::sales}).size(), 3u);
    // One exit for each line sold: three from the first sale, then two and one from the replay. A
    // batch that skipped rows would give fewer than six.
    EXPECT_EQ(audit().movements({.filter = MovementFilter::inventoryExits, .query = u"venta"_qs}).size(), 6u);
}

// Both products draw on one bag: 2 and 1 out of 5 leave 2. In the second sale the red line would
// take those 2 and the blue line finds nothing, so the sale is refused and the bag must be back at
// 2.
TEST_F(SalesRepositoryTest, SharedProductsSellFromTheFamilyStock)
{
    const ProductSetup shared {.stock = std::nullopt, .familyId = u"f-1"_qs, .inventoryMode = u"shared"_qs};
    const Product red = addProduct(QStringLiteral("Rojo"), shared);
    const Product blue = addProduct(QStringLiteral("Azul"), shared);
    setFamilyStock(u"f-1"_qs, 5);
    sales().checkout(request({line(red, 2), line(blue, 1)}));
    EXPECT_EQ(bagOf(u"f-1"_qs), 2.0);
    EXPECT_THROW(sales().checkout(request({line(red, 2), line(blue, 1)})), InsufficientInventoryException);
    EXPECT_EQ(bagOf(u"f-1"_qs), 2.0);
    const auto rows = audit().forEntity(u"family_stock"_qs, u"f-1"_qs);
    // One row for each line of the accepted sale, and none from the refused one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back().relatedProductId, red.id); // oldest last
}

TEST_F(SalesRepositoryTest, MedicinesLeaveTheirLotsFirstExpiryFirst)
{
    // A syrup sold by the litre, so that a sale may take part of a lot.
    const Product pill = addProduct(QStringLiteral("Jarabe"), {.stock = std::nullopt, .unit = u"l"_qs});
    // The lot that expires later is received first, so taking lots in order of arrival would give
    // a different result from taking them by expiry.
    repositories.medicines().receiveBatch(pill, u"LATE"_qs, now.addDays(60), 3);
    repositories.medicines().receiveBatch(pill, u"SOON"_qs, now.addDays(10), 1);
    const Sale sale = sales().checkout(request({line(pill, 2.5)}));
    const QString itemId = sales().watchItems(sale.id).front().id;
    // Ordered by rowid to get the allocations in the order they were written, which is the order
    // the lots were used.
    const auto allocations = db.rows(u"SELECT b.lot_number, a.quantity FROM sale_batch_allocations a"
                                     " JOIN medicine_batches b ON b.id = a.batch_id WHERE a.sale_item_id = ?"
                                     " ORDER BY a.rowid"_qs,
                                     {itemId});
    ASSERT_EQ(allocations.size(), 2u);
    EXPECT_EQ(allocations[0][0].toText(), QStringLiteral("SOON"));
    EXPECT_EQ(allocations[0][1].toReal(), 1.0);
    EXPECT_EQ(allocations[1][0].toText(), QStringLiteral("LATE"));
    // Of the 2.5 litres, SOON gives its whole 1 and LATE the other 1.5. Four litres were received,
    // so 1.5 remain in stock.
    EXPECT_EQ(allocations[1][1].toReal(), 1.5);
    EXPECT_EQ(stockOf(pill.id), 1.5);
}

// A sale made while offline is replayed with the id, folio and time it already had. The goods are
// gone, so stock may fall below zero: 1 - 3 gives -2. The device's counter is not touched, as the
// folio did not come from it.
TEST_F(SalesRepositoryTest, ContingencySalesKeepTheirOwnIdFolioAndTimeAndMaySellBeyondStock)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 1});
    CheckoutRequest r = request({line(soap, 3)});
    r.idOverride = u"sale-offline"_qs;
    r.folioOverride = u"C-V000007"_qs;
    r.createdAt = now.addDays(-1);
    r.allowNegativeInventory = true;
    const Sale sale = sales().checkout(r);
    EXPECT_EQ(sale.id, QStringLiteral("sale-offline"));
    EXPECT_EQ(sale.folio, QStringLiteral("C-V000007"));
    EXPECT_EQ(sale.createdAt, now.addDays(-1));
    EXPECT_EQ(stockOf(soap.id), -2.0);
    EXPECT_EQ(folioCounter(), std::nullopt);
}

// The transition names r-1 as the incoming register, the one making these sales. While it is
// pending a sale stores its id; once its status is completed, the next sale stores none.
TEST_F(SalesRepositoryTest, RecordsThePendingShiftTransitionOfItsRegister)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    db.execute(u"INSERT INTO shift_transitions (id, device_id, outgoing_register_id, incoming_register_id)"
               " VALUES ('t-1', 'KV-TEST', 'r-0', 'r-1')"_qs);
    EXPECT_EQ(sales().checkout(request({line(soap, 1)})).shiftTransitionId, QStringLiteral("t-1"));
    db.execute(u"UPDATE shift_transitions SET status = 'completed'"_qs);
    EXPECT_EQ(sales().checkout(request({line(soap, 1)})).shiftTransitionId, std::nullopt);
}

TEST_F(SalesRepositoryTest, ACreditSaleLeavesItsReceivable)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    CheckoutRequest r = request({line(soap, 5)}, QStringLiteral("credit"));
    // Five units at 1000 make 5000, and the allocation must be given the same total. For credit it
    // is handed over as the other amount under the label "Crédito", not as cash or card.
    r.setPayment(SalePaymentAllocation::tryCreate({u"credit"_qs, 5000})->handOver());
    r.clientId = u"c-1"_qs;
    const Sale sale = sales().checkout(r);
    EXPECT_EQ(sale.otherAmountCents, 5000);
    EXPECT_EQ(sale.otherLabel, QStringLiteral("Crédito"));
    // The receivable is looked up by its source, the sale's id, and starts with the whole total as
    // its balance.
    const auto receivable = repositories.receivables().findBySource(u"sale"_qs, sale.id);
    ASSERT_TRUE(receivable);
    EXPECT_EQ(receivable->balanceCents, 5000);
    EXPECT_EQ(receivable->clientId, QStringLiteral("c-1"));
    EXPECT_EQ(receivable->description, QStringLiteral("Venta a crédito ") + sale.folio);
}

// Ticket checkout

TEST_F(SalesRepositoryTest, SellingATicketDeletesItsRowAndKeepsItsLines)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = tickets().create(deviceId, userId);
    // The refusal must leave the empty ticket in place, because the same ticket is filled and sold
    // below.
    EXPECT_EQ(errorOf([&] { sales().checkoutTicket(ticketRequest(t)); }), QStringLiteral("El ticket está vacío"));
    EXPECT_TRUE(tickets().watchOne(t.id));

    tickets().addProduct(t.id, soap, 2);
    // Changes the price to 900 and takes 100 off the line: 2 x 900 - 100 = 1700. Price, discount
    // and label must reach the sale item as set here.
    tickets().setLine(onlyLine(t.id), 900, 100, QStringLiteral("Precio especial de cliente"));
    const Sale sale = sales().checkoutTicket(ticketRequest(t));
    EXPECT_EQ(sale.totalCents, 1700);
    EXPECT_FALSE(tickets().watchOne(t.id));
    EXPECT_TRUE(tickets().watchOpen(deviceId).empty());
    // The ticket's row is gone from both lookups above, yet its line can still be read by the
    // ticket's id.
    EXPECT_EQ(tickets().watchItems(t.id).size(), 1u);
    const SaleItem item = sales().watchItems(sale.id).front();
    EXPECT_EQ(item.unitPriceCents, 900);
    EXPECT_EQ(item.discountCents, 100);
    EXPECT_EQ(item.adjustmentLabel, QStringLiteral("Precio especial de cliente"));
}

// A ticket linked to a quote is charged the quoted total, 3600, although its lines add up to 3579.
// Changing a line drops that agreement, and the ticket is then charged by its lines.
TEST_F(SalesRepositoryTest, AFrozenTotalHoldsUntilTheTicketIsEdited)
{
    const Product a = addProduct(QStringLiteral("A"), {.priceCents = 1234});
    const Product b = addProduct(QStringLiteral("B"), {.priceCents = 2345});
    const Ticket first = ticketWith({{a, 1}, {b, 1}});
    tickets().linkQuote(first.id, 3600, u"q-none"_qs);
    db.execute(
        u"INSERT INTO quotes (id, folio, total_cents, created_by, device_id) VALUES ('q-none', 'C000001', 3600, 'u-1', 'KV-TEST')"_qs);
    EXPECT_EQ(sales().checkoutTicket(ticketRequest(first)).totalCents, 3600);

    const Ticket second = ticketWith({{a, 1}, {b, 1}});
    db.execute(
        u"INSERT INTO quotes (id, folio, total_cents, created_by, device_id) VALUES ('q-2', 'C000002', 3600, 'u-1', 'KV-TEST')"_qs);
    tickets().linkQuote(second.id, 3600, u"q-2"_qs);
    // The first line is product A, so the new total is 2 x 1234 + 2345 = 4813. Keeping the frozen
    // 3600 would give the added unit away.
    tickets().setQuantity(tickets().watchItems(second.id)[0], 2);
    EXPECT_EQ(sales().checkoutTicket(ticketRequest(second)).totalCents, 4813);
}

// The sale and the quote change together: the quote becomes converted, points to the sale and gets
// an audit row naming its folio.
TEST_F(SalesRepositoryTest, SellingAQuotesTicketConvertsTheQuoteOrFailsWhenItIsNoLongerOpen)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    db.execute(u"INSERT INTO quotes (id, folio, total_cents, created_by, device_id) VALUES"
               " ('q-1', 'C000001', 1000, 'u-1', 'KV-TEST'), ('q-2', 'C000002', 1000, 'u-1', 'KV-TEST')"_qs);
    const Ticket open = ticketWith({{soap, 1}});
    tickets().linkQuote(open.id, 1000, u"q-1"_qs);
    const Sale sale = sales().checkoutTicket(ticketRequest(open));
    const auto quote = db.selectOne<QuotesTable>(u"SELECT * FROM quotes WHERE id = 'q-1'"_qs);
    EXPECT_EQ(quote->status, QStringLiteral("converted"));
    EXPECT_EQ(quote->convertedSaleId, sale.id);
    const auto rows = audit().forEntity(u"quote"_qs, u"q-1"_qs);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason, QStringLiteral("Cotización convertida en venta ") + sale.folio);

    const Ticket cancelled = ticketWith({{soap, 1}});
    tickets().linkQuote(cancelled.id, 1000, u"q-2"_qs);
    // The quote is cancelled after it was linked, so its status has to be checked again at
    // checkout and not only when the ticket is linked.
    db.execute(u"UPDATE quotes SET status = 'cancelled' WHERE id = 'q-2'"_qs);
    const std::vector<qint64> before = footprint();
    EXPECT_EQ(errorOf([&] { sales().checkoutTicket(ticketRequest(cancelled)); }),
              QStringLiteral("La cotización ya no está disponible para cobrar."));
    EXPECT_EQ(footprint(), before);
    // The ticket survives the refusal together with its lines, so the cashier does not lose the
    // cart.
    EXPECT_TRUE(tickets().watchOne(cancelled.id));
}

// The request never names a client. The same request is refused first and accepted once the ticket
// has one, so the client of the sale can only come from the ticket.
TEST_F(SalesRepositoryTest, ACreditTicketNeedsTheTicketsClient)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = ticketWith({{soap, 1}});
    CheckoutTicketRequest r = ticketRequest(t, QStringLiteral("credit"));
    r.otherAmountCents = 1000;
    r.otherLabel = u"Crédito"_qs;
    EXPECT_EQ(errorOf([&] { sales().checkoutTicket(r); }),
              QStringLiteral("Selecciona un cliente para vender a crédito"));
    tickets().setClient(t.id, u"c-1"_qs);
    EXPECT_EQ(sales().checkoutTicket(r).clientId, QStringLiteral("c-1"));
}

} // namespace
} // namespace korvel::test

namespace korvel::test {
namespace {

// Runs each lookup test with negative stock refused and allowed, as the two settings need the
// stock for different reasons but must cost the same number of reads.
struct LookupCase
{
    const char* name;
    bool allowNegative;
};

// Counts the statements a checkout runs, to keep a sale from asking the same question about a line
// more than once.
class CheckoutLookupTest : public SalesRepositoryTest, public testing::WithParamInterface<LookupCase>
{ };

TEST_P(CheckoutLookupTest, EachLineAsksOnceWhetherItIsAMedicine)
{
    const Product a = addProduct(QStringLiteral("A"));
    const Product b = addProduct(QStringLiteral("B"));
    CheckoutRequest r = request({line(a, 2), line(b, 1)});
    r.allowNegativeInventory = GetParam().allowNegative;
    {
        // Confined to this block so that the stock reads and the second checkout below are not
        // counted. Two lines must give two lookups.
        StatementCounter lookups(db.handle(), {"FROM medicine_products WHERE product_id"});
        sales().checkout(r);
        EXPECT_EQ(lookups.count(), 2);
    }
    EXPECT_DOUBLE_EQ(stockOf(a.id), 8);
    EXPECT_DOUBLE_EQ(stockOf(b.id), 9);
    // The stock check still refuses what is not there.
    if (!GetParam().allowNegative)
        EXPECT_EQ(errorOf([&] { sales().checkout(request({line(a, 9)})); }),
                  QStringLiteral("Sólo hay 8 pieza de A disponibles."));
}

TEST_P(CheckoutLookupTest, EachLineReadsTheStockItSellsFromOnce)
{
    const Product own = addProduct(QStringLiteral("A"));
    // A shared product sells from its family's row and the other from its own, so the two lines
    // read different tables.
    const Product member = addProduct(QStringLiteral("B"), {.stock = std::nullopt, .familyId = u"f-1"_qs,
                                                            .inventoryMode = u"shared"_qs});
    setFamilyStock(u"f-1"_qs, 5);
    CheckoutRequest r = request({line(own, 2), line(member, 1)});
    r.allowNegativeInventory = GetParam().allowNegative;
    {
        // Counts reads of either table together: one of product_stock for the first line and one
        // of family_stock for the second. Reading the stock once to check it and again to move it
        // would give four.
        StatementCounter reads(db.handle(), {"FROM product_stock", "FROM family_stock"});
        sales().checkout(r);
        EXPECT_EQ(reads.count(), 2);
    }
    EXPECT_DOUBLE_EQ(stockOf(own.id), 8);
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 4);
    if (GetParam().allowNegative)
        return;
    // The one read still refuses what is not there, naming the product, on either stock.
    const Product loose = addProduct(QStringLiteral("C"), {.stock = std::nullopt, .inventoryMode = u"shared"_qs});
    // At this point A has 8 and the family has 4. Selling 5 and then 4 of A fails with "3
    // disponibles", so the second line must see what the first one took, even with a single read
    // for each line.
    const std::vector<qint64> before = footprint();
    EXPECT_EQ(errorOf([&] { sales().checkout(request({line(own, 5), line(own, 4)})); }),
              QStringLiteral("Sólo hay 3 pieza de A disponibles."));
    EXPECT_EQ(errorOf([&] { sales().checkout(request({line(member, 5)})); }),
              QStringLiteral("Sólo hay 4 pieza de B disponibles."));
    EXPECT_EQ(errorOf([&] { sales().checkout(request({line(loose, 1)})); }),
              QStringLiteral("C no tiene existencia. Registra una entrada de inventario."));
    // Covers the three refusals above at once, including the 5 units that the first line of the
    // first one had taken.
    EXPECT_EQ(footprint(), before);
    EXPECT_DOUBLE_EQ(bagOf(u"f-1"_qs), 4);
}

INSTANTIATE_TEST_SUITE_P(Stock, CheckoutLookupTest,
                         testing::Values(LookupCase {"NegativeRefused", false}, LookupCase {"NegativeAllowed", true}),
                         [](const testing::TestParamInfo<LookupCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace korvel::test
