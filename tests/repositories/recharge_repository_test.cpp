/*
 * Checks the sale of phone top-ups, which draws on prepaid credit kept as the stock of a special
 * product, measured in pesos. A sale puts the face value on the ticket as one line and any
 * commission as another, then takes the face value less the dealer rebate from the credit. The
 * special products are made on demand by the first sale that needs them, even if that sale is
 * refused, and the fixture relies on this to load credit. The remaining tests cover the list of
 * amounts and the pure arithmetic, where amounts are in cents but credit is in pesos.
 */
#include "core/sales/recharge_math.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/product_repository.h"
#include "repositories/recharge_repository.h"
#include "sale_test_fixture.h"

namespace korvel::test {
namespace {

class RechargeRepositoryTest : public SaleTest
{
protected:
    RechargeRepository& recharges() { return repositories.recharges(); }

    // Stores a new amount on each call, even for a face value already listed, so it also lengthens
    // the list that watchAmounts returns.
    RechargeAmount amount(qint64 amountCents, qint64 commissionCents = 0, qint64 rebateCents = 0)
    {
        return recharges().createAmount(amountCents, commissionCents, rebateCents);
    }

    std::optional<Product> topUpProduct(const QString& code) { return repositories.products().findByCode(code); }
    // The product must already exist, because the optional is dereferenced unchecked. Call it
    // after loadCredit or after a first attempt to sell.
    Product creditProduct() { return *topUpProduct(RechargeMath::creditProductCode()); }

    /** Makes the credit product with @p pesos of prepaid credit. */
    void loadCredit(double pesos)
    {
        // The new product has no credit, so even one cent is refused. The exception is expected
        // and swallowed, and the product it leaves behind then receives its stock.
        try {
            recharges().sell(ticketId, amount(1), deviceId, userId); // refused, but the product is made
        } catch (const InsufficientInventoryException&) { }
        setStock(creditProduct().id, pesos);
    }

    // Initialized after the SaleTest base is constructed, so its helpers can be used here. Each
    // test gets a fresh ticket.
    const QString ticketId = tickets().create(deviceId, userId).id;
};

TEST_F(RechargeRepositoryTest, SaleBooksFaceValueAndCommissionLinesAndTakesTheCreditLessTheRebate)
{
    loadCredit(500);
    const RechargeSaleLines lines = recharges().sell(ticketId, amount(10000, 500, 300), deviceId, userId);

    EXPECT_EQ(lines.credit.productNameSnapshot, QStringLiteral("Saldo de recargas"));
    EXPECT_EQ(lines.credit.unitPriceCents, 10000);
    EXPECT_EQ(lines.credit.quantityStep, 0.0);
    ASSERT_TRUE(lines.commission);
    EXPECT_EQ(lines.commission->productNameSnapshot, QStringLiteral("Comisión de recarga"));
    EXPECT_EQ(lines.commission->unitPriceCents, 500);
    EXPECT_EQ(tickets().watchItems(ticketId).size(), 2u);
    // The credit used is (10000 - 300) / 100 = 97 pesos, and 500 - 97 = 403. The commission of 500
    // cents takes nothing from it.
    EXPECT_DOUBLE_EQ(stockOf(creditProduct().id), 403);

    const Product credit = creditProduct();
    const Product commission = *topUpProduct(RechargeMath::commissionProductCode());
    // The products carry a nominal price of 100 cents, one peso per unit; the real price is set on
    // the ticket line.
    EXPECT_EQ(std::tuple(credit.salePriceCents, credit.unit, credit.itemType),
              std::tuple(qint64 {100}, QStringLiteral("pesos"), QStringLiteral("recharge")));
    EXPECT_EQ(std::tuple(commission.salePriceCents, commission.unit, commission.itemType),
              std::tuple(qint64 {100}, QStringLiteral("servicio"), QStringLiteral("service")));
    EXPECT_EQ(credit.categoryId, commission.categoryId);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {*credit.categoryId})->toText(),
              QStringLiteral("Recargas"));
    EXPECT_EQ(count(QStringLiteral("categories")), 1);
    // The audit reason names the face value the client bought, $100.0, and not the 97 pesos taken
    // from the credit.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE entity_type = 'product_stock'"
                                       " AND reason = 'Recarga vendida ($100.0)' AND user_id = ? AND device_id = ?"),
                        {userId, deviceId})
                  ->toInteger(),
              1);
}

TEST_F(RechargeRepositoryTest, RepeatedTopUpsKeepTheirPriceWhenMergedOrChangedInQuantity)
{
    loadCredit(1000);
    const RechargeAmount hundred = amount(10000, 500);
    recharges().sell(ticketId, hundred, deviceId, userId);
    // The same amount sold again joins the existing lines, raising their quantity to 2 instead of
    // adding new ones.
    const RechargeSaleLines again = recharges().sell(ticketId, hundred, deviceId, userId);
    EXPECT_DOUBLE_EQ(again.credit.quantity, 2);
    EXPECT_EQ(again.credit.unitPriceCents, 10000) << "a merge must not re-price at the nominal 100 cents";
    EXPECT_EQ(again.commission->unitPriceCents, 500);

    // The two lines are changed separately: three top-ups and one commission may stand together,
    // each at its own unit price.
    tickets().setQuantity(again.credit, 3);
    tickets().setQuantity(*again.commission, 1);
    const std::vector<TicketItem> lines = tickets().watchItems(ticketId);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::tuple(lines[0].quantity, lines[0].unitPriceCents), std::tuple(3.0, qint64 {10000}));
    EXPECT_EQ(std::tuple(lines[1].quantity, lines[1].unitPriceCents), std::tuple(1.0, qint64 {500}));

    recharges().sell(ticketId, amount(5000), deviceId, userId);
    EXPECT_EQ(tickets().watchItems(ticketId).size(), 3u) << "another face value is a line of its own";
    // Only the three sales take credit: 100, 100 and 50 leave 750. Raising the quantity to 3 took
    // nothing more.
    EXPECT_DOUBLE_EQ(stockOf(creditProduct().id), 1000 - 100 - 100 - 50);
}

TEST_F(RechargeRepositoryTest, TopUpProductsEnterATicketOnlyThroughTheTopUpSale)
{
    loadCredit(500);
    recharges().sell(ticketId, amount(10000, 500), deviceId, userId);
    const std::vector<TicketItem> booked = tickets().watchItems(ticketId);
    const Product commission = *topUpProduct(RechargeMath::commissionProductCode());
    const QString emptyTicketId = tickets().create(deviceId, userId).id;

    // Tries a ticket that already holds the top-up lines and an empty one, so neither merging nor
    // adding a first line gets around the refusal.
    for (const QString& onTicket : {ticketId, emptyTicketId}) {
        for (const Product& product : {creditProduct(), commission}) {
            EXPECT_EQ(errorOf([&] { tickets().addProduct(onTicket, product, 5); }),
                      QStringLiteral("Las recargas se venden con F9."))
                << product.name.toStdString();
        }
    }
    EXPECT_EQ(tickets().watchItems(ticketId), booked) << "the booked top-up is untouched";
    EXPECT_TRUE(tickets().isEmpty(emptyTicketId));
    EXPECT_DOUBLE_EQ(stockOf(creditProduct().id), 400);
}

TEST_F(RechargeRepositoryTest, RefusedCreditLeavesTheTicketAsItWas)
{
    loadCredit(50);
    const Product soap = addProduct(QStringLiteral("Jabon"));
    tickets().addProduct(ticketId, soap, 1);
    // Moves the clock past the last change to the ticket, so a refused sale that touched it would
    // show in updatedAt.
    advance(60);
    const QDateTime touched = ticket(ticketId).updatedAt;

    // The sale needs 100 pesos and only 50 are loaded. The commission line must not stay behind
    // either, so the ticket keeps just the soap.
    EXPECT_EQ(errorOf([&] { recharges().sell(ticketId, amount(10000, 500), deviceId, userId); }),
              QStringLiteral("La operación dejaría el inventario en negativo."));
    EXPECT_EQ(tickets().watchItems(ticketId).size(), 1u);
    EXPECT_EQ(ticket(ticketId).updatedAt, touched);
    EXPECT_DOUBLE_EQ(stockOf(creditProduct().id), 50);
    EXPECT_TRUE(topUpProduct(RechargeMath::commissionProductCode())) << "the products stay for the next sale";
}

TEST_F(RechargeRepositoryTest, FirstSaleOnANewDatabaseMakesTheCreditProductButNoCommissionWithoutOne)
{
    // The category is archived and in capitals, so a lookup that skipped archived rows or compared
    // case would create a second one.
    db.execute(QStringLiteral("INSERT INTO categories (id, name, archived) VALUES ('c-old', 'RECARGAS', 1)"));
    EXPECT_THROW(recharges().sell(ticketId, amount(2000), deviceId, userId), InsufficientInventoryException);
    EXPECT_TRUE(tickets().isEmpty(ticketId));
    EXPECT_EQ(creditProduct().categoryId, QStringLiteral("c-old")) << "an archived category of any case is reused";
    // This amount has no commission, so no product is made for it.
    EXPECT_FALSE(topUpProduct(RechargeMath::commissionProductCode()));
    EXPECT_EQ(count(QStringLiteral("categories")), 1);

    setStock(creditProduct().id, 100);
    const RechargeSaleLines lines = recharges().sell(ticketId, amount(2000), deviceId, userId);
    EXPECT_FALSE(lines.commission);
    EXPECT_EQ(tickets().watchItems(ticketId).size(), 1u);
}

TEST_F(RechargeRepositoryTest, AnArchivedCreditProductIsReplacedByANewOne)
{
    loadCredit(100);
    const QString archived = creditProduct().id;
    db.execute(QStringLiteral("UPDATE products SET archived = 1 WHERE id = ?"), {archived});
    // The replacement starts without credit: the 100 pesos of the archived product are not carried
    // over, so even a 10 peso sale is refused.
    EXPECT_THROW(recharges().sell(ticketId, amount(1000), deviceId, userId), InsufficientInventoryException);
    EXPECT_NE(creditProduct().id, archived);
    EXPECT_EQ(count(QStringLiteral("categories")), 1);
}

TEST_F(RechargeRepositoryTest, AmountsAreAddedAtTheEndEditedAndSwitchedButNeverChangeFaceValue)
{
    const std::vector<RechargeAmount> defaults = recharges().watchAmounts();
    ASSERT_EQ(defaults.size(), 8u);
    EXPECT_EQ(defaults.front().id, QStringLiteral("default-recharge-1000"));
    EXPECT_EQ(defaults.back().amountCents, 20000);

    const RechargeAmount added = amount(10000, 400, 200);
    // Positions count from zero, so the eight defaults take 0 to 7 and the first added amount gets
    // 8.
    EXPECT_EQ(std::tuple(added.sortOrder, added.active, added.commissionCents, added.dealerRebateCents),
              std::tuple(qint64 {8}, true, qint64 {400}, qint64 {200}));
    EXPECT_EQ(amount(10000).sortOrder, 9) << "equal face values are allowed";

    recharges().updateAmount(added, 0, 150);
    recharges().setActive(defaults.front(), false);
    const std::vector<RechargeAmount> all = recharges().watchAmounts();
    // Index 8 is the amount added first. Its commission and rebate are replaced, while the face
    // value remains 10000.
    EXPECT_EQ(std::tuple(all[8].amountCents, all[8].commissionCents, all[8].dealerRebateCents),
              std::tuple(qint64 {10000}, qint64 {0}, qint64 {150}));
    const std::vector<RechargeAmount> active = recharges().watchActiveAmounts();
    // Ten amounts less the one switched off leave nine, and the list now begins with the next
    // default, 2000.
    EXPECT_EQ(active.size(), 9u);
    EXPECT_EQ(active.front().amountCents, 2000);

    EXPECT_FALSE(errorOf([&] { amount(0); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { amount(1000, -1); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { recharges().updateAmount(added, 0, -5); }).isEmpty());
    // Eight defaults and two added amounts; the refused calls stored nothing.
    EXPECT_EQ(recharges().watchAmounts().size(), 10u);
}

struct ImpactCase
{
    qint64 amountCents;
    qint64 rebateCents;
    double pesos;
};

class RechargeImpactTest : public ::testing::TestWithParam<ImpactCase>
{
};

TEST_P(RechargeImpactTest, ConsumesTheFaceValueLessTheRebateWithinZeroAndTheFaceValue)
{
    // Filled in by hand because updateAmount refuses a negative rebate, and the formula must still
    // keep its limits when given one.
    RechargeAmount amount;
    amount.amountCents = GetParam().amountCents;
    amount.dealerRebateCents = GetParam().rebateCents;
    EXPECT_DOUBLE_EQ(RechargeMath::balanceImpactPesos(amount), GetParam().pesos);
}

// A rebate of 6000 on 5000 would give a negative impact and is held at 0; a rebate of -100 would
// give 51 pesos and is held at the face value of 50. In the last case 1050 - 25 = 1025 cents, or
// 10.25 pesos.
INSTANTIATE_TEST_SUITE_P(Rebates, RechargeImpactTest,
                         ::testing::Values(ImpactCase {10000, 300, 97}, ImpactCase {10000, 0, 100},
                                           ImpactCase {5000, 6000, 0}, ImpactCase {5000, -100, 50},
                                           ImpactCase {1050, 25, 10.25}));

TEST(RechargeMathTest, SaleReasonWritesThePesosWithAtLeastOneDecimal)
{
    // Trailing zeros are dropped down to one decimal: 10000 cents reads 100.0, 5050 reads 50.5 and
    // 1025 keeps both digits.
    EXPECT_EQ(RechargeMath::saleReason(10000), QStringLiteral("Recarga vendida ($100.0)"));
    EXPECT_EQ(RechargeMath::saleReason(5050), QStringLiteral("Recarga vendida ($50.5)"));
    EXPECT_EQ(RechargeMath::saleReason(1025), QStringLiteral("Recarga vendida ($10.25)"));
    EXPECT_TRUE(RechargeMath::isTopUpProductCode(QStringLiteral("recarga-saldo")));
    EXPECT_FALSE(RechargeMath::isTopUpProductCode(QStringLiteral("RECARGA")));
}

} // namespace
} // namespace korvel::test
