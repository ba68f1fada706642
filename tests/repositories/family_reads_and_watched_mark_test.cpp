/*
 * Checks how families are listed and read by id, and how a product's watched mark is set and
 * cleared. Family rows are inserted directly, while the mark goes through its repository and is
 * compared with the audit rows it leaves. The last test makes the audit insert fail to show that
 * mark and audit row are stored together or not at all.
 */
#include "product_test_fixture.h"
#include "repositories/family_repository.h"
#include "repositories/watched_products_repository.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

class FamilyReadsTest : public RepositoryTest
{
protected:
    // The id is derived from the name, so names must differ within a test. The id is returned for
    // later lookups.
    QString addFamily(const QString& name, const QString& mode, bool archived = false)
    {
        const QString id = u"fam-"_s + name;
        FamiliesCompanion row = FamiliesCompanion::insert(id, name);
        row.inventoryMode = mode;
        row.archived = archived;
        db.insert(FamiliesTable(), row);
        return id;
    }
};

class WatchedMarkTest : public RepositoryTest
{
protected:
    // Both values are expected again in the audit rows, as userId and deviceId.
    WatchedMarkTest() { repositories.setActing({u"u-7"_s, u"KV-TEST"_s}); }

    std::vector<AuditLog> watchedRows()
    {
        return db.select<AuditLogsTable>(u"SELECT * FROM audit_logs WHERE field_name = 'watched' ORDER BY rowid"_s);
    }
};

} // namespace

TEST_F(FamilyReadsTest, ListsTheFamiliesNotArchivedByNameAndReadsAnyOneById)
{
    // Inserted out of name order, so a list in insertion order would fail the check below.
    addFamily(u"Refrescos"_s, u"shared"_s);
    addFamily(u"Aguas"_s, u"detailed"_s);
    const QString archived = addFamily(u"Botanas"_s, u"individual"_s, true);

    QStringList names;
    for (const Family& family : repositories.families().getAll())
        names.append(family.name);
    EXPECT_EQ(names, (QStringList {u"Aguas"_s, u"Refrescos"_s}));

    // An archived family is still read by id: an edited product that names it keeps its inventory mode.
    const std::optional<Family> found = repositories.families().getById(archived);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->inventoryMode, u"individual"_s);
    EXPECT_FALSE(repositories.families().getById(u"nope"_s).has_value());
}

TEST_F(WatchedMarkTest, SetsAndClearsTheMarkWithItsAuditRowAndNothingElse)
{
    const Product product
        = repositories.products().create({.name = u"Aceite"_s, .salePriceCents = 4500, .unit = u"pieza"_s});
    // Moves the clock so that a write touching updatedAt would show: the mark must leave that time
    // unchanged.
    advance(60);
    repositories.watchedProducts().setWatched(product, true);
    const Product watched = *repositories.products().getById(product.id);
    EXPECT_TRUE(watched.watched);
    EXPECT_EQ(watched.updatedAt, product.updatedAt);
    // Passes the re-read product, whose mark is already true, in line with the old value expected
    // in the second row.
    repositories.watchedProducts().setWatched(watched, false);
    EXPECT_FALSE(repositories.products().getById(product.id)->watched);

    const std::vector<AuditLog> rows = watchedRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].oldValue, u"false"_s);
    EXPECT_EQ(rows[0].newValue, u"true"_s);
    EXPECT_EQ(rows[0].reason, u"Marcado como vigilado"_s);
    EXPECT_EQ(rows[1].oldValue, u"true"_s);
    EXPECT_EQ(rows[1].newValue, u"false"_s);
    EXPECT_EQ(rows[1].reason, u"Ya no vigilado"_s);
    for (const AuditLog& row : rows) {
        EXPECT_EQ(row.entityType, u"product"_s);
        EXPECT_EQ(row.entityId, product.id);
        EXPECT_EQ(row.userId, u"u-7"_s);
        EXPECT_EQ(row.deviceId, u"KV-TEST"_s);
    }
}

TEST_F(WatchedMarkTest, AFailingAuditRowLeavesTheMarkUnchanged)
{
    const Product product
        = repositories.products().create({.name = u"Aceite"_s, .salePriceCents = 4500, .unit = u"pieza"_s});
    // The trigger aborts every later insert into audit_logs. It is created after the product, so
    // that creating the product is not affected.
    db.execute(u"CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'no'); END"_s);
    EXPECT_ANY_THROW(repositories.watchedProducts().setWatched(product, true));
    EXPECT_FALSE(repositories.products().getById(product.id)->watched);
}
