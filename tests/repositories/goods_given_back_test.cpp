#include "repositories/layaway_repository.h"
#include "stored_sale_fixture.h"

#include <ostream>
#include <string>
#include <tuple>

namespace korvel::test {
namespace {

/** The documents that give goods back to the shelf and money back to the customer. */
enum class Road
{
    returnOfOneBag,
    saleCancellation,
    layawayCancellation,
};

struct GivingBackRoad
{
    const char* name;
    Road road;
    /** How many bags the road gives back. */
    double bags;
    /** The cash it gives back from the fixture's documents. */
    qint64 refundCents;
};

void PrintTo(const GivingBackRoad& road, std::ostream* out)
{
    *out << road.name;
}

/** The bags on the shelf when the goods come back, and what the stock is afterwards. */
struct ShelfCase
{
    const char* name;
    double before;
    /** The stock after the road's bags came back, as a function of how many came back. */
    double (*after)(double before, double bags);
};

/**
 * Ana bought 2 «Bolsa camiseta» ($1.00) and 1 «Refresco» ($15.00) in cash, and laid away 2 bags with a cash
 * deposit of $1.00. Then the bags on the shelf were counted to a quantity at or past the largest one, or sold
 * below zero by a peer while negative stock was allowed; negative stock is off for what follows.
 */
class GoodsGivenBackTest : public StoredSaleTest,
                           public ::testing::WithParamInterface<std::tuple<GivingBackRoad, ShelfCase>>
{
protected:
    GoodsGivenBackTest()
    {
        db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
        bag = addProduct(u"Bolsa camiseta"_qs, {.priceCents = 100, .stock = 10});
        soda = addProduct(u"Refresco"_qs, {.priceCents = 1500, .stock = 10});
        sale = sell({{bag, 2}, {soda, 1}});
        layaway = repositories.layaways().create(
            {.clientId = u"c-1"_qs,
             .deviceId = deviceId,
             .deposit = {.cents = 100, .paymentType = u"cash"_qs, .registerId = shift.id},
             .lines = {{bag, 2, 100}},
             .userId = userId});
    }

    /** Gives the road's goods back; answers what the document said stayed out of the stock. */
    std::vector<StockNotRestored> giveBack(Road road)
    {
        switch (road) {
        case Road::returnOfOneBag:
            return repositories.returns()
                .process({.deviceId = deviceId,
                          .lines = {{items(sale).front(), 1}, {items(sale).back(), 1}},
                          .reason = u"dañado"_qs,
                          .registerId = shift.id,
                          .sale = sale,
                          .userId = userId})
                .notRestored;
        case Road::saleCancellation:
            return cancel(sale);
        case Road::layawayCancellation:
            return repositories.layaways().cancel(deviceId, layaway, u"Ya no"_qs, shift.id, userId);
        }
        return {};
    }

    /** The notes on the bag of goods that did not go back to the stock. */
    QStringList notesOnTheBag()
    {
        QStringList notes;
        for (const auto& row : db.rows(u"SELECT reason FROM audit_logs WHERE entity_type = 'product' AND entity_id = ?"
                                       " AND field_name = 'stock' ORDER BY rowid"_qs,
                                       {bag.id}))
            notes.append(row[0].toText());
        return notes;
    }

    Product bag, soda;
    Sale sale;
    Layaway layaway;
};

TEST_P(GoodsGivenBackTest, TheMoneyGoesBackAndTheStockMovesTowardsWhereItCameFromOrStays)
{
    const auto& [road, shelf] = GetParam();
    setStock(bag.id, shelf.before);
    const double sodas = stockOf(soda.id);
    const qint64 expected = repositories.cashRegisters().expectedCash(shift.id);

    std::vector<StockNotRestored> left;
    const QString error = errorOf([&] { left = giveBack(road.road); });

    ASSERT_EQ(error, QString());
    EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), expected - road.refundCents);
    const double after = shelf.after(shelf.before, road.bags);
    EXPECT_DOUBLE_EQ(stockOf(bag.id), after);
    if (road.road != Road::layawayCancellation)
        EXPECT_DOUBLE_EQ(stockOf(soda.id), sodas + 1) << "the other line's goods go back as always";
    // What did not go back is said on the bag's history and to the cashier.
    const double stayedOut = shelf.before + road.bags - std::max(after, shelf.before);
    if (stayedOut <= 0) {
        EXPECT_TRUE(notesOnTheBag().isEmpty());
        EXPECT_TRUE(left.empty());
        return;
    }
    const QString why = u"La existencia de «Bolsa camiseta» ya está en la cantidad máxima permitida, 999,999."_qs;
    ASSERT_EQ(notesOnTheBag().size(), 1);
    EXPECT_TRUE(notesOnTheBag().front().endsWith(u": la existencia ("_qs + QString::number(stayedOut, 'f', 1)
                                                 + u") no volvió al inventario. "_qs + why))
        << qPrintable(notesOnTheBag().front());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().productName, u"Bolsa camiseta"_qs);
    EXPECT_DOUBLE_EQ(left.front().quantity, stayedOut);
    EXPECT_EQ(left.front().why, why);
}

const GivingBackRoad returnOfOneBag {"ReturnOfOneBagAndTheSoda", Road::returnOfOneBag, 1, 1600};
const GivingBackRoad saleCancellation {"SaleCancellation", Road::saleCancellation, 2, 1700};
const GivingBackRoad layawayCancellation {"LayawayCancellation", Road::layawayCancellation, 2, 100};

double upToTheLargest(double before, double bags)
{
    return std::min(before + bags, 999'999.0);
}

double staysWhereItIs(double before, double)
{
    return before;
}

double allOfThem(double before, double bags)
{
    return before + bags;
}

std::string givingBackName(const ::testing::TestParamInfo<std::tuple<GivingBackRoad, ShelfCase>>& info)
{
    return std::string(std::get<0>(info.param).name) + "With" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Roads, GoodsGivenBackTest,
    ::testing::Combine(::testing::Values(returnOfOneBag, saleCancellation, layawayCancellation),
                       ::testing::Values(ShelfCase {"ShelfAtTheLargest", 999'999, staysWhereItIs},
                                         ShelfCase {"ShelfOneBelowTheLargest", 999'998, upToTheLargest},
                                         ShelfCase {"ShelfPastTheLargestFromBefore", 1'200'000, staysWhereItIs},
                                         ShelfCase {"ShelfBelowZero", -3, allOfThem},
                                         ShelfCase {"ShelfOfNone", 0, allOfThem})),
    givingBackName);

} // namespace
} // namespace korvel::test
