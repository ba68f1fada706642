/*
 * Exercises how products in a family of mode "shared" sell from one pool held by the family
 * instead of from their own stock row. The base fixture builds such a family holding 3 with one
 * member; derived fixtures add parameters or a leftover own row. A test moves stock through the
 * repositories, then compares the pool, the members' own rows and, where it matters, the audit
 * rows written since. Products and families are copies, so they are read again after a change of
 * mode or family.
 */
#include "product_test_fixture.h"
#include "repositories/family_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/inventory_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/watched_products_repository.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** A shared-stock family "Frijol negro" whose pool holds 3, with one member already selling from it. */
class SharedFamilyStockTest : public ProductTest
{
protected:
    SharedFamilyStockTest()
    {
        frijol = families().create({.name = u"Frijol negro"_s, .inventoryMode = u"shared"_s});
        member = create(u"Frijol negro 1kg"_s);
        member = assign(member);
        inventory().adjustFamilyStock(frijol.id, u"Entrada de inventario"_s, 3);
    }

    FamilyRepository& families() { return repositories.families(); }
    InventoryRepository& inventory() { return repositories.inventory(); }

    /** What the family detail's "Asignar" does. */
    Product assign(const Product& product, const std::optional<QString>& familyId = {})
    {
        // Starting from the product's present values leaves the family as the one field this edit
        // changes. An empty familyId means frijol, so this helper can't take a product out of its
        // family; the leaving test builds its own edit.
        ProductEdit edit = unchanged(product);
        edit.familyId = familyId.value_or(frijol.id);
        products().update(product, edit, u"Asignado a familia Frijol negro"_s);
        return reread(product);
    }

    void setOwnStock(const Product& product, double quantity)
    {
        // Written straight to the table, so it leaves no audit row and reaches the product's own
        // row even for a member, where the repository would change the pool. The UPDATE has no
        // effect if the product has no stock row yet.
        db.execute(u"UPDATE product_stock SET quantity = ? WHERE product_id = ?"_s, {quantity, product.id});
    }

    double pool() { return inventory().watchSharedFamilyBag(frijol.id); }

    /** "entity old>new movement related" of the stock rows written after @p afterRow. */
    QStringList stockRowsAfter(qint64 afterRow)
    {
        // Rows of every product and family are taken, so a stray stock write fails the comparison,
        // and rowid order shows which side was written first. A missing related product prints as
        // "-", the fixture's member as "member" and another product as its raw id, giving for
        // instance "family_stock 3.0>12.0 receipt member".
        QStringList out;
        for (const AuditLog& row : db.select<AuditLogsTable>(
                 u"SELECT * FROM audit_logs WHERE field_name = 'quantity' AND rowid > ? ORDER BY rowid"_s, {afterRow}))
            out.append(row.entityType + u' ' + row.oldValue.value_or(QString()) + u'>'
                       + row.newValue.value_or(QString()) + u' ' + row.movementType.value_or(QString()) + u' '
                       + (row.relatedProductId == member.id ? u"member"_s : row.relatedProductId.value_or(u"-"_s)));
        return out;
    }

    // Taken before a move and passed to stockRowsAfter(), whose comparison is strict. An empty log
    // gives 0, which lets later rows through.
    qint64 lastRow() { return db.scalar(u"SELECT coalesce(max(rowid), 0) FROM audit_logs"_s)->toInteger(); }

    Family frijol;
    Product member;
};

// Two members share one pool instead of splitting it: 3 held, 2 brought by the second and 19
// received make 24 for each of them.
TEST_F(SharedFamilyStockTest, AssignedProductsSellWhatTheFamilyReceives)
{
    Product half = create(u"Frijol negro 500g"_s);
    setOwnStock(half, 2);
    const qint64 before = lastRow();
    half = assign(half);
    EXPECT_EQ(half.inventoryMode, u"shared"_s);
    EXPECT_EQ(member.inventoryMode, u"shared"_s);
    // Its own 2 joined the pool, with a row on each side.
    EXPECT_EQ(pool(), 5.0);
    EXPECT_EQ(inventory().getProductQuantity(half.id), 0.0);
    // The withdrawal from the product comes first and names no related product; the family's row
    // follows and names the product that brought the stock.
    EXPECT_EQ(stockRowsAfter(before),
              (QStringList {u"product_stock 2.0>0.0 adjustment_out -"_s,
                            u"family_stock 3.0>5.0 adjustment_in "_s + half.id}));

    inventory().adjustFamilyStock(frijol.id, u"Entrada de inventario por familia"_s, 19);
    for (const Product& product : {member, half}) {
        EXPECT_EQ(inventory().getSellableQuantity(product), 24.0);
        EXPECT_NO_THROW(inventory().ensureSellableQuantity(product, 24));
    }
    EXPECT_EQ(inventory().watchFamilyQuantity(*families().getById(frijol.id)), 24.0);
}

struct MemberMoveCase
{
    const char* name;
    std::function<void(InventoryRepository&, const QString& productId)> move;
    double poolAfter;
    QString row; // "old>new movement" of the family's row
};

class SharedMemberMoveTest : public SharedFamilyStockTest, public testing::WithParamInterface<MemberMoveCase>
{
};

// Calls that name a product must land in the family's pool once that product is a shared member.
// The member's own row stays at 0, and the single audit row is the family's, with the member as
// its related product.
TEST_P(SharedMemberMoveTest, MovesTheFamilysStockNamingTheMember)
{
    const MemberMoveCase& c = GetParam();
    const qint64 before = lastRow();
    c.move(inventory(), member.id);
    EXPECT_EQ(pool(), c.poolAfter);
    EXPECT_EQ(inventory().getSellableQuantity(member), c.poolAfter);
    EXPECT_EQ(inventory().getProductQuantity(member.id), 0.0);
    EXPECT_EQ(stockRowsAfter(before), QStringList {u"family_stock "_s + c.row + u" member"_s});
}

// No case passes a movement type, so the repository has to work it out. Adding 9 to 3 under an
// entry reason is a receipt, taking 1 off is adjustment_out, and an exact count is an adjustment
// by its direction: 1 lies below the 3 held and 7 above.
INSTANTIATE_TEST_SUITE_P(
    Moves, SharedMemberMoveTest,
    testing::Values(MemberMoveCase {"ReceiptFromTheNetwork",
                                    [](InventoryRepository& r, const QString& id) {
                                        r.adjustProductStock(id, u"Entrada de inventario: proveedor (caja conectada)"_s,
                                                             9);
                                    },
                                    12, u"3.0>12.0 receipt"_s},
                    MemberMoveCase {"AuditDifference",
                                    [](InventoryRepository& r, const QString& id) {
                                        r.adjustProductStock(id, u"Auditoria Korvel Inventario"_s, -1);
                                    },
                                    2, u"3.0>2.0 adjustment_out"_s},
                    MemberMoveCase {"CountBelowThePool",
                                    [](InventoryRepository& r, const QString& id) {
                                        r.setProductStockExact(id, 1, u"Fijar existencia exacta"_s);
                                    },
                                    1, u"3.0>1.0 adjustment_out"_s},
                    MemberMoveCase {"CountAboveThePool",
                                    [](InventoryRepository& r, const QString& id) {
                                        r.setProductStockExact(id, 7, u"Fijar existencia exacta"_s);
                                    },
                                    7, u"3.0>7.0 adjustment_in"_s}),
    [](const auto& row) { return std::string(row.param.name); });

// The family entry once took a pool of pieces from 12 to 12.5: half a bean bag nobody could sell.
TEST_F(SharedFamilyStockTest, APoolWhoseMembersAreAllSoldByThePieceMovesInWholePieces)
{
    const StockMoveOptions entry {.movementType = u"receipt"_s, .sourceType = u"inventory_entry"_s};
    // The first two are changes and the third is a target: 3 + 9.5 and the exact count both aim at
    // 12.5, so the rule is tested on both ways into the pool.
    const std::function<void()> refused[] = {
        [&] { inventory().adjustFamilyStock(frijol.id, u"Entrada de inventario"_s, 0.5, entry); },
        [&] { inventory().adjustFamilyStock(frijol.id, u"Entrada de inventario"_s, 9.5, entry); },
        [&] { inventory().setFamilyStockExact(frijol.id, 12.5, u"Fijar existencia exacta"_s); },
    };
    for (const std::function<void()>& move : refused) {
        try {
            move();
            ADD_FAILURE() << "a fraction of a piece reached the pool";
        } catch (const EntryBoundError& error) {
            EXPECT_EQ(error.message(), InventoryRepository::poolOfPiecesMessage());
        }
    }
    EXPECT_EQ(pool(), 3.0);

    // A tiny excess isn't a fraction of a piece: 3 + 9.0000001 is stored as 12.0, and the exact
    // comparison would notice a leftover 0.0000001.
    inventory().adjustFamilyStock(frijol.id, u"Entrada de inventario"_s, 9.0000001, entry);
    EXPECT_EQ(pool(), 12.0) << "stored as the whole number it stands for";
}

TEST_F(SharedFamilyStockTest, APoolWithAMemberSoldInBulkKeepsFractions)
{
    // One member sold by the kilogram is enough to let the pool hold fractions, even with the
    // fixture's member still in it. The 0.5 that a pool of pieces refuses now gives 3 + 0.5 = 3.5.
    Product loose = products().create({.name = u"Frijol negro a granel"_s, .salePriceCents = 3000, .unit = u"kg"_s});
    assign(loose);
    inventory().adjustFamilyStock(frijol.id, u"Entrada de inventario"_s, 0.5);
    EXPECT_EQ(pool(), 3.5);
    inventory().setFamilyStockExact(frijol.id, 12.25, u"Fijar existencia exacta"_s);
    EXPECT_EQ(pool(), 12.25);
}

TEST_F(SharedFamilyStockTest, MemberRemovalBeyondThePoolIsRefused)
{
    EXPECT_THROW(inventory().adjustProductStock(member.id, u"Ajuste"_s, -4), InsufficientInventoryException);
    EXPECT_EQ(pool(), 3.0);
}

TEST_F(SharedFamilyStockTest, MergingADuplicateIntoAMemberMovesItsStockIntoThePool)
{
    // The duplicate stays outside the family, so its 5 sit in its own row while the target sells
    // from the pool. The merge has to cross from one kind of stock to the other: 3 + 5 = 8.
    const Product duplicate = create(u"Frijol negro kilo"_s);
    setOwnStock(duplicate, 5);
    const qint64 before = lastRow();
    products().mergeProductIntoExisting(duplicate, member);
    EXPECT_EQ(pool(), 8.0);
    EXPECT_EQ(inventory().getSellableQuantity(reread(member)), 8.0);
    EXPECT_EQ(inventory().getProductQuantity(duplicate.id), 0.0);
    // Unlike an assignment, a merge names the member in both rows, so the withdrawal from the
    // duplicate can be followed to where the stock went.
    EXPECT_EQ(stockRowsAfter(before),
              (QStringList {u"product_stock 5.0>0.0 adjustment_out member"_s,
                            u"family_stock 3.0>8.0 adjustment_in member"_s}));
}

TEST_F(SharedFamilyStockTest, SwitchingModesMovesStockOnlyIntoThePoolAndSaysHowMuch)
{
    // stockMovedByModeChange() answers for the family as it stands, so it has to be asked before
    // update() changes the mode.
    const Family beans = *families().getById(frijol.id);
    // Leaving "shared": the pool stays in the family, unsold until it comes back.
    EXPECT_EQ(families().stockMovedByModeChange(beans, u"detailed"_s), 3.0);
    families().update(beans, {.name = beans.name, .inventoryMode = u"detailed"_s});
    EXPECT_EQ(reread(member).inventoryMode, u"detailed"_s);
    // The 3 reported above stay where they are: the member now sells from its own row and the pool
    // waits.
    EXPECT_EQ(pool(), 3.0);
    setOwnStock(member, 4);

    // Coming back: the member's own 4 join the pool.
    const Family detailed = *families().getById(frijol.id);
    EXPECT_EQ(families().stockMovedByModeChange(detailed, u"shared"_s), 4.0);
    // Asked of the same unchanged family as the line before: going from detailed to individual
    // involves no pool, so nothing moves.
    EXPECT_EQ(families().stockMovedByModeChange(detailed, u"individual"_s), 0.0);
    families().update(detailed, {.name = beans.name, .inventoryMode = u"shared"_s});
    EXPECT_EQ(pool(), 7.0);
    EXPECT_EQ(inventory().getSellableQuantity(reread(member)), 7.0);
    EXPECT_EQ(inventory().getProductQuantity(member.id), 0.0);
}

TEST_F(SharedFamilyStockTest, SavingTheFamilyBringsAMemberThatJoinedEarlierInLine)
{
    // Written as older versions left it: a member of a shared family with its own mode and stock.
    const Product older = create(u"Frijol negro 2kg"_s);
    // Setting the family directly skips the step in products().update() that changes the mode and
    // moves the stock, leaving the mismatch that saving the family must resolve.
    db.execute(u"UPDATE products SET family_id = ? WHERE id = ?"_s, {frijol.id, older.id});
    setOwnStock(older, 6);
    const Family beans = *families().getById(frijol.id);
    // The mode asked for is the one the family has already, yet 6 is reported, the stock still in
    // a member's own row. Saving then brings the pool from 3 to 9.
    EXPECT_EQ(families().stockMovedByModeChange(beans, u"shared"_s), 6.0);
    families().update(beans, {.name = beans.name, .inventoryMode = u"shared"_s});
    EXPECT_EQ(reread(older).inventoryMode, u"shared"_s);
    EXPECT_EQ(pool(), 9.0);
}

TEST_F(SharedFamilyStockTest, AMemberLeavingItsFamilySellsFromItsOwnStockAgain)
{
    ProductEdit edit = unchanged(member);
    edit.familyId = std::nullopt;
    products().update(member, edit);
    // What was in the pool belongs to the family, so the product leaves with 0 and not with a
    // share of the 3. Later entries under its id reach its own row.
    const Product alone = reread(member);
    EXPECT_EQ(alone.inventoryMode, u"individual"_s);
    EXPECT_EQ(inventory().getSellableQuantity(alone), 0.0);
    EXPECT_EQ(pool(), 3.0) << "the family keeps what it holds";
    inventory().adjustProductStock(alone.id, u"Entrada de inventario"_s, 2);
    EXPECT_EQ(inventory().getSellableQuantity(alone), 2.0);
}

TEST_F(SharedFamilyStockTest, AMedicineCannotJoinASharedFamily)
{
    const Product medicine = create(u"Paracetamol"_s);
    db.execute(u"INSERT INTO medicine_products (product_id) VALUES (?)"_s, {medicine.id});
    try {
        assign(medicine);
        FAIL() << "assigned";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"Un medicamento no puede usar inventario familiar compartido."_s);
    }
    EXPECT_EQ(reread(medicine).familyId, std::nullopt);
}

TEST_F(SharedFamilyStockTest, AFamilyReceiptForAMemberReachesThePool)
{
    // The per-member entry page stays open while the family becomes shared: its receipt is a receipt.
    const qint64 before = lastRow();
    // A per-member receipt of 4 becomes one change of the pool from 3 to 7, still recorded as a
    // receipt and naming the member.
    inventory().addFamilyDetailedInventory({{member.id, 4}});
    EXPECT_EQ(pool(), 7.0);
    EXPECT_EQ(inventory().getProductQuantity(member.id), 0.0);
    EXPECT_EQ(stockRowsAfter(before), QStringList {u"family_stock 3.0>7.0 receipt member"_s});
}

/** Stock the shop already holds, moved between rows: each larger than what one move may bring in. */
enum class InternalMove
{
    // internalMoveName() uses the position in this enum as an index into its names, so a new value
    // needs an entry there at the same place, a branch in the test's switch and a line in the
    // suite's values.
    MergeIntoAMember,
    MergeIntoAProductOfItsOwn,
    AssignToTheSharedFamily,
    FamilyMadeShared,
};

class InternalMoveTest : public SharedFamilyStockTest, public testing::WithParamInterface<InternalMove>
{
};

TEST_P(InternalMoveTest, CarriesAStockLargerThanOneMove)
{
    // Above the 999,999 that one stock move may bring in, yet a whole number that a double holds
    // exactly, so the sums can be compared with EXPECT_EQ.
    constexpr double held = 1'500'000;
    Product holder = create(u"Frijol negro bulto"_s);
    // Counted before no stock could pass the largest quantity: what a shop already holds still moves whole.
    db.execute(u"UPDATE product_stock SET quantity = ? WHERE product_id = ?"_s, {held, holder.id});
    Product other = create(u"Frijol pinto"_s);
    inventory().setProductStockExact(other.id, 2, u"Conteo"_s);
    Product sells; // the product whose stock must now hold what the holder had
    double expected = 0;
    switch (GetParam()) {
    case InternalMove::MergeIntoAMember:
        products().mergeProductIntoExisting(holder, member);
        sells = member;
        expected = held + 3;
        break;
    case InternalMove::MergeIntoAProductOfItsOwn:
        products().mergeProductIntoExisting(holder, other);
        sells = other;
        expected = held + 2;
        break;
    case InternalMove::AssignToTheSharedFamily:
        sells = assign(holder);
        expected = held + 3;
        break;
    case InternalMove::FamilyMadeShared: {
        // The family starts as individual so that the assignment leaves the stock in the holder's
        // own row; the update that follows is what has to move it, into a pool that is still
        // empty.
        const Family lentils = families().create({.name = u"Lentejas"_s, .inventoryMode = u"individual"_s});
        assign(holder, lentils.id);
        families().update(*families().getById(lentils.id), {.name = lentils.name, .inventoryMode = u"shared"_s});
        sells = holder;
        expected = held;
        break;
    }
    }
    // The copy in sells may predate the move, and what a product can sell depends on its mode and
    // family, hence the fresh read.
    EXPECT_EQ(inventory().getSellableQuantity(reread(sells)), expected);
    EXPECT_EQ(inventory().getProductQuantity(holder.id), 0.0);
}

std::string internalMoveName(const testing::TestParamInfo<InternalMove>& row)
{
    static const char* const names[] = {"MergeIntoAMember", "MergeIntoAProductOfItsOwn", "AssignToTheSharedFamily",
                                        "FamilyMadeShared"};
    return names[int(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Moves, InternalMoveTest,
                         testing::Values(InternalMove::MergeIntoAMember, InternalMove::MergeIntoAProductOfItsOwn,
                                         InternalMove::AssignToTheSharedFamily, InternalMove::FamilyMadeShared),
                         internalMoveName);

/** A member whose own row was left at 2 by older versions, while its family's pool holds the stock. */
class MemberStockReadTest : public SharedFamilyStockTest
{
protected:
    MemberStockReadTest()
    {
        // Leaves figures that can't be confused: 2 in the own row, a minimum of 5, and whatever
        // setPool() puts in the pool. A read that took the own row would answer 2 and count as low
        // stock.
        db.execute(u"UPDATE product_stock SET quantity = 2 WHERE product_id = ?"_s, {member.id});
        db.execute(u"UPDATE products SET min_stock_quantity = 5 WHERE id = ?"_s, {member.id});
        member = reread(member);
    }

    // Goes through the member's id, which reaches the pool for a shared member, so the leftover 2
    // isn't what changes.
    void setPool(double quantity) { inventory().setProductStockExact(member.id, quantity, u"Conteo"_s); }
};

TEST_F(MemberStockReadTest, LowStockComparesThePoolWithTheMinimum)
{
    setPool(54);
    EXPECT_TRUE(repositories.reports().lowStockProducts().empty()) << "54 is above the minimum of 5";
    setPool(4);
    EXPECT_EQ(repositories.reports().lowStockProducts(),
              (std::vector<LowStockProduct> {{u"Frijol negro 1kg"_s, 4, 5}}));
}

TEST_F(MemberStockReadTest, TheOtherReadsOfAMembersStockAnswerThePool)
{
    setPool(45);
    const std::vector<StaleProduct> stale = repositories.reports().staleProducts(30);
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].stockQuantity, 45.0) << "products without sales";

    repositories.watchedProducts().setWatched(member, true);
    const std::vector<WatchedProductWithStock> watched = repositories.watchedProducts().watchedWithStock();
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0].quantity, 45.0) << "watched products, as the count screen and the network read them";

    const std::vector<ProductWithStock> members = inventory().watchFamilyMembers(frijol.id);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].quantity, 45.0) << "the family's member list";

    // Both reads answer for the pool, unlike getProductQuantity(), which the tests above use for a
    // product's own row.
    EXPECT_EQ(inventory().getStockQuantity(member), 45.0);
    EXPECT_EQ(inventory().getSellableQuantity(member), 45.0);
}

} // namespace
