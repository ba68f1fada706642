/*
 * Checks that stock and prices follow a product after it was merged into another or archived.
 * Documents that still name the merged duplicate must be checked against the kept product's stock
 * and draw from it, and receipts, audits and counts sent for the archived id must land where its
 * goods are now sold from. The fixtures build the state before the merge first and merge last,
 * because the tests depend on rows that still point at the old product. A final test covers a
 * shared product with no family, which uses its own stock throughout.
 */
#include "repositories/layaway_repository.h"
#include "repositories/product_repository.h"
#include "repositories/quote_repository.h"
#include "stored_sale_fixture.h"
#include "support/case_name.h"

#include <functional>

namespace korvel::test {
namespace {

/**
 * "Leche entera 1L" (7 on the shelf) and its duplicate "Leche Entera 1 L" (4). Before the merge two open
 * tickets and two quotes of Ana took one duplicate each; then the duplicate is merged into the first.
 */
class MergedDuplicateDocumentsTest : public StoredSaleTest
{
protected:
    // The tickets and quotes have to exist before the merge, so that their lines carry the
    // duplicate's id. Holding them takes no stock, which is why the merge leaves 7 + 4 = 11 on the
    // kept product.
    MergedDuplicateDocumentsTest()
    {
        db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
        kept = addProduct(u"Leche entera 1L"_qs, {.priceCents = 2800, .stock = 7});
        duplicate = addProduct(u"Leche Entera 1 L"_qs, {.priceCents = 2800, .stock = 4});
        for (int i = 0; i < 2; ++i) {
            const Ticket held = tickets().create(deviceId, userId, u"Mostrador"_qs);
            tickets().addProduct(held.id, duplicate, 1);
            heldTickets.push_back(held);
            quotes.push_back(
                repositories.quotes().create({}, u"c-1"_qs, deviceId, {{duplicate, 1, 2800}}, std::nullopt, userId));
        }
        repositories.products().mergeProductIntoExisting(duplicate, kept);
        // Reloaded so that the tests see the duplicate as the merge left it; the copy of the kept
        // product still dates from before.
        duplicate = product(duplicate.id);
    }

    Product kept, duplicate;
    std::vector<Ticket> heldTickets;
    std::vector<Quote> quotes;
};

// Follows the kept stock through each use of an old document: 11 after the merge, 10 once the
// first ticket is charged, and 9 after a quote is laid away. Changing a held quantity or turning a
// quote into a ticket moves nothing.
TEST_F(MergedDuplicateDocumentsTest, HeldDocumentsOfTheDuplicateAreCheckedAgainstAndTakenFromTheKeptProduct)
{
    ASSERT_DOUBLE_EQ(stockOf(kept.id), 11);
    CheckoutTicketRequest charge;
    charge.ticketId = heldTickets[0].id;
    charge.registerId = shift.id;
    charge.deviceId = deviceId;
    charge.userId = userId;
    charge.paymentType = u"card"_qs;
    sales().checkoutTicket(charge);
    EXPECT_DOUBLE_EQ(stockOf(kept.id), 10);

    // The roads run in this order on the same data. Each quote is used once: the first goes to the
    // till and the second is laid away.
    const std::vector<std::pair<const char*, std::function<void()>>> roads {
        {"a held ticket's quantity", [&] { tickets().setQuantity(onlyLine(heldTickets[1].id), 2); }},
        {"a quote sent to the till", [&] { repositories.quotes().convertToTicket(quotes[0], deviceId, userId); }},
        {"a quote laid away",
         [&] {
             repositories.layaways().createFromQuote({.quoteId = quotes[1].id, .deviceId = deviceId, .userId = userId});
         }},
    };
    for (const auto& [road, act] : roads)
        EXPECT_EQ(errorOf(act), QString()) << road;
    EXPECT_DOUBLE_EQ(stockOf(kept.id), 9) << "the layaway took its piece from the kept product";
    EXPECT_DOUBLE_EQ(stockOf(duplicate.id), 0);
    EXPECT_FALSE(duplicate.active);
}

TEST_F(MergedDuplicateDocumentsTest, ALineOfTheDuplicateAndOneOfTheKeptProductDrawOnOneStock)
{
    const QString ticketId = heldTickets[1].id;
    // The ticket already holds one piece of the duplicate, so 11 more would need 12 of the 11 in
    // stock. The refused call must leave the ticket unchanged, or the 10 added next would not fit.
    EXPECT_EQ(errorOf([&] { tickets().addProduct(ticketId, kept, 11); }),
              u"Sólo hay 11 pieza de Leche entera 1L disponibles."_qs);
    tickets().addProduct(ticketId, kept, 10);
    // The other ticket now holds all 11 pieces in its lines, yet the limit reported here is still
    // 11. The message names the kept product although the line is for the duplicate.
    EXPECT_EQ(errorOf([&] { tickets().setQuantity(onlyLine(heldTickets[0].id), 12); }),
              u"Sólo hay 11 pieza de Leche entera 1L disponibles."_qs)
        << "another ticket's lines take nothing yet";
}

TEST_F(MergedDuplicateDocumentsTest, AReceiptsPricesForTheDuplicateReachTheKeptProduct)
{
    // A phone whose catalogue predates the merge receives the duplicate with a new cost and its old price.
    repositories.products().updateInventoryPrices(duplicate, duplicate.salePriceCents, 1900);
    EXPECT_EQ(product(kept.id).costPriceCents, std::optional<qint64>(1900));
    EXPECT_EQ(product(kept.id).salePriceCents, 2800) << "the duplicate's old price is no new price";
    EXPECT_EQ(product(duplicate.id).costPriceCents, duplicate.costPriceCents) << "the archived row is left as it was";

    // The product passed in serves as the baseline: a price equal to its own counts as unchanged,
    // and only a differing one reaches the kept product. Here 3100 differs from 2800 and is passed
    // on, while the cost matches the baseline, so the 1900 set before survives.
    repositories.products().updateInventoryPrices(duplicate, 3100, duplicate.costPriceCents);
    EXPECT_EQ(product(kept.id).salePriceCents, 3100);
    EXPECT_EQ(product(kept.id).costPriceCents, std::optional<qint64>(1900)) << "the duplicate's old cost is kept";
    EXPECT_EQ(product(duplicate.id).salePriceCents, 2800);
}

/** Where the goods of a stock move for the archived "Cola" go. */
enum class Holder
{
    keptProduct,
    // The kept product has no stock of its own, so the goods go to the pool of its family.
    keptMembersPool,
    // With no merge there is no other product to pass the goods to, so they stay on the archived
    // row.
    itselfWhenArchivedWithoutMerge,
};

struct ArchivedMoveCase
{
    const char* name;
    Holder holder;
    std::function<void(InventoryRepository&, const QString&)> move;
    /** The holder's stock after the move (it held 10 after the merge). */
    double after;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const ArchivedMoveCase& row, std::ostream* out)
{
    *out << row.name;
}

/** Goods received, audited or counted for an archived product, as a phone or register with an older catalogue sends
 * them. */
class ArchivedProductStockTest : public StoredSaleTest, public ::testing::WithParamInterface<ArchivedMoveCase>
{
protected:
    // Brings each holder to 10 before the move: 4 + 6 by merging, or 10 set directly when the
    // product is archived without a merge. That common start lets the expected results be compared
    // across holders.
    ArchivedProductStockTest()
    {
        db.execute(u"INSERT INTO families (id, name, inventory_mode) VALUES ('f-cola', 'Cola', 'shared')"_qs);
        archived = addProduct(u"Cola"_qs, {.stock = 4});
        if (GetParam().holder == Holder::keptMembersPool) {
            kept = addProduct(u"Cola 600"_qs,
                              {.stock = std::nullopt, .familyId = u"f-cola"_qs, .inventoryMode = u"shared"_qs});
            setFamilyStock(u"f-cola"_qs, 6);
        } else {
            kept = addProduct(u"Cola 600"_qs, {.stock = 6});
        }
        if (GetParam().holder == Holder::itselfWhenArchivedWithoutMerge) {
            setStock(archived.id, 10);
            repositories.products().archive(archived, std::nullopt);
        } else {
            repositories.products().mergeProductIntoExisting(archived, kept);
        }
    }

    // Reads the stock from wherever the case says the goods belong, so one test body serves all
    // holders. The return after the switch is there for the compiler, as each enumerator returns
    // on its own.
    double holderStock()
    {
        switch (GetParam().holder) {
        case Holder::keptProduct:
            return stockOf(kept.id);
        case Holder::keptMembersPool:
            return bagOf(u"f-cola"_qs);
        case Holder::itselfWhenArchivedWithoutMerge:
            return stockOf(archived.id);
        }
        return 0;
    }

    Product archived, kept;
};

TEST_P(ArchivedProductStockTest, ReachesTheStockItsGoodsAreSoldFromAndNeverSwitchesItOn)
{
    GetParam().move(repositories.inventory(), archived.id);
    EXPECT_DOUBLE_EQ(holderStock(), GetParam().after);
    // Skipped without a merge, because there the archived product is itself the holder and its
    // stock is not zero.
    if (GetParam().holder != Holder::itselfWhenArchivedWithoutMerge) {
        EXPECT_DOUBLE_EQ(stockOf(archived.id), 0);
    }
    // Read again from the database, since the fixture's copy was taken before the product was
    // archived.
    const Product after = product(archived.id);
    EXPECT_FALSE(after.active);
    EXPECT_TRUE(after.archived);
}

const auto receipt = [](InventoryRepository& inventory, const QString& id) {
    inventory.adjustProductStock(id, u"Entrada de inventario: proveedor (Korvel Inventario)"_qs, 5);
};
// An audit arrives as a signed difference, not as the counted quantity: 8 counted against 10 in
// the system gives -2.
const auto auditDifference = [](InventoryRepository& inventory, const QString& id) {
    inventory.adjustProductStock(id, u"Auditoria Korvel Inventario: contado 8, sistema al conteo 10"_qs, -2);
};
// A count sets the absolute quantity, so the holder ends at 12 whatever it held before.
const auto count
    = [](InventoryRepository& inventory, const QString& id) { inventory.setProductStockExact(id, 12, u"Conteo"_qs); };

// From 10, the receipt of 5 gives 15, the audit difference of -2 gives 8 and the count gives 12,
// whether the holder is a product or a pool.
INSTANTIATE_TEST_SUITE_P(
    Moves, ArchivedProductStockTest,
    ::testing::Values(ArchivedMoveCase {"ReceiptIntoTheKeptProduct", Holder::keptProduct, receipt, 15},
                      ArchivedMoveCase {"AuditIntoTheKeptProduct", Holder::keptProduct, auditDifference, 8},
                      ArchivedMoveCase {"CountOfTheKeptProduct", Holder::keptProduct, count, 12},
                      ArchivedMoveCase {"ReceiptIntoTheKeptMembersPool", Holder::keptMembersPool, receipt, 15},
                      ArchivedMoveCase {"AuditIntoTheKeptMembersPool", Holder::keptMembersPool, auditDifference, 8},
                      ArchivedMoveCase {"ReceiptOfAnArchivedProduct", Holder::itselfWhenArchivedWithoutMerge, receipt,
                                        15}),
    CaseName());

// A "shared" product that names no family has no pool to draw on: it keeps its own stock, on every road.
TEST_F(StoredSaleTest, ASharedProductWithoutAFamilySellsFromAndTakesBackIntoItsOwnStock)
{
    db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
    const Product candle = addProduct(u"Vela"_qs, {.stock = 5, .inventoryMode = u"shared"_qs});
    InventoryRepository& inventory = repositories.inventory();
    // Both the quantity offered for sale and the stored quantity have to read the product's own 5
    // and not look for a family pool.
    EXPECT_DOUBLE_EQ(inventory.getSellableQuantity(candle), 5);
    EXPECT_DOUBLE_EQ(inventory.getStockQuantity(candle.id), 5);

    // Stock after each step, starting from 5: selling 2 leaves 3, returning 1 gives 4, a layaway
    // takes 1 and leaves 3, cancelling it gives 4 again, and receiving 2 ends at 6.
    std::vector<double> seen;
    const Sale sale = sell({{candle, 2}});
    seen.push_back(stockOf(candle.id));
    returnLines(sale, {{0, 1}});
    seen.push_back(stockOf(candle.id));
    const Layaway layaway = repositories.layaways().create(
        {.clientId = u"c-1"_qs, .deviceId = deviceId, .lines = {{candle, 1, 1000}}, .userId = userId});
    seen.push_back(stockOf(candle.id));
    repositories.layaways().cancel(deviceId, layaway, u"Ya no"_qs, shift.id, userId);
    seen.push_back(stockOf(candle.id));
    inventory.adjustProductStock(candle.id, u"Entrada de inventario"_qs, 2);
    seen.push_back(stockOf(candle.id));
    EXPECT_EQ(seen, (std::vector<double> {3, 4, 3, 4, 6}));
    // The stock check uses the same 6 that the steps above left, so selling 7 is refused.
    EXPECT_EQ(errorOf([&] { sell({{candle, 7}}); }), u"Sólo hay 6 pieza de Vela disponibles."_qs);
}

} // namespace
} // namespace korvel::test
