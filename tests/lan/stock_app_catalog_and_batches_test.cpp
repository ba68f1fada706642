/*
 * Acts as a phone with the stock app: it logs in as an owner, looks up codes, downloads the
 * catalogue, counts watched products, reads open shifts and sends batches of receipts and audits.
 * Requests go through one helper that adds the token of the fixture's login, and the effects are
 * read back from the repositories or through another action. A batch is an id with entries, and it
 * can be applied, applied with a note on what was left out, or refused with nothing changed.
 * Several cases first merge products or join them to a family, to check where goods and prices
 * then land.
 */
#include "korvel_crypto/crypto.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "lan/companion_lan_fixture.h"
#include "repositories/family_repository.h"
#include "repositories/product_repository.h"
#include "repositories/watched_products_repository.h"
#include "support/case_name.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// The same id is approved, logged in with and expected as the device stored with a batch.
const QString phone = QString::fromUtf16(CompanionLanFixture::PhoneA);

/** An owner logged in on an approved phone, over two products (one with a code) and an archived one. */
class StockAppData : public ::testing::Test, public CompanionLanFixture
{
public:
    StockAppData()
    {
        // The phone has to be approved and the user stored before the login at the end, which
        // yields the token that act sends.
        approve(phone, u"korvel_inventory"_s, u"inventory"_s);
        // The owner has an empty permission list, so the role alone must open the actions used
        // here.
        addUser(u"duena"_s, u"owner"_s, u"[]"_s);
        addProduct(u"p1"_s, 1000, 500, {u"ABC-1"_s});
        addProduct(u"p2"_s, 2000);
        addProduct(u"p3"_s, 3000, std::nullopt, {u"ARCH"_s});
        onDbVoid([](Repositories& r) {
            r.database().connection().execute(u"UPDATE products SET archived = 1 WHERE id = 'p3'"_s);
            // These 10 pieces of p1 are the starting stock behind the quantities expected below.
            r.inventory().adjustProductStock(u"p1"_s, u"Entrada de inventario"_s, 10);
        });
        token = login(phone, u"duena"_s);
    }

    LanCallResult act(const QString& action, KorvelJsonObject payload = {})
    {
        payload.insert(u"token"_s, token);
        return stockApp(phone, action, payload);
    }

    // Entries are given as JSON text and parsed, not built from C++ numbers, so a number keeps the
    // form it is written in. That matters for the batch sent again, where 2.0 and 2 count as
    // different content.
    LanCallResult batch(const QString& action, const QString& batchId, const QString& entriesJson)
    {
        return act(action, {{u"batchId"_s, batchId}, {u"entries"_s, parseKorvelJson(entriesJson)}});
    }

    std::optional<Product> product(const QString& id)
    {
        return onDb([id](Repositories& r) { return r.products().getById(id); });
    }

    // The result of getById is dereferenced unchecked, so the ids must be those of stored
    // products.
    void watch(const QStringList& ids)
    {
        onDbVoid([ids](Repositories& r) {
            for (const QString& id : ids)
                r.watchedProducts().setWatched(*r.products().getById(id), true);
        });
    }

    QString token;
};

struct FindCase
{
    const char* name;
    QString code;
    // Left empty when the code must be answered as not found, which is not an error.
    QString productId;
    QString error;
};

class FindProductByCode : public StockAppData, public ::testing::WithParamInterface<FindCase>
{
};

TEST_P(FindProductByCode, FindsActiveCodesAndInternalCodesOfLiveProducts)
{
    const FindCase& c = GetParam();
    const LanCallResult result = act(u"findProduct"_s, {{u"code"_s, c.code}});
    EXPECT_EQ(result.error(), c.error);
    if (!c.error.isEmpty())
        return;
    EXPECT_EQ(result.data().value(u"found").toBool(), !c.productId.isEmpty());
    EXPECT_EQ(result.data().value(u"product").toObject().value(u"id").text(), c.productId);
}

// p2 has no codes of its own, so INT-p2 can match only the internal code. ARCH is stored for the
// archived p3 and is answered as not found, while blanks are refused with an error.
INSTANTIATE_TEST_SUITE_P(Codes, FindProductByCode,
                         ::testing::Values(FindCase {"trimmedAnyCase", u"  abc-1 "_s, u"p1"_s, {}},
                                           FindCase {"internalCode", u"INT-p2"_s, u"p2"_s, {}},
                                           FindCase {"archivedProduct", u"ARCH"_s, {}, {}},
                                           FindCase {"onlySpaces", u"   "_s, {}, u"Código vacío"_s}),
                         CaseName());

TEST_F(StockAppData, FoundProductCarriesItsOwnStockAndPrices)
{
    // The quantity is written as a real, 10.0, and the prices as whole cents.
    EXPECT_EQ(toCompactJson(act(u"findProduct"_s, {{u"code"_s, u"ABC-1"_s}}).data().value(u"product")),
              uR"({"id":"p1","name":"Producto p1","code":"INT-p1","unit":"pieza","quantity":10.0,)"
              uR"("salePriceCents":1000,"costPriceCents":500})"_s);
}

TEST_F(StockAppData, CatalogueVersionIsTheHashOfItsCompactTextAndSparesUnchangedDownloads)
{
    // Both active products in full, without the archived p3. p2 was stored without a cost, which
    // reads as 0 here.
    const QString items = uR"([{"id":"p1","name":"Producto p1","code":"INT-p1","codes":["ABC-1"],"unit":"pieza",)"
                          uR"("salePriceCents":1000,"costPriceCents":500},)"
                          uR"({"id":"p2","name":"Producto p2","code":"INT-p2","codes":[],"unit":"pieza",)"
                          uR"("salePriceCents":2000,"costPriceCents":0}])"_s;
    // The version is the SHA-256 of the UTF-8 text of the items, in hex. A change in field order,
    // spacing or number form therefore changes it and makes phones download the catalogue again.
    const QString expectedVersion = QString::fromLatin1(crypto::sha256(items.toUtf8())->toHex());

    const LanCallResult first = act(u"downloadCatalog"_s);
    ASSERT_TRUE(first.ok()) << qPrintable(first.error());
    EXPECT_EQ(first.data().value(u"version").text(), expectedVersion);
    EXPECT_EQ(toCompactJson(first.data().value(u"items")), items);

    const LanCallResult again = act(u"downloadCatalog"_s, {{u"version"_s, expectedVersion}});
    EXPECT_TRUE(again.data().value(u"unchanged").toBool());
    EXPECT_FALSE(again.data().contains(u"items"));

    // Raising p2 from 2000 to 2100 cents changes the items' text, and with it the hash.
    onDbVoid([](Repositories& r) {
        const Product product = *r.products().getById(u"p2"_s);
        r.products().updateInventoryPrices(product, 2100, product.costPriceCents);
    });
    // An outdated version gets the full catalogue, both products, not just the one that changed.
    const LanCallResult changed = act(u"downloadCatalog"_s, {{u"version"_s, expectedVersion}});
    EXPECT_NE(changed.data().value(u"version").text(), expectedVersion);
    EXPECT_EQ(changed.data().value(u"items").toArray().size(), 2u);
}

struct CountCase
{
    const char* name;
    QString countsJson;
    QString error;
};

class WatchedCounts : public StockAppData, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(WatchedCounts, RefuseAnIncompleteOrInvalidCountAsAWhole)
{
    watch({u"p1"_s, u"p2"_s});
    openShift(u"duena"_s);
    const LanCallResult result = act(u"recordWatchedCounts"_s, {{u"counts"_s, parseKorvelJson(GetParam().countsJson)}});
    EXPECT_EQ(result.error(), GetParam().error);
    // Reads the list after the call: a refusal must leave neither product counted, even where one
    // of the two entries was valid, and an accepted count must mark both.
    const LanCallResult listed = act(u"listWatchedProducts"_s);
    for (const KorvelJsonValue& entry : listed.data().value(u"products").toArray())
        EXPECT_EQ(entry.toObject().value(u"countedForCurrentTurn").toBool(), GetParam().error.isEmpty());
}

const QString invalidCount = u"El conteo contiene datos inválidos"_s;

// The duplicate case sends two entries, but both are p1, so p2 is still missing: what matters is
// the products covered and not the number of entries. The 999999.5 of halfAPiecePastTheLargestMove
// is both a fraction and above 999,999, and the rule on fractions answers. The accepted case lists
// the products in reverse order and counts p1 as 9 against a stock of 10, which is no reason to
// refuse.
INSTANTIATE_TEST_SUITE_P(
    Counts, WatchedCounts,
    ::testing::Values(
        CountCase {"negative", uR"([{"productId":"p1","physicalCount":-1},{"productId":"p2","physicalCount":1}])"_s,
                   invalidCount},
        CountCase {"notWatched", uR"([{"productId":"p1","physicalCount":1},{"productId":"p3","physicalCount":1}])"_s,
                   invalidCount},
        CountCase {"nullCount", uR"([{"productId":"p1","physicalCount":null},{"productId":"p2","physicalCount":1}])"_s,
                   invalidCount},
        CountCase {"oneMissing", uR"([{"productId":"p1","physicalCount":1}])"_s,
                   u"Cuenta todos los productos vigilados"_s},
        CountCase {"duplicateLeavesOneOut",
                   uR"([{"productId":"p1","physicalCount":1},{"productId":"p1","physicalCount":2}])"_s,
                   u"Cuenta todos los productos vigilados"_s},
        // Both products are sold by the piece: half a piece was once stored as counted.
        CountCase {"halfAPiece", uR"([{"productId":"p1","physicalCount":0.5},{"productId":"p2","physicalCount":1}])"_s,
                   SaleQuantityRule::fractionOfPieceMessage()},
        CountCase {"halfAPiecePastTheLargestMove",
                   uR"([{"productId":"p1","physicalCount":1},{"productId":"p2","physicalCount":999999.5}])"_s,
                   SaleQuantityRule::fractionOfPieceMessage()},
        CountCase {"allCountedAsIntegers",
                   uR"([{"productId":"p2","physicalCount":5},{"productId":"p1","physicalCount":9}])"_s,
                   {}}),
    CaseName());

TEST_F(StockAppData, CountsBelongToThisRegistersShiftAndComeBackAsPreviousCounts)
{
    watch({u"p1"_s});
    // Counts are kept per shift, so without an open one even the list is refused.
    EXPECT_EQ(act(u"listWatchedProducts"_s).error(), u"No hay un turno abierto en Korvel POS");
    const CashRegister shift = openShift(u"duena"_s);
    const LanCallResult saved = act(u"recordWatchedCounts"_s,
                                    {{u"counts"_s, parseKorvelJson(uR"([{"productId":"p1","physicalCount":5}])"_s)}});
    EXPECT_EQ(toCompactJson(saved.data()), uR"({"saved":1})"_s);
    const LanCallResult listed = act(u"listWatchedProducts"_s);
    // The count of 5 comes back as previousCount while systemStock remains 10.0: recording a count
    // does not move the stock. The registerId is the id of the open shift.
    EXPECT_EQ(toCompactJson(listed.data()),
              u"{\"registerId\":\""_s + shift.id
                  + uR"(","products":[{"id":"p1","name":"Producto p1","unit":"pieza","systemStock":10.0,)"
                    uR"("previousCount":5.0,"countedForCurrentTurn":true}]})"_s);
}

TEST_F(StockAppData, AWatchedMemberOfASharedFamilyCountsAgainstThePoolItSellsFrom)
{
    onDbVoid([](Repositories& r) {
        r.database().connection().execute(
            u"INSERT INTO families (id, name, inventory_mode) VALUES ('f1', 'Agua', 'shared')"_s);
        r.database().connection().execute(
            u"UPDATE products SET family_id = 'f1', inventory_mode = 'shared' WHERE id = 'p2'"_s);
        // The 45 pieces go to the family and p2 was given none of its own, so 45.0 can only come
        // from the pool.
        r.inventory().adjustFamilyStock(u"f1"_s, u"Entrada de inventario"_s, 45);
    });
    watch({u"p2"_s});
    openShift(u"duena"_s);
    EXPECT_TRUE(toCompactJson(act(u"listWatchedProducts"_s).data()).contains(uR"("systemStock":45.0)"_s));
}

TEST_F(StockAppData, OpenRegistersAndTheSummaryOfOneStillOpen)
{
    const CashRegister shift = openShift(u"duena"_s);
    const LanCallResult listed = act(u"listOpenRegisters"_s);
    const KorvelJsonObject row = listed.data().value(u"registers").toArray().at(0).toObject();
    EXPECT_EQ(row.value(u"cashierName").text(), u"Nombre duena");
    EXPECT_EQ(row.value(u"initialAmountCents").text(), u"10000");
    const LanCallResult summary = act(u"registerSummary"_s, {{u"registerId"_s, shift.id}});
    // The shift opened with 10000 cents and nothing has been sold, so the expected cash is the
    // opening amount.
    EXPECT_EQ(summary.data().value(u"expectedCashCents").text(), u"10000");
    // Closes the shift directly in the repositories. The same id is then refused, since the
    // summary is for a shift still open.
    onDbVoid([shift](Repositories& r) { r.cashRegisters().close(shift, 10000, std::nullopt, u"duena"_s); });
    EXPECT_EQ(act(u"registerSummary"_s, {{u"registerId"_s, shift.id}}).error(),
              u"Esa caja ya no tiene un turno abierto.");
}

// A phone whose catalogue predates a merge still counts and receives the duplicate.
TEST_F(StockAppData, ReceiptsAndAuditsOfAMergedDuplicateReachTheKeptProductAndLeaveTheDuplicateOff)
{
    // p2's 4 pieces go with the merge to p1: 10 + 4 = 14. The receipt adds 5 for 19 and the audit
    // takes 2 for 17, both sent under p2's id.
    onDbVoid([](Repositories& r) {
        r.inventory().adjustProductStock(u"p2"_s, u"Entrada de inventario"_s, 4);
        r.products().mergeProductIntoExisting(*r.products().getById(u"p2"_s), *r.products().getById(u"p1"_s));
    });
    ASSERT_TRUE(batch(u"receiveGoods"_s, u"lote-r"_s, uR"([{"productId":"p2","quantity":5}])"_s).ok());
    ASSERT_TRUE(
        batch(u"applyAudit"_s, u"lote-a"_s, uR"([{"productId":"p2","counted":17,"expected":19,"difference":-2}])"_s)
            .ok());
    const auto stock = [this](const QString& id) {
        return onDb([id](Repositories& r) { return r.inventory().getProductQuantity(id); });
    };
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 17);
    EXPECT_DOUBLE_EQ(stock(u"p2"_s), 0);
    EXPECT_FALSE(product(u"p2"_s)->active);
}

/** One batch sent once: what it answers and what it leaves of p1 (stock 10, sale 1000, cost 500). */
struct BatchCase
{
    const char* name;
    QString action;
    QString entriesJson;
    // Empty when the batch must be accepted; the batch is then expected to be stored, even if it
    // applied nothing.
    QString error;
    // Entries that took effect. Not compared for a refused batch, which leaves no stored row.
    qint64 applied;
    double stock;
    // The defaults are p1's prices from the fixture, so a case that leaves them out demands
    // unchanged prices.
    qint64 salePrice = 1000;
    std::optional<qint64> cost = 500;
};

class StockAppBatch : public StockAppData, public ::testing::WithParamInterface<BatchCase>
{
};

TEST_P(StockAppBatch, AppliesWholeOrNothing)
{
    const BatchCase& c = GetParam();
    // Makes p2 a medicine in all cases, for the one that receives it: its refusal must also undo
    // the piece of p1 earlier in the same batch.
    onDbVoid([](Repositories& r) {
        r.database().connection().insert(MedicineProductsTable(), MedicineProductsCompanion::insert(u"p2"_s));
    });
    const LanCallResult result = batch(c.action, u"lote-1"_s, c.entriesJson);
    EXPECT_EQ(result.error(), c.error);
    const std::optional<InventoryMobileBatch> stored
        = onDb([](Repositories& r) { return r.inventoryMobile().findBatch(u"lote-1"_s); });
    // The batch row exists exactly when there was no error, so a refusal must leave no record of
    // the batch, just as it leaves no change in the stock.
    EXPECT_EQ(stored.has_value(), c.error.isEmpty());
    if (stored) {
        EXPECT_EQ(result.data().value(u"applied").text(), QString::number(c.applied));
        EXPECT_EQ(stored->applied, c.applied);
        EXPECT_EQ(stored->deviceId, phone);
        EXPECT_EQ(stored->userId, u"duena");
    }
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), c.stock);
    EXPECT_EQ(product(u"p1"_s)->salePriceCents, c.salePrice);
    EXPECT_EQ(product(u"p1"_s)->costPriceCents, c.cost);
}

// An audit moves the stock by the entry's difference: entries without counted or expected still
// apply, and a difference of -2.9999996 takes 3 pieces from 10 and leaves 7.
const QString audit = u"applyAudit"_s;
// A receipt adds the quantity and may bring prices. A cost equal to the stored 500 leaves both
// prices alone, even with a sale price of 1500 beside it; a cost of 600 with that sale price
// writes both; a cost of 0 is written but a sale price of 0 is not.
const QString receive = u"receiveGoods"_s;

// Two kinds of bad input are told apart. An entry that cannot apply, such as an unknown product, a
// text in place of an object, or a quantity of 0, 1e-9 or 1000000, is skipped and the others go
// on: in receiptSkipsWhatCannotApply only the last of five entries counts, 10 + 3 = 13. A stock
// driven below zero, a medicine or a quantity sent as text refuses the whole batch: in
// belowZeroRollsBack the first entry would give 15, the -100 fails and the stock is still 10.
INSTANTIATE_TEST_SUITE_P(
    Batches, StockAppBatch,
    ::testing::Values(
        BatchCase {"auditMovesByTheDifference",
                   audit,
                   uR"([{"productId":"p1","counted":7,"expected":10,"difference":-3}])"_s,
                   {},
                   1,
                   7},
        BatchCase {"receiptSkipsWhatCannotApply",
                   receive,
                   uR"([{"productId":"p1","quantity":0},{"productId":"","quantity":2},"texto",)"
                   uR"({"productId":"no-existe","quantity":2},{"productId":"p1","quantity":3}])"_s,
                   {},
                   1,
                   13},
        BatchCase {"auditSkipsUnknownProducts",
                   audit,
                   uR"([{"productId":"no-existe","counted":1,"expected":0,"difference":1}])"_s,
                   {},
                   0,
                   10},
        BatchCase {"sameCostKeepsBothPrices",
                   receive,
                   uR"([{"productId":"p1","quantity":1,"newCostPriceCents":500,"newSalePriceCents":1500}])"_s,
                   {},
                   1,
                   11},
        BatchCase {"newCostWithNewSalePrice",
                   receive,
                   uR"([{"productId":"p1","quantity":1,"newCostPriceCents":600,"newSalePriceCents":1500}])"_s,
                   {},
                   1,
                   11,
                   1500,
                   600},
        BatchCase {"zeroCostKeepsTheSalePrice",
                   receive,
                   uR"([{"productId":"p1","quantity":1,"newCostPriceCents":0,"newSalePriceCents":0}])"_s,
                   {},
                   1,
                   11,
                   1000,
                   0},
        // Amounts within a millionth of a whole number of pieces move that whole number exactly; they once
        // left 12.0000005 or 10.000000001 on the shelf.
        BatchCase {
            "nearWholeReceiptIsWholePieces", receive, uR"([{"productId":"p1","quantity":2.0000005}])"_s, {}, 1, 12},
        BatchCase {
            "nearWholeAuditIsWholePieces", audit, uR"([{"productId":"p1","difference":-2.9999996}])"_s, {}, 1, 7},
        BatchCase {"receiptOfNearlyNothingIsSkipped", receive, uR"([{"productId":"p1","quantity":1e-9}])"_s, {}, 0, 10},
        BatchCase {"auditOfNearlyNothingIsSkipped", audit, uR"([{"productId":"p1","difference":1e-9}])"_s, {}, 0, 10},
        BatchCase {"belowZeroRollsBack", audit,
                   uR"([{"productId":"p1","difference":5},{"productId":"p1","difference":-100}])"_s,
                   u"No se pudo procesar la solicitud."_s, 0, 10},
        BatchCase {"medicineRollsBack", receive,
                   uR"([{"productId":"p1","quantity":1},{"productId":"p2","quantity":1}])"_s,
                   u"Este producto se controla por lotes desde Medicamentos."_s, 0, 10},
        BatchCase {"quantitySentAsText", receive, uR"([{"productId":"p1","quantity":"2"}])"_s,
                   u"No se pudo procesar la solicitud."_s, 0, 10},
        BatchCase {"emptyBatchIsRecorded", audit, u"[]"_s, {}, 0, 10},
        // Larger than one move of the stock dialog: skipped like any entry that cannot apply.
        BatchCase {"receiptBeyondOneMoveIsSkipped",
                   receive,
                   uR"([{"productId":"p1","quantity":1e308},{"productId":"p1","quantity":1000000}])"_s,
                   {},
                   0,
                   10},
        BatchCase {"auditBeyondOneMoveIsSkipped",
                   audit,
                   uR"([{"productId":"p1","difference":1e308},{"productId":"p1","difference":-1000000}])"_s,
                   {},
                   0,
                   10}),
    CaseName());

// A receipt of 5 sodas and 1 bag, the bags counted to the largest stock: the whole batch was once refused with
// words naming no product. Now the sodas are received and the bag's line is named, as a fraction is.
TEST_F(StockAppData, GoodsPastTheLargestStockAreNamedAndTheRestOfTheBatchApplies)
{
    // Puts p2 exactly at the largest stock, so a single piece more is too many for either action.
    onDbVoid([](Repositories& r) { r.inventory().setProductStockExact(u"p2"_s, 999'999, u"Conteo"_s); });
    const QString refused = u"No se aplicó la cantidad de «Producto p2». La cantidad máxima permitida es 999,999."_s;
    for (const auto& [action, entries] :
         {std::pair {receive, uR"([{"productId":"p1","quantity":5},{"productId":"p2","quantity":1}])"_s},
          std::pair {audit, uR"([{"productId":"p1","difference":5},{"productId":"p2","difference":1}])"_s}}) {
        // The action is part of the batch id because an id already used for another action or
        // other content is refused.
        const LanCallResult result = batch(action, u"lote-"_s + action, entries);
        ASSERT_TRUE(result.ok()) << qPrintable(action);
        EXPECT_EQ(result.data().value(u"applied").text(), u"1");
        // The call succeeds and still carries a text in error: here it is a note on what was left
        // out, so ok has to be checked apart from it.
        EXPECT_EQ(result.error(), refused);
    }
    // 10 + 5 from the receipt + 5 from the audit = 20.
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 20);
    EXPECT_DOUBLE_EQ(stock(u"p2"_s), 999'999);
}

// The bags were sold to -3 while negative stock was allowed: a receipt of 1 leaves them below zero, which a
// receipt may not do. The whole batch was refused with words naming nothing; now the sodas are received.
TEST_F(StockAppData, GoodsThatLeaveAStockBelowZeroAreNamedAndTheRestOfTheBatchApplies)
{
    // -3 + 1 = -2, still below zero, so the receipt of p2 is left out even though it would raise
    // the stock.
    onDbVoid(
        [](Repositories& r) { r.inventory().adjustProductStock(u"p2"_s, u"Venta"_s, -3, {.allowNegative = true}); });
    const LanCallResult result
        = batch(receive, u"lote-n"_s, uR"([{"productId":"p1","quantity":5},{"productId":"p2","quantity":1}])"_s);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.data().value(u"applied").text(), u"1");
    EXPECT_EQ(result.error(),
              u"No se aplicó la cantidad de «Producto p2». La operación dejaría el inventario en negativo."_s);
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 15);
    EXPECT_DOUBLE_EQ(stock(u"p2"_s), -3);
}

// A receipt once wrote a member's own price, which the next save of the product form silently put back.
TEST_F(StockAppData, AReceiptLeavesAMembersPriceToItsFamilyAndSaysWhatItLeftOut)
{
    // The family suggests a sale price of 1600 and no cost, so it fixes the first and leaves the
    // second to the product. That is why the 700 of the receipt is written and the 1800 is not.
    onDbVoid([](Repositories& r) {
        const Family sodas = r.families().create(
            {.name = u"Refrescos"_s, .inventoryMode = u"detailed"_s, .suggestedSalePriceCents = 1600});
        r.database().connection().execute(
            u"UPDATE products SET family_id = ?, inventory_mode = 'detailed', sale_price_cents = 1600 WHERE id = 'p1'"_s,
            {sodas.id});
    });
    // Two entries for the same p1: the first applies without its sale price and still counts, the
    // second is half a piece and does not. The stock becomes 10 + 2 = 12.
    const LanCallResult result = batch(receive, u"lote-f"_s,
                                       uR"([{"productId":"p1","quantity":2,"newCostPriceCents":700,)"
                                       uR"("newSalePriceCents":1800},{"productId":"p1","quantity":0.5}])"_s);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.data().value(u"applied").text(), u"1");
    EXPECT_EQ(result.error(),
              u"No se aplicó el precio de venta de «Producto p1». El precio lo fija la familia "
              u"«Refrescos». No se aplicó la cantidad de «Producto p1». "_s
                  + SaleQuantityRule::fractionOfPieceMessage());
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 12);
    EXPECT_EQ(product(u"p1"_s)->salePriceCents, 1600);
    EXPECT_EQ(product(u"p1"_s)->costPriceCents, 700);
}

// A catalogue older than two merges names "Coca 600 ml", whose goods now sit with a member of a family that
// sets its price: the whole batch was once refused with the family's message, and every retry with it.
TEST_F(StockAppData, AReceiptOfAMergedDuplicateOfAPriceSetMemberKeepsTheFamilysPrice)
{
    onDbVoid([](Repositories& r) {
        const Family sodas = r.families().create(
            {.name = u"Refrescos 600"_s, .inventoryMode = u"detailed"_s, .suggestedSalePriceCents = 1800});
        SqlConnection& db = r.database().connection();
        for (const auto& [id, name, price] :
             {std::tuple {u"cola"_s, u"Refresco cola 600"_s, 1800}, std::tuple {u"coca"_s, u"Coca-Cola 600"_s, 2400},
              std::tuple {u"coca-ml"_s, u"Coca 600 ml"_s, 2300}})
            db.insert(ProductsTable(), ProductsCompanion::insert(id, u"INT-"_s + id, name, price));
        db.execute(u"UPDATE products SET family_id = ?, inventory_mode = 'detailed' WHERE id = 'cola'"_s, {sodas.id});
        r.inventory().adjustProductStock(u"cola"_s, u"Entrada de inventario"_s, 10);
        // The order builds a chain: coca-ml is merged into coca while coca is still a product of
        // its own, and coca then goes into cola. A receipt for coca-ml has to follow both steps.
        r.products().mergeProductIntoExisting(*r.products().getById(u"coca-ml"_s), *r.products().getById(u"coca"_s));
        r.products().mergeProductIntoExisting(*r.products().getById(u"coca"_s), *r.products().getById(u"cola"_s));
    });
    const QString entries = uR"([{"productId":"coca-ml","quantity":6,"newCostPriceCents":1200,)"
                            uR"("newSalePriceCents":2500},{"productId":"p1","quantity":3}])"_s;
    const LanCallResult result = batch(receive, u"lote-m"_s, entries);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error());
    EXPECT_EQ(result.data().value(u"applied").text(), u"2");
    // The note names the product the phone sent, not the cola that took the goods, so the user can
    // recognise the line.
    EXPECT_EQ(result.error(),
              u"No se aplicó el precio de venta de «Coca 600 ml». El precio lo fija la familia "
              u"«Refrescos 600»."_s);
    // cola goes from 10 to 16 and p1 from 10 to 13. The cost of 1200 is written because this
    // family sets none, while the sale price stays at 1800.
    EXPECT_DOUBLE_EQ(stock(u"cola"_s), 16);
    EXPECT_EQ(product(u"cola"_s)->salePriceCents, 1800);
    EXPECT_EQ(product(u"cola"_s)->costPriceCents, 1200);
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 13);
}

/** Makes p1 a member of "Refrescos", a family that sets its members' price ($16.00) and cost ($10.00). */
void joinAFamilyThatSetsItsPrices(StockAppData& test)
{
    test.onDbVoid([](Repositories& r) {
        const Family sodas = r.families().create({.name = u"Refrescos"_s,
                                                  .inventoryMode = u"detailed"_s,
                                                  .suggestedSalePriceCents = 1600,
                                                  .suggestedCostPriceCents = 1000});
        // The SQL sets the member's prices to the family's by hand, so a price taken from a
        // receipt shows as a difference from 1600 or 1000.
        r.database().connection().execute(u"UPDATE products SET family_id = ?, inventory_mode = 'detailed',"
                                          " sale_price_cents = 1600, cost_price_cents = 1000 WHERE id = 'p1'"_s,
                                          {sodas.id});
    });
}

// A receipt once wrote a member's own cost, and the family's stayed on the family alone.
TEST_F(StockAppData, AReceiptLeavesAMembersCostToItsFamilyAndSaysSo)
{
    joinAFamilyThatSetsItsPrices(*this);
    const LanCallResult result
        = batch(receive, u"lote-c"_s, uR"([{"productId":"p1","quantity":2,"newCostPriceCents":1250}])"_s);
    ASSERT_TRUE(result.ok());
    // An entry counts as applied when its goods were received, even if its cost was left out.
    EXPECT_EQ(result.data().value(u"applied").text(), u"1");
    EXPECT_EQ(result.error(), u"No se aplicó el costo de «Producto p1». El costo lo fija la familia «Refrescos»."_s);
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 12);
    EXPECT_EQ(product(u"p1"_s)->costPriceCents, 1000);
}

// The note of a receipt whose new cost and new sale price the family both keeps named the cost alone.
TEST_F(StockAppData, AReceiptNamesBothPricesAMembersFamilyKeeps)
{
    joinAFamilyThatSetsItsPrices(*this);
    const LanCallResult result
        = batch(receive, u"lote-cp"_s,
                uR"([{"productId":"p1","quantity":2,"newCostPriceCents":1250,"newSalePriceCents":1900}])"_s);
    ASSERT_TRUE(result.ok());
    // One entry can give two notes, the cost first and then the sale price.
    EXPECT_EQ(result.error(),
              u"No se aplicó el costo de «Producto p1». El costo lo fija la familia «Refrescos». "
              u"No se aplicó el precio de venta de «Producto p1». El precio lo fija la familia "
              u"«Refrescos»."_s);
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 12);
    EXPECT_EQ(product(u"p1"_s)->costPriceCents, 1000);
    EXPECT_EQ(product(u"p1"_s)->salePriceCents, 1600);
}

// A duplicate merged into a member of a family that sets its cost: the whole batch was refused with the family's
// message, its other lines rolled back, where the member itself takes the goods and keeps the family's cost.
TEST_F(StockAppData, AReceiptOfAMergedDuplicateOfACostSetMemberKeepsTheFamilysCost)
{
    onDbVoid([](Repositories& r) {
        const Family sodas = r.families().create({.name = u"Refrescos 600"_s,
                                                  .inventoryMode = u"detailed"_s,
                                                  .suggestedSalePriceCents = 1800,
                                                  .suggestedCostPriceCents = 1000});
        SqlConnection& db = r.database().connection();
        db.insert(ProductsTable(), ProductsCompanion::insert(u"cola"_s, u"INT-cola"_s, u"Refresco cola 600"_s, 1800));
        db.insert(ProductsTable(), ProductsCompanion::insert(u"coca"_s, u"INT-coca"_s, u"Coca-Cola 600"_s, 2400));
        db.execute(u"UPDATE products SET family_id = ?, inventory_mode = 'detailed', cost_price_cents = 1000"
                   " WHERE id = 'cola'"_s,
                   {sodas.id});
        r.inventory().adjustProductStock(u"cola"_s, u"Entrada de inventario"_s, 10);
        r.products().mergeProductIntoExisting(*r.products().getById(u"coca"_s), *r.products().getById(u"cola"_s));
    });
    const LanCallResult result
        = batch(receive, u"lote-mc"_s,
                uR"([{"productId":"coca","quantity":6,"newCostPriceCents":1250},{"productId":"p1","quantity":3}])"_s);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error());
    EXPECT_EQ(result.data().value(u"applied").text(), u"2");
    EXPECT_EQ(result.error(),
              u"No se aplicó el costo de «Coca-Cola 600». El costo lo fija la familia «Refrescos 600»."_s);
    // 10 + 6 = 16 for the member and 10 + 3 = 13 for p1: the line of the duplicate does not hold
    // back the one after it.
    EXPECT_DOUBLE_EQ(stock(u"cola"_s), 16);
    EXPECT_EQ(product(u"cola"_s)->costPriceCents, 1000);
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 13);
}

// A count naming a merged duplicate was refused as invalid data.
TEST_F(StockAppData, AWatchedCountNamingAMergedDuplicateCountsTheKeptProduct)
{
    watch({u"p1"_s});
    // Only p1 is watched, yet the phone's entry will name p2. The count has to be taken to the
    // kept product before it is checked against the watched ones, or it would be refused.
    onDbVoid([](Repositories& r) {
        r.products().mergeProductIntoExisting(*r.products().getById(u"p2"_s), *r.products().getById(u"p1"_s));
    });
    openShift(u"duena"_s);
    const LanCallResult saved = act(u"recordWatchedCounts"_s,
                                    {{u"counts"_s, parseKorvelJson(uR"([{"productId":"p2","physicalCount":8}])"_s)}});
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error());
    EXPECT_EQ(toCompactJson(saved.data()), uR"({"saved":1})"_s);
    const KorvelJsonObject listed = act(u"listWatchedProducts"_s).data().value(u"products").toArray().at(0).toObject();
    // The list holds p1 with the count sent for p2, written as a real.
    EXPECT_EQ(listed.value(u"id").text(), u"p1");
    EXPECT_EQ(listed.value(u"previousCount").text(), u"8.0");
}

TEST_F(StockAppData, ABatchAppliesOnceAndOnlyWithItsOwnContent)
{
    const QString entries = uR"([{"productId":"p1","counted":12,"expected":10,"difference":2.0}])"_s;
    EXPECT_EQ(toCompactJson(batch(audit, u"lote-9"_s, entries).data()), uR"({"applied":1})"_s);
    // The repeat answers the first result again and marks it, and p1 stays at 10 + 2 = 12 instead
    // of going to 14.
    EXPECT_EQ(toCompactJson(batch(audit, u"lote-9"_s, entries).data()), uR"({"applied":1,"duplicate":true})"_s);
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 12);

    const QString mismatch = u"El lote no coincide con el original"_s;
    // Same amount, but 2 in place of 2.0: the content is compared as written, so a phone must
    // repeat the entries unchanged.
    EXPECT_EQ(batch(audit, u"lote-9"_s, uR"([{"productId":"p1","counted":12,"expected":10,"difference":2}])"_s).error(),
              mismatch);
    // The entries match this time and the action does not, which is enough to refuse.
    EXPECT_EQ(batch(receive, u"lote-9"_s, entries).error(), mismatch);
    EXPECT_EQ(batch(audit, u""_s, entries).error(), u"Falta el identificador del lote");
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), 12);
}

} // namespace
