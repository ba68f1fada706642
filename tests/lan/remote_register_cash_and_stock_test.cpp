/*
 * Drives the host as remote registers do, one call at a time, and then compares both the reply and
 * the rows left in the database. The fixture gives ana an open shift of 10000 cents, and the
 * expected cash figures below are built on that sum. The cash tests run from single movements
 * through closing to history; the later ones cover goods received, products created and watched
 * counts. A refusal is mostly checked twice, by its exact message and by stock or row counts that
 * have not moved. State a call cannot produce, such as old amounts or a pending batch, is written
 * straight into the tables first.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "remote_register_fixture.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "support/case_name.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** ana on KV-R1 with an open shift of 100 pesos and the stock permissions. */
class RemoteCashAndStock : public RemoteRegisterTest
{
public:
    // The 10000 opening cents are part of what the cash tests expect: a cash-in of 2500 makes the
    // drawer 12500, and a cash-out may reach 10000. Changing this sum breaks those tests.
    RemoteCashAndStock()
    {
        // The permissions go to ana alone, which leaves beto as the user whose valid session is
        // still refused when he tries to receive goods.
        sql(u"UPDATE users SET permissions_json = '[\"receive_inventory\",\"create_products\","
            u"\"inventory_app_watched_counts\"]' WHERE id = 'ana'"_s);
        readyToSell(r1, 10000);
    }

    // Passes the operation id on exactly as given, blanks included, so that a test can see what
    // the host makes of it. The defaults form a valid cash-in of 500 cents, and a caller overrides
    // just the part it is about.
    LanCallResult cash(const QString& deviceId, const QString& operationId, qint64 amount = 500,
                       const QString& type = u"cash_in"_s)
    {
        return act(deviceId, u"cashMovement"_s,
                   {{u"operationId"_s, operationId}, {u"type"_s, type}, {u"amountCents"_s, amount}});
    }

    // Finds the shift by its missing closing time, so it has to be asked before the shift is
    // closed. Tests use the id to attach rows to the shift without going through the host.
    QString shiftOf(const QString& deviceId)
    {
        return scalar(u"SELECT id FROM cash_registers WHERE device_id = ? AND closed_at IS NULL"_s, {deviceId})
            .toString();
    }
};

// The id of a movement is built from the register and the trimmed operation id, which is what
// makes a resend harmless. Here " op-1 " and "op-1" from KV-R1 are one movement, while "op-1" from
// the second register is another: three successful calls, two rows.
TEST_F(RemoteCashAndStock, AnOperationIsRecordedOncePerRegister)
{
    // The second register needs its own session and its own open shift before it can record cash.
    ASSERT_TRUE(login(r2, u"beto"_s, u"2222"_s).ok());
    ASSERT_TRUE(act(r2, u"openRegister"_s).ok());
    EXPECT_TRUE(cash(r1, u" op-1 "_s).data().value(u"saved").toBool());
    // The repeat must answer saved like the first call. A register that lost the first reply would
    // otherwise take a recorded movement for a failed one.
    EXPECT_TRUE(cash(r1, u"op-1"_s).data().value(u"saved").toBool());
    EXPECT_TRUE(cash(r2, u"op-1"_s).ok());
    EXPECT_EQ(count(u"cash_movements"_s, u"id = ?"_s, {QString(u"vantrel:"_s + r1 + u":op-1"_s)}), 1);
    EXPECT_EQ(count(u"cash_movements"_s), 2);
    // One audit row for two calls shows that the repeat stops before the audit is written, not
    // just before the movement is.
    EXPECT_EQ(count(u"audit_logs"_s, u"entity_type = 'cash_movement' AND device_id = ?"_s, {r1}), 1);
}

/** A cash movement the host refuses. */
struct MovementRefusal
{
    const char* name;
    // Sent untrimmed; an id of nothing but blanks counts as no id at all.
    QString operationId;
    QString type;
    // In cents and without a sign of its own: the direction comes from the type, so zero and
    // negative amounts are refused even for a cash-out.
    qint64 amount;
};

class RemoteMovementRefusals : public RemoteCashAndStock, public ::testing::WithParamInterface<MovementRefusal>
{
};

// The six cases share one message, so the name of the failing case is what tells which rule broke.
// The empty table shows that the check comes before the write.
TEST_P(RemoteMovementRefusals, WriteNothing)
{
    const MovementRefusal& c = GetParam();
    EXPECT_EQ(cash(r1, c.operationId, c.amount, c.type).error(), u"Movimiento de efectivo inválido.");
    EXPECT_EQ(count(u"cash_movements"_s), 0);
}

// Each case spoils one field and keeps the others valid, so that no other rule can be the one
// refusing. The amounts try both ends of the range: 0 and -5 below it, then one cent past the
// largest amount and the largest 64-bit value above it.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteMovementRefusals,
                         ::testing::Values(MovementRefusal {"blankOperation", u"  "_s, u"cash_in"_s, 500},
                                           MovementRefusal {"refundType", u"op"_s, u"refund"_s, 500},
                                           MovementRefusal {"zeroAmount", u"op"_s, u"cash_out"_s, 0},
                                           MovementRefusal {"negativeAmount", u"op"_s, u"cash_out"_s, -5},
                                           MovementRefusal {"pastTheLargestAmount", u"op"_s, u"cash_in"_s,
                                                            EntryBounds::MaximumAmountCents + 1},
                                           MovementRefusal {"largest64BitAmount", u"op"_s, u"cash_in"_s,
                                                            std::numeric_limits<qint64>::max()}),
                         CaseName());

// A remote register's cash out is held by the same rule as the till's: at most what its drawer is expected to hold,
// said to the register as it is.
TEST_F(RemoteCashAndStock, ACashOutPastTheDrawerIsRefusedNamingTheExpectedCash)
{
    // 10001 is one cent more than the 10000 in the drawer, and the 10000 taken out below is
    // exactly all of it, so the pair fixes the limit as inclusive. The message gives the expected
    // cash in pesos, $100.00, not in cents.
    EXPECT_EQ(cash(r1, u"op-1"_s, 10001, u"cash_out"_s).error(),
              u"No puede salir más efectivo del que hay en caja: se esperan $100.00. Registra primero la entrada si "
              u"pusiste dinero sin registrarlo.");
    EXPECT_EQ(count(u"cash_movements"_s), 0);
    EXPECT_TRUE(cash(r1, u"op-2"_s, 10000, u"cash_out"_s).ok());
    EXPECT_EQ(count(u"cash_movements"_s), 1);
}

// Walks one shift through its end: bad counts, a close, calls that come too late, and a new shift
// in the same session. The order matters, since each step relies on the state the one before it
// left.
TEST_F(RemoteCashAndStock, ClosingWithNothingCountedAndAfterwards)
{
    ASSERT_TRUE(cash(r1, u"op-1"_s, 2500).ok());
    EXPECT_EQ(act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, -1}}).error(), u"Conteo de efectivo inválido.");
    // A close that carries no count is refused like a negative one. Were the missing value read as
    // 0, the shift would close with the whole drawer reported short.
    EXPECT_EQ(act(r1, u"closeRegister"_s).error(), u"Conteo de efectivo inválido.");
    // Zero is a valid count, unlike a missing one. The expected cash is 10000 + 2500 = 12500, and
    // the difference is counted minus expected, so an empty drawer gives -12500.
    const LanCallResult closed
        = act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, 0}, {u"countBreakdownJson"_s, u"{\"b\":1}"_s}});
    ASSERT_TRUE(closed.ok()) << qPrintable(closed.error());
    // The whole JSON text is compared, which also fixes the order of the members and that nothing
    // else is sent.
    EXPECT_EQ(toCompactJson(closed.data()), u"{\"expectedCashCents\":12500,\"countedCashCents\":0,\"differenceCents\":-12500}");
    EXPECT_EQ(act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, 0}}).error(), u"La caja ya está cerrada.");
    EXPECT_EQ(cash(r1, u"op-2"_s).error(), u"Esta caja no tiene turno abierto.");
    // The session outlives the shift: a new one opens.
    EXPECT_TRUE(act(r1, u"openRegister"_s).ok());
    // The breakdown comes back from the history as the same text that was sent with the close. The
    // closed shift is first in the list although a newer one has just been opened.
    EXPECT_EQ(act(r1, u"history"_s).data().value(u"registers").toArray().front().toObject().value(u"countBreakdownJson").text(),
              u"{\"b\":1}");
}

// Two cash-ins of 5×10^18 cents once made the shift's sums fail with "integer overflow", so that neither the
// state nor the close answered again; refused now, the shift stays summed and closes.
TEST_F(RemoteCashAndStock, HugeCashInsAreRefusedAndTheShiftStillCloses)
{
    // The sum of the two, 10^19, would pass the 64-bit limit of about 9.22×10^18 although each
    // fits by itself. The bound refuses each one alone, before there is a sum to take.
    for (const char16_t* operation : {u"op-1", u"op-2"})
        EXPECT_EQ(cash(r1, QString::fromUtf16(operation), 5'000'000'000'000'000'000).error(),
                  u"Movimiento de efectivo inválido.");
    // The largest amount itself is accepted; together with the refusal of one cent more in the
    // cases above, this fixes where the bound lies.
    ASSERT_TRUE(cash(r1, u"op-3"_s, EntryBounds::MaximumAmountCents).ok());
    EXPECT_TRUE(act(r1, u"state"_s).ok());
    // The drawer holds more than the largest amount: its true count closes it, one cent more is refused
    // with the bound's own message.
    const qint64 expected = EntryBounds::MaximumAmountCents + 10000;
    EXPECT_EQ(act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, expected + 1}}).error(),
              EntryBounds::tooLargeAmountMessage());
    const LanCallResult closed = act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, expected}});
    ASSERT_TRUE(closed.ok()) << qPrintable(closed.error());
    EXPECT_EQ(closed.data().value(u"expectedCashCents").text(), QString::number(expected));
    EXPECT_EQ(closed.data().value(u"differenceCents").text(), u"0");
}

// Amounts written before entries were bounded count at most the largest amount each: the sums stay in
// range, so the register answers and closes rather than staying open for good.
TEST_F(RemoteCashAndStock, AShiftWithAmountsStoredBeforeTheBoundStillCloses)
{
    // The rows are inserted directly because the host would refuse such amounts from a register.
    const QString shift = shiftOf(r1);
    for (const QString& id : {u"old-1"_s, u"old-2"_s})
        sql(u"INSERT INTO cash_movements (id, register_id, type, amount_cents, user_id) VALUES (?, ?, 'cash_in', ?, 'ana')"_s,
            {id, shift, qint64(9'223'372'036'854'775'807)});
    EXPECT_TRUE(act(r1, u"state"_s).ok());
    const LanCallResult closed = act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, 0}});
    ASSERT_TRUE(closed.ok()) << qPrintable(closed.error());
    // Each stored 9,223,372,036,854,775,807 enters the sum as MaximumAmountCents, and the opening
    // 10000 is added to the two. The rows are capped one by one; a cap on the total would give a
    // smaller figure.
    EXPECT_EQ(closed.data().value(u"expectedCashCents").text(),
              QString::number(2 * EntryBounds::MaximumAmountCents + 10000));
}

// A pending batch tied to the shift blocks its close, even with no sales in it: the row has a sale
// count and a total of 0.
TEST_F(RemoteCashAndStock, APendingHolvaneBatchKeepsTheShiftOpen)
{
    sql(u"INSERT INTO holvano_batches (id, device_id, register_id, user_id, payload_hash, payload_json, status,"
        u" sale_count, sales_total_cents, provider_payments_cents, created_at) VALUES"
        u" ('b-1', 'h', ?, 'ana', 'x', '{}', 'pending', 0, 0, 0, 0)"_s,
        {shiftOf(r1)});
    // The count equals the expected 10000, so the cash gives no reason to refuse and the batch is
    // the sole cause.
    EXPECT_EQ(act(r1, u"closeRegister"_s, {{u"countedCashCents"_s, 10000}}).error(),
              u"Hay ventas de Korvel Holvane pendientes de integrar.");
    EXPECT_EQ(count(u"cash_registers"_s, u"closed_at IS NULL"_s), 1);
}

// With 25 closed shifts and a limit of twenty, the newest comes first: old-25 down to old-6. Old-5
// to old-1 fall off the end, and the shift the fixture opened is not in the list.
TEST_F(RemoteCashAndStock, HistoryAnswersTheTwentyMostRecentlyOpened)
{
    for (int day = 1; day <= 25; ++day) {
        // The day is padded to two digits to keep the timestamp well formed, and so that text
        // order is also time order: "02" sorts before "10", where "2" would not.
        const QString at = u"2026-02-%1T08:00:00.000"_s.arg(day, 2, 10, QLatin1Char('0'));
        sql(u"INSERT INTO cash_registers (id, opened_at, opened_by, initial_amount_cents, closed_at, status, device_id)"
            u" VALUES (?, ?, 'ana', 0, ?, 'closed', ?)"_s,
            {u"old-%1"_s.arg(day), at, at, r1});
    }
    const KorvelJsonArray shifts = act(r1, u"history"_s).data().value(u"registers").toArray();
    ASSERT_EQ(shifts.size(), 20u);
    EXPECT_EQ(shifts.front().toObject().value(u"id").text(), u"old-25");
    EXPECT_EQ(shifts.back().toObject().value(u"id").text(), u"old-6");
}

// Bad entries are skipped one by one instead of failing the receipt, and the reply tells how many
// were applied. Of the six entries here two count: 2 pieces of soda and 2.5 kg of rice. The access
// checks follow at the end, with the same entries.
TEST_F(RemoteCashAndStock, ReceiveGoodsAppliesValidEntriesAndSkipsTheRest)
{
    const QString soda = addProduct(u"Refresco"_s, {.priceCents = 1500});
    const QString rice = addProduct(u"Arroz"_s, {.priceCents = 3000, .unit = u"kg"_s});
    const KorvelJsonArray entries {
        KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, 2}, {u"newCostPriceCents"_s, 900}},
        KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, 0}},
        // A fraction of a piece is no receipt; of a kilo it is.
        KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, real(u"0.5")}},
        KorvelJsonObject {{u"productId"_s, rice}, {u"quantity"_s, real(u"2.5")}},
        KorvelJsonObject {{u"productId"_s, u"p-nada"_s}, {u"quantity"_s, 3}}, u"x"_s};
    const LanCallResult received = act(r1, u"receiveGoods"_s, {{u"entries"_s, entries}});
    ASSERT_TRUE(received.ok()) << qPrintable(received.error());
    EXPECT_EQ(received.data().value(u"applied").text(), u"2");
    // Without a stock of its own in the call, addProduct starts a product at 10, so 2 more make
    // 12. The entries of 0 and 0.5 for the same soda have added nothing.
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {soda}).toDouble(), 12);
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {rice}).toDouble(), 12.5);
    EXPECT_EQ(scalar(u"SELECT cost_price_cents FROM products WHERE id = ?"_s, {soda}).toLongLong(), 900);

    // The same unknown product that was skipped above is an error when nothing valid is left
    // beside it, so a receipt that did nothing is not answered as a success.
    const KorvelJsonArray invalid {KorvelJsonObject {{u"productId"_s, u"p-nada"_s}, {u"quantity"_s, 3}}};
    EXPECT_EQ(act(r1, u"receiveGoods"_s, {{u"entries"_s, invalid}}).error(), u"No hay mercancía válida.");
    // The second register has not logged in yet, and is told so; once beto logs in, the same call
    // fails on his permissions instead. The entries include valid goods, so neither refusal can
    // come from them.
    EXPECT_EQ(act(r2, u"receiveGoods"_s, {{u"entries"_s, entries}}).error(),
              u"La sesión venció. Inicia sesión nuevamente.");
    ASSERT_TRUE(login(r2, u"beto"_s, u"2222"_s).ok());
    EXPECT_EQ(act(r2, u"receiveGoods"_s, {{u"entries"_s, entries}}).error(), u"No tienes permiso para esta función.");
}

// Both quantities are too large for a single receipt. Two moves of 1e308 add up to 2e308, past the
// largest double of about 1.8e308, and no later correction could bring the stock back from
// infinity.
TEST_F(RemoteCashAndStock, ReceiptsBeyondOneMoveAreNotGoods)
{
    const QString soda = addProduct(u"Refresco"_s);
    const KorvelJsonArray huge {KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, real(u"1e308")}},
                                KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, real(u"999999.5")}}};
    // Twice: two accepted moves of that size would have made the stock infinite.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(act(r1, u"receiveGoods"_s, {{u"entries"_s, huge}}).error(), u"No hay mercancía válida.");
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {soda}).toDouble(), 10);
}

// A receipt the stock refuses (past the largest quantity; goods that leave a stock sold below zero still below
// it) names the product in the stock app's words; nothing of the receipt is applied, as the register's answer
// carries no notes for a receipt applied in part.
TEST_F(RemoteCashAndStock, AReceiptTheStockRefusesNamesTheProduct)
{
    const struct
    {
        const char* name;
        QString product;
        // Chosen so that one more piece is still refused: 999,999 + 1 passes the largest quantity,
        // and -3 + 1 = -2 is still negative.
        double before;
        QString why;
    } cases[] = {{"pastTheBound", u"Bolsa camiseta"_s, 999'999, u"La cantidad máxima permitida es 999,999."_s},
                 {"belowZero", u"Bolsa de papel"_s, -3, u"La operación dejaría el inventario en negativo."_s}};
    // The soda is made once and stands first in both receipts, so its 5 pieces are already taken
    // in when the second entry fails. It must read 10 after each round; 15 would mean that part of
    // a refused receipt was kept.
    const QString soda = addProduct(u"Refresco"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString refused = addProduct(c.product, {.stock = c.before});
        const KorvelJsonArray entries {KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, 5}},
                                       KorvelJsonObject {{u"productId"_s, refused}, {u"quantity"_s, 1}}};
        EXPECT_EQ(act(r1, u"receiveGoods"_s, {{u"entries"_s, entries}}).error(),
                  u"No se aplicó la cantidad de «"_s + c.product + u"». "_s + c.why);
        EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {soda}).toDouble(), 10);
        EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {refused}).toDouble(),
                  c.before);
    }
}

// Goods received for a member of a shared family must add to what the family already had to sell.
// The product starts with no stock of its own, so the result can come from nothing but the 3 in
// the pool and the 9 received.
TEST_F(RemoteCashAndStock, AReceiptForASharedFamilyMemberIsSoldAtTheTill)
{
    const QString beans = addProduct(u"Frijol negro 1kg"_s, {.stock = 0});
    onDb([beans](Repositories& r) {
        const Family family = r.families().create({.name = u"Frijol negro"_s, .inventoryMode = u"shared"_s});
        r.inventory().adjustFamilyStock(family.id, u"Entrada de inventario"_s, 3);
        const Product member = *r.products().getById(beans);
        // What the family detail's "Asignar" sends: every value as it is, the family new.
        r.products().update(member,
                            {.name = member.name,
                             .shortName = member.shortName,
                             .brand = member.brand,
                             .itemType = member.itemType,
                             .variant = member.variant,
                             .presentationValue = member.presentationValue,
                             .presentationUnit = member.presentationUnit,
                             .categoryId = member.categoryId,
                             .familyId = family.id,
                             .salePriceCents = member.salePriceCents,
                             .costPriceCents = member.costPriceCents,
                             .wholesalePriceCents = member.wholesalePriceCents,
                             .specialPrice1Cents = member.specialPrice1Cents,
                             .specialPrice2Cents = member.specialPrice2Cents,
                             .taxRateBps = member.taxRateBps,
                             .unit = member.unit,
                             .imagePath = member.imagePath,
                             .inventoryMode = member.inventoryMode,
                             .minStockQuantity = member.minStockQuantity});
    });
    const KorvelJsonArray entries {KorvelJsonObject {{u"productId"_s, beans}, {u"quantity"_s, 9}}};
    ASSERT_TRUE(act(r1, u"receiveGoods"_s, {{u"entries"_s, entries}}).ok());
    // The product is read again because the copy taken before the update does not know its family.
    // 3 + 9 = 12.
    const double sellable
        = onDb([beans](Repositories& r) { return r.inventory().getSellableQuantity(*r.products().getById(beans)); });
    EXPECT_EQ(sellable, 12.0);
}

// A register whose catalogue predates a merge still sends the duplicate's id.
TEST_F(RemoteCashAndStock, GoodsReceivedForAMergedDuplicateReachTheKeptProductAndLeaveTheDuplicateOff)
{
    const QString kept = addProduct(u"Leche entera 1L"_s, {.stock = 7});
    const QString duplicate = addProduct(u"Leche Entera 1 L"_s, {.stock = 4});
    onDb([kept, duplicate](Repositories& r) {
        r.products().mergeProductIntoExisting(*r.products().getById(duplicate), *r.products().getById(kept));
    });
    const KorvelJsonArray entries {KorvelJsonObject {{u"productId"_s, duplicate}, {u"quantity"_s, 6}}};
    ASSERT_TRUE(act(r1, u"receiveGoods"_s, {{u"entries"_s, entries}}).ok());
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {kept}).toDouble(), 17);
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {duplicate}).toDouble(), 0);
    EXPECT_EQ(scalar(u"SELECT active FROM products WHERE id = ?"_s, {duplicate}).toLongLong(), 0);
}

// A receipt naming a duplicate merged into a member of a family that sets its cost was refused whole with the
// family's message, and the batch's other goods with it.
TEST_F(RemoteCashAndStock, GoodsOfAMergedDuplicateOfACostSetMemberArriveAndTheFamilyKeepsItsCost)
{
    const QString kept = addProduct(u"Refresco cola 600"_s, {.stock = 10});
    const QString duplicate = addProduct(u"Coca-Cola 600"_s, {.stock = 2});
    const QString chips = addProduct(u"Papas"_s, {.stock = 4});
    onDb([kept, duplicate](Repositories& r) {
        const Family sodas = r.families().create({.name = u"Refrescos 600"_s,
                                                  .inventoryMode = u"detailed"_s,
                                                  .suggestedSalePriceCents = 1800,
                                                  .suggestedCostPriceCents = 1000});
        // The family and its prices are set by statement before the merge, and both products are
        // read again for the merge, so that it sees the kept product as a family member.
        r.database().connection().execute(u"UPDATE products SET family_id = ?, inventory_mode = 'detailed',"
                                          " sale_price_cents = 1800, cost_price_cents = 1000 WHERE id = ?"_s,
                                          {sodas.id, kept});
        r.products().mergeProductIntoExisting(*r.products().getById(duplicate), *r.products().getById(kept));
    });
    // The first entry asks for a new cost of 1250 that the family does not allow. The second is an
    // ordinary product, there to show that the rest of the receipt goes through.
    const KorvelJsonArray entries {
        KorvelJsonObject {{u"productId"_s, duplicate}, {u"quantity"_s, 6}, {u"newCostPriceCents"_s, 1250}},
        KorvelJsonObject {{u"productId"_s, chips}, {u"quantity"_s, 3}}};
    const LanCallResult received = act(r1, u"receiveGoods"_s, {{u"entries"_s, entries}});
    ASSERT_TRUE(received.ok()) << qPrintable(received.error());
    EXPECT_EQ(toCompactJson(received.data()), uR"({"applied":2})");
    // 10 of its own, 2 from the merged duplicate and 6 received make 18. The cost stays at the
    // family's 1000: the quantity is applied and the 1250 is dropped without an error.
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {kept}).toDouble(), 18);
    EXPECT_EQ(scalar(u"SELECT cost_price_cents FROM products WHERE id = ?"_s, {kept}).toLongLong(), 1000);
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {chips}).toDouble(), 7);
}

// A count naming a merged duplicate was refused as invalid, where every other road reaches the kept product.
TEST_F(RemoteCashAndStock, AWatchedCountNamingAMergedDuplicateCountsTheKeptProduct)
{
    const QString kept = addProduct(u"Leche entera 1L"_s, {.stock = 7});
    const QString duplicate = addProduct(u"Leche Entera 1 L"_s, {.stock = 4});
    onDb([kept, duplicate](Repositories& r) {
        r.products().mergeProductIntoExisting(*r.products().getById(duplicate), *r.products().getById(kept));
    });
    sql(u"UPDATE products SET watched = 1 WHERE id = ?"_s, {kept});
    // The count is sent under the duplicate's id, while the product being watched is the kept one.
    // It passes only if the id is followed to the kept product before the counts are matched with
    // the watched products.
    const LanCallResult saved = act(
        r1, u"recordWatchedCounts"_s,
        {{u"counts"_s, KorvelJsonArray {KorvelJsonObject {{u"productId"_s, duplicate}, {u"physicalCount"_s, 10}}}}});
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error());
    EXPECT_EQ(count(u"watched_product_counts"_s, u"product_id = ? AND physical_count = 10"_s, {kept}), 1);
    EXPECT_EQ(count(u"watched_product_counts"_s, u"product_id = ?"_s, {duplicate}), 0);
}

// A receipt of 1e-9 of a piece, or of 2.0000005, left the shelf at 10.000000001 or 12.0000005; a new product's
// initial stock likewise.
TEST_F(RemoteCashAndStock, NearWholeGoodsArriveAsWholePieces)
{
    const QString soda = addProduct(u"Refresco"_s);
    const auto receive = [&](const char16_t* quantity) {
        return act(r1, u"receiveGoods"_s,
                   {{u"entries"_s,
                     KorvelJsonArray {KorvelJsonObject {{u"productId"_s, soda}, {u"quantity"_s, real(quantity)}}}}});
    };
    EXPECT_EQ(receive(u"1e-9").error(), u"No hay mercancía válida.");
    ASSERT_TRUE(receive(u"2.0000005").ok());
    // Read as text so that a leftover fraction shows in full: 10 + 2 must give "12", not
    // "12.0000005".
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {soda}).toString(), u"12");

    const auto create = [&](const QString& name, const char16_t* stock) {
        const LanCallResult created = act(
            r1, u"createProduct"_s, {{u"name"_s, name}, {u"salePriceCents"_s, 100}, {u"initialStock"_s, real(stock)}});
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a lambda that returns one.
        EXPECT_TRUE(created.ok()) << qPrintable(created.error());
        return created.data().value(u"productId").text();
    };
    // The same 1e-9 that is refused as a receipt is fine as an initial stock, since a product may
    // start with none. It is then a true 0, and no stock movement is audited for it.
    const QString gum = create(u"Chicle"_s, u"1e-9");
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {gum}).toString(), u"0");
    EXPECT_EQ(count(u"audit_logs"_s, u"entity_type = 'product_stock' AND entity_id = ?"_s, {gum}), 0);
    const QString candy = create(u"Paleta"_s, u"2.0000005");
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {candy}).toString(), u"2");
}

// A register once stored a count of half a piece.
TEST_F(RemoteCashAndStock, AWatchedCountOfAPieceIsWhole)
{
    const QString soda = addProduct(u"Refresco"_s);
    sql(u"UPDATE products SET watched = 1"_s);
    const auto counted = [&](const char16_t* value) {
        return act(r1, u"recordWatchedCounts"_s,
                   {{u"counts"_s,
                     KorvelJsonArray {KorvelJsonObject {{u"productId"_s, soda}, {u"physicalCount"_s, real(value)}}}}});
    };
    // Half a piece is too far from a whole number to be rounded and is refused, leaving neither a
    // count nor an audit row. 8.9999996 lies within the tolerance and is stored as 9.
    EXPECT_EQ(counted(u"0.5").error(), SaleQuantityRule::fractionOfPieceMessage());
    EXPECT_EQ(count(u"watched_product_counts"_s), 0);
    EXPECT_EQ(count(u"audit_logs"_s, u"entity_type = 'watched_product_count'"_s), 0);
    ASSERT_TRUE(counted(u"8.9999996").ok());
    EXPECT_EQ(scalar(u"SELECT physical_count FROM watched_product_counts"_s).toString(), u"9");
}

/** A product the host refuses to create. */
struct ProductRefusal
{
    const char* name;
    KorvelJsonObject payload;
    QString error;
};

class RemoteProductRefusals : public RemoteCashAndStock, public ::testing::WithParamInterface<ProductRefusal>
{
};

// The product added first makes the expected count 1, not 0, and owns the code that the last case
// tries to take.
TEST_P(RemoteProductRefusals, CreateNothing)
{
    addProduct(u"Refresco"_s);
    // Relies on addProduct forming the id as "p-" and the name.
    sql(u"INSERT INTO product_codes (id, product_id, code, code_type) VALUES ('c-1', 'p-Refresco', '750100', 'upc_primary')"_s);
    EXPECT_EQ(act(r1, u"createProduct"_s, GetParam().payload).error(), GetParam().error);
    EXPECT_EQ(count(u"products"_s), 1);
}

// Each payload departs from a valid one in a single field. Some numbers are built from text
// because C++ literals would not carry them over: an integer -0 is simply 0, and the sign is the
// point of that case. The code in use is sent with blanks around it, so it collides only once
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteProductRefusals,
    ::testing::Values(
        ProductRefusal {"withoutPrice", {{u"name"_s, u"Chicle"_s}}, u"Datos del producto inválidos."_s},
        ProductRefusal {
            "blankName", {{u"name"_s, u"  "_s}, {u"salePriceCents"_s, 100}}, u"Datos del producto inválidos."_s},
        ProductRefusal {"negativeStock",
                        {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, 100}, {u"initialStock"_s, -1}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"stockThatIsNoQuantity",
                        {{u"name"_s, u"Chicle"_s},
                         {u"salePriceCents"_s, 100},
                         {u"initialStock"_s, KorvelJsonValue::number(u"1e308"_s)}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"stockBeyondOneMove",
                        {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, 100}, {u"initialStock"_s, 1000000}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"negativeCost",
                        {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, 100}, {u"costPriceCents"_s, -500}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"halfAPiece",
                        {{u"name"_s, u"Chicle"_s},
                         {u"salePriceCents"_s, 100},
                         {u"initialStock"_s, KorvelJsonValue::number(u"0.5"_s)}},
                        u"Datos del producto inválidos."_s},
        // Integer keys drop a fraction; a price that had one would become $0.00.
        ProductRefusal {"aThousandthOfACent",
                        {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, KorvelJsonValue::number(u"0.001"_s)}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"minusZeroCents",
                        {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, KorvelJsonValue::number(u"-0"_s)}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"halfACentOfCost",
                        {{u"name"_s, u"Chicle"_s},
                         {u"salePriceCents"_s, 100},
                         {u"costPriceCents"_s, KorvelJsonValue::number(u"1250.5"_s)}},
                        u"Datos del producto inválidos."_s},
        ProductRefusal {"codeInUse",
                        {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, 100}, {u"code"_s, u" 750100 "_s}},
                        u"Ese código ya está registrado."_s}),
    CaseName());

// The product and its stock are written in one transaction. The trigger makes the stock step fail
// after the product has been inserted, and the product must be gone afterwards.
TEST_F(RemoteCashAndStock, CreateProductAndItsStockTogether)
{
    const KorvelJsonObject chicle {{u"name"_s, u"Chicle"_s}, {u"salePriceCents"_s, 100}, {u"initialStock"_s, 5}};
    // A failing stock step leaves no product behind, so the retry makes exactly one.
    sql(u"CREATE TEMP TRIGGER stock_fails BEFORE UPDATE ON product_stock BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"_s);
    // The register gets the general message; the database's own text, "disco lleno", does not
    // reach it.
    EXPECT_EQ(act(r1, u"createProduct"_s, chicle).error(), u"No se pudo procesar la solicitud.");
    EXPECT_EQ(count(u"products"_s), 0);
    sql(u"DROP TRIGGER stock_fails"_s);

    const LanCallResult created = act(r1, u"createProduct"_s, chicle);
    ASSERT_TRUE(created.ok()) << qPrintable(created.error());
    const QString id = created.data().value(u"productId").text();
    EXPECT_EQ(created.data().value(u"name").text(), u"Chicle");
    EXPECT_EQ(count(u"products"_s), 1);
    // The payload names no unit, and the product is then sold by the piece.
    EXPECT_EQ(scalar(u"SELECT unit FROM products WHERE id = ?"_s, {id}).toString(), u"pieza");
    EXPECT_EQ(scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {id}).toDouble(), 5);
    EXPECT_EQ(count(u"audit_logs"_s, u"device_id = ? AND user_id = 'ana'"_s, {r1}) > 0, true);
}

// The product has 10 of its own and its family's pool holds 45; the list must show the 45, as that
// is the stock its sales draw on.
TEST_F(RemoteCashAndStock, AWatchedMemberOfASharedFamilyCountsAgainstThePoolItSellsFrom)
{
    const QString water = addProduct(u"Agua"_s);
    sql(u"INSERT INTO families (id, name, inventory_mode) VALUES ('f1', 'Agua', 'shared')"_s);
    sql(u"INSERT INTO family_stock (id, family_id, quantity) VALUES ('b1', 'f1', 45)"_s);
    sql(u"UPDATE products SET family_id = 'f1', inventory_mode = 'shared', watched = 1 WHERE id = ?"_s, {water});
    openShift(hostDevice, u"beto"_s);
    // The comma after 45 is part of the text searched for, so that 450 would not match.
    EXPECT_TRUE(toCompactJson(act(r1, u"listWatchedProducts"_s).data()).contains(uR"("systemStock":45,)"_s));
}

// Two shifts are open, one on KV-R1 and one on the host's own device, and a single round of counts
// is stored in both. A round must cover all watched products with valid counts, or none of it is
// kept.
TEST_F(RemoteCashAndStock, WatchedCountsGoIntoEveryOpenShift)
{
    const QString soda = addProduct(u"Refresco"_s);
    const QString chips = addProduct(u"Papas"_s, {.stock = 4});
    openShift(hostDevice, u"beto"_s);
    // Asked before any product is watched; the same call after the update below would fail for its
    // missing counts instead.
    EXPECT_EQ(act(r1, u"recordWatchedCounts"_s).error(), u"No hay productos vigilados configurados.");
    sql(u"UPDATE products SET watched = 1"_s);

    const LanCallResult listed = act(r1, u"listWatchedProducts"_s);
    EXPECT_EQ(toCompactJson(listed.data()),
              uR"({"products":[{"id":"p-Papas","name":"Papas","unit":"pieza","systemStock":4,"previousCount":null},)"
              uR"({"id":"p-Refresco","name":"Refresco","unit":"pieza","systemStock":10,"previousCount":null}]})");

    const auto countOf = [](const QString& id, const KorvelJsonValue& value) {
        return KorvelJsonObject {{u"productId"_s, id}, {u"physicalCount"_s, value}};
    };
    // The first round leaves out the chips and the second has a negative count beside a good one.
    // The good count for the soda must not be stored in either case.
    EXPECT_EQ(act(r1, u"recordWatchedCounts"_s, {{u"counts"_s, KorvelJsonArray {countOf(soda, 9)}}}).error(),
              u"Cuenta todos los productos vigilados.");
    EXPECT_EQ(act(r1, u"recordWatchedCounts"_s,
                  {{u"counts"_s, KorvelJsonArray {countOf(soda, 9), countOf(chips, -1)}}})
                  .error(),
              u"El conteo es inválido.");
    EXPECT_EQ(count(u"watched_product_counts"_s), 0);

    // The soda appears twice, first with 1 and then with 9, and the last one wins. Saved is
    // therefore 2, the number of products and not of entries, and both open shifts are updated.
    const LanCallResult saved = act(
        r1, u"recordWatchedCounts"_s,
        {{u"counts"_s, KorvelJsonArray {countOf(soda, 1), countOf(chips, 4), countOf(soda, 9)}}});
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error());
    EXPECT_EQ(toCompactJson(saved.data()), u"{\"saved\":2,\"registersUpdated\":2}");
    // Two rows for one product, one in each open shift.
    EXPECT_EQ(count(u"watched_product_counts"_s, u"product_id = ? AND physical_count = 9"_s, {soda}), 2);
    // The soda is last because the list puts Papas before Refresco, and its count of 9 now shows
    // as the previous one, which was null before.
    EXPECT_EQ(act(r1, u"listWatchedProducts"_s).data().value(u"products").toArray().back().toObject()
                  .value(u"previousCount").text(),
              u"9");
}

} // namespace
