/*
 * Checks how a sale, its lines and its return rows turn into the amounts for a receipt, and how
 * much money counts as received for each payment type. The three builders fill a few fields and
 * leave the others value-initialised, so a test states just the figures it needs. Everything runs
 * on plain structs, without a database.
 */
#include "database/sale_receipt_amounts_for.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

Sale saleOf(const QString& paymentType, qint64 totalCents)
{
    Sale sale {};
    sale.id = u"s1"_s;
    sale.paymentType = paymentType;
    sale.totalCents = totalCents;
    sale.subtotalCents = totalCents;
    sale.status = u"completed"_s;
    return sale;
}

SaleItem itemOf(const QString& id, double quantity, qint64 subtotalCents)
{
    SaleItem item {};
    item.id = id;
    item.saleId = u"s1"_s;
    item.quantity = quantity;
    item.subtotalCents = subtotalCents;
    return item;
}

SaleReturn returnOf(const QString& itemId, double quantity, qint64 refundCents)
{
    SaleReturn row {};
    row.saleItemId = itemId;
    row.quantityReturned = quantity;
    row.refundCents = refundCents;
    return row;
}

} // namespace

TEST(SaleReceiptAmountsForTest, ReturnsAreSummedPerLine)
{
    Sale sale = saleOf(u"cash"_s, 3000);
    const QList<SaleItem> items = {itemOf(u"a"_s, 4, 2000), itemOf(u"b"_s, 1, 1000)};
    // Line a is returned in two rows: 4 - 1 - 1 leaves 2 units and 2000 - 500 - 500 leaves 1000
    // cents. Line b has no return and keeps 1 unit and 1000 cents, so the net total is 3000 - 1000
    // = 2000.
    const SaleReceiptAmounts amounts
        = saleReceiptAmountsFor(sale, items, {returnOf(u"a"_s, 1, 500), returnOf(u"a"_s, 1, 500)});
    EXPECT_EQ(amounts.lines, (QList<SaleReceiptLine> {{1000, 2, 1000}, {1000, 1, 1000}}));
    EXPECT_EQ(amounts.netTotalCents, 2000);
}

TEST(SaleReceiptAmountsForTest, ACancelledSaleWithoutItsReturnRowsKeepsNothing)
{
    Sale sale = saleOf(u"cash"_s, 3000);
    sale.status = u"cancelled"_s;
    const QList<SaleItem> items = {itemOf(u"a"_s, 4, 2000), itemOf(u"b"_s, 1, 1000)};
    const SaleReceiptAmounts amounts = saleReceiptAmountsFor(sale, items, {});
    EXPECT_EQ(amounts.lines, QList<SaleReceiptLine>(2));
    EXPECT_EQ(amounts.refundedCents, 3000);
    EXPECT_EQ(amounts.netTotalCents, 0);
    EXPECT_EQ(amounts.remainingSubtotalCents, 0);

    // With complete return rows the refund stays 3000 and does not become 6000: the cancelled
    // status and the rows are not added together.
    const SaleReceiptAmounts returned
        = saleReceiptAmountsFor(sale, items, {returnOf(u"a"_s, 4, 2000), returnOf(u"b"_s, 1, 1000)});
    EXPECT_EQ(returned.refundedCents, 3000);
    EXPECT_EQ(returned.netTotalCents, 0);
}

TEST(SaleReceiptAmountsForTest, ReceivedTotalByPaymentType)
{
    struct Case
    {
        const char* type;
        std::optional<qint64> tendered, cash, card, dollar, other;
        qint64 expected;
    };
    // Cash without a tendered amount falls back to the total of 8750. In the first mixed case the
    // tendered 3000 takes the place of the 2000 in cash, giving 3000 + 4000 + 2000 = 9000; without
    // it the parts add up to 2000 + 4000 = 6000.
    const Case cases[] = {
        {"cash", 10000, {}, {}, {}, {}, 10000},      {"cash", {}, {}, {}, {}, {}, 8750},
        {"dollar", 17500, {}, {}, 17500, {}, 17500}, {"card", {}, {}, {}, {}, {}, 8750},
        {"card", {}, {}, 8000, {}, {}, 8000},        {"mixed", 3000, 2000, 4000, 2000, {}, 9000},
        {"mixed", {}, 2000, 4000, {}, {}, 6000},     {"other", {}, {}, {}, {}, 8750, 8750},
        {"credit", {}, {}, {}, {}, {}, 8750},        {"transfer", 9000, {}, {}, {}, {}, 9000},
    };
    for (const Case& c : cases) {
        Sale sale = saleOf(QString::fromUtf8(c.type), 8750);
        sale.tenderedCents = c.tendered;
        sale.cashAmountCents = c.cash;
        sale.cardAmountCents = c.card;
        sale.dollarAmountCents = c.dollar;
        sale.otherAmountCents = c.other;
        EXPECT_EQ(receivedTotalForSale(sale), c.expected) << c.type;
    }
}
