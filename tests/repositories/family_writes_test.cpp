/*
 * Checks how creating, updating and deleting a family affects its members, its shared stock row
 * and its history. A parameterized table covers which modes and prices reach the members on an
 * update; separate tests cover the members' own price history, the life of the stock row and the
 * two refusals. Members are attached by SQL with known prices, so a price that differs afterwards
 * was pushed by the update. Tests move the clock between setup and update to tell new writes from
 * old ones.
 */
#include "product_test_fixture.h"
#include "repositories/family_repository.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** Two members priced 10.00 / 5.00 in a family the case sets up, acting as "u-1" on "KV-TEST". */
class FamilyWritesTest : public ProductTest
{
protected:
    FamilyRepository& families() { return repositories.families(); }

    // Goes through the repository, so it also writes the creation row in the history and, for a
    // shared family, the stock row. Tests that compare history therefore count the rows first.
    // Prices left out stay unset, which is different from 0.
    Family makeFamily(const QString& mode, std::optional<qint64> sale = std::nullopt,
                      std::optional<qint64> cost = std::nullopt)
    {
        return families().create({.name = u"Refrescos"_s,
                                  .inventoryMode = mode,
                                  .suggestedSalePriceCents = sale,
                                  .suggestedCostPriceCents = cost});
    }

    // Attaches the product by SQL, so joining the family pushes no price. The member copies the
    // family's mode and starts at sale 1000 and cost 500, the baseline for the expectations in the
    // update table.
    Product addMember(const Family& family, const QString& name, bool archived = false)
    {
        const Product product = create(name);
        db.execute(u"UPDATE products SET family_id = ?, inventory_mode = ?, cost_price_cents = 500, archived = ? "
                   "WHERE id = ?"_s,
                   {family.id, family.inventoryMode, archived, product.id});
        // Read again because the object from create() does not have the values written by the SQL
        // above.
        return reread(product);
    }

    /** "field:old>new" for every family history row, in writing order. */
    QStringList familyRows(const QString& familyId)
    {
        // Unset values become empty text: a sale price cleared from 1500 reads
        // "suggestedSalePriceCents:1500>", and a first price of 1800 reads
        // "suggestedSalePriceCents:>1800".
        QStringList rows;
        for (const AuditLog& row : db.select<AuditLogsTable>(
                 u"SELECT * FROM audit_logs WHERE entity_type = 'family' AND entity_id = ? ORDER BY rowid"_s,
                 {familyId}))
            rows.append(row.fieldName.value_or(u""_s) + u':' + row.oldValue.value_or(u""_s) + u'>'
                        + row.newValue.value_or(u""_s));
        return rows;
    }

    // Returns nothing when the family has no stock row, so tests can tell a missing pool from an
    // empty one holding 0.
    std::optional<double> poolQuantity(const QString& familyId)
    {
        const std::optional<SqlValue> value
            = db.scalar(u"SELECT quantity FROM family_stock WHERE family_id = ?"_s, {familyId});
        if (!value)
            return std::nullopt;
        return value->toReal();
    }
};

// One family update: mode and suggested prices before and after, what its members must hold, and
// the history it must add.
struct UpdateCase
{
    const char* name;
    QString oldMode;
    // Nothing here means that the family suggests no such price.
    std::optional<qint64> oldSale, oldCost;
    QString newMode;
    std::optional<qint64> newSale, newCost;
    /** What both members end with. */
    QString memberMode;
    // 1000 and 500 are the members' starting prices, so these values mean that nothing was pushed.
    qint64 memberSale, memberCost;
    // The family rows added by the update alone, in writing order; empty when no row may be added.
    QStringList rows;
};

class FamilyUpdateTest : public FamilyWritesTest, public testing::WithParamInterface<UpdateCase>
{ };

// Creates a family with two members, updates it once and checks the members, the new history rows
// and the stored family. Two members show that the change reaches more than the first one found.
TEST_P(FamilyUpdateTest, SyncsMembersAndRecordsTheChangedFields)
{
    const UpdateCase& c = GetParam();
    const Family family = makeFamily(c.oldMode, c.oldSale, c.oldCost);
    const Product cola = addMember(family, u"Cola"_s);
    const Product lima = addMember(family, u"Lima"_s);
    // Creating the family has already written history; these rows are skipped in the comparison
    // below.
    const int rowsBefore = familyRows(family.id).size();
    // Without this step updatedAt would equal now even if the update had not touched it.
    advance(60);

    families().update(family, {.name = family.name,
                               .inventoryMode = c.newMode,
                               .suggestedSalePriceCents = c.newSale,
                               .suggestedCostPriceCents = c.newCost});

    for (const Product& member : {reread(cola), reread(lima)}) {
        EXPECT_EQ(member.inventoryMode, c.memberMode) << member.name.toStdString();
        EXPECT_EQ(member.salePriceCents, c.memberSale);
        EXPECT_EQ(member.costPriceCents, c.memberCost);
    }
    EXPECT_EQ(familyRows(family.id).mid(rowsBefore), c.rows);
    const Family stored = *families().getById(family.id);
    EXPECT_EQ(stored.suggestedSalePriceCents, c.newSale);
    EXPECT_EQ(stored.suggestedCostPriceCents, c.newCost);
    // This also holds for the case where nothing changes: the family's time moves on although no
    // history row is added.
    EXPECT_EQ(stored.updatedAt, now);
}

// Members follow the family's mode in every case, but take prices only in shared or detailed mode.
// A new sale price pushes the cost as well: 1500 to 1800 with cost 1200 kept moves members from
// 1000/500 to 1800/1200. A new cost alone pushes just the cost, giving 1000/1200. Entering from
// individual pushes unchanged prices too. An unset price is not pushed, so members keep their own.
// A changed sale price that is pushed adds a salePriceCents row before the suggestedSalePriceCents
// one.
INSTANTIATE_TEST_SUITE_P(
    Changes, FamilyUpdateTest,
    testing::Values(UpdateCase {"IndividualToSharedSyncsModes",
                                u"individual"_s,
                                {},
                                {},
                                u"shared"_s,
                                {},
                                {},
                                u"shared"_s,
                                1000,
                                500,
                                {u"inventoryMode:individual>shared"_s}},
                    UpdateCase {"SharedToDetailedSyncsModes",
                                u"shared"_s,
                                {},
                                {},
                                u"detailed"_s,
                                {},
                                {},
                                u"detailed"_s,
                                1000,
                                500,
                                {u"inventoryMode:shared>detailed"_s}},
                    UpdateCase {"DetailedNewSalePricePushesBothPrices",
                                u"detailed"_s,
                                1500,
                                1200,
                                u"detailed"_s,
                                1800,
                                1200,
                                u"detailed"_s,
                                1800,
                                1200,
                                {u"salePriceCents:1500>1800"_s, u"suggestedSalePriceCents:1500>1800"_s}},
                    UpdateCase {"DetailedCostAloneIsPushedAndRecorded",
                                u"detailed"_s,
                                1500,
                                1000,
                                u"detailed"_s,
                                1500,
                                1200,
                                u"detailed"_s,
                                1000,
                                1200,
                                {u"suggestedCostPriceCents:1000>1200"_s}},
                    UpdateCase {"ClearedSalePriceIsNotPushed",
                                u"detailed"_s,
                                1500,
                                {},
                                u"detailed"_s,
                                {},
                                {},
                                u"detailed"_s,
                                1000,
                                500,
                                {u"suggestedSalePriceCents:1500>"_s}},
                    UpdateCase {"ClearedCostIsNotPushed",
                                u"detailed"_s,
                                1500,
                                1000,
                                u"detailed"_s,
                                1500,
                                {},
                                u"detailed"_s,
                                1000,
                                500,
                                {u"suggestedCostPriceCents:1000>"_s}},
                    // Entering a mode that sets prices gives the members the prices the family already had.
                    UpdateCase {"IndividualToDetailedPushesTheUnchangedPrices",
                                u"individual"_s,
                                1600,
                                1000,
                                u"detailed"_s,
                                1600,
                                1000,
                                u"detailed"_s,
                                1600,
                                1000,
                                {u"inventoryMode:individual>detailed"_s}},
                    UpdateCase {"IndividualToSharedPushesThePriceWithoutACost",
                                u"individual"_s,
                                1600,
                                {},
                                u"shared"_s,
                                1600,
                                {},
                                u"shared"_s,
                                1600,
                                500,
                                {u"inventoryMode:individual>shared"_s}},
                    UpdateCase {"DetailedToIndividualPushesNothing",
                                u"detailed"_s,
                                1500,
                                1000,
                                u"individual"_s,
                                1800,
                                1200,
                                u"individual"_s,
                                1000,
                                500,
                                {u"inventoryMode:detailed>individual"_s, u"suggestedSalePriceCents:1500>1800"_s,
                                 u"suggestedCostPriceCents:1000>1200"_s}},
                    UpdateCase {"FirstSalePriceInSharedIsPushed",
                                u"shared"_s,
                                {},
                                {},
                                u"shared"_s,
                                1800,
                                {},
                                u"shared"_s,
                                1800,
                                500,
                                {u"salePriceCents:>1800"_s, u"suggestedSalePriceCents:>1800"_s}},
                    UpdateCase {"IndividualSalePriceIsStoredNotPushed",
                                u"individual"_s,
                                1500,
                                {},
                                u"individual"_s,
                                1800,
                                {},
                                u"individual"_s,
                                1000,
                                500,
                                {u"suggestedSalePriceCents:1500>1800"_s}},
                    UpdateCase {"NothingChangedRecordsNothing",
                                u"detailed"_s,
                                1500,
                                1200,
                                u"detailed"_s,
                                1500,
                                1200,
                                u"detailed"_s,
                                1000,
                                500,
                                {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The family once set the price on its form while its members kept selling at their own, unrecorded.
TEST_F(FamilyWritesTest, EachMemberThatTakesTheFamilysPriceRecordsIt)
{
    // The prices stay the same through the update; the move from individual to detailed is what
    // pushes them to the members.
    const Family family = makeFamily(u"individual"_s, 1600, 1000);
    const Product cola = addMember(family, u"Cola 600"_s);
    const Product lima = addMember(family, u"Lima 600"_s);
    // Gives this member the family's prices beforehand, so the push has nothing to change for it.
    db.execute(u"UPDATE products SET sale_price_cents = 1600, cost_price_cents = 1000 WHERE id = ?"_s, {lima.id});
    // Separates the rows written by the update, stamped now, from those written when the products
    // were created.
    advance(60);

    families().update(family,
                      {.name = family.name,
                       .inventoryMode = u"detailed"_s,
                       .suggestedSalePriceCents = 1600,
                       .suggestedCostPriceCents = 1000});

    QStringList rows;
    for (const AuditLog& row : productRows(cola.id)) {
        // Keeps only the rows of the update; creation rows are 60 seconds older.
        if (row.createdAt == now)
            rows << *row.fieldName + u':' + row.oldValue.value_or(u""_s) + u'>' + *row.newValue + u' '
                    + row.reason.value_or(u""_s);
    }
    // The reason ends with the mode the family has after the update, not the one it had before.
    const QString reason = u"Precio familiar propagado hacia todos los integrantes (detailed)"_s;
    // Sale comes before cost, each with the member's own old price: 1000 to 1600, then 500 to
    // 1000.
    EXPECT_EQ(rows, (QStringList {u"salePriceCents:1000>1600 "_s + reason, u"costPriceCents:500>1000 "_s + reason}));
    EXPECT_EQ(reread(cola).updatedAt, now);
    // A member that already held the family's prices has nothing to record.
    EXPECT_EQ(productRows(lima.id).back().createdAt, now.addSecs(-60));
}

// Follows the stock row through shared, detailed and shared again. Leaving shared must not lose
// the quantity, and coming back must reuse the row instead of adding one or starting again at 0.
TEST_F(FamilyWritesTest, CreatesThePoolOnlyForASharedFamilyAndKeepsItWhenLeavingShared)
{
    EXPECT_FALSE(poolQuantity(makeFamily(u"individual"_s).id));
    EXPECT_FALSE(poolQuantity(makeFamily(u"detailed"_s).id));
    const Family shared = makeFamily(u"shared"_s);
    EXPECT_EQ(poolQuantity(shared.id), 0.0);

    // A quantity other than 0 is needed here: a pool that was deleted and created again would read
    // 0 and not 4.
    db.execute(u"UPDATE family_stock SET quantity = 4 WHERE family_id = ?"_s, {shared.id});
    families().update(shared, {.name = shared.name, .inventoryMode = u"detailed"_s});
    EXPECT_EQ(poolQuantity(shared.id), 4.0);
    // Reads the family again because the local object still says shared; the stored mode is now
    // detailed, so this is a real change of mode.
    families().update(*families().getById(shared.id), {.name = shared.name, .inventoryMode = u"shared"_s});
    EXPECT_EQ(poolQuantity(shared.id), 4.0);
    // One row in the whole table: neither the other two families nor the return to shared added
    // another.
    EXPECT_EQ(count(u"family_stock"_s), 1);
}

// Runs a family through creation, rename and deletion, each of which must leave one signed history
// row.
TEST_F(FamilyWritesTest, SignsCreateRenameAndDeleteWithTheUserAndDevice)
{
    const Family family = makeFamily(u"individual"_s);
    families().update(family, {.name = u"Sodas"_s, .inventoryMode = u"individual"_s});
    // The family has no members, so the deletion is allowed. Its history must outlive it, since
    // the rows are read after this call.
    families().deleteFamily(family.id);

    const std::vector<AuditLog> rows = db.select<AuditLogsTable>(
        u"SELECT * FROM audit_logs WHERE entity_type = 'family' ORDER BY rowid"_s);
    ASSERT_EQ(rows.size(), 3u);
    // The creation row holds the family's name as its new value.
    EXPECT_EQ(rows[0].reason, u"Familia creada"_s);
    EXPECT_EQ(rows[0].newValue, u"Refrescos"_s);
    EXPECT_EQ(rows[1].fieldName, u"name"_s);
    EXPECT_EQ(rows[1].newValue, u"Sodas"_s);
    EXPECT_EQ(rows[2].reason, u"Familia eliminada definitivamente"_s);
    for (const AuditLog& row : rows) {
        EXPECT_EQ(row.userId, u"u-1"_s);
        EXPECT_EQ(row.deviceId, u"KV-TEST"_s);
    }
    EXPECT_FALSE(families().getById(family.id));
}

// The refusal must come before anything is stored, so the test checks the name, the member's mode,
// the pool and the history afterwards.
TEST_F(FamilyWritesTest, RefusesSharedWhileAMemberIsAMedicineAndWritesNothing)
{
    const Family family = makeFamily(u"individual"_s);
    const Product medicine = addMember(family, u"Paracetamol"_s);
    // This row is what marks the member as a medicine; the product itself was created like any
    // other.
    db.execute(u"INSERT INTO medicine_products (product_id) VALUES (?)"_s, {medicine.id});
    const int rowsBefore = familyRows(family.id).size();

    try {
        // Changes the name together with the mode, so that a partly stored update would show up in
        // the name.
        families().update(family, {.name = u"Analgésicos"_s, .inventoryMode = u"shared"_s});
        // Reached only if nothing was thrown; FAIL() records the failure and leaves the test.
        FAIL() << "shared accepted";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"Un medicamento no puede usar inventario familiar compartido."_s);
    }
    EXPECT_EQ(families().getById(family.id)->name, u"Refrescos"_s);
    EXPECT_EQ(reread(medicine).inventoryMode, u"individual"_s);
    EXPECT_FALSE(poolQuantity(family.id));
    EXPECT_EQ(familyRows(family.id).size(), rowsBefore);

    // Other modes stay open to it.
    families().update(family, {.name = family.name, .inventoryMode = u"detailed"_s});
    // The same medicine takes the detailed mode, so it is shared stock that is refused and not
    // every change of mode.
    EXPECT_EQ(reread(medicine).inventoryMode, u"detailed"_s);
}

// Archived products still count as members: the family can be deleted only once no product refers
// to it.
TEST_F(FamilyWritesTest, DeleteIsRefusedWhileAnArchivedMemberNamesTheFamily)
{
    const Family family = makeFamily(u"shared"_s);
    // Archived from the start, so a check that looked only at current products would let the
    // deletion through.
    const Product member = addMember(family, u"Cola"_s, true);
    try {
        families().deleteFamily(family.id);
        FAIL() << "delete accepted";
    } catch (const StateError& error) {
        // The number in the message is the count of members, and it includes the archived one.
        EXPECT_EQ(error.message(), u"No se puede eliminar la familia porque aún tiene 1 productos asociados."_s);
    }
    EXPECT_TRUE(families().getById(family.id));

    // Detaches the member by SQL, which removes the last reference to the family.
    db.execute(u"UPDATE products SET family_id = NULL WHERE id = ?"_s, {member.id});
    families().deleteFamily(family.id);
    EXPECT_FALSE(families().getById(family.id));
    // Deleting the family takes its stock row with it, unlike a change to another mode, which
    // keeps the row.
    EXPECT_FALSE(poolQuantity(family.id));
}

} // namespace
