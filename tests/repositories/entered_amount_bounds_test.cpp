/*
 * Checks the largest amount or quantity that the listed entry roads accept, from quotes and
 * layaways to top-ups and cash counts. The fixture stores the data these roads need, and a table
 * row holds a function that writes one value through its road, with the refusal and the limit it
 * expects. Two tests run over the rows: one past the limit must give that refusal and leave the
 * snapshot equal, and the limit itself must be stored and change it. A new road therefore needs a
 * row here and, if it writes somewhere else, a query in the snapshot.
 */
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/layaway_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/quote_repository.h"
#include "repositories/receivables_repository.h"
#include "repositories/recharge_repository.h"
#include "sale_test_fixture.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

constexpr qint64 bound = EntryBounds::MaximumAmountCents;
// The rows pass whole numbers, while quantities are stored as `double`; the quantity rows convert
// back when they write.
constexpr qint64 mostPieces = qint64(EntryBounds::MaximumQuantity);

/**
 * A client, an open shift, a product priced at the largest amount with stock for the largest line, a
 * receivable owing the largest amount and a top-up amount: what every road below writes against.
 */
class EnteredAmountBoundsTest : public SaleTest
{
public:
    // The roads below are written as rows of a table, outside the fixture.
    using SaleTest::deviceId;
    using SaleTest::repositories;
    using SaleTest::userId;

    // The order matters: the client must exist before the receivable and the quote that name it,
    // and the product before the quote that holds it.
    EnteredAmountBoundsTest()
    {
        db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c-1', 'Ana', 0)"_qs);
        shift = repositories.cashRegisters().open(deviceId, 0, userId);
        // Sold by weight: the price roads write half a unit, so the largest price keeps a line in bounds.
        vase = addProduct(u"Jarron"_qs,
                          {.priceCents = bound, .stock = EntryBounds::MaximumQuantity, .unit = u"kg"_qs});
        // Owes exactly the largest amount, so a payment of that size settles it and is not refused
        // for being more than the debt.
        debt = repositories.receivables().createManual(
            {.amountCents = bound, .clientId = u"c-1"_qs, .description = u"Fiado"_qs, .userId = userId});
        topUp = repositories.recharges().createAmount(10000, 500, 200);
        // An existing quote at a price of 100, for the road that edits a quote instead of creating
        // one.
        kept = quoteOf({{vase, 1, 100}});
    }

    Quote quoteOf(const std::vector<QuoteLine>& lines)
    {
        return repositories.quotes().create({}, u"c-1"_qs, deviceId, lines, std::nullopt, userId);
    }

    // The deposit goes into the open shift. The deposit row sells one unit at the largest amount,
    // so its largest deposit equals the total and is not turned away as an overpayment.
    Layaway layawayOf(double quantity, qint64 price, qint64 deposit)
    {
        return repositories.layaways().create({.clientId = u"c-1"_qs,
                                               .deviceId = deviceId,
                                               .deposit = {.cents = deposit, .registerId = shift.id},
                                               .lines = {{vase, quantity, price}},
                                               .userId = userId});
    }

    /** The stored state every road may write, as text: counts of its tables and the values it changes. */
    QStringList snapshot()
    {
        // Counts catch the roads that add a row. Roads that edit one leave the count as it is, so
        // their values are read too: the top-up amount starts as "10000/500/200". Values that are
        // not set yet are written as "-", so that setting them is a visible change.
        QStringList state;
        for (const char* sql :
             {"SELECT count(*) FROM quotes", "SELECT group_concat(unit_price_cents) FROM quote_items",
              "SELECT count(*) FROM layaways", "SELECT count(*) FROM receivables",
              "SELECT count(*) FROM receivable_payments", "SELECT count(*) FROM cash_movements",
              "SELECT count(*) FROM client_product_prices", "SELECT count(*) FROM products",
              "SELECT group_concat(amount_cents || '/' || commission_cents || '/' || dealer_rebate_cents)"
              " FROM recharge_amounts",
              "SELECT ifnull(counted_cash_cents, '-') FROM cash_registers",
              "SELECT ifnull(group_concat(cash_denomination_bills_json), '-') FROM business_profiles"})
            state << db.scalar(QString::fromUtf8(sql))->toText();
        return state;
    }

    CashRegister shift;
    Product vase;
    Receivable debt;
    RechargeAmount topUp;
    Quote kept;
};

/** One road that takes an amount (or a line quantity) from a person or a peer and stores it. */
struct EnteredValueRoad
{
    std::string name;
    /** Writes @p value through the road. */
    std::function<void(EnteredAmountBoundsTest&, qint64 value)> write;
    /** The refusal of a value past the largest one. */
    QString refusal = EntryBounds::tooLargeAmountMessage();
    /** The largest value the road keeps. */
    qint64 largest = bound;
};

class EnteredValueRoadTest : public EnteredAmountBoundsTest, public testing::WithParamInterface<EnteredValueRoad>
{
};

TEST_P(EnteredValueRoadTest, OnePastTheLargestIsRefusedAndNothingIsWritten)
{
    const QStringList before = snapshot();
    // The message is compared as well, because a value this large could also be refused for
    // another reason, such as a payment above the debt.
    EXPECT_EQ(errorOf([&] { GetParam().write(*this, GetParam().largest + 1); }), GetParam().refusal);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(EnteredValueRoadTest, TheLargestItselfIsKept)
{
    const QStringList before = snapshot();
    EXPECT_EQ(errorOf([&] { GetParam().write(*this, GetParam().largest); }), QString());
    // Also guards the other test: if the snapshot did not cover what a road writes, "nothing
    // changed" would hold there without proving anything.
    EXPECT_NE(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, EnteredValueRoadTest,
    testing::Values(
        // Half a piece keeps the line's amount in range, so that only the typed price is past the bound.
        EnteredValueRoad {"QuotePrice",
                          [](auto& t, qint64 cents) {
                              t.quoteOf({{t.vase, 0.5, cents}});
                          }},
        EnteredValueRoad {"QuoteEditPrice",
                          [](auto& t, qint64 cents) {
                              // Works on the quote kept by the fixture, so the number of quotes
                              // stays the same and the snapshot sees the change in the item
                              // prices.
                              t.repositories.quotes().updateQuote(std::nullopt, u"c-1"_qs, t.deviceId,
                                                                  {{t.vase, 0.5, cents}}, std::nullopt, t.kept.id,
                                                                  t.userId);
                          }},
        EnteredValueRoad {"QuoteQuantity",
                          [](auto& t, qint64 pieces) {
                              // A price of one cent keeps the line's amount small, so the quantity
                              // is what gets refused.
                              t.quoteOf({{t.vase, double(pieces), 1}});
                          },
                          EntryBounds::tooLargeQuantityMessage(), mostPieces},
        EnteredValueRoad {"QuoteTotal",
                          [](auto& t, qint64 cents) {
                              // Splits the value over two lines, so that no single one passes the
                              // bound. One past the limit becomes a line of exactly `bound` and a
                              // line of 1; both are accepted alone and their sum is refused, hence
                              // the message of the checked addition.
                              t.quoteOf({{t.vase, 1, cents - 1}, {t.vase, 1, 1}});
                          },
                          CheckedCents::tooLargeMessage()},
        EnteredValueRoad {"LayawayPrice", [](auto& t, qint64 cents) { t.layawayOf(0.5, cents, 0); }},
        EnteredValueRoad {"LayawayQuantity", [](auto& t, qint64 pieces) { t.layawayOf(double(pieces), 1, 0); },
                          EntryBounds::tooLargeQuantityMessage(), mostPieces},
        EnteredValueRoad {"LayawayDeposit", [](auto& t, qint64 cents) { t.layawayOf(1, bound, cents); }},
        EnteredValueRoad {"ManualDebt",
                          [](auto& t, qint64 cents) {
                              t.repositories.receivables().createManual(
                                  {.amountCents = cents, .clientId = u"c-1"_qs, .userId = t.userId});
                          }},
        EnteredValueRoad {"PaymentOnAccount",
                          [](auto& t, qint64 cents) {
                              // A cash payment into the open shift, so a payment that is kept may
                              // show in the cash movements as well as in the payments.
                              t.repositories.receivables().recordPayment({.amountCents = cents,
                                                                          .paymentType = u"cash"_qs,
                                                                          .receivableId = t.debt.id,
                                                                          .registerId = t.shift.id,
                                                                          .userId = t.userId});
                          }},
        EnteredValueRoad {
            "ClientPrice",
            [](auto& t, qint64 cents) { t.repositories.clientPricing().setPrice(u"c-1"_qs, t.vase.id, cents); }},
        EnteredValueRoad {"MembershipPlan",
                          [](auto& t, qint64 cents) { t.repositories.memberships().createPlan(u"Mes"_qs, cents, 30); }},
        EnteredValueRoad {"TopUpFaceValue",
                          [](auto& t, qint64 cents) { t.repositories.recharges().createAmount(cents, 0, 0); }},
        EnteredValueRoad {"TopUpCommission",
                          [](auto& t, qint64 cents) { t.repositories.recharges().createAmount(5000, cents, 0); }},
        EnteredValueRoad {"TopUpEditedRebate",
                          [](auto& t, qint64 cents) { t.repositories.recharges().updateAmount(t.topUp, 0, cents); }},
        EnteredValueRoad {
            "CashCountDraft",
            [](auto& t, qint64 cents) { t.repositories.cashRegisters().saveCountDraft(u"{}"_qs, cents, t.shift); }},
        EnteredValueRoad {
            "CashDenomination",
            [](auto& t, qint64 cents) { t.repositories.businessProfile().setCashDenominations({cents}, {50}); }}),
    CaseName());

} // namespace
} // namespace korvel::test
