/*
 * Checks which amounts the repositories accept as prices and costs, and who may set them. A table
 * of calls, each writing one price or cost, is run with an amount just below zero and again with
 * zero. The other tests take products into and out of a family that sets prices, through receipts,
 * edits, renames and family updates, and read the stored rows back to see whose amount won.
 * Refusals are compared by message, and where nothing may change, by snapshots taken before and
 * after.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "product_test_fixture.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/family_repository.h"
#include "support/case_name.h"

#include <functional>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/**
 * A soap priced 10.00 costing 5.00, and a "Refrescos" family that sets the price of its members at 16.00
 * (cost 10.00) with one member, a cola; acting as "u-1" on "KV-TEST".
 */
class PriceRuleTest : public ProductTest
{
public:
    using ProductTest::create;
    using ProductTest::products;
    using ProductTest::repositories;
    using ProductTest::reread;
    using ProductTest::unchanged;
    using RepositoryTest::db;
    using RepositoryTest::errorOf;

    PriceRuleTest()
    {
        // Soap belongs to no family, so its own price and cost can be written freely by the roads
        // below.
        soap = products().create(
            {.name = u"Jabón"_s, .salePriceCents = 1000, .unit = u"pieza"_s, .costPriceCents = 500});
        sodas = families().create({.name = u"Refrescos"_s,
                                   .inventoryMode = u"detailed"_s,
                                   .suggestedSalePriceCents = 1600,
                                   .suggestedCostPriceCents = 1000});
        // The family must exist first, because cola needs its id. The typed price of 1 is unlike
        // the family's 1600, so a stored 1600 can only have come from the family.
        cola = products().create(
            {.name = u"Cola"_s, .salePriceCents = 1, .unit = u"pieza"_s, .familyId = sodas.id});
    }

    FamilyRepository& families() { return repositories.families(); }

    // Repeats the name and mode given at creation, so that an update built from it changes nothing
    // but the two amounts.
    FamilyInput sodasWith(std::optional<qint64> sale, std::optional<qint64> cost)
    {
        return {.name = u"Refrescos"_s,
                .inventoryMode = u"detailed"_s,
                .suggestedSalePriceCents = sale,
                .suggestedCostPriceCents = cost};
    }

    /** Every stored price and cost, and the number of history rows. */
    QStringList snapshot()
    {
        // Each query yields one text, for example "Jabón=1000/500 Cola=1600/1000" for the
        // products. A null joined with || makes the whole expression null, and group_concat skips
        // nulls, so ifnull keeps a row without a cost visible as "-". Counting audit_logs also
        // catches a refused write that left a history row behind.
        QStringList state;
        for (const char* sql :
             {"SELECT group_concat(name || '=' || sale_price_cents || '/' || ifnull(cost_price_cents, '-'), ' ')"
              " FROM (SELECT * FROM products ORDER BY rowid)",
              "SELECT group_concat(ifnull(suggested_sale_price_cents, '-') || '/' || "
              "ifnull(suggested_cost_price_cents, '-'), ' ') FROM families",
              "SELECT count(*) FROM sale_modes", "SELECT count(*) FROM client_product_prices",
              "SELECT count(*) FROM audit_logs"})
            state << db.scalar(QString::fromUtf8(sql))->toText();
        return state;
    }

    Product soap;
    Family sodas;
    // The copy returned at creation. It does not follow later writes, so tests call reread() where
    // they need the stored state.
    Product cola;
};

/** One road that stores a price or a cost. */
struct PriceRoad
{
    std::string name;
    // Receives the fixture as an argument because the table is built before any test runs, when
    // there is no product to capture. The lambdas are not members, so whatever they use of the
    // fixture has to be public there.
    std::function<void(PriceRuleTest&, qint64 cents)> write;
};

class PriceRoadTest : public PriceRuleTest, public testing::WithParamInterface<PriceRoad>
{ };

// The snapshot covers all that the roads may touch, so a road that writes part of its change
// before refusing fails here even if its message is right.
TEST_P(PriceRoadTest, RefusesABelowZeroAmountAndWritesNothing)
{
    const QStringList before = snapshot();
    EXPECT_EQ(errorOf([&] { GetParam().write(*this, -1); }), EntryBounds::negativePriceMessage());
    EXPECT_EQ(snapshot(), before);
}

// Zero is the lowest amount accepted: with the -1 above, it fixes the boundary from both sides.
// errorOf gives an empty text when the call reports no error.
TEST_P(PriceRoadTest, KeepsZero)
{
    EXPECT_EQ(errorOf([&] { GetParam().write(*this, 0); }), QString());
}

// In each road the other amounts are valid, so only the tested one can cause the refusal.
// ReceiptPrice, for instance, passes soap's present cost of 500, and ReceiptCost its present price
// of 1000. A new call that stores a price or cost needs an entry here to be held to the same two
// tests.
INSTANTIATE_TEST_SUITE_P(
    Roads, PriceRoadTest,
    testing::Values(
        PriceRoad {"NewProductPrice",
                   [](auto& t, qint64 cents) {
                       t.products().create({.name = u"x"_s, .salePriceCents = cents, .unit = u"pieza"_s});
                   }},
        PriceRoad {"NewProductCost",
                   [](auto& t, qint64 cents) {
                       t.products().create(
                           {.name = u"x"_s, .salePriceCents = 100, .unit = u"pieza"_s, .costPriceCents = cents});
                   }},
        PriceRoad {"EditedWholesalePrice",
                   [](auto& t, qint64 cents) {
                       // Starting from an edit that changes nothing leaves the wholesale price as
                       // the only difference.
                       ProductEdit edit = PriceRuleTest::unchanged(t.soap);
                       edit.wholesalePriceCents = std::optional<qint64>(cents);
                       t.products().update(t.soap, edit);
                   }},
        PriceRoad {"EditedCost",
                   [](auto& t, qint64 cents) {
                       ProductEdit edit = PriceRuleTest::unchanged(t.soap);
                       edit.costPriceCents = std::optional<qint64>(cents);
                       t.products().update(t.soap, edit);
                   }},
        PriceRoad {"CostFromSupplier",
                   [](auto& t, qint64 cents) { t.products().updateCostPrice(t.soap, cents, std::nullopt); }},
        PriceRoad {"ReceiptPrice",
                   [](auto& t, qint64 cents) { t.products().updateInventoryPrices(t.soap, cents, 500); }},
        PriceRoad {"ReceiptCost",
                   [](auto& t, qint64 cents) { t.products().updateInventoryPrices(t.soap, 1000, cents); }},
        PriceRoad {"SaleModePrice",
                   [](auto& t, qint64 cents) {
                       t.products().addSaleMode({.productId = t.soap.id,
                                                 .modeType = u"promotion"_s,
                                                 .presetQuantity = 3,
                                                 .presetPriceCents = cents});
                   }},
        PriceRoad {"ClientPrice",
                   [](auto& t, qint64 cents) {
                       // The price needs a client to belong to. The snapshot does not read the
                       // clients table, so this row does not disturb the comparison when the price
                       // is refused.
                       t.db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c-1', 'Ana', 0)"_s);
                       t.repositories.clientPricing().setPrice(u"c-1"_s, t.soap.id, cents);
                   }},
        PriceRoad {"NewFamilyPrice",
                   [](auto& t, qint64 cents) {
                       t.families().create({.name = u"x"_s, .suggestedSalePriceCents = cents});
                   }},
        PriceRoad {"FamilyPriceForMembers",
                   [](auto& t, qint64 cents) { t.families().update(t.sodas, t.sodasWith(cents, 1000)); }},
        PriceRoad {"FamilyCostForMembers",
                   [](auto& t, qint64 cents) { t.families().update(t.sodas, t.sodasWith(1700, cents)); }}),
    CaseName());

TEST_F(PriceRuleTest, AMemberSellsAtItsFamilysPriceOnEveryRoad)
{
    // Already true of the product that create() returned, without reading it again.
    ASSERT_EQ(cola.salePriceCents, 1600);
    // A receipt's own price is refused by the family's name; so is its own cost, which the family sets too.
    EXPECT_EQ(errorOf([&] { products().updateInventoryPrices(cola, 1800, 1200); }),
              u"El precio lo fija la familia «Refrescos»."_s);
    const QStringList before = snapshot();
    // Sending the family's own 1600 as the price gets past the price rule, so the refusal here is
    // about the cost, 1250 against the family's 1000.
    EXPECT_EQ(errorOf([&] { products().updateInventoryPrices(cola, cola.salePriceCents, 1250); }),
              u"El costo lo fija la familia «Refrescos»."_s);
    EXPECT_EQ(errorOf([&] { products().updateCostPrice(cola, 1250, std::nullopt); }),
              u"El costo lo fija la familia «Refrescos»."_s);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(products().priceSetterName(cola), u"Refrescos"_s);
    EXPECT_EQ(products().costSetterName(cola), u"Refrescos"_s);

    // Out of the family the same product sets its own price again.
    ProductEdit edit = ProductTest::unchanged(reread(cola));
    // An empty id is itself a change: it takes the product out of the family, after which no
    // family name is reported as setting its price.
    edit.familyId = std::optional<QString>();
    products().update(reread(cola), edit);
    EXPECT_EQ(products().priceSetterName(reread(cola)), std::nullopt);
    // The same 1800 and 1200 that were refused at the start are now stored.
    products().updateInventoryPrices(reread(cola), 1800, 1200);
    EXPECT_EQ(reread(cola).salePriceCents, 1800);
    EXPECT_EQ(reread(cola).costPriceCents, 1200);
}

// The family's new cost once stayed on the family while a receipt and then a rename each wrote their own.
TEST_F(PriceRuleTest, AFamilysNewCostReachesEveryMemberAndOnlyTheFamilyMovesIt)
{
    // The price stays at 1600, so only the cost moves, from 1000 to 1100.
    families().update(sodas, sodasWith(1600, 1100));
    EXPECT_EQ(reread(cola).costPriceCents, 1100);
    EXPECT_EQ(reread(cola).salePriceCents, 1600);
    // Reading in rowid order shows the member's row written before the family's, with one row for
    // each. The pattern matches the cost field of both, and rows without a field name drop out
    // because a null never matches LIKE.
    EXPECT_EQ(db.scalar(u"SELECT group_concat(entity_type || ':' || field_name || ':' || old_value || '>' || new_value,"
                        " ' ') FROM (SELECT * FROM audit_logs WHERE field_name LIKE '%ost%' ORDER BY rowid)"_s)
                  ->toText(),
              u"product:costPriceCents:1000>1100 family:suggestedCostPriceCents:1000>1100"_s);

    EXPECT_FALSE(errorOf([&] { products().updateInventoryPrices(reread(cola), 1600, 1250); }).isEmpty());
    // The edit starts from the stored row, so it carries the new cost of 1100. A rename must not
    // bring back the 1000 that cola was created with.
    ProductEdit renamed = ProductTest::unchanged(reread(cola));
    renamed.name = u"Cola 600"_s;
    products().update(reread(cola), renamed);
    EXPECT_EQ(reread(cola).costPriceCents, 1100);
    EXPECT_EQ(reread(cola).salePriceCents, 1600);
}

// A member stored apart from its family's price (before families set it) once moved on a rename, unsaid.
TEST_F(PriceRuleTest, ARenameKeepsAMembersPriceAndCostAndATypedChangeTakesTheFamilys)
{
    // Written straight to the table, because the repository would give a member the family's 1600
    // and 1000. This is the only way here to get a member at 1500 and 900.
    db.execute(u"UPDATE products SET sale_price_cents = 1500, cost_price_cents = 900 WHERE id = ?"_s, {cola.id});
    ProductEdit edit = ProductTest::unchanged(reread(cola));
    edit.name = u"Cola 600"_s;
    products().update(reread(cola), edit);
    EXPECT_EQ(reread(cola).salePriceCents, 1500);
    EXPECT_EQ(reread(cola).costPriceCents, 900);

    // Both amounts now differ from the stored ones, which makes them a typed change. The result is
    // neither 1700 and 950 nor the old 1500 and 900, but the family's 1600 and 1000.
    edit.salePriceCents = qint64(1700);
    edit.costPriceCents = std::optional<qint64>(950);
    products().update(reread(cola), edit);
    EXPECT_EQ(reread(cola).salePriceCents, 1600);
    EXPECT_EQ(reread(cola).costPriceCents, 1000);

    // A product that joins the family takes its price and cost whatever the edit says.
    ProductEdit joining = ProductTest::unchanged(soap);
    joining.familyId = std::optional<QString>(sodas.id);
    products().update(soap, joining);
    EXPECT_EQ(reread(soap).salePriceCents, 1600);
    EXPECT_EQ(reread(soap).costPriceCents, 1000);
}

TEST_F(PriceRuleTest, AnIndividualFamilyOrOneWithoutAPriceLeavesItsMembersTheirOwn)
{
    // Two ways for a family not to set the price: the first has a price of 1600 but the individual
    // mode, the second has the detailed mode but no price. Members of both keep the 950 they are
    // given.
    for (const auto& [mode, price] : {std::pair {u"individual"_s, std::optional<qint64>(1600)},
                                      std::pair {u"detailed"_s, std::optional<qint64>()}}) {
        const Family family = families().create({.name = mode, .inventoryMode = mode, .suggestedSalePriceCents = price});
        const Product member = products().create(
            {.name = u"m"_s, .salePriceCents = 900, .unit = u"pieza"_s, .familyId = family.id});
        products().updateInventoryPrices(member, 950, std::nullopt);
        EXPECT_EQ(reread(member).salePriceCents, 950) << mode.toStdString();
        EXPECT_EQ(products().priceSetterName(member), std::nullopt);
    }
}

} // namespace
