/*
 * Checks how one sale payment is split into cash, card, dollar and other parts, with the money
 * handed over and the change. Each row builds an Input through payment(); tryCreate returns an
 * allocation or refuses with an empty optional, and an accepted one is compared with the row's
 * Expected. A second table takes accepted allocations on through handOver, where some parts are
 * left out and the label is settled. Amounts are whole cents and the exchange rate is in
 * thousandths, so 2000 dollar cents at 17500 are worth 35000 peso cents.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_payment_allocation.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

using Input = SalePaymentAllocation::Input;
using Opt = std::optional<qint64>;

/** The fields of an accepted allocation, in the order of the class. */
struct Expected
{
    // Fields a row doesn't name stay zero or empty and are compared all the same, so a row also
    // asserts which parts are absent.
    qint64 cash = 0;
    qint64 card = 0;
    qint64 other = 0;
    qint64 dollar = 0;
    // Optional, so that a payment without dollars reports none at all rather than zero.
    Opt dollarCentsUsd;
    Opt rateMillis;
    // What was handed over, in pesos. A dollar payment has the worth of the dollars here, but a
    // mixed one counts its cash alone: mixed_with_dollars has 12000 beside dollars worth 35000.
    qint64 tendered = 0;
    qint64 change = 0;
};

struct AllocationCase
{
    // Also the test's name through the generator below, so it must be unique and made of ASCII
    // letters, digits and underscores.
    const char* name;
    Input input;
    std::optional<Expected> expected; ///< nothing: the payment is refused
};

// GoogleTest finds this by argument type and prints the name in a failure instead of the raw bytes
// of the row.
void PrintTo(const AllocationCase& c, std::ostream* out)
{
    *out << c.name;
}

// An argument left out, or given as {}, is an empty optional: nothing was entered, which is kept
// apart from an entered 0.
Input payment(const char* type, qint64 total, Opt cash = {}, Opt card = {}, Opt usd = {}, Opt rate = {})
{
    // Positional, so the order has to match the declaration of Input; the four optionals share one
    // type and a swap would still compile.
    return {QString::fromLatin1(type), total, cash, card, usd, rate};
}

class SalePaymentAllocationTest : public testing::TestWithParam<AllocationCase>
{
};

TEST_P(SalePaymentAllocationTest, AllocatesOrRefuses)
{
    const AllocationCase& c = GetParam();
    // Oversized input has to end in a refusal, not in a wrapped sum. In
    // mixed_card_and_dollars_past_64_bits the dollars are worth 9e18 and the card adds 9e18 more,
    // which together no longer fit in a qint64.
    const auto allocation = SalePaymentAllocation::tryCreate(c.input);
    // ASSERT leaves the test on a mismatch, so the dereference of c.expected below can't meet an
    // empty optional.
    ASSERT_EQ(allocation.has_value(), c.expected.has_value());
    if (!allocation)
        return;
    const Expected& e = *c.expected;
    EXPECT_EQ(allocation->paymentType(), c.input.paymentType);
    EXPECT_EQ(allocation->cashAmountCents(), e.cash);
    EXPECT_EQ(allocation->cardAmountCents(), e.card);
    EXPECT_EQ(allocation->otherAmountCents(), e.other);
    EXPECT_EQ(allocation->dollarAmountCents(), e.dollar);
    EXPECT_EQ(allocation->dollarCentsUsd(), e.dollarCentsUsd);
    EXPECT_EQ(allocation->exchangeRateMillis(), e.rateMillis);
    EXPECT_EQ(allocation->tenderedCents(), e.tendered);
    EXPECT_EQ(allocation->changeCents(), e.change);
}

// Cash due is the total less card and dollars: in mixed_with_dollars 50000 - 4000 - 35000 leaves
// 11000, and 12000 handed over gives 1000 back. Half cents round away from zero, so 1 dollar cent
// at 1500 is 1.5 and counts as 2. Dollars and rate must come together even where the type uses
// neither. In negative_cash, -1 and 101 add up to the total and are still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalePaymentAllocationTest,
    testing::Values(
        AllocationCase {"cash_with_change", payment("cash", 8750, 10000),
                        Expected {.cash = 8750, .tendered = 10000, .change = 1250}},
        AllocationCase {"cash_exact", payment("cash", 8750, 8750), Expected {.cash = 8750, .tendered = 8750}},
        AllocationCase {"cash_short", payment("cash", 8750, 8700), std::nullopt},
        AllocationCase {"cash_missing", payment("cash", 8750), std::nullopt},
        AllocationCase {"card_ignores_card_input", payment("card", 8750, {}, 5000),
                        Expected {.card = 8750, .tendered = 8750}},
        AllocationCase {"dollar_exact", payment("dollar", 35000, {}, {}, 2000, 17500),
                        Expected {.dollar = 35000, .dollarCentsUsd = 2000, .rateMillis = 17500, .tendered = 35000}},
        AllocationCase {
            "dollar_with_change", payment("dollar", 30000, {}, {}, 2000, 17500),
            Expected {.dollar = 30000, .dollarCentsUsd = 2000, .rateMillis = 17500, .tendered = 35000, .change = 5000}},
        AllocationCase {"dollar_short_at_lower_rate", payment("dollar", 35000, {}, {}, 2000, 17000), std::nullopt},
        AllocationCase {"dollar_rounds_half_away", payment("dollar", 1, {}, {}, 1, 1500),
                        Expected {.dollar = 1, .dollarCentsUsd = 1, .rateMillis = 1500, .tendered = 2, .change = 1}},
        AllocationCase {"dollar_without_inputs", payment("dollar", 100), std::nullopt},
        AllocationCase {"rate_without_dollars_cash", payment("cash", 100, 100, {}, {}, 17500), std::nullopt},
        AllocationCase {"dollars_without_rate_card", payment("card", 100, {}, {}, 2000), std::nullopt},
        AllocationCase {"rate_without_dollars_credit", payment("credit", 100, {}, {}, 0, 17500), std::nullopt},
        AllocationCase {"mixed_card_and_cash", payment("mixed", 10000, 7000, 4000),
                        Expected {.cash = 6000, .card = 4000, .tendered = 7000, .change = 1000}},
        AllocationCase {"mixed_all_card_no_cash", payment("mixed", 10000, {}, 10000), Expected {.card = 10000}},
        AllocationCase {"mixed_with_dollars", payment("mixed", 50000, 12000, 4000, 2000, 17500),
                        Expected {.cash = 11000,
                                  .card = 4000,
                                  .dollar = 35000,
                                  .dollarCentsUsd = 2000,
                                  .rateMillis = 17500,
                                  .tendered = 12000,
                                  .change = 1000}},
        AllocationCase {"mixed_card_and_dollars_exceed", payment("mixed", 10000, {}, 4000, 2000, 17500), std::nullopt},
        AllocationCase {"mixed_cash_short", payment("mixed", 10000, 5000, 4000), std::nullopt},
        AllocationCase {"mixed_card_and_dollars_past_64_bits",
                        payment("mixed", 10000, {}, 9000000000000000000, 9000000000000000, 1000000), std::nullopt},
        AllocationCase {"dollars_worth_past_64_bits",
                        payment("dollar", 10000, {}, {}, 9000000000000000000, 9000000000000000000), std::nullopt},
        AllocationCase {"mixed_card_total_and_largest_64_bit_cash", payment("mixed", 10000, 9223372036854775807, 10000),
                        std::nullopt},
        AllocationCase {"cash_received_past_the_bound", payment("cash", 10000, EntryBounds::MaximumAmountCents + 1),
                        std::nullopt},
        AllocationCase {"cash_received_at_the_bound", payment("cash", 10000, EntryBounds::MaximumAmountCents),
                        Expected {.cash = 10000,
                                  .tendered = EntryBounds::MaximumAmountCents,
                                  .change = EntryBounds::MaximumAmountCents - 10000}},
        AllocationCase {"total_past_the_bound", payment("card", EntryBounds::MaximumAmountCents + 1), std::nullopt},
        AllocationCase {"dollars_worth_past_the_bound",
                        payment("dollar", 10000, {}, {}, EntryBounds::MaximumAmountCents, 17500), std::nullopt},
        AllocationCase {"other", payment("other", 5000), Expected {.other = 5000, .tendered = 5000}},
        AllocationCase {"credit", payment("credit", 5000), Expected {.other = 5000, .tendered = 5000}},
        AllocationCase {"zero_total", payment("cash", 0, 100), std::nullopt},
        AllocationCase {"negative_total_card", payment("card", -5), std::nullopt},
        AllocationCase {"negative_cash", payment("mixed", 100, -1, 101), std::nullopt},
        AllocationCase {"negative_card", payment("card", 100, {}, -1), std::nullopt},
        AllocationCase {"unknown_type", payment("cheque", 100), std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct HandOverCase
{
    const char* name;
    Input input;
    // Kept for the type "other"; credit puts its fixed label in its place, as credit_labelled
    // shows with a typed label that is dropped.
    std::optional<QString> typedLabel;
    SalePaymentHandOver expected;
};

void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class SalePaymentHandOverTest : public testing::TestWithParam<HandOverCase>
{
};

TEST_P(SalePaymentHandOverTest, PassesPartsAsCheckoutExpects)
{
    const HandOverCase& c = GetParam();
    const auto allocation = SalePaymentAllocation::tryCreate(c.input);
    // The rows here are all payments that must be accepted; ASSERT stops before the dereference if
    // one isn't.
    ASSERT_TRUE(allocation);
    EXPECT_EQ(allocation->handOver(c.typedLabel), c.expected);
}

// The hand-over states less than the allocation holds. A card payment of 8750 counts 8750 as
// tendered in the allocation, yet no tendered amount or change is named here. A mixed payment made
// wholly by card leaves out the cash part but still states 0 for tendered and change.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalePaymentHandOverTest,
    testing::Values(HandOverCase {"cash", payment("cash", 8750, 10000), std::nullopt,
                                  SalePaymentHandOver {.paymentType = QStringLiteral("cash"),
                                                       .cashAmountCents = 8750,
                                                       .tenderedCents = 10000,
                                                       .changeCents = 1250}},
                    HandOverCase {"card_no_tendered", payment("card", 8750), std::nullopt,
                                  SalePaymentHandOver {.paymentType = QStringLiteral("card"), .cardAmountCents = 8750}},
                    HandOverCase {"mixed_zero_cash_absent", payment("mixed", 10000, {}, 10000), std::nullopt,
                                  SalePaymentHandOver {.paymentType = QStringLiteral("mixed"),
                                                       .cardAmountCents = 10000,
                                                       .tenderedCents = 0,
                                                       .changeCents = 0}},
                    HandOverCase {"credit_labelled", payment("credit", 5000), QStringLiteral("ignorado"),
                                  SalePaymentHandOver {.paymentType = QStringLiteral("credit"),
                                                       .otherAmountCents = 5000,
                                                       .otherLabel = QStringLiteral("Crédito")}},
                    HandOverCase {"other_typed_label", payment("other", 5000), QStringLiteral("Vales"),
                                  SalePaymentHandOver {.paymentType = QStringLiteral("other"),
                                                       .otherAmountCents = 5000,
                                                       .otherLabel = QStringLiteral("Vales")}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
