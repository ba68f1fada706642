/*
 * Drives the checkout action of paired registers over the wire and checks the receipt, the refusal
 * texts and the rows left in the database. RemoteCheckout prepares a logged-in r1 with an open
 * shift and a ticket worth 3000 cents; tests then pay by ticket id or by sending lines, two roads
 * that have to agree on price, rounding and stock. RemotePayments runs one such payment per
 * PaymentCase, on either road. Texts are compared word for word, and row counts after refusals
 * show that no sale was stored.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "remote_register_fixture.h"
#include "repositories/product_repository.h"
#include "support/case_name.h"
#include "support/event_loop.h"

#include <atomic>
#include <latch>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString invalidPayment = u"El cobro no es válido."_s;
// Answer with no detail, expected for a field of the wrong type, credit without a client and a
// quantity above stock.
const QString generic = u"No se pudo procesar la solicitud."_s;

/** A register with an open shift, two sodas of 15 pesos on its ticket, and clients for ana. */
class RemoteCheckout : public RemoteRegisterTest
{
public:
    RemoteCheckout()
    {
        sql(u"UPDATE users SET permissions_json = '[\"clients\"]' WHERE id = 'ana'"_s);
        addClient(u"c-1"_s);
        addClient(u"c-archivado"_s, true);
        soda = addProduct(u"Refresco"_s, {.priceCents = 1500});
        readyToSell(r1, 10000);
        // No createTicket is sent here: ticketState already answers with an active ticket, and the
        // payment cases rely on it being the one row in tickets.
        ticketId = act(r1, u"ticketState"_s).data().value(u"activeTicketId").text();
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return from the function
        // and do not compile in a constructor.
        EXPECT_TRUE(act(r1, u"addTicketProduct"_s, {{u"ticketId"_s, ticketId}, {u"productId"_s, soda},
                                                    {u"quantity"_s, 2}})
                        .ok());
    }

    // Sends the cart with the request instead of naming a ticket. The default of 2 matches the
    // ticket filled in the constructor, so both roads total 2 x 1500 = 3000 cents.
    KorvelJsonArray sodaLines(double quantity = 2)
    {
        return {KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, registerRealJson(quantity)}}};
    }

    QString soda;
    QString ticketId;
};

/** One payment: how it is sent and what the receipt says, or the refusal. */
struct PaymentCase
{
    const char* name;
    // True pays the prepared ticket by its id; false sends the same two sodas as lines and leaves
    // that ticket alone.
    bool onTicket;
    QString paymentType;
    KorvelJsonObject amounts;
    // Pesos per dollar set on the host before the payment; empty means the host has no rate.
    std::optional<double> exchangeRate;
    // Empty for a payment that succeeds. When it is set, paid, change and label are not looked at.
    QString error;
    qint64 paid = 0;
    qint64 change = 0;
    QString label;
};

class RemotePayments : public RemoteCheckout, public ::testing::WithParamInterface<PaymentCase>
{
};

TEST_P(RemotePayments, AllocateLikeTheLocalTill)
{
    const PaymentCase& c = GetParam();
    // The rate is the host's own setting and is not part of the payload, so it has to be in place
    // before checkout is called.
    service.registers().setPricing({c.exchangeRate, {}});
    KorvelJsonObject payload = c.amounts;
    payload.insert(u"paymentType"_s, c.paymentType);
    if (c.onTicket)
        payload.insert(u"ticketId"_s, ticketId);
    else
        payload.insert(u"lines"_s, sodaLines());
    const LanCallResult result = act(r1, u"checkout"_s, payload);
    EXPECT_EQ(result.error(), c.error);
    if (!c.error.isEmpty()) {
        EXPECT_EQ(count(u"sales"_s), 0);
        EXPECT_EQ(count(u"tickets"_s), 1);
        return;
    }
    const KorvelJsonObject receipt = result.data();
    EXPECT_EQ(receipt.value(u"totalCents").text(), u"3000");
    EXPECT_EQ(receipt.value(u"paidCents").text(), QString::number(c.paid));
    EXPECT_EQ(receipt.value(u"changeCents").text(), QString::number(c.change));
    EXPECT_EQ(receipt.value(u"paymentLabel").text(), c.label);
    EXPECT_EQ(count(u"sales"_s, u"device_id = ? AND payment_type = ?"_s, {r1, c.paymentType}), 1);
    // Paying a ticket removes its row; a sale from lines leaves the prepared ticket, hence 1.
    EXPECT_EQ(count(u"tickets"_s), c.onTicket ? 0 : 1);
}

KorvelJsonObject amounts(std::initializer_list<KorvelJsonObject::Member> members)
{
    return KorvelJsonObject(members);
}

// The total is 3000 throughout. In "mixed", 100 US cents at 17.5 are 1750, so 1000 by card + 1750
// + 500 in cash pays 3250 and gives 250 back; in "dollars", 200 US cents are 3500 and the change
// is 500. The values 2999 and 3001 sit one cent either side of the total. A card payment reports
// 3000 paid whatever was tendered, and a client id is accepted with spaces around it. Adding 3000
// to the largest 64-bit integer would overflow, so that case must end in a refusal, not a receipt.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemotePayments,
    ::testing::Values(
        PaymentCase {"cashExact", true, u"cash"_s, amounts({{u"tenderedCents"_s, 3000}}), {}, {}, 3000, 0,
                     u"Efectivo"_s},
        PaymentCase {"cashWithChange", false, u"cash"_s, amounts({{u"tenderedCents"_s, 5000}}), {}, {}, 5000, 2000,
                     u"Efectivo"_s},
        PaymentCase {"cashShort", true, u"cash"_s, amounts({{u"tenderedCents"_s, 2999}}), {}, invalidPayment},
        PaymentCase {"cashWithoutTendered", false, u"cash"_s, {}, {}, invalidPayment},
        PaymentCase {"cardIgnoresTendered", true, u"card"_s, amounts({{u"tenderedCents"_s, 1}}), {}, {}, 3000, 0,
                     u"Tarjeta"_s},
        PaymentCase {"mixed", true, u"mixed"_s,
                     amounts({{u"cardAmountCents"_s, 1000}, {u"dollarCentsUsd"_s, 100}, {u"tenderedCents"_s, 500}}),
                     17.5, {}, 3250, 250, u"Mixto"_s},
        PaymentCase {"mixedCardOverTotal", false, u"mixed"_s, amounts({{u"cardAmountCents"_s, 3001}}), {},
                     invalidPayment},
        PaymentCase {"dollars", false, u"dollar"_s, amounts({{u"dollarCentsUsd"_s, 200}}), 17.5, {}, 3500, 500,
                     u"Dólares"_s},
        PaymentCase {"dollarsWithoutRate", true, u"dollar"_s, amounts({{u"dollarCentsUsd"_s, 200}}), {},
                     invalidPayment},
        PaymentCase {"creditToAClient", false, u"credit"_s, amounts({{u"clientId"_s, u" c-1 "_s}}), {}, {}, 3000, 0,
                     u"Crédito"_s},
        PaymentCase {"creditWithoutClient", true, u"credit"_s, {}, {}, generic},
        PaymentCase {"archivedClient", false, u"card"_s, amounts({{u"clientId"_s, u"c-archivado"_s}}), {},
                     u"Selecciona un cliente activo"_s},
        PaymentCase {"otherIsNotTakenRemotely", true, u"other"_s, {}, {}, u"Método de pago no soportado."_s},
        PaymentCase {"amountAsText", true, u"cash"_s, amounts({{u"tenderedCents"_s, u"3000"_s}}), {}, generic},
        // The whole total by card and the largest 64-bit cash once answered a negative amount paid.
        PaymentCase {"mixedCardTotalAndLargest64BitCash", true, u"mixed"_s,
                     amounts({{u"cardAmountCents"_s, 3000}, {u"tenderedCents"_s, std::numeric_limits<qint64>::max()}}),
                     {}, invalidPayment},
        PaymentCase {"cashPastTheLargestAmount", false, u"cash"_s,
                     amounts({{u"tenderedCents"_s, EntryBounds::MaximumAmountCents + 1}}), {}, invalidPayment}),
    CaseName());

TEST_F(RemoteCheckout, ReceiptKeysInOrderAndRowsUnderTheRemoteRegister)
{
    const LanCallResult first = act(r1, u"checkout"_s, {{u"ticketId"_s, ticketId}, {u"paymentType"_s, u"card"_s}});
    ASSERT_TRUE(first.ok()) << qPrintable(first.error());
    QStringList keys;
    for (const auto& [key, value] : first.data())
        keys << key;
    EXPECT_EQ(keys, (QStringList {u"saleId"_s, u"folio"_s, u"businessName"_s, u"cashier"_s, u"createdAt"_s,
                                  u"subtotalCents"_s, u"discountCents"_s, u"totalCents"_s, u"paymentType"_s,
                                  u"paidCents"_s, u"changeCents"_s, u"cashAmountCents"_s, u"cardAmountCents"_s,
                                  u"dollarAmountCents"_s, u"dollarCentsUsd"_s, u"exchangeRateMillis"_s,
                                  u"paymentLabel"_s, u"items"_s}));
    EXPECT_EQ(first.data().value(u"businessName").text(), u"Abarrotes Lupita");
    EXPECT_EQ(first.data().value(u"cashier").text(), u"Nombre ana");
    EXPECT_EQ(first.data().value(u"createdAt").text(), u"2026-03-01T09:30:00.000");
    // The items are compared as one text, which pins the key order as well as the sum 2 x 1500 =
    // 3000.
    EXPECT_EQ(toCompactJson(first.data().value(u"items")),
              uR"([{"name":"Refresco","quantity":2,"unitPriceCents":1500,"subtotalCents":3000,)"
              uR"("regularUnitPriceCents":1500,"adjustmentLabel":null}])");

    // The next sale of this register takes its own next folio, apart from the other register's.
    ASSERT_TRUE(login(r2, u"beto"_s, u"2222"_s).ok());
    ASSERT_TRUE(act(r2, u"openRegister"_s).ok());
    const LanCallResult second = act(r1, u"checkout"_s, {{u"lines"_s, sodaLines(1)}, {u"paymentType"_s, u"card"_s}});
    const LanCallResult other = act(r2, u"checkout"_s, {{u"lines"_s, sodaLines(1)}, {u"paymentType"_s, u"card"_s}});
    EXPECT_EQ(first.data().value(u"folio").text(), u"V000001");
    EXPECT_EQ(second.data().value(u"folio").text(), u"V000002");
    EXPECT_EQ(other.data().value(u"folio").text(), u"V000001");
    EXPECT_EQ(count(u"sales"_s, u"device_id = ? AND user_id = 'ana'"_s, {r1}), 2);
    EXPECT_EQ(count(u"audit_logs"_s, u"entity_type = 'sale' AND device_id = ?"_s, {r1}), 2);
}

TEST_F(RemoteCheckout, CartRefusals)
{
    const QString old = addProduct(u"Viejo"_s, {.archived = true});
    const LanCallResult archived = act(
        r1, u"checkout"_s,
        {{u"lines"_s, KorvelJsonArray {KorvelJsonObject {{u"productId"_s, old}, {u"quantity"_s, 1}}}},
         {u"paymentType"_s, u"card"_s}});
    EXPECT_EQ(archived.error(), u"Uno de los productos ya no está disponible.");
    // A zero quantity, an empty product id and an entry that is not an object are each dropped
    // without an error of their own, so the cart ends up empty.
    const KorvelJsonArray skipped {KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, 0}},
                                   KorvelJsonObject {{u"productId"_s, u""_s}, {u"quantity"_s, 1}}, u"x"_s};
    EXPECT_EQ(act(r1, u"checkout"_s, {{u"lines"_s, skipped}, {u"paymentType"_s, u"card"_s}}).error(),
              u"El ticket está vacío.");
    // A new ticket with nothing on it. The lines sent along below could be sold, so the
    // empty-ticket answer shows they were not used.
    const QString empty = act(r1, u"createTicket"_s).data().value(u"activeTicketId").text();
    // A ticket id wins over lines.
    EXPECT_EQ(act(r1, u"checkout"_s, {{u"ticketId"_s, empty}, {u"lines"_s, sodaLines()}, {u"paymentType"_s, u"card"_s}})
                  .error(),
              u"El ticket está vacío.");
    // Stock is 10, so 11 pieces are one too many.
    EXPECT_EQ(act(r1, u"checkout"_s, {{u"lines"_s, sodaLines(11)}, {u"paymentType"_s, u"card"_s}}).error(), generic);
    // 0.0005 of a piece once sold for $0.00 and left 9.9995 in stock.
    EXPECT_EQ(act(r1, u"checkout"_s, {{u"lines"_s, sodaLines(0.0005)}, {u"paymentType"_s, u"card"_s}}).error(),
              SaleQuantityRule::fractionOfPieceMessage());
    EXPECT_EQ(count(u"sales"_s), 0);
}

// 2.0000005 of a piece was kept as sent on the ticket, on the sale and on the shelf (97.9999995).
TEST_F(RemoteCheckout, NearWholeQuantitiesAreSoldAsWholePiecesOnBothRoads)
{
    const QString water = addProduct(u"Agua"_s, {.priceCents = 1000, .stock = 100});
    const QString id = act(r1, u"createTicket"_s).data().value(u"activeTicketId").text();
    // real sends the digits exactly as written, so the host has to do the rounding: 2.0000005
    // becomes 2.
    const LanCallResult added = act(
        r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, water}, {u"quantity"_s, real(u"2.0000005")}});
    ASSERT_TRUE(added.ok()) << qPrintable(added.error());
    const KorvelJsonObject line = added.data().value(u"items").toArray().front().toObject();
    EXPECT_EQ(line.value(u"quantity").text(), u"2");
    // Sets the quantity rather than adding to it: 2.9999996 becomes 3, not 5.
    const LanCallResult set
        = act(r1, u"setTicketQuantity"_s,
              {{u"ticketId"_s, id}, {u"itemId"_s, line.value(u"id").text()}, {u"quantity"_s, real(u"2.9999996")}});
    EXPECT_EQ(set.data().value(u"items").toArray().front().toObject().value(u"quantity").text(), u"3");
    ASSERT_TRUE(act(r1, u"checkout"_s, {{u"ticketId"_s, id}, {u"paymentType"_s, u"card"_s}}).ok());

    const KorvelJsonArray lines {KorvelJsonObject {{u"productId"_s, water}, {u"quantity"_s, real(u"2.0000005")}}};
    ASSERT_TRUE(act(r1, u"checkout"_s, {{u"lines"_s, lines}, {u"paymentType"_s, u"card"_s}}).ok());
    // The ticket sold 3 and the lines sold 2. SQLite writes a stored real as 3.0, so a leftover
    // fraction would show up in this text.
    EXPECT_EQ(scalar(u"SELECT group_concat(quantity, ' ') FROM sale_items WHERE product_id = ?"_s, {water}).toString(),
              u"3.0 2.0");
    // 100 - 3 - 2 = 95, with no fraction left behind.
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {water}).toString(), u"95");
}

// A register whose catalogue is older than a merge: its ticket once sold the duplicate at its old $23.00 while
// its checkout refused the same id.
TEST_F(RemoteCheckout, AMergedDuplicateSellsAsTheKeptProductOnBothRoads)
{
    const QString kept = addProduct(u"Coca-Cola 600"_s, {.priceCents = 2500, .stock = 10});
    const QString duplicate = addProduct(u"Coca 600 ml"_s, {.priceCents = 2300, .stock = 4});
    // The duplicate is the first argument and the kept product the second. Both were just added,
    // so the lookups are dereferenced without a check.
    onDb([kept, duplicate](Repositories& r) {
        r.products().mergeProductIntoExisting(*r.products().getById(duplicate), *r.products().getById(kept));
    });
    const QString id = act(r1, u"createTicket"_s).data().value(u"activeTicketId").text();
    const LanCallResult added
        = act(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, duplicate}, {u"quantity"_s, 2}});
    ASSERT_TRUE(added.ok()) << qPrintable(added.error());
    const KorvelJsonObject line = added.data().value(u"items").toArray().front().toObject();
    EXPECT_EQ(line.value(u"productId").text(), kept);
    EXPECT_EQ(line.value(u"unitPriceCents").text(), u"2500");

    const KorvelJsonArray lines {KorvelJsonObject {{u"productId"_s, duplicate}, {u"quantity"_s, 1}}};
    const LanCallResult sold = act(r1, u"checkout"_s, {{u"lines"_s, lines}, {u"paymentType"_s, u"card"_s}});
    ASSERT_TRUE(sold.ok()) << qPrintable(sold.error());
    EXPECT_EQ(sold.data().value(u"totalCents").text(), u"2500");
    EXPECT_EQ(count(u"sale_items"_s, u"product_id = ?"_s, {kept}), 1);
    // The merge adds the duplicate's 4 to the kept 10, and the one piece sold leaves 13. The 2 on
    // the unpaid ticket are not taken from stock.
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {kept}).toString(), u"13");
}

TEST_F(RemoteCheckout, ClientSalesNeedTheClientsPermission)
{
    ASSERT_TRUE(login(r2, u"beto"_s, u"2222"_s).ok());
    ASSERT_TRUE(act(r2, u"openRegister"_s).ok());
    // Credit counts as a client sale even with no client id, and so does a card sale that names
    // one. The constructor gave the permission to ana and not to beto. It is checked first: ana's
    // credit without a client gets the generic text instead.
    for (const KorvelJsonObject& payment : {KorvelJsonObject {{u"paymentType"_s, u"credit"_s}},
                                            KorvelJsonObject {{u"paymentType"_s, u"card"_s}, {u"clientId"_s, u"c-1"_s}}}) {
        KorvelJsonObject payload = payment;
        payload.insert(u"lines"_s, sodaLines());
        EXPECT_EQ(act(r2, u"checkout"_s, payload).error(), u"No tienes permiso para esta función.");
    }
    EXPECT_EQ(count(u"sales"_s), 0);
}

TEST_F(RemoteCheckout, DisplayedUnitPriceOfThreeUnits)
{
    const QString chips = addProduct(u"Papas"_s, {.priceCents = 333});
    // Cash rounding makes 999 a charge of 1000; a frozen quote total keeps 999.
    for (const std::optional<qint64> frozen : {std::optional<qint64>(), std::optional<qint64>(999)}) {
        const QString id = act(r1, u"createTicket"_s).data().value(u"activeTicketId").text();
        ASSERT_TRUE(act(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, chips}, {u"quantity"_s, 3}})
                        .ok());
        if (frozen)
            sql(u"UPDATE tickets SET frozen_total_cents = ? WHERE id = ?"_s, {*frozen, id});
        const LanCallResult sale = act(r1, u"checkout"_s, {{u"ticketId"_s, id}, {u"paymentType"_s, u"card"_s}});
        ASSERT_TRUE(sale.ok()) << qPrintable(sale.error());
        const KorvelJsonObject item = sale.data().value(u"items").toArray().front().toObject();
        EXPECT_EQ(sale.data().value(u"totalCents").text(), frozen ? u"999"_s : u"1000"_s);
        EXPECT_EQ(item.value(u"subtotalCents").text(), frozen ? u"999"_s : u"1000"_s);
        // 1000 / 3 is 333.33, so both totals show 333 a piece. With the rounded total, three times
        // the unit price is one cent less than the subtotal.
        EXPECT_EQ(item.value(u"unitPriceCents").text(), u"333");
    }
}

TEST_F(RemoteCheckout, NothingIsChargedWithoutAnOpenShift)
{
    ASSERT_TRUE(act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, 10000}}).ok());
    // The session is still valid, so this is the answer about the shift and not the one about an
    // expired login.
    EXPECT_EQ(act(r1, u"checkout"_s, {{u"ticketId"_s, ticketId}, {u"paymentType"_s, u"card"_s}}).error(),
              u"Esta caja no tiene turno abierto.");
}

// A report the host reads holds no remote register's sale: the sale is stored and answered while the
// report is still open on its snapshot, which goes on showing the file as it was when it began.
TEST_F(RemoteCheckout, ASaleAnswersWhileAReportHoldsItsSnapshot)
{
    // begun tells the test that the report has read once; release keeps the report open until the
    // sale has been answered.
    std::latch begun(1);
    std::latch release(1);
    // The lambda captures both latches by reference, so the test must not return before the report
    // has finished.
    QFuture<std::pair<qint64, qint64>> report
        = runner
              .read([&](Repositories& r) {
                  SqlConnection& db = r.database().connection();
                  const auto sales = [&db] { return db.scalar(u"SELECT count(*) FROM sales"_s)->toInteger(); };
                  const qint64 before = sales();
                  begun.count_down();
                  release.wait();
                  return std::pair {before, sales()};
              })
              .future();
    begun.wait();

    const LanCallResult sale = act(r1, u"checkout"_s, {{u"ticketId"_s, ticketId}, {u"paymentType"_s, u"card"_s}});
    // Must be read before release is counted down; afterwards the report may finish at any moment.
    const bool reportStillOpen = !report.isFinished();
    // Comes before the checks, and those are EXPECT, so a failed sale cannot leave the report
    // blocked on the latch.
    release.count_down();
    EXPECT_TRUE(sale.ok()) << sale.error().toStdString();
    EXPECT_TRUE(reportStillOpen);
    // result() waits for the report. Both counts are 0, though the sale was stored between them.
    EXPECT_EQ(report.result(), (std::pair<qint64, qint64> {0, 0})) << "one snapshot for the whole report";
    EXPECT_EQ(count(u"sales"_s), 1);
}

} // namespace
