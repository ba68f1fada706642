/*
 * Checks the amounts a receipt shows once lines have been returned. Each call gives the discount,
 * then per-line lists of subtotals, refunded cents, returned quantities and sold quantities, then
 * the total; a resulting line holds charged cents, quantity left and subtotal left. The lists run
 * in parallel and must have equal lengths.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/sale_receipt_amounts.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(SaleReceiptAmountsTest, WithoutReturnsEveryLineKeepsItsStoredAmounts)
{
    // Two lines of 1000 and 2000 with a discount of 300: charged 900 and 1800.
    const SaleReceiptAmounts amounts = calculateSaleReceiptAmounts(300, {1000, 2000}, {0, 0}, {0, 0}, {1, 2}, 2700);
    EXPECT_EQ(amounts.lines, (QList<SaleReceiptLine> {{900, 1, 1000}, {1800, 2, 2000}}));
    EXPECT_EQ(amounts.refundedCents, 0);
    EXPECT_EQ(amounts.netTotalCents, 2700);
    EXPECT_EQ(amounts.remainingSubtotalCents, 3000);
    EXPECT_EQ(amounts.remainingDiscountCents, 300);
}

TEST(SaleReceiptAmountsTest, AFullyReturnedLineDropsOut)
{
    // The net is 2700 - 900 = 1800, and the discount left is the remaining subtotal of 2000 less
    // that net, 200.
    const SaleReceiptAmounts amounts = calculateSaleReceiptAmounts(300, {1000, 2000}, {900, 0}, {1, 0}, {1, 2}, 2700);
    // The returned line stays as a row of zeros, so positions still match the lines of the sale.
    EXPECT_EQ(amounts.lines, (QList<SaleReceiptLine> {{0, 0, 0}, {1800, 2, 2000}}));
    EXPECT_EQ(amounts.refundedCents, 900);
    EXPECT_EQ(amounts.netTotalCents, 1800);
    EXPECT_EQ(amounts.remainingSubtotalCents, 2000);
    EXPECT_EQ(amounts.remainingDiscountCents, 200);
}

TEST(SaleReceiptAmountsTest, APartReturnKeepsItsShareOfTheDiscount)
{
    // Half of the 4 units are back: the subtotal is 1200 * 2 / 4 = 600, the charge 1000 - 500 =
    // 500, and the discount left 100.
    const SaleReceiptAmounts amounts = calculateSaleReceiptAmounts(200, {1200}, {500}, {2}, {4}, 1000);
    EXPECT_EQ(amounts.lines, (QList<SaleReceiptLine> {{500, 2, 600}}));
    EXPECT_EQ(amounts.netTotalCents, 500);
    EXPECT_EQ(amounts.remainingSubtotalCents, 600);
    EXPECT_EQ(amounts.remainingDiscountCents, 100);
}

TEST(SaleReceiptAmountsTest, RefundsBeyondTheTotalNeverGiveANegativeNet)
{
    // The first line was charged 1000 but refunded 1200, so the other 200 come off the second
    // line: 500 - 200 = 300, equal to the net.
    const SaleReceiptAmounts amounts = calculateSaleReceiptAmounts(0, {1000, 500}, {1200, 0}, {1, 0}, {1, 1}, 1500);
    EXPECT_EQ(amounts.netTotalCents, 300);
    EXPECT_EQ(amounts.lines[1], (SaleReceiptLine {300, 1, 300})) << "the gap is taken from the largest line left";
    const SaleReceiptAmounts all = calculateSaleReceiptAmounts(0, {1000}, {5000}, {0}, {1}, 1000);
    EXPECT_EQ(all.netTotalCents, 0);
    EXPECT_EQ(all.lines[0].chargedCents, 0);
}

TEST(SaleReceiptAmountsTest, ListsOfDifferentLengthsAreRefused)
{
    try {
        calculateSaleReceiptAmounts(0, {1000, 500}, {0}, {0, 0}, {1, 1}, 1500);
        FAIL() << "expected an argument error";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Los renglones de la venta no coinciden."));
    }
}
