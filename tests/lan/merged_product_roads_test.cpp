/*
 * Checks that a request for a product that was merged away is refused and leaves the database as
 * it was. Each fixture sets up three products and its clients, the test merges and retires them
 * with mergeAndRetire, and a table row then sends one request. The answer is compared with the
 * sentence built by refusal, and the text from writtenRows must be the same before and after. One
 * table covers the companion apps and the other a register, both with the two ways the chain can
 * end.
 */
#include "lan/companion_lan_fixture.h"
#include "remote_register_fixture.h"
#include "repositories/product_repository.h"
#include "support/case_name.h"

#include <functional>
#include <string>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** How the product kept at the end of the merges of p-da into p-db and p-db into p-dc was retired. */
enum class ChainEnd
{
    deleted,
    archived,
};

/** Merges p-da into p-db and p-db into p-dc, then deletes p-dc (it has no history) or archives it. */
void mergeAndRetire(Repositories& r, ChainEnd end)
{
    ProductRepository& catalog = r.products();
    // Two merges make a chain of two steps, so a refusal that followed only the first would name
    // p-db instead of p-dc. Products are read again for each merge, so the second starts from p-db
    // as the first left it.
    catalog.mergeProductIntoExisting(*catalog.getById(u"p-da"_s), *catalog.getById(u"p-db"_s));
    catalog.mergeProductIntoExisting(*catalog.getById(u"p-db"_s), *catalog.getById(u"p-dc"_s));
    if (end == ChainEnd::deleted)
        catalog.deleteProduct(*catalog.getById(u"p-dc"_s), u"Sin uso"_s);
    else
        catalog.archive(*catalog.getById(u"p-dc"_s), u"Ya no se vende"_s);
}

/** What every road of a sale, a line, a stock move, a cost or its audit row leaves in the database. */
QString writtenRows(Repositories& r)
{
    // Joins counts and sums into one text, so a single comparison covers all the roads. Counts
    // alone would miss a changed quantity or price, hence the totals. On an empty table total()
    // gives 0.0 where sum() would give NULL, and one NULL would turn the whole joined text into
    // NULL.
    return r.database()
        .connection()
        .scalar(u"SELECT (SELECT count(*) FROM sales) || '/' || (SELECT count(*) FROM sale_items) || '/'"
                " || (SELECT count(*) FROM tickets) || '/' || (SELECT count(*) FROM ticket_items) || '/'"
                " || (SELECT count(*) FROM holvano_batches) || '/' || (SELECT count(*) FROM inventory_mobile_batches)"
                " || '/' || (SELECT count(*) FROM product_stock) || '/' || (SELECT total(quantity) FROM product_stock)"
                " || '/' || (SELECT total(cost_price_cents) || ':' || total(sale_price_cents) FROM products)"
                " || '/' || (SELECT count(*) FROM audit_logs)"_s)
        ->toText();
}

// One request and the refusal it should get. The table is built before any fixture exists, so send
// takes the running fixture as its argument and uses its helpers and state.
template <typename Fixture> struct RoadCase
{
    std::string name;
    ChainEnd end;
    std::function<LanCallResult(Fixture&)> send;
    /** How the refusal names the document before the product, if at all. */
    QString document;
};

// GoogleTest finds this through the argument's namespace and prints the row's name instead of its
// raw bytes.
template <typename Fixture> void PrintTo(const RoadCase<Fixture>& row, std::ostream* out)
{
    *out << row.name;
}

/** The refusal of a write for p-da ("Producto p-da" on the phones, "da" at the registers). */
QString refusal(const QString& shownName, ChainEnd end, const QString& keptName)
{
    const QString given = u"El producto «"_s + shownName + u"» se unió con "_s;
    // With a deleted end there is no product left to point to, so keptName goes unused and the
    // sentence offers no way out.
    if (end == ChainEnd::deleted)
        return given + u"otro producto que ya fue eliminado; no tiene dónde registrarse."_s;
    return given + u"«"_s + keptName + u"», que está archivado; restáuralo o usa el producto vigente."_s;
}

/** A Holvane tablet and a stock-app phone whose catalogues still list p-da after it was merged away. */
class MergedAwayOnCompanions : public ::testing::Test, public CompanionLanFixture
{
public:
    static inline const QString phone = QString::fromUtf16(PhoneA);

    // Approval of the phone and the user duena come before the login, which needs both. The
    // cashier's shift is open so that the sale in the table has one to belong to.
    void SetUp() override
    {
        approve(QString::fromUtf16(Tablet), u"korvel_holvano"_s, u"holvano"_s);
        approve(phone, u"korvel_inventory"_s, u"inventory"_s);
        addUser(u"cajero"_s, u"cashier"_s, u"[]"_s);
        addUser(u"duena"_s, u"owner"_s, u"[]"_s);
        addProduct(u"p-da"_s, 2000, 1000);
        addProduct(u"p-db"_s, 2100, 1100);
        addProduct(u"p-dc"_s, 2200, 1200);
        openShift(u"cajero"_s);
        token = login(phone, u"duena"_s);
    }

    // Sends sales and open tickets, given as JSON text, in one batch. The fixed batch id is enough
    // because each test uploads once.
    LanCallResult upload(const QString& sales, const QString& tickets = u"[]"_s)
    {
        return holvano(u"uploadHolvanoBatch"_s,
                       {{u"batchId"_s, u"b1"_s},
                        {u"mainRegisterDeviceId"_s, QString::fromUtf16(Host)},
                        {u"sales"_s, parseKorvelJson(sales)},
                        {u"cashMovements"_s, KorvelJsonArray()},
                        {u"openTickets"_s, parseKorvelJson(tickets)}});
    }

    // Sends a stock-app batch under the token from SetUp; action chooses between receiving goods
    // and applying an audit.
    LanCallResult batch(const QString& action, const QString& entriesJson)
    {
        return stockApp(
            phone, action,
            {{u"token"_s, token}, {u"batchId"_s, u"lote-1"_s}, {u"entries"_s, parseKorvelJson(entriesJson)}});
    }

    QString token;
};

using CompanionRoad = RoadCase<MergedAwayOnCompanions>;

// The parameter type names MergedAwayOnCompanions, so the parameter interface is added in a class
// derived from it; the fixture itself could not name a type built on itself.
class CompanionRoads : public MergedAwayOnCompanions, public ::testing::WithParamInterface<CompanionRoad>
{
};

TEST_P(CompanionRoads, AreRefusedNamingTheProductAsSentAndWriteNothing)
{
    const ChainEnd end = GetParam().end;
    onDbVoid([end](Repositories& r) { mergeAndRetire(r, end); });
    // Taken after the merges and the retirement, whose own changes would otherwise look like
    // writes of the request.
    const QString before = onDb([](Repositories& r) { return writtenRows(r); });
    EXPECT_EQ(GetParam().send(*this).error(),
              GetParam().document + refusal(u"Producto p-da"_s, end, u"Producto p-dc"_s));
    EXPECT_EQ(onDb([](Repositories& r) { return writtenRows(r); }), before);
}

std::vector<CompanionRoad> companionRoads()
{
    // One unit at 2000 makes the total of 2000, so the sale agrees with itself and the merged
    // product is the reason left to refuse it. The two raw literals join into one JSON text.
    const QString sale = uR"([{"id":"hv-1","userId":"cajero","items":[{"productId":"p-da","quantity":1,)"
                         uR"("unitPriceCents":2000}],"totalCents":2000}])"_s;
    const QString ticket = uR"([{"userId":"cajero","name":"Mesa D","items":[{"productId":"p-da","quantity":1,)"
                           uR"("unitPriceCents":2000}]}])"_s;
    std::vector<CompanionRoad> rows;
    // Four roads for each of the two ends give eight rows.
    for (const auto& [end, suffix] :
         {std::pair {ChainEnd::deleted, "OfADeletedEnd"}, std::pair {ChainEnd::archived, "OfAnArchivedEnd"}}) {
        // The suffix keeps names unique within the suite, as GoogleTest requires, for example
        // HolvaneSaleOfADeletedEnd.
        const auto name = [suffix](const char* road) { return std::string(road) + suffix; };
        // The text is captured by copy because the row runs after this function has returned. The
        // expected prefix repeats the id of the sale, while the next row's prefix repeats the name
        // of the ticket.
        rows.push_back({name("HolvaneSale"), end, [sale](auto& t) { return t.upload(sale); }, u"Venta hv-1: "_s});
        rows.push_back({name("HolvaneOpenTicket"), end, [ticket](auto& t) { return t.upload(u"[]"_s, ticket); },
                        u"Ticket Mesa D: "_s});
        // New prices ride along with the quantity, so a receipt applied in part would show in the
        // price totals even if the stock had not moved.
        rows.push_back({name("StockAppReceiptWithNewPrices"), end,
                        [](auto& t) {
                            return t.batch(u"receiveGoods"_s,
                                           uR"([{"productId":"p-da","quantity":2,)"
                                           uR"("newCostPriceCents":1600,"newSalePriceCents":3200}])"_s);
                        },
                        QString()});
        // The difference is counted less expected, 2 - 3 = -1.
        rows.push_back({name("StockAppAudit"), end,
                        [](auto& t) {
                            return t.batch(u"applyAudit"_s,
                                           uR"([{"productId":"p-da","counted":2,"expected":3,"difference":-1}])"_s);
                        },
                        QString()});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Merges, CompanionRoads, ::testing::ValuesIn(companionRoads()), CaseName());

/**
 * ana on KV-R1 with an open shift and the permission to receive goods; her ticket took one p-da before p-da
 * was merged away.
 */
class MergedAwayOnRegisters : public RemoteRegisterTest
{
public:
    void SetUp() override
    {
        // Without this permission the receipt row could be refused for the lack of it, and the
        // test would say nothing about the merge.
        sql(u"UPDATE users SET permissions_json = '[\"receive_inventory\"]' WHERE id = 'ana'"_s);
        // Products are added by their bare name but addressed as p-da in requests; the refusal at
        // the registers shows "da".
        addProduct(u"da"_s, {.priceCents = 2000, .stock = 3});
        addProduct(u"db"_s, {.priceCents = 2100, .stock = 0});
        addProduct(u"dc"_s, {.priceCents = 2200, .stock = 0});
        // Costs differ by row, for example 1100 for rowid 1.
        sql(u"UPDATE products SET cost_price_cents = 1000 + 100 * rowid"_s);
        readyToSell(r1);
        ticketId = act(r1, u"ticketState"_s).data().value(u"activeTicketId").text();
        // This has to happen while p-da can still be sold. The rows about an earlier ticket need
        // the line, and a fatal failure here keeps the test body from running.
        ASSERT_TRUE(
            act(r1, u"addTicketProduct"_s, {{u"ticketId"_s, ticketId}, {u"productId"_s, u"p-da"_s}, {u"quantity"_s, 1}})
                .ok());
    }

    QString ticketId;
};

using RegisterRoad = RoadCase<MergedAwayOnRegisters>;

class RegisterRoads : public MergedAwayOnRegisters, public ::testing::WithParamInterface<RegisterRoad>
{
};

TEST_P(RegisterRoads, AreRefusedNamingTheProductAsSentAndWriteNothing)
{
    const ChainEnd end = GetParam().end;
    onDb([end](Repositories& r) { mergeAndRetire(r, end); });
    const QString before = onDb([](Repositories& r) { return writtenRows(r); });
    // Register refusals carry no document prefix, so the rows leave document empty and it is not
    // compared.
    EXPECT_EQ(GetParam().send(*this).error(), refusal(u"da"_s, end, u"dc"_s));
    EXPECT_EQ(onDb([](Repositories& r) { return writtenRows(r); }), before);
}

// Five roads for each of the two ends give ten rows.
std::vector<RegisterRoad> registerRoads()
{
    std::vector<RegisterRoad> rows;
    for (const auto& [end, suffix] :
         {std::pair {ChainEnd::deleted, "OfADeletedEnd"}, std::pair {ChainEnd::archived, "OfAnArchivedEnd"}}) {
        const auto name = [suffix](const char* road) { return std::string(road) + suffix; };
        rows.push_back({name("ReceiptWithANewCost"), end, [](auto& t) {
                            const KorvelJsonArray entries {KorvelJsonObject {
                                {u"productId"_s, u"p-da"_s}, {u"quantity"_s, 2}, {u"newCostPriceCents"_s, 1700}}};
                            return t.act(t.r1, u"receiveGoods"_s, {{u"entries"_s, entries}});
                        }});
        rows.push_back({name("TicketLine"), end, [](auto& t) {
                            return t.act(
                                t.r1, u"addTicketProduct"_s,
                                {{u"ticketId"_s, t.ticketId}, {u"productId"_s, u"p-da"_s}, {u"quantity"_s, 1}});
                        }});
        rows.push_back({name("QuantityOfALineFromBeforeTheMerge"), end, [](auto& t) {
                            // The ticket holds the single line added in SetUp, so the query needs
                            // no condition to find it.
                            const QString line = t.scalar(u"SELECT id FROM ticket_items"_s).toString();
                            return t.act(t.r1, u"setTicketQuantity"_s,
                                         {{u"ticketId"_s, t.ticketId}, {u"itemId"_s, line}, {u"quantity"_s, 2}});
                        }});
        rows.push_back(
            {name("CheckoutOfTheTicketFromBeforeTheMerge"), end, [](auto& t) {
                 return t.act(t.r1, u"checkout"_s, {{u"ticketId"_s, t.ticketId}, {u"paymentType"_s, u"card"_s}});
             }});
        // Sells by product lines without a ticket, so the refusal cannot depend on a stored ticket
        // line.
        rows.push_back(
            {name("CheckoutOfLines"), end, [](auto& t) {
                 const KorvelJsonArray lines {KorvelJsonObject {{u"productId"_s, u"p-da"_s}, {u"quantity"_s, 1}}};
                 return t.act(t.r1, u"checkout"_s, {{u"lines"_s, lines}, {u"paymentType"_s, u"card"_s}});
             }});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Merges, RegisterRoads, ::testing::ValuesIn(registerRoads()), CaseName());

} // namespace
