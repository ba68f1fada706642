#include "korvel_register_shared/entry_bounds.h"
#include "product_test_fixture.h"
#include "repositories/medicine_repository.h"
#include "sale_test_fixture.h"
#include "support/case_name.h"

#include <algorithm>
#include <iterator>

namespace korvel::test {
namespace {

const QString pastTheLargest = QStringLiteral("La cantidad máxima permitida es 999,999.");

/** A product sold by the kilo with a wholesale price, and a medicine sold by the kilo: what every road writes to. */
class StoredQuantityBoundsTest : public SaleTest
{
public:
    // The roads below are written as rows of a table, outside the fixture.
    using SaleTest::db;
    using SaleTest::repositories;

    StoredQuantityBoundsTest()
    {
        flour = addProduct(u"Harina"_qs, {.stock = 0, .unit = u"kg"_qs});
        db.execute(u"UPDATE products SET wholesale_price_cents = 1800 WHERE id = ?"_qs, {flour.id});
        flour = product(flour.id);
        balm = addProduct(u"Pomada"_qs, {.stock = 0, .unit = u"kg"_qs});
        repositories.medicines().registerMedicine(balm);
    }

    /** What the roads may write, as text. */
    QStringList snapshot()
    {
        QStringList state;
        for (const char* sql :
             {"SELECT ifnull(group_concat(min_stock_quantity), '-') FROM products", "SELECT count(*) FROM products",
              "SELECT ifnull(group_concat(ifnull(preset_quantity, '') || '/'"
              " || ifnull(allowed_increment, '')), '-') FROM sale_modes WHERE active = 1",
              "SELECT group_concat(quantity) FROM product_stock",
              "SELECT ifnull(group_concat(quantity), '-') FROM medicine_batches"})
            state << db.scalar(QString::fromUtf8(sql))->toText();
        return state;
    }

    /** Brings @p quantity in as at most two moves each within a move's bound, in one transaction. */
    void inTwoMoves(double quantity, const std::function<void(double)>& move)
    {
        db.transaction([&] {
            const double first = std::min(quantity, EntryBounds::MaximumQuantity);
            const double rest = std::min(quantity - first, EntryBounds::MaximumQuantity);
            move(first);
            if (rest > 0)
                move(rest);
        });
    }

    Product flour;
    Product balm;
};

/** One road that stores a quantity a person, a file or a peer gave. */
struct StoredQuantityRoad
{
    std::string name;
    std::function<void(StoredQuantityBoundsTest&, double)> write;
    /** A quantity below what the road's kind allows, and its refusal; none where the road has no floor to test. */
    std::optional<double> below;
    QString belowRefusal;
    /** The refusal past the largest quantity. */
    QString tooLarge = pastTheLargest;
};

class StoredQuantityRoadTest : public StoredQuantityBoundsTest, public testing::WithParamInterface<StoredQuantityRoad>
{
};

TEST_P(StoredQuantityRoadTest, PastTheLargestIsRefusedAndNothingIsWritten)
{
    for (const double quantity : {1'000'000.0, 12345678901234567890.0}) {
        const QStringList before = snapshot();
        EXPECT_EQ(errorOf([&] { GetParam().write(*this, quantity); }), GetParam().tooLarge) << quantity;
        EXPECT_EQ(snapshot(), before);
    }
}

/** The roads whose kind has a floor of its own (a stock's is the inventory's negative-stock rule). */
class StoredQuantityFloorTest : public StoredQuantityRoadTest
{
};

TEST_P(StoredQuantityFloorTest, BelowWhatItsKindAllowsIsRefusedAndNothingIsWritten)
{
    const QStringList before = snapshot();
    EXPECT_EQ(errorOf([&] { GetParam().write(*this, *GetParam().below); }), GetParam().belowRefusal);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(StoredQuantityRoadTest, TheLargestItselfIsKept)
{
    const QStringList before = snapshot();
    EXPECT_EQ(errorOf([&] { GetParam().write(*this, EntryBounds::MaximumQuantity); }), QString());
    EXPECT_NE(snapshot(), before);
}

const QString negativeMinimum = QStringLiteral("El stock mínimo no puede ser negativo.");
const QString ruleAboveZero = QStringLiteral("La cantidad de la regla debe ser mayor que 0.");
const QString pastALine = QStringLiteral("La cantidad máxima permitida por línea es 999,999.");

const StoredQuantityRoad roads[]
    = {StoredQuantityRoad {
           "NewProductMinimum",
           [](auto& t, double quantity) {
               t.repositories.products().create(
                   {.name = u"Azúcar"_qs, .salePriceCents = 100, .unit = u"kg"_qs, .minStockQuantity = quantity});
           },
           -1, negativeMinimum},
       StoredQuantityRoad {"EditedProductMinimum",
                           [](auto& t, double quantity) {
                               ProductEdit edit = editKeeping(t.flour);
                               edit.minStockQuantity = quantity;
                               t.repositories.products().update(t.flour, edit);
                           },
                           -1, negativeMinimum},
       StoredQuantityRoad {"RuleQuantity",
                           [](auto& t, double quantity) {
                               t.repositories.products().addSaleMode({.productId = t.flour.id,
                                                                      .modeType = u"preset"_qs,
                                                                      .label = u"Bulto"_qs,
                                                                      .presetQuantity = quantity,
                                                                      .presetPriceCents = 250000});
                           },
                           -25, ruleAboveZero, pastALine},
       StoredQuantityRoad {"RuleStep",
                           [](auto& t, double quantity) {
                               t.repositories.products().addSaleMode(
                                   {.productId = t.flour.id, .modeType = u"weight"_qs, .allowedIncrement = quantity});
                           },
                           0, ruleAboveZero, pastALine},
       // Below zero the form's threshold only removes the rule (there is none here): nothing to refuse.
       StoredQuantityRoad {"WholesaleThreshold",
                           [](auto& t, double quantity) {
                               t.repositories.products().replaceWholesaleThresholdRule(t.flour.id, quantity, 1800);
                           },
                           std::nullopt, QString(), pastALine},
       StoredQuantityRoad {
           "ProduceRule",
           [](auto& t, double quantity) { t.repositories.products().applyWholesaleThresholdRule({t.flour}, quantity); },
           -3, ruleAboveZero, pastALine},
       // Each move is within a move's bound; the stock they add up to is not. One transaction, so that a
       // refusal of the second leaves nothing of the first.
       StoredQuantityRoad {"StockOfTwoReceipts",
                           [](auto& t, double quantity) {
                               t.inTwoMoves(quantity, [&](double part) {
                                   t.repositories.inventory().adjustProductStock(t.flour.id, u"Entrada"_qs, part);
                               });
                           }},
       StoredQuantityRoad {"StockCount",
                           [](auto& t, double quantity) {
                               t.repositories.inventory().setProductStockExact(t.flour.id, quantity, u"Conteo"_qs);
                           }},
       StoredQuantityRoad {"LotOfTwoReceipts", [](auto& t, double quantity) {
                               const QDateTime expiry(QDate(2030, 1, 31), QTime(0, 0));
                               t.inTwoMoves(quantity, [&](double part) {
                                   t.repositories.medicines().receiveBatch(t.balm, u"L1"_qs, expiry, part);
                               });
                           }}};

std::vector<StoredQuantityRoad> withAFloor()
{
    std::vector<StoredQuantityRoad> kept;
    std::copy_if(std::begin(roads), std::end(roads), std::back_inserter(kept),
                 [](const StoredQuantityRoad& road) { return road.below.has_value(); });
    return kept;
}

INSTANTIATE_TEST_SUITE_P(Roads, StoredQuantityRoadTest, testing::ValuesIn(roads), CaseName());
INSTANTIATE_TEST_SUITE_P(Roads, StoredQuantityFloorTest, testing::ValuesIn(withAFloor()), CaseName());

} // namespace
} // namespace korvel::test
