/*
 * Checks how one product is merged into another and how products waiting for review are confirmed,
 * by reading the database back after each repository call. A fixture builds the same pair of
 * products for each test; a case then adds codes, stock or a product state, runs the merge and
 * compares tables and audit rows. Setup goes partly through raw SQL, so it can write states
 * directly and leave out the repository's own logic. The product structs are copies from the
 * moment they were read, so results are checked through a fresh read, never through the struct
 * handed to the merge. Refusal tests also compare what was there before, because a refused merge
 * must leave codes, stock and the archived flag as they were.
 */
#include "product_test_fixture.h"

#include <QStringList>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** A duplicate "Coca Cola" waiting for review and a kept "Coca-Cola", without codes unless a case adds them. */
class ProductReviewTest : public ProductTest
{
protected:
    // The status is written by SQL after creation, so the struct is read again at the end; without
    // that, the member would still carry the status it was created with.
    ProductReviewTest()
    {
        duplicate = create(u"Coca Cola"_s);
        target = create(u"Coca-Cola"_s);
        db.execute(u"UPDATE products SET review_status = 'pending_review' WHERE id = ?"_s, {duplicate.id});
        duplicate = reread(duplicate);
    }

    /** Codes are written directly so that their ids fix the order the merge walks them in. */
    void addCodes(const Product& product, const QStringList& codes)
    {
        // Each entry has the form "code|type" and is split at every bar, so a code in a test must
        // not contain one, and an entry without a bar would have no parts[1].
        for (const QString& entry : codes) {
            const QStringList parts = entry.split(u'|');
            // The counter runs on across both products, giving c1, c2 and so on in order of
            // writing. The ids compare as text, where c10 comes before c2, so the order holds for
            // up to nine codes in a test.
            db.execute(u"INSERT INTO product_codes (id, product_id, code, code_type) VALUES (?, ?, ?, ?)"_s,
                       {QString(u"c"_s + QString::number(++codeIds)), product.id, parts[0], parts[1]});
        }
    }

    /** "code|type" of the product's active codes by id. */
    QStringList codesOf(const Product& product)
    {
        QStringList out;
        // Inactive rows are left out, so an empty list means that no active code remains, not that
        // the product has no code rows at all.
        for (const ProductCode& code : db.select<ProductCodesTable>(
                 u"SELECT * FROM product_codes WHERE product_id = ? AND active = 1 ORDER BY id"_s, {product.id}))
            out.append(code.code + u'|' + code.codeType);
        return out;
    }

    void setStock(const Product& product, std::optional<double> quantity)
    {
        // Deleting first lets the call replace an earlier quantity. With nullopt the product ends
        // up with no stock row, which the merge cases treat as a different start from a row
        // holding 0.
        db.execute(u"DELETE FROM product_stock WHERE product_id = ?"_s, {product.id});
        if (quantity)
            db.execute(u"INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"_s,
                       {QString(u"s-"_s + product.id), product.id, *quantity});
    }

    std::optional<double> stockOf(const Product& product)
    {
        // An empty result stands for a missing row, so a test can tell "no stock row" from a
        // quantity of 0.0.
        const std::optional<SqlValue> value
            = db.scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {product.id});
        return value ? std::optional(value->toReal()) : std::nullopt;
    }

    std::vector<AuditLog> stockRows()
    {
        // Row order is the order of writing, which the stock test needs: it expects the
        // duplicate's row at index 0 and the target's at index 1.
        return db.select<AuditLogsTable>(
            u"SELECT * FROM audit_logs WHERE entity_type = 'product_stock' ORDER BY rowid"_s);
    }

    // Passes the members as they were last read. A test that changes a product after the
    // constructor therefore hands the merge an outdated struct, which the deleted-duplicate test
    // does on purpose.
    void merge() { products().mergeProductIntoExisting(duplicate, target); }

    Product duplicate;
    Product target;
    int codeIds = 0;
};

// --- Codes ---

struct CodeCase
{
    // Becomes the suffix of the test's name, so GoogleTest needs it to be unique in the suite and
    // made of letters, digits and underscores.
    const char* name;
    QStringList duplicateCodes, targetCodes;
    // Listed in id order, so the target's own codes come before those that moved, and the type
    // after the bar shows whether a main code was demoted.
    QStringList targetAfter;
    /** How many "code" history rows the target gets. */
    int codeRows;
};

class MergeCodesTest : public ProductReviewTest, public testing::WithParamInterface<CodeCase>
{ };

// For "MainOnBothSides", X gets id c1 on the target and Y gets c2 on the duplicate. After the
// merge the target lists X still as upc_primary and Y as upc_previous, with one history row for Y.
TEST_P(MergeCodesTest, MovesTheCodesByKeyAndDemotesASecondMainCode)
{
    const CodeCase& c = GetParam();
    addCodes(target, c.targetCodes);
    addCodes(duplicate, c.duplicateCodes);
    merge();
    EXPECT_EQ(codesOf(target), c.targetAfter);
    // Holds for dropped codes too: a code the target already has must not stay active on the
    // archived duplicate.
    EXPECT_TRUE(codesOf(duplicate).isEmpty());
    int codeRows = 0;
    for (const AuditLog& row : productRows(target.id)) {
        // The target's history also holds other rows, such as the one for its creation, so only
        // the "code" rows are counted.
        if (row.fieldName != u"code"_s)
            continue;
        ++codeRows;
        EXPECT_EQ(row.reason, u"Código transferido desde Coca Cola"_s);
        EXPECT_EQ(row.userId, u"u-1"_s);
    }
    EXPECT_EQ(codeRows, c.codeRows);
}

// History rows follow the codes that move, not those the duplicate had: X1 and x1 count as one
// code, so the first moves with one row and the second adds none, while A1 and A2 both move and
// give two rows.
INSTANTIATE_TEST_SUITE_P(
    Codes, MergeCodesTest,
    testing::Values(
        // The target's code is written first, so it has the lower id.
        CodeCase {"SameCodeInOtherCaseAndBlanksIsDropped", {u"ABC|upc_primary"_s}, {u"abc |upc_primary"_s},
                  {u"abc |upc_primary"_s}, 0},
        CodeCase {"TwoCasesOfOneCodeMoveOnce", {u"X1|upc_alternate"_s, u"x1|upc_alternate"_s}, {},
                  {u"X1|upc_alternate"_s}, 1},
        CodeCase {"MainOnBothSidesKeepsTheTargetsMain", {u"Y|upc_primary"_s}, {u"X|upc_primary"_s},
                  {u"X|upc_primary"_s, u"Y|upc_previous"_s}, 1},
        CodeCase {"FirstOfTwoMainsStaysMainOnATargetWithout", {u"A1|upc_primary"_s, u"A2|upc_primary"_s}, {},
                  {u"A1|upc_primary"_s, u"A2|upc_previous"_s}, 2},
        CodeCase {"NoMainOnEitherSidePassesTypesThrough", {u"B1|upc_previous"_s, u"B2|internal"_s},
                  {u"T1|internal"_s}, {u"T1|internal"_s, u"B1|upc_previous"_s, u"B2|internal"_s}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

// The conflict is between k2 and the K2 of a third product, so it also shows that codes of other
// products are compared without regard to case. K1 has a lower id than k2 and K3 a higher one, so
// a merge walking by id has already handled K1 when it fails and must take that back.
TEST_F(ProductReviewTest, AConflictOnTheSecondOfThreeCodesRollsEverythingBack)
{
    const Product third = create(u"Pepsi"_s);
    addCodes(third, {u"K2|upc_primary"_s});
    addCodes(duplicate, {u"K1|upc_primary"_s, u"k2|upc_previous"_s, u"K3|upc_previous"_s});
    setStock(duplicate, 4);
    EXPECT_THROW(merge(), ProductCodeConflict);
    EXPECT_EQ(codesOf(duplicate), (QStringList {u"K1|upc_primary"_s, u"k2|upc_previous"_s, u"K3|upc_previous"_s}));
    EXPECT_TRUE(codesOf(target).isEmpty());
    EXPECT_EQ(stockOf(duplicate), 4.0);
    EXPECT_FALSE(reread(duplicate).archived);
    EXPECT_TRUE(productRows(target.id).size() == 1); // only its creation
}

TEST_F(ProductReviewTest, MergingAProductIntoItselfIsRefusedBeforeAnyWrite)
{
    // A try block is used instead of EXPECT_THROW so that the message can be compared too. FAIL
    // returns from the test, and an exception of another type is not caught here and fails it as
    // well.
    try {
        products().mergeProductIntoExisting(duplicate, duplicate);
        FAIL() << "merged into itself";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), u"El producto origen y destino deben ser distintos"_s);
    }
    EXPECT_FALSE(reread(duplicate).archived);
}

// --- Merges that would leave the goods with no live product ---

/** What became of the kept product before the owner merges the duplicate into it. */
enum class TargetState
{
    // Nothing happens to the target; this is the control that shows the checks do not refuse an
    // ordinary merge.
    live,
    archivedByHand,
    deleted,
    /** The target was merged into the duplicate. */
    cycleOfTwo,
    /** The target was merged into a third product, and that one into the duplicate. */
    cycleOfThree,
};

/** Which rows the merge is given: the ones a review card read before anything happened, or fresh ones. */
enum class RowsAsRead
{
    // Uses the structs from the fixture's constructor, whose fields still show a live target. A
    // refusal here can only come from what the merge reads in the database.
    beforeTheEarlierWrites,
    afterThem,
};

struct DeadMergeCase
{
    const char* name;
    TargetState state;
    RowsAsRead rows;
    /** The refusal; empty when the merge goes ahead. */
    QString refusal;
};

class DeadMergeTest : public ProductReviewTest, public testing::WithParamInterface<DeadMergeCase>
{
};

// Each case first brings the target into its state, then picks the structs to pass, then records
// stock and audit count, and only then merges. The recording has to come after the setup, because
// the earlier archive, delete and merge calls change those values themselves.
TEST_P(DeadMergeTest, AMergeThatLeavesNoLiveProductIsRefusedBeforeAnyWrite)
{
    const DeadMergeCase& c = GetParam();
    const Product third = create(u"Coca Cola 600"_s);
    // All three start at 10, so totals show which merges ran: the live case ends with 20 on the
    // target, while the cycles leave 20 or 30 on the duplicate before the last merge.
    setStock(duplicate, 10);
    setStock(target, 10);
    setStock(third, 10);
    addCodes(duplicate, {u"750100|upc_primary"_s});
    switch (c.state) {
    case TargetState::live:
        break;
    case TargetState::archivedByHand:
        products().archive(target, u"Ya no se vende"_s);
        break;
    case TargetState::deleted:
        products().deleteProduct(target, u"Sin uso"_s);
        break;
    case TargetState::cycleOfTwo:
        products().mergeProductIntoExisting(target, duplicate);
        break;
    case TargetState::cycleOfThree:
        // The target's 10 go to the third product, which then holds 20, and those go on to the
        // duplicate, which ends with 30. The third is read again in between because the first
        // merge may have changed its row.
        products().mergeProductIntoExisting(target, third);
        products().mergeProductIntoExisting(reread(third), duplicate);
        break;
    }
    const Product given = c.rows == RowsAsRead::afterThem ? reread(duplicate) : duplicate;
    // A deleted target is not read again but passed as first read, which is why the suite has no
    // "read again" case for it.
    const Product into = c.rows == RowsAsRead::afterThem && c.state != TargetState::deleted ? reread(target) : target;
    const double duplicateStock = *stockOf(duplicate);
    const int auditRows = db.scalar(u"SELECT count(*) FROM audit_logs"_s)->toInteger();
    try {
        products().mergeProductIntoExisting(given, into);
        // Reached only when nothing was thrown, so it fails if a refusal was expected. In a live
        // case the reverse holds: an unexpected StateError has its message compared with an empty
        // text and fails there.
        EXPECT_TRUE(c.refusal.isEmpty()) << "merged";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), c.refusal);
    }
    if (c.refusal.isEmpty()) {
        EXPECT_TRUE(reread(duplicate).archived);
        EXPECT_EQ(stockOf(target), 20.0);
        return;
    }
    // Archiving the duplicate here would leave both products archived, with the stock and the code
    // on one that is no longer offered.
    EXPECT_FALSE(reread(duplicate).archived) << "the goods keep a live product";
    EXPECT_EQ(stockOf(duplicate), duplicateStock);
    EXPECT_EQ(codesOf(duplicate), QStringList {u"750100|upc_primary"_s});
    // An equal count shows that the refused merge left no history row behind, not even for a step
    // before the refusal.
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM audit_logs"_s)->toInteger(), auditRows);
}

const QString archivedTarget
    = u"No se puede unir «Coca Cola» con «Coca-Cola»: «Coca-Cola» está archivado; restáuralo o elige un producto "
      "vigente."_s;
const QString deletedTarget
    = u"No se puede unir «Coca Cola» con «Coca-Cola»: «Coca-Cola» ya fue eliminado; elige un producto vigente."_s;
// Names only the two products of the refused merge, so the cycle through "Coca Cola 600" gives the
// same text as the direct one.
const QString circle
    = u"No se puede unir «Coca Cola» con «Coca-Cola»: «Coca-Cola» ya se unió con «Coca Cola» y los dos quedarían "
      "archivados."_s;

INSTANTIATE_TEST_SUITE_P(
    TargetStates, DeadMergeTest,
    testing::Values(
        DeadMergeCase {"LiveAsReadBefore", TargetState::live, RowsAsRead::beforeTheEarlierWrites, {}},
        DeadMergeCase {"LiveReadAgain", TargetState::live, RowsAsRead::afterThem, {}},
        DeadMergeCase {"ArchivedAsReadBefore", TargetState::archivedByHand, RowsAsRead::beforeTheEarlierWrites,
                       archivedTarget},
        DeadMergeCase {"ArchivedReadAgain", TargetState::archivedByHand, RowsAsRead::afterThem, archivedTarget},
        DeadMergeCase {"DeletedAsReadBefore", TargetState::deleted, RowsAsRead::beforeTheEarlierWrites, deletedTarget},
        DeadMergeCase {"CycleOfTwoAsReadBefore", TargetState::cycleOfTwo, RowsAsRead::beforeTheEarlierWrites, circle},
        DeadMergeCase {"CycleOfTwoReadAgain", TargetState::cycleOfTwo, RowsAsRead::afterThem, circle},
        DeadMergeCase {"CycleOfThreeAsReadBefore", TargetState::cycleOfThree, RowsAsRead::beforeTheEarlierWrites,
                       circle},
        DeadMergeCase {"CycleOfThreeReadAgain", TargetState::cycleOfThree, RowsAsRead::afterThem, circle}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProductReviewTest, ADuplicateDeletedSinceItWasListedIsRefused)
{
    // The member is not read again after this, so merge() passes a product that looks live.
    products().deleteProduct(duplicate, u"Sin uso"_s);
    try {
        merge();
        FAIL() << "merged a deleted product";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"No se puede unir «Coca Cola» con «Coca-Cola»: el primero ya fue eliminado."_s);
    }
    EXPECT_FALSE(reread(target).archived);
    EXPECT_EQ(productRows(target.id).size(), 1u);
}

// --- Stock ---

struct StockCase
{
    const char* name;
    // nullopt means that the product has no stock row, while 0 means a row holding zero; both
    // leave the target alone.
    std::optional<double> duplicateStock, targetStock;
    std::optional<double> targetAfter;
    /** "old>new movement" of the duplicate's row then the target's; empty when no stock moves. */
    QStringList rows;
};

class MergeStockTest : public ProductReviewTest, public testing::WithParamInterface<StockCase>
{ };

TEST_P(MergeStockTest, MovesTheDuplicatesStockWithTwoRowsAndArchivesIt)
{
    const StockCase& c = GetParam();
    setStock(duplicate, c.duplicateStock);
    setStock(target, c.targetStock);
    merge();
    EXPECT_EQ(stockOf(target), c.targetAfter);
    // Checked only if a row existed. A row that started at 3, -2 or 0 must end at zero, so the
    // same goods are not counted on both products.
    if (c.duplicateStock)
        EXPECT_EQ(stockOf(duplicate), 0.0);
    QStringList rows;
    for (const AuditLog& row : stockRows())
        rows.append(row.oldValue.value_or(u""_s) + u'>' + row.newValue.value_or(u""_s) + u' '
                    + row.movementType.value_or(u""_s));
    EXPECT_EQ(rows, c.rows);
    // The rows are indexed only when the case expects a transfer. Only the row on the duplicate's
    // side links the other product; the target's row names it in the reason text alone.
    if (!c.rows.isEmpty()) {
        const std::vector<AuditLog> written = stockRows();
        EXPECT_EQ(written[0].entityId, duplicate.id);
        EXPECT_EQ(written[0].relatedProductId, target.id);
        EXPECT_EQ(written[0].reason, u"Existencia transferida a Coca-Cola"_s);
        EXPECT_EQ(written[1].entityId, target.id);
        EXPECT_FALSE(written[1].relatedProductId);
        EXPECT_EQ(written[1].reason, u"Unión de producto duplicado (Coca Cola)"_s);
    }
    // The merge also settles the review: the duplicate was pending and ends as confirmed, besides
    // being archived and inactive.
    const Product merged = reread(duplicate);
    EXPECT_TRUE(merged.archived);
    EXPECT_FALSE(merged.active);
    EXPECT_EQ(merged.reviewStatus, u"confirmed"_s);
    const std::vector<AuditLog> archivedRows = productRows(duplicate.id);
    EXPECT_EQ(archivedRows.back().reason, u"Producto unido con Coca-Cola"_s);
}

// The movement follows the sign of the change, not the role of the product. Moving -2 raises the
// duplicate from -2 to 0, so its row is adjustment_in, and takes the target from 0 to -2, so that
// one is adjustment_out. A target without a row counts as 0 and gets one.
INSTANTIATE_TEST_SUITE_P(
    Stock, MergeStockTest,
    testing::Values(StockCase {"AddsToTheTargetsStock", 3, 10, 13,
                               {u"3.0>0.0 adjustment_out"_s, u"10.0>13.0 adjustment_in"_s}},
                    StockCase {"NegativeStockCreatesTheTargetsRow", -2, std::nullopt, -2,
                               {u"-2.0>0.0 adjustment_in"_s, u"0.0>-2.0 adjustment_out"_s}},
                    StockCase {"ZeroStockTouchesNothing", 0, 7, 7, {}},
                    StockCase {"NoStockRowTouchesNothing", std::nullopt, 7, 7, {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct MedicineCase
{
    const char* name;
    // Picks which side gets the medicine row; false puts it on the target, as either side alone is
    // enough to block the transfer.
    bool duplicateIsMedicine;
    double duplicateStock;
    bool merges;
};

class MergeMedicineTest : public ProductReviewTest, public testing::WithParamInterface<MedicineCase>
{ };

TEST_P(MergeMedicineTest, AMedicinesStockDoesNotMoveWithoutItsLots)
{
    const MedicineCase& c = GetParam();
    const Product& medicine = c.duplicateIsMedicine ? duplicate : target;
    db.execute(u"INSERT INTO medicine_products (product_id) VALUES (?)"_s, {medicine.id});
    addCodes(duplicate, {u"M1|upc_primary"_s});
    setStock(duplicate, c.duplicateStock);
    setStock(target, 5);
    // With zero stock there is nothing to transfer, so the lot rule does not apply and the merge
    // goes through.
    if (c.merges) {
        merge();
        EXPECT_TRUE(reread(duplicate).archived);
        return;
    }
    try {
        merge();
        FAIL() << "merged";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"Este producto se controla por lotes desde Medicamentos."_s);
    }
    EXPECT_FALSE(reread(duplicate).archived);
    // The code is checked as well as the stock, because a refusal over stock must not leave codes
    // already moved.
    EXPECT_EQ(codesOf(duplicate), QStringList {u"M1|upc_primary"_s});
    EXPECT_EQ(stockOf(target), 5.0);
    EXPECT_TRUE(stockRows().empty());
}

INSTANTIATE_TEST_SUITE_P(Medicines, MergeMedicineTest,
                         testing::Values(MedicineCase {"DuplicateWithStockRefused", true, 2, false},
                                         MedicineCase {"TargetWithDuplicateStockRefused", false, 2, false},
                                         MedicineCase {"DuplicateAtZeroMerges", true, 0, true},
                                         MedicineCase {"TargetWithDuplicateAtZeroMerges", false, 0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Confirming ---

TEST_F(ProductReviewTest, ConfirmingWritesTheStatusWithItsRowOnce)
{
    ASSERT_EQ(namesOf(products().watchPendingReview()), QStringList {u"Coca Cola"_s});
    // Moves the clock on from creation, so an updatedAt equal to now can only come from the
    // confirmation.
    advance(30);
    products().setReviewStatus(duplicate);
    EXPECT_EQ(reread(duplicate).reviewStatus, u"confirmed"_s);
    EXPECT_EQ(reread(duplicate).updatedAt, now);
    EXPECT_TRUE(products().watchPendingReview().empty());
    const std::vector<AuditLog> rows = productRows(duplicate.id);
    EXPECT_EQ(rows.back().fieldName, u"reviewStatus"_s);
    EXPECT_EQ(rows.back().oldValue, u"pending_review"_s);
    EXPECT_EQ(rows.back().newValue, u"confirmed"_s);
    EXPECT_EQ(rows.back().reason, u"Revisión de artículo"_s);

    // Already confirmed: nothing more.
    const qint64 before = count(u"audit_logs"_s);
    // Passes a fresh struct that already says confirmed; the count must stay the same, so a
    // repeated confirmation adds no history.
    products().setReviewStatus(reread(duplicate));
    EXPECT_EQ(count(u"audit_logs"_s), before);
}

TEST_F(ProductReviewTest, ConfirmAllTakesEveryPendingProductWithoutRowsAndNothingWhenNoneWaits)
{
    const Product second = create(u"Fanta"_s);
    const Product archived = create(u"Sprite"_s);
    db.execute(u"UPDATE products SET review_status = 'pending_review' WHERE id IN (?, ?)"_s, {second.id, archived.id});
    // This product is pending and archived at once: the pending list leaves it out, and the bulk
    // confirmation must skip it as well.
    db.execute(u"UPDATE products SET archived = 1 WHERE id = ?"_s, {archived.id});
    EXPECT_EQ(namesOf(products().watchPendingReview()), (QStringList {u"Coca Cola"_s, u"Fanta"_s}));
    const qint64 before = count(u"audit_logs"_s);
    products().confirmAllPendingReviews();
    EXPECT_TRUE(products().watchPendingReview().empty());
    EXPECT_EQ(reread(archived).reviewStatus, u"pending_review"_s);
    EXPECT_EQ(count(u"audit_logs"_s), before);

    // The clock moves before the second call, so if that call touched products already confirmed,
    // updatedAt would equal the new now.
    advance(30);
    products().confirmAllPendingReviews();
    EXPECT_NE(reread(second).updatedAt, now);
}

} // namespace
