#include "repositories/layaway_repository.h"
#include "repositories/product_repository.h"
#include "stored_sale_fixture.h"
#include "support/case_name.h"

#include <ostream>

namespace korvel::test {
namespace {

/** What happened around the merge of the duplicate into the kept product. */
enum class History
{
    plainMerge,
    keptSharesAFamilyStock,
    duplicateEmptyAtMerge,
    keptMergedAgain,
    duplicateRestored,
    mergedByAnOlderVersion,
};

struct MergedReturnCase
{
    const char* name;
    History history;
    /** The product whose stock (or whose family's pool) takes the goods back. */
    const char* holder;
    /** Its stock after the merge, then after each good coming back. */
    std::vector<double> stock;
};

void PrintTo(const MergedReturnCase& row, std::ostream* out)
{
    *out << row.name;
}

/**
 * Before the merge, 3 of the duplicate "Cola" (stock 10) were sold and 1 was laid away; the kept "Cola
 * 600" holds 5. After the merge one comes back by a return, the rest of the sale by its cancellation and
 * the layaway's piece by the layaway's cancellation.
 */
class MergedProductReturnsTest : public StoredSaleTest, public ::testing::WithParamInterface<MergedReturnCase>
{
protected:
    MergedProductReturnsTest()
    {
        db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
        db.execute(u"INSERT INTO families (id, name, inventory_mode) VALUES ('f-cola', 'Cola', 'shared')"_qs);
        const bool shared = GetParam().history == History::keptSharesAFamilyStock;
        duplicate = addProduct(u"Cola"_qs, {.priceCents = 1000, .stock = 10});
        kept = shared ? addProduct(
                   u"Cola 600"_qs,
                   {.priceCents = 1000, .stock = std::nullopt, .familyId = u"f-cola"_qs, .inventoryMode = u"shared"_qs})
                      : addProduct(u"Cola 600"_qs, {.priceCents = 1000, .stock = 5});
        if (shared)
            setFamilyStock(u"f-cola"_qs, 5);
        later = addProduct(u"Cola 600 ml"_qs, {.priceCents = 1000, .stock = 1});
        sale = sell({{duplicate, 3}});
        layaway = repositories.layaways().create(
            {.clientId = u"c-1"_qs, .deviceId = deviceId, .lines = {{duplicate, 1, 1000}}, .userId = userId});
        live();
    }

    /** The history of the case, ending with the duplicate merged away. */
    void live()
    {
        ProductRepository& catalog = repositories.products();
        if (GetParam().history == History::duplicateEmptyAtMerge)
            setStock(duplicate.id, 0);
        catalog.mergeProductIntoExisting(product(duplicate.id), product(kept.id));
        switch (GetParam().history) {
        case History::keptMergedAgain:
            catalog.mergeProductIntoExisting(product(kept.id), product(later.id));
            break;
        case History::duplicateRestored:
            catalog.unarchive(product(duplicate.id));
            break;
        case History::mergedByAnOlderVersion:
            db.execute(u"UPDATE audit_logs SET related_product_id = NULL"
                       " WHERE entity_type = 'product' AND field_name = 'archived'"_qs);
            break;
        default:
            break;
        }
    }

    double holderStock()
    {
        const QString holder = QString::fromUtf8(GetParam().holder);
        return holder == u"pool" ? bagOf(u"f-cola"_qs) : stockOf(u"p-"_qs + holder);
    }

    Product duplicate, kept, later;
    Sale sale;
    Layaway layaway;
};

TEST_P(MergedProductReturnsTest, GoodsComeBackWhereTheMergeSentTheStock)
{
    std::vector<double> seen {holderStock()};
    returnLines(sale, {{0, 1}});
    seen.push_back(holderStock());
    cancel(sale);
    seen.push_back(holderStock());
    repositories.layaways().cancel(deviceId, layaway, u"Ya no"_qs, shift.id, userId);
    seen.push_back(holderStock());
    EXPECT_EQ(seen, GetParam().stock);
    if (GetParam().history != History::duplicateRestored) {
        EXPECT_DOUBLE_EQ(stockOf(duplicate.id), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Merges, MergedProductReturnsTest,
    ::testing::Values(
        MergedReturnCase {"IntoTheKeptProduct", History::plainMerge, "Cola 600", {11, 12, 14, 15}},
        MergedReturnCase {"IntoTheKeptMembersFamilyPool", History::keptSharesAFamilyStock, "pool", {11, 12, 14, 15}},
        MergedReturnCase {"EvenWhenTheMergeMovedNoStock", History::duplicateEmptyAtMerge, "Cola 600", {5, 6, 8, 9}},
        MergedReturnCase {
            "ThroughALaterMergeOfTheKeptProduct", History::keptMergedAgain, "Cola 600 ml", {12, 13, 15, 16}},
        MergedReturnCase {"IntoTheDuplicateOnceRestored", History::duplicateRestored, "Cola", {0, 1, 3, 4}},
        MergedReturnCase {
            "AfterAMergeRecordedByAnOlderVersion", History::mergedByAnOlderVersion, "Cola 600", {11, 12, 14, 15}}),
    CaseName());

class MergedDuplicateSaleTest : public MergedProductReturnsTest
{
};

// An offline register that still lists the duplicate sells it and refunds it in one batch.
TEST_P(MergedDuplicateSaleTest, ALateSaleOfTheDuplicateAndItsCancellationLeaveTheStockAsItWas)
{
    const double before = holderStock();
    CheckoutRequest late;
    late.lines.push_back(CartLine {product(duplicate.id), 2, 0, std::nullopt, std::nullopt});
    late.paymentType = u"cash"_qs;
    late.registerId = shift.id;
    late.deviceId = deviceId;
    late.userId = userId;
    late.allowNegativeInventory = true;
    const Sale stored = sales().checkout(late);
    EXPECT_DOUBLE_EQ(holderStock(), before - 2);
    cancel(stored);
    EXPECT_DOUBLE_EQ(holderStock(), before);
    EXPECT_DOUBLE_EQ(stockOf(duplicate.id), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Merges, MergedDuplicateSaleTest,
    ::testing::Values(MergedReturnCase {"IntoTheKeptProduct", History::plainMerge, "Cola 600", {}},
                      MergedReturnCase {"IntoTheKeptMembersFamilyPool", History::keptSharesAFamilyStock, "pool", {}}),
    CaseName());

} // namespace
} // namespace korvel::test
