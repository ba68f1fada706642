// The catalogue configuration file and families whose stock is shared: what the file carries as a
// member's stock, how the lines of one family set its pool, and how a line brings a product into it.
#include "catalog_transfer_fixture.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

using namespace Qt::StringLiterals;

// Adds shared-stock helpers to the catalogue fixture. Three numbers must be kept apart in these
// tests: a product's own row in product_stock, the pool of its family in family_stock, and the
// quantity the product can sell, which for a member of a shared family is the pool.
class SharedFamilyCatalogFileTest : public CatalogTransferTest
{
protected:
    InventoryRepository& inventory() { return repositories.inventory(); }

    Family family(const QString& name, const QString& mode, std::optional<qint64> suggestedSalePriceCents = {})
    {
        return repositories.families().create(
            {.name = name, .inventoryMode = mode, .suggestedSalePriceCents = suggestedSalePriceCents});
    }

    /** A product counted at @p stock while it keeps its own stock, then assigned to @p familyId. */
    Product member(const QString& name, const QString& familyId, double stock)
    {
        // The count comes before the assignment so that it lands on the product's own row. Joining
        // a shared family then moves it into the pool: members counted at 10 and 14 give a pool of
        // 24. In an individual family each product keeps its own count.
        const Product created = product(name, {name + u"-code"_s});
        inventory().setProductStockExact(created.id, stock, u"Conteo"_s);
        return edited(created, [&](ProductEdit& edit) { edit.familyId = familyId; });
    }

    double pool(const QString& familyId) { return inventory().watchSharedFamilyBag(familyId); }

    /** Each product's own row and the stock it sells from, and each family's pool, by name. */
    QString stocks()
    {
        QStringList out;
        for (const Product& p : db.select<ProductsTable>(u"SELECT * FROM products ORDER BY name"_s)) {
            // Read from the table itself, because the sellable quantity hides an own row that
            // differs from the pool. A product without a row shows "-", which is distinct from a
            // row holding 0.
            const std::optional<SqlValue> own
                = db.scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {p.id});
            out << p.name + u" own=" + (own ? QString::number(own->toReal()) : u"-"_s)
                    + u" sells=" + QString::number(inventory().getSellableQuantity(p));
        }
        // Starts from family_stock, so a family without a pool row gives no line.
        db.query(u"SELECT f.name, b.quantity FROM family_stock b JOIN families f ON f.id = b.family_id"
                 " ORDER BY f.name"_s,
                 {}, [&](const SqlRow& row) { out << row.text(0) + u" pool=" + QString::number(row.real(1)); });
        return out.join(u'\n');
    }

    /** "reason old>new" of the stock rows written after @p afterRow. */
    QStringList stockRowsAfter(qint64 afterRow)
    {
        QStringList out;
        // Each entry begins with the entity type, which tells a change of a product's own row from
        // one of a pool. Missing values print as empty text.
        for (const AuditLog& row : db.select<AuditLogsTable>(
                 u"SELECT * FROM audit_logs WHERE field_name = 'quantity' AND rowid > ? ORDER BY rowid"_s, {afterRow}))
            out << row.entityType + u' ' + row.reason.value_or(QString()) + u' ' + row.oldValue.value_or(QString())
                    + u'>' + row.newValue.value_or(QString());
        return out;
    }

    // Taken after the setup, this marks where the rows of the import begin. An empty log gives 0,
    // which lets every later row through.
    qint64 lastRow() { return db.scalar(u"SELECT coalesce(max(rowid), 0) FROM audit_logs"_s)->toInteger(); }
};

// --- The program's own file comes back to the same stock ----------------------------------------------

enum class SharedSetup
{
    // Each member's stock enters the pool as the member is assigned.
    FamilySharedBeforeItsMembers,
    // The members keep 10 and 14 of their own until the change of mode gathers them into the pool.
    FamilySharedAfterItsMembers,
    // The pool is right, but the members' own rows still hold other numbers that the file must not
    // carry.
    OwnRowsLeftByOlderVersions,
};

class OwnFileRoundTrip : public SharedFamilyCatalogFileTest, public testing::WithParamInterface<SharedSetup>
{
};

TEST_P(OwnFileRoundTrip, LeavesEveryStockAndPoolAsItWas)
{
    // True for two of the three setups; the one with older rows also starts from a shared family.
    const bool sharedFirst = GetParam() != SharedSetup::FamilySharedAfterItsMembers;
    const Family water = family(u"Agua"_s, sharedFirst ? u"shared"_s : u"individual"_s);
    const Product liter = member(u"Agua 1L"_s, water.id, 10);
    const Product small = member(u"Agua 600ml"_s, water.id, 14);
    if (!sharedFirst)
        repositories.families().update(*repositories.families().getById(water.id),
                                       {.name = water.name, .inventoryMode = u"shared"_s});
    if (GetParam() == SharedSetup::OwnRowsLeftByOlderVersions) {
        // Plain SQL goes past the repository, so the pool stays at 24 while the own rows say 3 and
        // 5.
        db.execute(u"UPDATE product_stock SET quantity = 3 WHERE product_id = ?"_s, {liter.id});
        db.execute(u"UPDATE product_stock SET quantity = 5 WHERE product_id = ?"_s, {small.id});
    }
    const Product soap = product(u"Jabón"_s, {u"J-1"_s});
    inventory().setProductStockExact(soap.id, 7, u"Conteo"_s);
    // Whichever way the family became shared, the start must be the same 10 + 14, or the
    // comparison below would prove little.
    ASSERT_EQ(pool(water.id), 24.0);
    const QString before = stocks();

    // The file is built in full before the import begins. Both members carry 24 in it, and the
    // import must take that as one count of the pool: adding them would give 48, and exporting the
    // own rows 3 and 5 would make the lines disagree.
    const CatalogImportResult result = transfer().importConfigurationCsvContent(transfer().buildConfigurationCsv());

    // Two members and the soap: a line counts as updated even when it changes nothing.
    EXPECT_EQ(result.updated, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(stocks(), before);
}

std::string setupName(const testing::TestParamInfo<SharedSetup>& row)
{
    // Indexed by the enum's value, so the order must match the declaration of SharedSetup.
    static const char* const names[] = {"FamilySharedBeforeItsMembers", "FamilySharedAfterItsMembers",
                                        "OwnRowsLeftByOlderVersions"};
    return names[int(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Setups, OwnFileRoundTrip,
                         testing::Values(SharedSetup::FamilySharedBeforeItsMembers,
                                         SharedSetup::FamilySharedAfterItsMembers,
                                         SharedSetup::OwnRowsLeftByOlderVersions),
                         setupName);

TEST_F(SharedFamilyCatalogFileTest, TheFileCarriesTheStockAMemberSellsFrom)
{
    const Family water = family(u"Agua"_s, u"shared"_s);
    const Product liter = member(u"Agua 1L"_s, water.id, 24);
    // Sets the own row apart from the pool of 24, so the test can tell which of the two is
    // exported.
    db.execute(u"UPDATE product_stock SET quantity = 3 WHERE product_id = ?"_s, {liter.id});
    const QStringList lines = transfer().buildConfigurationCsv().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    // Column 16, counted from zero, holds the stock. Splitting at commas is enough here because
    // the test's own names contain none, and value() gives empty text rather than reading out of
    // range if the line is short.
    EXPECT_EQ(lines[1].split(u',').value(16), u"24"_s) << "existencia";
}

// --- The lines of one family set its pool once ----------------------------------------------------------

struct MemberCountsCase
{
    // The two counts are kept as the text written in the file, so a case can vary the spelling or
    // leave one blank. The pool is the one expected after the import.
    std::string name;
    QString first;
    QString second;
    double pool;
    bool refused;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const MemberCountsCase& c, std::ostream* out)
{
    *out << c.name;
}

class MemberCounts : public SharedFamilyCatalogFileTest, public testing::WithParamInterface<MemberCountsCase>
{
};

TEST_P(MemberCounts, SetThePoolOnceOrFailTogether)
{
    const MemberCountsCase& c = GetParam();
    const Family beans = family(u"Frijol"_s, u"shared"_s);
    const Product kilo = member(u"Frijol 1kg"_s, beans.id, 20);
    const Product half = member(u"Frijol 500g"_s, beans.id, 4);
    ASSERT_EQ(pool(beans.id), 24.0);
    const qint64 before = lastRow();

    const CatalogImportResult result = transfer().importConfigurationCsvContent(
        u"codigo_interno,nombre_visible,precio_venta,existencia\n"_s + kilo.internalCode + u",Frijol 1kg,30,"_s
        + c.first + u'\n' + half.internalCode + u",Frijol 500g,12,"_s + c.second + u'\n');

    EXPECT_EQ(pool(beans.id), c.pool);
    // Both lines count as updated even when the stock is refused, so one line can be both updated
    // and failed.
    EXPECT_EQ(result.updated, 2);
    // Whatever happens to the stock, the rest of each line is imported.
    EXPECT_EQ(reread(kilo).salePriceCents, 3000);
    EXPECT_EQ(reread(half).salePriceCents, 1200);
    if (c.refused) {
        const QString why = u"Los integrantes de la familia «Frijol» traen existencias distintas."_s;
        EXPECT_EQ(result.failed, 2);
        EXPECT_EQ(result.failures, (std::vector<CatalogImportFailure> {{2, why}, {3, why}}));
        EXPECT_EQ(stockRowsAfter(before), QStringList {});
    } else {
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(stockRowsAfter(before).size(), 1) << "one count of the pool";
    }
}

// The pool starts at 24. Counts are compared as numbers, so "10" and "10.000" agree and set it to
// 10. "10" and "5" leave it at 24. A blank is no count at all: it neither means zero nor
// contradicts the other line.
INSTANTIATE_TEST_SUITE_P(Cases, MemberCounts,
                         testing::Values(MemberCountsCase {"SameCount", u"10"_s, u"10"_s, 10, false},
                                         MemberCountsCase {"SameCountWrittenApart", u"10"_s, u"10.000"_s, 10, false},
                                         MemberCountsCase {"DifferentCounts", u"10"_s, u"5"_s, 24, true},
                                         MemberCountsCase {"OneLineWithoutACount", u"10"_s, QString(), 10, false}),
                         CaseName());

// --- A line that brings a product into a shared family ---------------------------------------------------

enum class Joiner
{
    NewProduct,
    ExistingProduct,
};

class JoiningLine : public SharedFamilyCatalogFileTest, public testing::WithParamInterface<Joiner>
{
};

TEST_P(JoiningLine, JoinsAsEveryAssignmentDoes)
{
    // The suggested price of 25.00 differs from the 30 in the line, so the result shows which one
    // wins.
    const Family beans = family(u"Frijol"_s, u"shared"_s, 2500);
    member(u"Frijol 1kg"_s, beans.id, 6);
    // No product has this code yet, so the line creates one.
    QString internalCode = u"P09000"_s;
    if (GetParam() == Joiner::ExistingProduct) {
        const Product loose = product(u"Frijol 250g"_s, {u"F-250"_s});
        // Gives the product stock of its own before it joins; the line's 8 must replace this 3 and
        // not be added to it.
        inventory().setProductStockExact(loose.id, 3, u"Conteo"_s);
        internalCode = loose.internalCode;
    }
    // Read after the setup, so that the counts of 6 and 3 stay out of the rows compared below.
    const qint64 before = lastRow();

    const CatalogImportResult result = transfer().importConfigurationCsvContent(
        u"codigo_interno,nombre_visible,familia,precio_venta,existencia\n"_s + internalCode
        + u",Frijol 250g,Frijol,30,8\n"_s);

    // The sum serves both paths: one product created, or one updated.
    EXPECT_EQ(result.created + result.updated, 1);
    const Product joined = *byName(u"Frijol 250g"_s);
    EXPECT_EQ(joined.familyId, beans.id);
    EXPECT_EQ(joined.inventoryMode, u"shared"_s);
    EXPECT_EQ(joined.salePriceCents, 2500) << "the family's price, as on every assignment";
    EXPECT_EQ(pool(beans.id), 14.0);
    EXPECT_EQ(inventory().getSellableQuantity(joined), 14.0);
    // The stock was moved, not copied; 8 left here as well would be counted twice.
    EXPECT_EQ(inventory().getProductQuantity(joined.id), 0.0);
    const QString counted = GetParam() == Joiner::NewProduct ? u"0.0"_s : u"3.0"_s;
    // The order shows the path taken: the line's count is first set on the product's own row, that
    // row is then emptied, and the pool grows by the same amount, 6 + 8 = 14. The two paths differ
    // only in the old value of the first row.
    EXPECT_EQ(stockRowsAfter(before),
              (QStringList {u"product_stock Importación de catálogo Korvel "_s + counted + u">8.0"_s,
                            u"product_stock Existencia pasada al inventario compartido de Frijol 8.0>0.0"_s,
                            u"family_stock Existencia de Frijol 250g sumada al inventario compartido 6.0>14.0"_s}));
}

INSTANTIATE_TEST_SUITE_P(Paths, JoiningLine, testing::Values(Joiner::NewProduct, Joiner::ExistingProduct),
                         [](const auto& row) {
                             return std::string(row.param == Joiner::NewProduct ? "NewProduct" : "ExistingProduct");
                         });

class CountAndNewMember : public SharedFamilyCatalogFileTest, public testing::WithParamInterface<bool>
{
};

TEST_P(CountAndNewMember, TheCountComesFirstAndTheNewcomerAddsToItInAnyOrder)
{
    const Family beans = family(u"Frijol"_s, u"shared"_s);
    const Product kilo = member(u"Frijol 1kg"_s, beans.id, 6);
    // This product is already a member, so its 24 is a count of the whole pool and replaces the 6.
    const QString counted = kilo.internalCode + u",Frijol 1kg,Frijol,24\n"_s;
    // This product is new to the family, so its 8 is stock it brings along.
    const QString newcomer = u"P09000,Frijol 250g,Frijol,8\n"_s;
    const bool newcomerFirst = GetParam();
    transfer().importConfigurationCsvContent(u"codigo_interno,nombre_visible,familia,existencia\n"_s
                                             + (newcomerFirst ? newcomer + counted : counted + newcomer));
    // 24 + 8 in both orders. Applying the lines as they come would give 6 + 8 = 14 with the
    // newcomer first, and the count would then overwrite it with 24 and lose the 8.
    EXPECT_EQ(pool(beans.id), 32.0);
}

INSTANTIATE_TEST_SUITE_P(Orders, CountAndNewMember, testing::Bool(), [](const auto& row) {
    return std::string(row.param ? "NewcomerFirst" : "CountFirst");
});

} // namespace
} // namespace korvel::test
