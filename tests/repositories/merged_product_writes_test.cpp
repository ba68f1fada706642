/*
 * Checks what happens to writes that still refer to a product after it was merged into another
 * one. The first group parks a ticket, makes a quote and keeps a product row, merges the product,
 * then sends a line down one road per case and reads the newest stored line back. That line must
 * name the kept product, at the agreed price if there was one. The second group merges twice and
 * then deletes or archives the last product, so there is no live product to write to: writes must
 * be refused with a message and leave the tables alone, while returns still pay out.
 */
#include "repositories/layaway_repository.h"
#include "repositories/product_repository.h"
#include "repositories/quote_repository.h"
#include "stored_sale_fixture.h"
#include "support/case_name.h"

#include <functional>

namespace korvel::test {
namespace {

/** Stored sales, and a parked ticket charged by card as the till charges it. */
class TicketChargeTest : public StoredSaleTest
{
public:
    // The request names only the ticket, not its lines, so the checkout has to work from what was
    // stored when the ticket was parked. That is how a line parked before a merge reaches the
    // sale.
    Sale charge(const Ticket& ticket)
    {
        CheckoutTicketRequest request;
        request.ticketId = ticket.id;
        request.registerId = shift.id;
        request.deviceId = deviceId;
        request.userId = userId;
        request.paymentType = u"card"_qs;
        return sales().checkoutTicket(request);
    }
};

// Declared ahead because the two types need each other: the fixture takes LineRoad as its test
// parameter, and LineRoad holds a function over the fixture. A reference in a function signature
// is fine with an incomplete type.
class KeptProductWritesTest;

/** A road of the host that writes a line for the merged duplicate, and the line it must write. */
struct LineRoad
{
    const char* name;
    /** Writes the line; answers the table that received it. */
    std::function<QString(KeptProductWritesTest&)> write;
    /** The unit price of the line: what the document agreed to, else the kept product's price. */
    qint64 unitPriceCents;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the road's name. Without
// it the parameter would be printed as raw bytes.
void PrintTo(const LineRoad& road, std::ostream* out)
{
    *out << road.name;
}

/**
 * "Leche entera 1L" ($28.00, cost $20.00, 7 on the shelf) and its duplicate "Leche Entera 1 L" ($29.00, cost
 * $25.00, 4). Before the owner merges the duplicate into the first, a ticket is parked with one duplicate, Ana
 * is quoted one, and a screen keeps the duplicate's row as it read it.
 */
class KeptProductWritesTest : public TicketChargeTest, public ::testing::WithParamInterface<LineRoad>
{
public:
    // The roads of the table write through these.
    using StoredSaleTest::deviceId;
    using StoredSaleTest::repositories;
    using StoredSaleTest::sell;
    using StoredSaleTest::tickets;
    using StoredSaleTest::userId;

    // The order matters: the ticket and the quote must take the duplicate while it is still a live
    // product, and the merge comes last. Moving the merge up would leave no stale references to
    // test.
    KeptProductWritesTest()
    {
        db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
        kept = addProduct(u"Leche entera 1L"_qs, {.priceCents = 2800, .stock = 7, .costCents = 2000});
        staleDuplicate = addProduct(u"Leche Entera 1 L"_qs, {.priceCents = 2900, .stock = 4, .costCents = 2500});
        parked = tickets().create(deviceId, userId, u"Mostrador"_qs);
        tickets().addProduct(parked.id, staleDuplicate, 1);
        // The price is passed in, so 2900 is what Ana was promised; the merge must not turn it
        // into the kept product's 2800.
        quote
            = repositories.quotes().create({}, u"c-1"_qs, deviceId, {{staleDuplicate, 1, 2900}}, std::nullopt, userId);
        repositories.products().mergeProductIntoExisting(staleDuplicate, kept);
    }

    // Values as they were before the merge. staleDuplicate is deliberately not read again: it
    // still says 2900 and 4 on the shelf, like a screen that was left open.
    Product kept, staleDuplicate;
    Ticket parked;
    Quote quote;
};

TEST_P(KeptProductWritesTest, TheLineNamesTheKeptProductAtItsCost)
{
    const QString table = GetParam().write(*this);
    // Takes the last stored row because the table may already hold others: ticket_items has the
    // parked line and quote_items has Ana's quote from the constructor.
    const std::vector<std::vector<SqlValue>> line
        = db.rows(u"SELECT product_id, product_name_snapshot, unit_price_cents FROM "_qs + table
                  + u" ORDER BY rowid DESC LIMIT 1"_qs);
    // Must stop the test here, since the checks below index the first row.
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0][0].toText(), kept.id);
    EXPECT_EQ(line[0][2].toInteger(), GetParam().unitPriceCents);
    // The name, cost and regular price are checked only for sales. A sale stores one line here, so
    // the scalar below needs no ordering. On the quote roads the line is charged at 2900 while its
    // regular price is the kept product's 2800 and its cost 2000, not the duplicate's 2500.
    if (table == u"sale_items") {
        EXPECT_EQ(line[0][1].toText(), u"Leche entera 1L");
        EXPECT_EQ(db.scalar(u"SELECT cost_price_cents_snapshot || '/' || regular_unit_price_cents FROM sale_items"_qs)
                      ->toText(),
                  u"2000/2800")
            << "margins and sales by product count the kept product";
    }
    // A road that still moved stock on the duplicate would leave something other than 0 here.
    EXPECT_DOUBLE_EQ(stockOf(staleDuplicate.id), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, KeptProductWritesTest,
    ::testing::Values(
        LineRoad {"AParkedTicketCharged",
                  [](KeptProductWritesTest& fixture) {
                      fixture.charge(fixture.parked);
                      return u"sale_items"_qs;
                  },
                  2900},
        LineRoad {"AQuoteSentToTheTill",
                  [](KeptProductWritesTest& fixture) {
                      fixture.repositories.quotes().convertToTicket(fixture.quote, fixture.deviceId, fixture.userId);
                      return u"ticket_items"_qs;
                  },
                  2900},
        LineRoad {"AQuoteSentToTheTillAndCharged",
                  [](KeptProductWritesTest& fixture) {
                      // Two steps in one: the ticket made from the quote is charged at once, so
                      // the 2900 has to survive both the conversion and the checkout.
                      fixture.charge(fixture.repositories.quotes().convertToTicket(fixture.quote, fixture.deviceId,
                                                                                   fixture.userId));
                      return u"sale_items"_qs;
                  },
                  2900},
        LineRoad {"AQuoteLaidAway",
                  [](KeptProductWritesTest& fixture) {
                      fixture.repositories.layaways().createFromQuote(
                          {.quoteId = fixture.quote.id, .deviceId = fixture.deviceId, .userId = fixture.userId});
                      return u"layaway_items"_qs;
                  },
                  2900},
        LineRoad {"ALayawayOfTheRowAsRead",
                  [](KeptProductWritesTest& fixture) {
                      // The line carries its own price next to the stale row, so 2900 counts as
                      // agreed although no quote is involved.
                      fixture.repositories.layaways().create({.clientId = u"c-1"_qs,
                                                              .deviceId = fixture.deviceId,
                                                              .lines = {{fixture.staleDuplicate, 1, 2900}},
                                                              .userId = fixture.userId});
                      return u"layaway_items"_qs;
                  },
                  2900},
        LineRoad {"AQuoteOfTheRowAsRead",
                  [](KeptProductWritesTest& fixture) {
                      fixture.repositories.quotes().create({}, u"c-1"_qs, fixture.deviceId,
                                                           {{fixture.staleDuplicate, 2, 2900}}, std::nullopt,
                                                           fixture.userId);
                      return u"quote_items"_qs;
                  },
                  2900},
        LineRoad {"ATicketLineOfTheRowAsRead",
                  [](KeptProductWritesTest& fixture) {
                      // No price is passed here, only the stale row. Its 2900 is not an agreement,
                      // so the line must take the kept product's 2800.
                      fixture.tickets().addProduct(
                          fixture.tickets().create(fixture.deviceId, fixture.userId, u"Otro"_qs).id,
                          fixture.staleDuplicate, 1);
                      return u"ticket_items"_qs;
                  },
                  2800},
        LineRoad {"ACartOfTheRowAsRead",
                  [](KeptProductWritesTest& fixture) {
                      // As with the ticket line, the cart gives a product and a quantity but no
                      // price, so 2800 is expected.
                      fixture.sell({{fixture.staleDuplicate, 1}});
                      return u"sale_items"_qs;
                  },
                  2800}),
    CaseName());

/** How the product kept by the second merge of "Leche A" into "Leche B" into "Leche C" was retired. */
enum class ChainEnd
{
    deleted,
    archived,
};

struct DeadChainCase
{
    const char* name;
    ChainEnd end;
    // The end of the refusal message, after "se unió con ". It depends on how the last product was
    // retired.
    QString why;
};

void PrintTo(const DeadChainCase& row, std::ostream* out)
{
    *out << row.name;
}

/**
 * Two of "Leche A" were sold; a ticket was parked and a quote made with one each. Then A was merged into B, B
 * into C, and C deleted (it had no history) or archived.
 */
class DeadChainWritesTest : public TicketChargeTest, public ::testing::WithParamInterface<DeadChainCase>
{
public:
    // The sale, ticket and quote come before the merges, so they refer to A itself. The sale takes
    // 2 of A's 5 at 2000 each, which the return test later gives back one unit at a time.
    DeadChainWritesTest()
    {
        db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
        first = addProduct(u"Leche A"_qs, {.priceCents = 2000, .stock = 5, .costCents = 1000});
        const Product middle = addProduct(u"Leche B"_qs, {.priceCents = 2100, .stock = 0, .costCents = 1100});
        const Product last = addProduct(u"Leche C"_qs, {.priceCents = 2200, .stock = 0, .costCents = 1200});
        sale = sell({{first, 2}});
        parked = tickets().create(deviceId, userId, u"Mesa D"_qs);
        tickets().addProduct(parked.id, first, 1);
        quote = repositories.quotes().create({}, u"c-1"_qs, deviceId, {{first, 1, 2000}}, std::nullopt, userId);
        ProductRepository& catalog = repositories.products();
        catalog.mergeProductIntoExisting(first, middle);
        // B is read again because the row in hand dates from before A was merged into it.
        catalog.mergeProductIntoExisting(product(middle.id), last);
        if (GetParam().end == ChainEnd::deleted)
            catalog.deleteProduct(product(last.id), u"Sin uso"_qs);
        else
            catalog.archive(product(last.id), u"Ya no se vende"_qs);
    }

    /** The rows every write of a sale, line, stock, cost or audit leaves behind. */
    QString written()
    {
        // Joins counts and totals into one string, so a single comparison covers all these tables.
        // The counts show added rows; the totals show a quantity or cost changed in place.
        // SQLite's total() gives 0.0 over no rows where sum() gives NULL, and one NULL would make
        // the whole concatenation NULL.
        return db
            .scalar(
                u"SELECT (SELECT count(*) FROM sales) || '/' || (SELECT count(*) FROM sale_items) || '/'"
                " || (SELECT count(*) FROM tickets) || '/' || (SELECT count(*) FROM layaways) || '/'"
                " || (SELECT count(*) FROM ticket_items) || '/' || (SELECT count(*) FROM quote_items) || '/'"
                " || (SELECT count(*) FROM layaway_items) || '/' || (SELECT count(*) FROM sale_returns) || '/'"
                " || (SELECT count(*) FROM product_stock) || '/' || (SELECT total(quantity) FROM product_stock)"
                " || '/' || (SELECT total(cost_price_cents) FROM products) || '/' || (SELECT count(*) FROM audit_logs)"_qs)
            ->toText();
    }

    Product first;
    Sale sale;
    Ticket parked;
    Quote quote;
};

TEST_P(DeadChainWritesTest, EveryWriteOfTheMergedProductIsRefusedByNameAndWritesNothing)
{
    // Read after the merges, unlike the stale row of the other fixture: even an up-to-date row of
    // A must be refused.
    const Product asRead = product(first.id);
    const std::vector<std::pair<const char*, std::function<void()>>> roads {
        {"the parked ticket charged", [&] { charge(parked); }},
        {"a cart",
         [&] {
             sell({{asRead, 1}});
         }},
        {"a ticket line", [&] { tickets().addProduct(parked.id, asRead, 1); }},
        {"the parked line's quantity", [&] { tickets().setQuantity(onlyLine(parked.id), 2); }},
        {"the quote sent to the till", [&] { repositories.quotes().convertToTicket(quote, deviceId, userId); }},
        {"the quote laid away",
         [&] {
             repositories.layaways().createFromQuote({.quoteId = quote.id, .deviceId = deviceId, .userId = userId});
         }},
        {"a quote",
         [&] {
             repositories.quotes().create({}, u"c-1"_qs, deviceId, {{asRead, 1, 2000}}, {}, userId);
         }},
        {"a receipt", [&] { repositories.inventory().adjustProductStock(first.id, u"Entrada de inventario"_qs, 2); }},
        {"a count", [&] { repositories.inventory().setProductStockExact(first.id, 3, u"Conteo"_qs); }},
        {"a new cost", [&] { repositories.products().updateInventoryPrices(asRead, asRead.salePriceCents, 1700); }},
        {"a supplier's cost", [&] { repositories.products().updateCostPrice(asRead, 1600, u"Proveedor"_qs); }},
    };
    // Taken once, before the first road. If a road leaves something behind, it fails and so do the
    // ones after it, so look at the first failure.
    const QString before = written();
    const QString refusal = u"El producto «Leche A» se unió con "_qs + GetParam().why;
    for (const auto& [road, write] : roads) {
        EXPECT_EQ(errorOf(write), refusal) << road;
        EXPECT_EQ(written(), before) << road;
    }
}

// The customer gets the money back; the goods have no live product to go back to, and the product says so.
TEST_P(DeadChainWritesTest, AReturnOfAnOldSaleGivesTheMoneyBackAndNotesTheStockHadNowhereToGo)
{
    const double stockBefore = db.scalar(u"SELECT total(quantity) FROM product_stock"_qs)->toReal();
    // One of the two units sold, at 2000.
    EXPECT_EQ(returnLines(sale, {{0, 1}}), 2000);
    // Cancels what is left of the sale, the second unit, hence two refunds of 2000 rather than one
    // of 4000.
    cancel(sale);
    EXPECT_EQ(refunds(), (std::vector<qint64> {2000, 2000}));
    EXPECT_EQ(reread(sale).status, u"cancelled");
    EXPECT_DOUBLE_EQ(db.scalar(u"SELECT total(quantity) FROM product_stock"_qs)->toReal(), stockBefore);
    // The notes are filed under A, the product the sale named, not under B or C. Storage order
    // puts the return's note before the cancellation's.
    const std::vector<std::vector<SqlValue>> notes
        = db.rows(u"SELECT new_value, reason FROM audit_logs WHERE entity_type = 'product' AND entity_id = ?"
                  " AND field_name = 'stock' ORDER BY rowid"_qs,
                  {first.id});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0][0].toText(), u"1.0");
    EXPECT_EQ(notes[0][1].toText(),
              u"Devolución venta "_qs + sale.folio
                  + u": la existencia (1.0) no volvió al inventario. El producto «Leche A» se unió con "_qs
                  + GetParam().why);
    EXPECT_TRUE(notes[1][1].toText().startsWith(u"Cancelación de venta "_qs + sale.folio))
        << qPrintable(notes[1][1].toText());
}

// The message speaks of the end of the chain, not of B, the direct target of A's merge. An
// archived C can still be named and restored; a deleted one is only "otro producto".
INSTANTIATE_TEST_SUITE_P(
    Ends, DeadChainWritesTest,
    ::testing::Values(DeadChainCase {"KeptEndDeleted", ChainEnd::deleted,
                                     u"otro producto que ya fue eliminado; no tiene dónde registrarse."_qs},
                      DeadChainCase {"KeptEndArchived", ChainEnd::archived,
                                     u"«Leche C», que está archivado; restáuralo o usa el producto vigente."_qs}),
    CaseName());

} // namespace
} // namespace korvel::test
