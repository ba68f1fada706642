/*
 * Runs the product repository against an SQLite database and checks how it numbers, creates,
 * edits, finds, archives, deletes and prices products, and how it stores their sale modes. A
 * typical test writes through products(), then looks at the outcome three ways: the returned or
 * reread product, row counts from count(), and the product's audit rows, oldest first. States the
 * repository would not produce itself are forced with SQL through db. A Product held by a test is
 * a snapshot that later writes do not refresh, so reread() is called where the next step must
 * start from the stored row. Parameterised suites cover scans, history tables, family pricing and
 * unit rules.
 */
#include "core/sales/sale_mode_unit_rule.h"
#include "database/product_history_check.h"
#include "database/table_rows.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "product_test_fixture.h"
#include "repositories/family_repository.h"
#include "support/case_name.h"
#include "support/sqlite_step_counter.h"

#include <limits>

namespace korvel::test {
namespace {

using ProductRepositoryTest = ProductTest;

// Numbering continues from the largest usable number. A lower-case prefix counts, while other
// letters, a bare P and numbers with no successor in 64 bits are passed over.
TEST_F(ProductRepositoryTest, InternalCodesFollowTheLargestNumber)
{
    // With no products stored the count starts at 1, padded with zeros to five digits.
    EXPECT_EQ(products().nextInternalCode(), QStringLiteral("P00001"));
    const Product first = create(QStringLiteral("A"));
    EXPECT_EQ(first.internalCode, QStringLiteral("P00001"));
    // The create call is an argument, so each product is first stored with a generated code and
    // the update then replaces it with the one under test.
    for (const char* code : {"P00007", "p00009", "PX12", "P99999999999999999999", "P9223372036854775807", "Q5", "P"})
        db.execute(QStringLiteral("UPDATE products SET internal_code = ? WHERE id = ?"),
                   {QString::fromLatin1(code), create(QStringLiteral("x")).id});
    // Of the seven codes p00009 is the largest that counts, so the answer is 9 + 1. The
    // twenty-digit number does not fit 64 bits, and 9223372036854775807 is the largest signed
    // 64-bit value, so adding one to it would overflow.
    EXPECT_EQ(products().nextInternalCode(), QStringLiteral("P00010"));
    // Five digits is a minimum width and not a limit: after P99999 comes P100000, with six.
    db.execute(QStringLiteral("UPDATE products SET internal_code = 'P99999' WHERE id = ?"), {first.id});
    EXPECT_EQ(create(QStringLiteral("B")).internalCode, QStringLiteral("P100000"));
}

TEST_F(ProductRepositoryTest, TheNextInternalCodeCountsEveryStoredCode)
{
    struct Case
    {
        const char* code;
        bool archived;
        const char* next;
    };
    // Each case adds one product to the ones before it: gaps stay gaps, an archived product's number
    // is still taken, codes that are not "P" + digits never count.
    const Case cases[] = {
        {"P00003", false, "P00004"},
        {"P00040", true, "P00041"},
        {"P0000000000000000000000050", false, "P00051"},
        {"P9223372036854775807", false, "P00051"},
        {"P0009223372036854775806", false, "P9223372036854775807"},
    };
    // The rows pile up across the cases. Once the third stores 50 behind many zeros the answer is
    // P00051, and it stays there in the fourth because the 64-bit maximum has no successor. In the
    // fifth, leading zeros are dropped and 9223372036854775806 still leaves room for exactly one
    // more.
    for (const Case& c : cases) {
        const Product product = create(QStringLiteral("x"));
        db.execute(QStringLiteral("UPDATE products SET internal_code = ?, archived = ? WHERE id = ?"),
                   {QString::fromLatin1(c.code), c.archived ? 1 : 0, product.id});
        EXPECT_EQ(products().nextInternalCode(), QString::fromLatin1(c.next)) << c.code;
    }
}

// Guards the cost of numbering a product: it is measured in SQLite steps instead of time, so the
// result does not depend on how fast the machine is.
TEST_F(ProductRepositoryTest, TheNextInternalCodeReadsNoMoreWithAThousandProducts)
{
    // The counter lives only inside the lambda, so the steps of creating and inserting products
    // are not part of the figure.
    const auto stepsOfOneCode = [this] {
        SqliteStepCounter counter(db.handle());
        products().nextInternalCode();
        return counter.steps();
    };
    // One product is stored before the first measurement, so both measurements read a table that
    // has a code to find.
    create(QStringLiteral("seed"));
    const long long few = stepsOfOneCode();
    // Products P00002 .. P01001, in one statement.
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 1001)"
                              " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                              " SELECT 'c' || i, printf('P%05d', i), 'copia', 100 FROM n"));
    // Checks that the bulk rows are really seen, the last being P01001; otherwise the step
    // comparison below would prove nothing.
    EXPECT_EQ(products().nextInternalCode(), QStringLiteral("P01002"));
    // Ten extra steps are a fixed allowance for small differences. Visiting a thousand more rows
    // would take far more than that.
    EXPECT_LE(stepsOfOneCode(), few + 10) << "the next code reads one end of an index, not every product";
}

// Creating a product also writes its codes, a stock row of zero and a single audit row carrying
// the user and the device.
TEST_F(ProductRepositoryTest, CreateStoresCodesStockAndOneAuditRow)
{
    const Product soap = create(QStringLiteral("Jabón"), {QStringLiteral("750100"), QStringLiteral("ABC")});
    EXPECT_TRUE(soap.active);
    EXPECT_FALSE(soap.archived);
    EXPECT_EQ(products().codes(soap.id).size(), 2u);
    EXPECT_EQ(count(QStringLiteral("product_stock WHERE quantity = 0")), 1);
    const std::vector<AuditLog> rows = productRows(soap.id);
    // An ASSERT and not an EXPECT, because indexing rows below would be undefined if the list were
    // empty.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason, QStringLiteral("Producto creado"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("Jabón"));
    // The creation row concerns the whole product, so it names no field; the product's name goes
    // in the new value.
    EXPECT_EQ(rows[0].fieldName, std::nullopt);
    EXPECT_EQ(rows[0].userId, QStringLiteral("u-1"));
    EXPECT_EQ(rows[0].deviceId, QStringLiteral("KV-TEST"));
}

// The same code given twice in one call fails part of the creation, and the whole of it must be
// undone: no product, stock row or audit row may stay behind.
TEST_F(ProductRepositoryTest, CreateWithADuplicateCodeLeavesNothing)
{
    EXPECT_ANY_THROW(create(QStringLiteral("Doble"), {QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(count(QStringLiteral("products")), 0);
    EXPECT_EQ(count(QStringLiteral("product_stock")), 0);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0);
}

// A shared or detailed family overrides the prices passed to create, but only those it has set. A
// missing family price leaves the caller's value in place.
TEST_F(ProductRepositoryTest, FamiliesInSharedOrDetailedModeImposeTheirPrices)
{
    db.execute(QStringLiteral("INSERT INTO families (id, name, inventory_mode, suggested_sale_price_cents,"
                              " suggested_cost_price_cents) VALUES ('shared', 'F', 'shared', 2500, 1800),"
                              " ('detailed', 'G', 'detailed', 2600, NULL), ('bare', 'H', 'shared', NULL, NULL)"));
    // The caller passes a price of 100 and a cost of 50, values none of the families use, so a
    // different result can only have come from the family.
    const auto make = [&](const char* family, const char* mode) {
        return products().create({.name = QStringLiteral("x"),
                                  .salePriceCents = 100,
                                  .unit = QStringLiteral("pieza"),
                                  .familyId = QString::fromLatin1(family),
                                  .costPriceCents = 50,
                                  .inventoryMode = QString::fromLatin1(mode)});
    };
    const Product shared = make("shared", "shared");
    EXPECT_EQ(shared.salePriceCents, 2500);
    EXPECT_EQ(shared.costPriceCents, 1800);
    // A product in shared mode gets no stock row of its own, unlike the individual one below.
    EXPECT_EQ(count(QStringLiteral("product_stock WHERE product_id = '") + shared.id + QLatin1Char('\'')), 0);
    // The detailed family has a price of 2600 but a NULL cost, so the sale price is replaced while
    // the cost of 50 passed in survives.
    const Product detailed = make("detailed", "individual");
    EXPECT_EQ(detailed.salePriceCents, 2600);
    EXPECT_EQ(detailed.costPriceCents, 50);
    EXPECT_EQ(count(QStringLiteral("product_stock WHERE product_id = '") + detailed.id + QLatin1Char('\'')), 1);
    EXPECT_EQ(make("bare", "shared").salePriceCents, 100);
}

// An update writes one audit row per changed audited field, in an order set by the repository and
// not by the order in which the edit was filled in.
TEST_F(ProductRepositoryTest, UpdateAuditsChangedFieldsInFixedOrder)
{
    Product soap = products().create({.name = QStringLiteral("Jabón"),
                                      .salePriceCents = 1000,
                                      .unit = QStringLiteral("pieza"),
                                      .variant = QStringLiteral("Rosa"),
                                      .presentationValue = 600.0});
    ProductEdit edit = unchanged(soap);
    edit.brand = QStringLiteral("Marca");
    products().update(soap, edit);
    // The single row is the one from creation.
    EXPECT_EQ(productRows(soap.id).size(), 1u) << "a brand change is not audited";

    soap = reread(soap);
    // The edit is rebuilt from the reread product so that it carries the brand just stored; only
    // the four fields set below differ.
    edit = unchanged(soap);
    // The price is set first on purpose, yet its audit row must come last.
    edit.salePriceCents = 1200;
    edit.name = QStringLiteral("Jabón líquido");
    edit.presentationValue = 1.5;
    edit.variant = std::nullopt;
    products().update(soap, edit, QStringLiteral("Corrección"));
    const std::vector<AuditLog> rows = productRows(soap.id);
    ASSERT_EQ(rows.size(), 5u);
    QStringList fields;
    // Starts at 1 because row 0 is the creation row, whose fieldName is empty and must not be
    // dereferenced.
    for (std::size_t i = 1; i < rows.size(); ++i)
        fields.append(*rows[i].fieldName);
    EXPECT_EQ(fields,
              (QStringList {QStringLiteral("name"), QStringLiteral("variant"), QStringLiteral("presentationValue"),
                            QStringLiteral("salePriceCents")}));
    // Clearing the variant is audited as a missing value, not as an empty text.
    EXPECT_EQ(rows[2].newValue, std::nullopt);
    // A whole number in a decimal field keeps one decimal in the audit text, so 600 reads 600.0,
    // while prices below are plain integers in cents.
    EXPECT_EQ(rows[3].oldValue, QStringLiteral("600.0"));
    EXPECT_EQ(rows[3].newValue, QStringLiteral("1.5"));
    EXPECT_EQ(rows[4].newValue, QStringLiteral("1200"));
    EXPECT_EQ(rows[4].reason, QStringLiteral("Corrección"));
    EXPECT_EQ(reread(soap).variant, std::nullopt);
}

// An update repairs a missing stock row, but only for a product that keeps its own stock.
TEST_F(ProductRepositoryTest, UpdateGivesAStockRowUnlessShared)
{
    const Product soap = create(QStringLiteral("Jabón"));
    // Removes the row made by create, so that a row found later must have been written by update.
    db.execute(QStringLiteral("DELETE FROM product_stock"));
    ProductEdit edit = unchanged(soap);
    edit.inventoryMode = QStringLiteral("shared");
    products().update(soap, edit);
    EXPECT_EQ(count(QStringLiteral("product_stock")), 0);
    // The edit comes from the first snapshot, so it also takes the product out of shared mode, and
    // that brings the stock row back. The second, identical call must not add another.
    products().update(reread(soap), unchanged(soap));
    products().update(reread(soap), unchanged(soap));
    EXPECT_EQ(count(QStringLiteral("product_stock")), 1);
}

// Setting the state a product already has writes nothing, so the audit count stays at the creation
// row until the value really changes.
TEST_F(ProductRepositoryTest, SetActiveWritesOnlyChanges)
{
    const Product soap = create(QStringLiteral("Jabón"));
    products().setActive(soap, true, QStringLiteral("x"));
    EXPECT_EQ(productRows(soap.id).size(), 1u);
    products().setActive(soap, false, QStringLiteral("Descontinuado"));
    EXPECT_FALSE(reread(soap).active);
    const AuditLog row = productRows(soap.id).back();
    EXPECT_EQ(row.fieldName, QStringLiteral("active"));
    EXPECT_EQ(row.oldValue, QStringLiteral("true"));
    EXPECT_EQ(row.newValue, QStringLiteral("false"));
}

// Codes

TEST_F(ProductRepositoryTest, CodeConflictsCountInactiveButNotArchivedProducts)
{
    // The owner of the code is first made inactive and then archived, because the two states
    // differ: an inactive product still holds its codes, an archived one gives them up.
    const Product a = create(QStringLiteral("A"), {QStringLiteral("ABC")});
    const Product b = create(QStringLiteral("B"));
    products().setActive(a, false, std::nullopt);
    // The code is compared after trimming and without regard to ASCII case, so " abc " clashes
    // with the stored ABC.
    EXPECT_THROW(products().addCode(b.id, QStringLiteral(" abc "), QStringLiteral("upc_primary")), ProductCodeConflict);
    EXPECT_TRUE(products().codes(b.id).empty());
    products().archive(reread(a), std::nullopt);
    products().addCode(b.id, QStringLiteral(" abc "), QStringLiteral("upc_primary"));
    // Trimming changes what is stored but case does not: the code keeps the lower case it was
    // typed in, and a search for ABC still finds it.
    EXPECT_EQ(products().codes(b.id).front().code, QStringLiteral("abc"));
    EXPECT_EQ(products().findByCode(QStringLiteral("ABC"))->id, b.id);
}

// Creating a product takes the rule of adding a code: a code active on another product that is not
// archived, inactive ones included, is refused before anything is written.
TEST_F(ProductRepositoryTest, CreateRefusesACodeAnotherProductHas)
{
    const Product a = create(QStringLiteral("A"), {QStringLiteral("ABC")});
    products().setActive(a, false, std::nullopt);
    // Only the second code clashes. The first, 777, is free and must not be stored either, which
    // is why both counts below stay at 1.
    EXPECT_THROW(create(QStringLiteral("B"), {QStringLiteral("777"), QStringLiteral(" abc ")}), ProductCodeConflict);
    EXPECT_EQ(count(QStringLiteral("products")), 1);
    EXPECT_EQ(count(QStringLiteral("product_codes")), 1);
    products().archive(reread(a), std::nullopt);
    EXPECT_EQ(products().findByCode(QStringLiteral("abc"))->id,
              create(QStringLiteral("B"), {QStringLiteral("ABC")}).id);
}

// A product has one main barcode at a time. Adding another turns the former into upc_previous, and
// the old one still finds the product, so labels already printed keep scanning.
TEST_F(ProductRepositoryTest, NewMainBarcodeDemotesTheFormerOne)
{
    const Product soap = create(QStringLiteral("Jabón"), {QStringLiteral("111")});
    advance(5);
    products().addCode(soap.id, QStringLiteral("222"), QStringLiteral("upc_primary"));
    const std::vector<ProductCode> codes = products().codes(soap.id);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].code, QStringLiteral("222"));
    EXPECT_EQ(codes[0].codeType, QStringLiteral("upc_primary"));
    EXPECT_EQ(codes[1].codeType, QStringLiteral("upc_previous"));
    EXPECT_EQ(products().findByCode(QStringLiteral("111"))->id, soap.id);
    EXPECT_EQ(productRows(soap.id).back().reason, QStringLiteral("Código agregado"));

    const std::size_t before = productRows(soap.id).size();
    // Adding a code that is already active with the same type is no change, so it must leave no
    // audit row.
    products().addCode(soap.id, QStringLiteral("222"), QStringLiteral("upc_primary"));
    EXPECT_EQ(productRows(soap.id).size(), before) << "an unchanged code writes nothing";

    advance(5);
    // Adding a known code with another type updates it instead of failing. It then moves to the
    // front, ahead of the main barcode 222, so the list is not ordered by type.
    products().addCode(soap.id, QStringLiteral("111"), QStringLiteral("supplier"));
    EXPECT_EQ(products().codes(soap.id).front().code, QStringLiteral("111"));
    EXPECT_EQ(products().codes(soap.id).front().codeType, QStringLiteral("supplier"));
    EXPECT_EQ(productRows(soap.id).back().reason, QStringLiteral("Código reactivado/actualizado"));
}

// Removing the main barcode must not leave the product without one while a former one is active:
// the most recent takes its place, and that promotion gets an audit row of its own.
TEST_F(ProductRepositoryTest, RemovingTheMainBarcodePromotesTheNewestFormerOne)
{
    const Product soap = create(QStringLiteral("Jabón"), {QStringLiteral("111")});
    advance(5);
    products().addCode(soap.id, QStringLiteral("222"), QStringLiteral("upc_primary"));
    advance(5);
    products().addCode(soap.id, QStringLiteral("333"), QStringLiteral("upc_primary"));
    const std::size_t before = productRows(soap.id).size();
    // At this point 333 is the main code and stands first, with 222 and 111 as former ones.
    // Removing it must promote 222, the newer of the two.
    products().deactivateCode(products().codes(soap.id).front());
    std::vector<ProductCode> codes = products().codes(soap.id);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].code, QStringLiteral("222"));
    EXPECT_EQ(codes[0].codeType, QStringLiteral("upc_primary"));
    std::vector<AuditLog> rows = productRows(soap.id);
    // Two rows from one call: first the removal, with 333 as the old value, then the promotion of
    // 222.
    ASSERT_EQ(rows.size(), before + 2);
    EXPECT_EQ(rows[before].oldValue, QStringLiteral("333"));
    EXPECT_EQ(rows[before + 1].reason, QStringLiteral("UPC anterior restaurado como principal"));

    // The former code 111 goes first, so its removal promotes nothing, and once 222 goes there is
    // nothing left to promote. Each call therefore adds a single row, which makes four since the
    // count was taken.
    products().deactivateCode(codes[1]);
    products().deactivateCode(codes[0]);
    EXPECT_EQ(productRows(soap.id).size(), before + 4);
    EXPECT_EQ(products().findByCode(soap.internalCode.toLower())->id, soap.id) << "the internal code still finds it";
}

// Aliases are trimmed, and blank or repeated ones are ignored without an error. Unlike codes they
// are compared with case, so zote and Zote are two aliases.
TEST_F(ProductRepositoryTest, AliasesAreAddedOnce)
{
    const Product soap = create(QStringLiteral("Jabón"));
    products().addAlias(QStringLiteral(" zote "), soap.id);
    products().addAlias(QStringLiteral("zote"), soap.id);
    products().addAlias(QStringLiteral("Zote"), soap.id);
    products().addAlias(QStringLiteral("  "), soap.id);
    EXPECT_EQ(count(QStringLiteral("product_aliases")), 2);
    EXPECT_EQ(productRows(soap.id).back().reason, QStringLiteral("Alias agregado"));
}

// Lookup

struct LookupCase
{
    // Used for printing only. It may hold spaces because it does not become part of the test's
    // name.
    const char* name;
    // The text as a scanner or a person would enter it, before any clean-up.
    QString typed;
    bool found;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it, a failure would list the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the product fixture to the scan cases, so each case starts with its own setup.
class FindByCodeTest : public ProductTest, public testing::WithParamInterface<LookupCase>
{
};

TEST_P(FindByCodeTest, NormalisesTheScan)
{
    // This is the first product in the database, so its internal code is P00001, which one of the
    // cases looks up.
    const Product product = create(QStringLiteral("Atún"), {QStringLiteral("ABC123"), QStringLiteral("ÁRBOL")});
    const std::optional<Product> found = products().findByCode(GetParam().typed);
    EXPECT_EQ(found.has_value(), GetParam().found);
    // A wrong result is already reported above; this only avoids reading an empty optional.
    if (found) {
        EXPECT_EQ(found->id, product.id);
    }
}

// Line breaks are dropped even in the middle of a scan and outer spaces are trimmed. Case is
// ignored for plain letters but not for accented ones, so árbol does not find ÁRBOL. A scan with
// nothing left after the clean-up finds no product.
INSTANTIATE_TEST_SUITE_P(Scans, FindByCodeTest,
                         testing::Values(LookupCase {"trailing line break", QStringLiteral("ABC123\r\n"), true},
                                         LookupCase {"break in the middle", QStringLiteral("ABC\n123"), true},
                                         LookupCase {"lower case", QStringLiteral("abc123"), true},
                                         LookupCase {"accented letter in another case", QStringLiteral("árbol"), false},
                                         LookupCase {"internal code in lower case", QStringLiteral(" p00001 "), true},
                                         LookupCase {"blank", QStringLiteral(" \r\n"), false},
                                         LookupCase {"unknown", QStringLiteral("999"), false}));

// Being inactive does not hide a product from a scan, but being archived does, by its barcode and
// by its internal code alike.
TEST_F(ProductRepositoryTest, ArchivedProductsAreNotFoundInactiveOnesAre)
{
    const Product a = create(QStringLiteral("A"), {QStringLiteral("111")});
    products().setActive(a, false, std::nullopt);
    EXPECT_EQ(products().findByCode(QStringLiteral("111"))->id, a.id);
    products().archive(reread(a), std::nullopt);
    EXPECT_FALSE(products().findByCode(QStringLiteral("111")));
    EXPECT_FALSE(products().findByCode(a.internalCode));
}

// Two products can end up with the same code in stored data, and a lookup must then give a stable
// answer: the product created first.
TEST_F(ProductRepositoryTest, SharedCodesFindTheOldestProduct)
{
    const Product older = create(QStringLiteral("Viejo"));
    advance(10);
    const Product newer = create(QStringLiteral("Nuevo"));
    // The newer product gets its rows first, so a lookup that simply took the first code row
    // inserted would give the wrong product.
    for (const Product& p : {newer, older}) {
        // Written with SQL because addCode refuses a code that is active on another product.
        db.execute(QStringLiteral("UPDATE products SET internal_code = 'P00077' WHERE id = ?"), {p.id});
        db.execute(QStringLiteral("INSERT INTO product_codes (id, product_id, code) VALUES (?, ?, '555')"),
                   {QString(p.id + QStringLiteral("-c")), p.id});
    }
    EXPECT_EQ(products().findByCode(QStringLiteral("555"))->id, older.id);
    EXPECT_EQ(products().findByCode(QStringLiteral("p00077"))->id, older.id);
    // The second argument leaves one product out of the search. With the older one excluded, the
    // newer one holding the same code is returned.
    EXPECT_EQ(products().findProductByCodeOrBarcode(QStringLiteral("555"), older.id)->id, newer.id);
    EXPECT_FALSE(products().findProductByCodeOrBarcode(QStringLiteral("nada")));
}

// Archive and delete

TEST_F(ProductRepositoryTest, ArchiveAndUnarchiveLeaveTheProductInactive)
{
    // The snapshot taken here still says not archived during the calls below; what unarchive does
    // depends on the product it is given.
    const Product soap = create(QStringLiteral("Jabón"));
    products().archive(soap, QStringLiteral("Sin ventas"));
    products().archive(soap, QStringLiteral("Otra vez"));
    // An unknown id is accepted without an exception; a throw here would fail the test.
    products().archiveById(QStringLiteral("missing"), QStringLiteral("x"));
    products().unarchive(soap); // the passed row is not archived: nothing
    // Needs the reread product: the old snapshot was ignored just above because it does not say
    // archived.
    products().unarchive(reread(soap));
    const Product restored = reread(soap);
    EXPECT_FALSE(restored.archived);
    // The product was active when created, but restoring it does not switch it back on. That takes
    // a separate setActive.
    EXPECT_FALSE(restored.active);
    const std::vector<AuditLog> rows = productRows(soap.id);
    // The rows are the creation, two from the archive calls and one from the restoration. The call
    // with the old snapshot added none.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].newValue, QStringLiteral("true"));
    EXPECT_EQ(rows[3].reason, QStringLiteral("Restaurado desde archivados"));
    EXPECT_EQ(products().archived().size(), 0u);
}

// The parameter is the name of a table whose rows count as a product's history.
class DeleteWithHistoryTest : public ProductTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(DeleteWithHistoryTest, IsRefusedAndChangesNothing)
{
    const Product soap = create(QStringLiteral("Jabón"), {QStringLiteral("1")});
    // Puts one row that refers to the product into the table under test, so the refusal can be
    // pinned on that table alone.
    insertRowNaming(db, declarationOf(QLatin1StringView(GetParam())), soap.id);
    EXPECT_THROW(products().deleteProduct(soap, QStringLiteral("x")), ProductHasHistoryException);
    EXPECT_TRUE(products().getById(soap.id));
    EXPECT_EQ(products().codes(soap.id).size(), 1u);
}

// The cases come from the repository's own list, so a table added there gets a test without a
// change here. The table name becomes the test name, which works because it holds only characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(HistoryTables, DeleteWithHistoryTest,
                         testing::ValuesIn(ProductHistoryCheck::historyTables().begin(),
                                           ProductHistoryCheck::historyTables().end()),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// Deleting a product without history removes the rows that depend on it and leaves other products
// and the audit trail alone.
TEST_F(ProductRepositoryTest, DeleteRemovesCompanionsAndMedicineRows)
{
    const Product soap = create(QStringLiteral("Jabón"), {QStringLiteral("1")});
    const Product other = create(QStringLiteral("Otro"), {QStringLiteral("2")});
    // These tables hold settings about the product rather than history, so their rows must not
    // block the deletion; they go with it. The code and stock rows already exist from create.
    for (const char* table :
         {"product_aliases", "sale_modes", "watched_product_counts", "supplier_catalog_links", "client_product_prices"})
        insertRowNaming(db, declarationOf(QLatin1StringView(table)), soap.id);
    db.execute(QStringLiteral("INSERT INTO medicine_products (product_id) VALUES (?)"), {soap.id});
    db.execute(QStringLiteral("INSERT INTO medicine_batches (id, product_id, lot_number, expires_at) VALUES"
                              " ('b1', ?, 'L1', 0)"),
               {soap.id});
    products().deleteProduct(soap, QStringLiteral("Error de captura"));
    EXPECT_FALSE(products().getById(soap.id));
    for (const char* table :
         {"product_codes", "product_aliases", "product_stock", "sale_modes", "watched_product_counts",
          "supplier_catalog_links", "client_product_prices", "medicine_products", "medicine_batches"}) {
        EXPECT_EQ(
            count(QString::fromLatin1(table) + QStringLiteral(" WHERE product_id = '") + soap.id + QLatin1Char('\'')),
            0)
            << table;
    }
    EXPECT_TRUE(products().getById(other.id));
    // The audit row outlives the product, so the old value keeps the name that can no longer be
    // read from the products table. Together with the creation row that makes two.
    const AuditLog last = productRows(soap.id).back();
    EXPECT_EQ(last.fieldName, QStringLiteral("deleted"));
    EXPECT_EQ(last.oldValue, QStringLiteral("Jabón"));
    EXPECT_EQ(productRows(soap.id).size(), 2u) << "earlier rows stay";
}

// Prices

TEST_F(ProductRepositoryTest, PriceWritersAuditOnlyChanges)
{
    const Product soap = create(QStringLiteral("Jabón"));
    // Both values equal what is stored, a price of 1000 and no cost, so this call must add no
    // audit row.
    products().updateInventoryPrices(soap, 1000, std::nullopt);
    // A cost of 0 is a value and differs from having no cost, so this is a change: the audit goes
    // from a missing value to 0.
    products().updateCostPrice(reread(soap), 0, QStringLiteral("Proveedor"));
    std::vector<AuditLog> rows = productRows(soap.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].oldValue, std::nullopt);
    EXPECT_EQ(rows[1].newValue, QStringLiteral("0"));

    // The price stays at 1000 and only the cost moves from 0 to 700, which gives one new row
    // instead of two.
    products().updateInventoryPrices(reread(soap), 1000, 700);
    rows = productRows(soap.id);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].fieldName, QStringLiteral("costPriceCents"));
    // Passing no cost clears the stored 700; it does not mean leave as it is. With the new price
    // that makes two rows, the sale price first.
    products().updateInventoryPrices(reread(soap), 1100, std::nullopt);
    rows = productRows(soap.id);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3].fieldName, QStringLiteral("salePriceCents"));
    EXPECT_EQ(rows[4].newValue, std::nullopt);
    EXPECT_EQ(rows[4].reason, QStringLiteral("Actualización desde entrada de inventario"));
    EXPECT_EQ(reread(soap).costPriceCents, std::nullopt);
}

// The margin batch skips products without a usable cost and counts only those whose price really
// changes.
TEST_F(ProductRepositoryTest, MarginBatchPricesProductsWithACost)
{
    std::vector<Product> list;
    // The four cover no cost, a cost of 0, a price to be changed, and a price that already equals
    // the result.
    for (const auto& [name, cost, price] : std::vector<std::tuple<const char*, std::optional<qint64>, qint64>> {
             {"sin costo", std::nullopt, 500}, {"costo cero", 0, 500}, {"mil", 1000, 500}, {"igual", 1000, 1400}}) {
        Product p = create(QString::fromLatin1(name), {}, price);
        if (cost)
            products().updateCostPrice(p, *cost, std::nullopt);
        list.push_back(reread(p));
    }
    // A gross margin is a share of the sale price, so the cost is divided: 1000 / (1 - 0.30) is
    // about 1428.6, which rounding brings to 1400. The product already at 1400 is left alone,
    // hence a count of 1.
    const int changed = products().applyMarginToProducts([](qint64) { return 30.0; }, PricingMethod::GrossMargin, list,
                                                         std::nullopt, AutoRoundingConfig {});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(reread(list[1]).salePriceCents, 500) << "a cost of 0 is no purchase price";
    EXPECT_EQ(reread(list[2]).salePriceCents, 1400);
    EXPECT_EQ(productRows(list[2].id).back().reason,
              QStringLiteral("Actualización de precios: margen bruto sobre venta 30.0%"));
    // The infinite margin causes no error because the only product in the list has no cost and is
    // skipped.
    EXPECT_EQ(products().applyMarginToProducts([](qint64) { return 1.0 / 0.0; }, PricingMethod::Markup, {list[0]},
                                               std::nullopt, {}),
              0);
}

// One product with an unacceptable margin stops the whole batch, including products that come
// before it in the list and could have been priced.
TEST_F(ProductRepositoryTest, MarginBatchIsAllOrNothing)
{
    Product cheap = create(QStringLiteral("barato"), {}, 100);
    Product dear = create(QStringLiteral("caro"), {}, 100);
    products().updateCostPrice(cheap, 100, std::nullopt);
    products().updateCostPrice(dear, 9000, std::nullopt);
    // The margin depends on the cost: 25.5 for the product costing 100 and 120 for the one costing
    // 9000. A gross margin must stay below 100, so only the second is refused.
    const auto margin = [](qint64 cost) { return cost < 5000 ? 25.5 : 120.0; };
    try {
        products().applyMarginToProducts(margin, PricingMethod::GrossMargin, {reread(cheap), reread(dear)},
                                         std::nullopt, {});
        FAIL() << "expected a refusal";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("El margen bruto debe estar entre 0% y menos de 100%."));
    }
    // The cheap product came first with a valid margin, so an unchanged price shows that nothing
    // of the batch was kept.
    EXPECT_EQ(reread(cheap).salePriceCents, 100);
    // The same function works here because a markup is added on top of the cost, and the list
    // holds only the cheap product.
    EXPECT_EQ(products().applyMarginToProducts(margin, PricingMethod::Markup, {reread(cheap)}, std::nullopt,
                                               AutoRoundingConfig {false, true}),
              1);
    EXPECT_EQ(reread(cheap).salePriceCents, 126); // 100 × 1.255 is exactly 125.5: the half cent goes up
    EXPECT_EQ(productRows(cheap.id).back().reason,
              QStringLiteral("Actualización de precios: margen sobre costo 25.5%"));
}

struct FamilyRepricingCase
{
    std::string name;
    QString mode;
    // Empty when the family sets no sale price, in which case its members are priced from their
    // own cost.
    std::optional<qint64> familyPrice;
    // May differ from the family's price, to represent a member that has drifted away from it.
    qint64 memberPriceBefore;
    qint64 memberPriceAfter;
};

class FamilyRepricing : public ProductTest, public ::testing::WithParamInterface<FamilyRepricingCase>
{
};

// In a shared or detailed family with a price, the batch gives members that price and not one
// worked out from their cost. A product without a family is repriced alongside as a control.
TEST_P(FamilyRepricing, MembersOfAFamilyThatSetsThePriceKeepIt)
{
    const FamilyRepricingCase& row = GetParam();
    const Family family = repositories.families().create(
        {.name = QStringLiteral("Refrescos"), .inventoryMode = row.mode, .suggestedSalePriceCents = row.familyPrice});
    const Product member = create(QStringLiteral("Cola 600 ml"));
    // Joins the family through SQL so that the repository does not apply the family's price first;
    // the member can then start from whatever price the case asks for.
    db.execute(QStringLiteral("UPDATE products SET family_id = ?, inventory_mode = ?, cost_price_cents = 1000,"
                              " sale_price_cents = ? WHERE id = ?"),
               {family.id, row.mode, row.memberPriceBefore, member.id});
    // Same cost as the member but no family. At 12.25% the division 1000 / 0.8775 gives about
    // 1139.6, and rounding makes it 1150.
    const Product loner = create(QStringLiteral("Arroz"));
    db.execute(QStringLiteral("UPDATE products SET cost_price_cents = 1000, sale_price_cents = 2500 WHERE id = ?"),
               {loner.id});

    const int changed = products().applyMarginToProducts([](qint64) { return 12.25; }, PricingMethod::GrossMargin,
                                                         {reread(member), reread(loner)}, std::nullopt, {});

    EXPECT_EQ(reread(member).salePriceCents, row.memberPriceAfter);
    EXPECT_EQ(reread(loner).salePriceCents, 1150);
    // The control always changes, from 2500 to 1150; the member adds one only when its price
    // before and after differ.
    EXPECT_EQ(changed, 1 + int(row.memberPriceAfter != row.memberPriceBefore));
    // The batch prices products only and must not write back to the family.
    EXPECT_EQ(repositories.families().getById(family.id)->suggestedSalePriceCents, row.familyPrice);
}

// A member that stood at 1200 returns to the family's 1600. An individual family has a price too
// but does not impose it, so its member gets 1150 like the control, as does one whose family has
// no price.
INSTANTIATE_TEST_SUITE_P(
    MarginBatch, FamilyRepricing,
    ::testing::Values(FamilyRepricingCase {"SharedKeepsTheFamilyPrice", QStringLiteral("shared"), 1600, 1600, 1600},
                      FamilyRepricingCase {"DetailedKeepsTheFamilyPrice", QStringLiteral("detailed"), 1600, 1600, 1600},
                      FamilyRepricingCase {"AMemberApartReturnsToIt", QStringLiteral("shared"), 1600, 1200, 1600},
                      FamilyRepricingCase {"IndividualFamilyLeavesPricesToMembers", QStringLiteral("individual"), 1600,
                                           1600, 1150},
                      FamilyRepricingCase {"NoFamilyPriceToKeep", QStringLiteral("shared"), std::nullopt, 1600, 1150}),
    CaseName());

// Sale modes

TEST_F(ProductRepositoryTest, SaleModesAreListedBySortOrderAndAudited)
{
    // Modes are listed by sort order, not by age: the wholesale rule is added first and still
    // comes last. The audit rows keep the order of writing.
    const Product soap = create(QStringLiteral("Jabón"));
    products().replaceWholesaleThresholdRule(soap.id, 10.0, 900);
    const SaleMode weight = products().addSaleMode({.productId = soap.id, .modeType = QStringLiteral("weight")});
    products().addSaleMode(
        {.productId = soap.id, .modeType = QStringLiteral("preset"), .label = QStringLiteral("Bolsa"), .presetQuantity = 6});
    std::vector<SaleMode> modes = products().saleModes(soap.id);
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0].modeType, QStringLiteral("weight"));
    EXPECT_EQ(modes[2].label, QStringLiteral("Precio de mayoreo"));
    EXPECT_TRUE(modes[2].autoApply);
    const std::vector<AuditLog> rows = productRows(soap.id);
    EXPECT_EQ(rows[1].newValue, QStringLiteral("Precio de mayoreo"));
    // The weight mode has no label, so the audit falls back to its type; the other two are
    // recorded by label.
    EXPECT_EQ(rows[2].newValue, QStringLiteral("weight"));
    EXPECT_EQ(rows[3].newValue, QStringLiteral("Bolsa"));

    products().deactivateSaleMode(weight);
    // Repeats the call with the same snapshot: switching off a mode that is already off must
    // neither fail nor touch the others.
    products().deactivateSaleMode(weight);
    EXPECT_EQ(products().saleModes(soap.id).size(), 2u);
    EXPECT_EQ(productRows(soap.id).back().reason, QStringLiteral("Modo de venta desactivado"));
}

// The bulk read must give the same modes in the same order as asking for one product at a time,
// leaving out inactive ones.
TEST_F(ProductRepositoryTest, SaleModesOfEveryProductAreEachProductsOwnInOneRead)
{
    const Product soap = create(QStringLiteral("Jabón"));
    const Product rice = create(QStringLiteral("Arroz"));
    // This product never gets a mode, so it must be absent from the result instead of appearing
    // with an empty list.
    create(QStringLiteral("Sal"));
    products().replaceWholesaleThresholdRule(soap.id, 10.0, 900);
    const SaleMode weight = products().addSaleMode({.productId = rice.id, .modeType = QStringLiteral("weight")});
    products().addSaleMode({.productId = soap.id,
                            .modeType = QStringLiteral("preset"),
                            .label = QStringLiteral("Bolsa"),
                            .presetQuantity = 6});
    products().addSaleMode({.productId = rice.id,
                            .modeType = QStringLiteral("preset"),
                            .label = QStringLiteral("Kilo"),
                            .presetQuantity = 1});
    // Rice keeps its Kilo mode, so it still has an entry, but the weight mode must be gone from
    // it.
    products().deactivateSaleMode(weight);

    const QHash<QString, std::vector<SaleMode>> modes = products().saleModesByProduct();
    EXPECT_EQ(modes.size(), 2) << "a product without an active mode has no entry";
    for (const Product& product : {soap, rice})
        EXPECT_EQ(modes.value(product.id), products().saleModes(product.id)) << product.name.toStdString();
}

// Both ways of writing a wholesale rule replace the active one, so a product never ends up with
// two competing minimums.
TEST_F(ProductRepositoryTest, WholesaleWritersKeepOneActiveRule)
{
    const Product soap = create(QStringLiteral("Jabón"));
    products().replaceWholesaleThresholdRule(soap.id, 10.0, 900);
    // The replaced rule is switched off and not deleted, which is why one row is active while two
    // are stored.
    products().replaceWholesaleThresholdRule(soap.id, 12.0, 850);
    EXPECT_EQ(count(QStringLiteral("sale_modes WHERE active = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("sale_modes")), 2);
    // A minimum of 0 means no wholesale rule: the current one is switched off and no active one
    // takes its place.
    products().replaceWholesaleThresholdRule(soap.id, 0.0, 850);
    EXPECT_EQ(count(QStringLiteral("sale_modes WHERE active = 1")), 0);

    Product produce = create(QStringLiteral("Tomate"));
    db.execute(QStringLiteral("UPDATE products SET wholesale_price_cents = 1500 WHERE id = ?"), {produce.id});
    const std::vector<Product> list {reread(produce), reread(soap)};
    // Both products are in the list but only the tomato was given a wholesale price here, so one
    // is counted.
    EXPECT_EQ(products().applyWholesaleThresholdRule(list, 10), 1);
    // Applying a second minimum replaces the first, so a single mode is left with 7.5 as its
    // minimum.
    EXPECT_EQ(products().applyWholesaleThresholdRule(list, 7.5), 1);
    const std::vector<SaleMode> modes = products().saleModes(produce.id);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].label, QStringLiteral("Mayoreo por kg"));
    // A rule written by the batch does not apply itself, whereas one from
    // replaceWholesaleThresholdRule does.
    EXPECT_FALSE(modes[0].autoApply);
    EXPECT_EQ(modes[0].presetPriceCents, 1500);
    EXPECT_EQ(productRows(produce.id).back().newValue, QStringLiteral("Mayoreo desde 7.5"));
    // One row for the creation and one for each time the batch was applied.
    EXPECT_EQ(productRows(produce.id).size(), 3u);
}

TEST_F(ProductRepositoryTest, FailedWholesaleReplaceKeepsTheOldRule)
{
    const Product soap = create(QStringLiteral("Jabón"));
    products().replaceWholesaleThresholdRule(soap.id, 10.0, 900);
    // The trigger makes any insert into sale_modes fail. ABORT undoes only the failing statement,
    // so a switch-off of the old rule made before it has to be rolled back by the repository.
    // Being temporary, the trigger ends with the connection.
    db.executeScript(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.sale_modes BEGIN"
                                    " SELECT RAISE(ABORT, 'lleno'); END;"));
    EXPECT_ANY_THROW(products().replaceWholesaleThresholdRule(soap.id, 12.0, 800));
    ASSERT_EQ(products().saleModes(soap.id).size(), 1u);
    EXPECT_EQ(products().saleModes(soap.id).front().presetPriceCents, 900);
}

struct SaleModeUnitCase
{
    std::string name;
    QString unit;
    QString modeType;
    // Empty means the mode is given no quantity, which is not the same as 0.
    std::optional<double> presetQuantity;
    std::optional<double> allowedIncrement;
    /** What is stored: the quantity (or step) that sells. */
    std::optional<double> stored;
    /** The refusal; empty when the mode is stored. */
    QString refusal;
};

class SaleModeUnitTest : public ProductTest, public ::testing::WithParamInterface<SaleModeUnitCase>
{
};

// A product sold by the piece may only have modes that sell whole pieces. The refusal must come
// with the exact message and before any mode or audit row is written.
TEST_P(SaleModeUnitTest, AModeAPieceCannotSellByIsRefusedAndNothingIsWritten)
{
    const SaleModeUnitCase& row = GetParam();
    const Product product
        = products().create({.name = QStringLiteral("Jabón de barra"), .salePriceCents = 1000, .unit = row.unit});
    // Counted after creation, which writes audit rows itself, so that the refused mode alone is
    // measured.
    const int auditRows = int(productRows(product.id).size());
    const NewSaleMode mode {.productId = product.id,
                            .modeType = row.modeType,
                            .label = QStringLiteral("Paquete"),
                            .presetQuantity = row.presetQuantity,
                            .presetPriceCents = 2500,
                            .allowedIncrement = row.allowedIncrement};
    if (!row.refusal.isEmpty()) {
        try {
            products().addSaleMode(mode);
            ADD_FAILURE() << "the mode was stored";
        } catch (const EntryBoundError& error) {
            EXPECT_EQ(error.message(), row.refusal);
        }
        EXPECT_EQ(count(QStringLiteral("sale_modes")), 0);
        EXPECT_EQ(int(productRows(product.id).size()), auditRows);
        return;
    }
    const SaleMode stored = products().addSaleMode(mode);
    // A weight mode keeps its step in allowedIncrement and the other types keep their quantity in
    // presetQuantity, so the expected value is compared with the one that applies.
    EXPECT_EQ(row.modeType == u"weight" ? stored.allowedIncrement : stored.presetQuantity, row.stored);
}

// Taken from the rule itself so that a change of wording needs no change in the cases below.
const QString fraction = SaleQuantityRule::fractionOfPieceMessage();
const QString noPieces = SaleModeUnitRule::presetWithoutPiecesMessage();

INSTANTIATE_TEST_SUITE_P(
    AddSaleMode, SaleModeUnitTest,
    ::testing::Values(
        SaleModeUnitCase {
            "PromotionOfHalfAPiece", QStringLiteral("pieza"), QStringLiteral("promotion"), 0.5, {}, {}, fraction},
        SaleModeUnitCase {
            "PromotionOfOneAndAHalfPieces", QStringLiteral("pieza"), QStringLiteral("promotion"), 1.5, {}, {}, fraction},
        SaleModeUnitCase {
            "TwoAndAHalfForTwentyPesos", QStringLiteral("pieza"), QStringLiteral("promotion"), 2.5, {}, {}, fraction},
        SaleModeUnitCase {
            "PresetOfHalfAPiece", QStringLiteral("pieza"), QStringLiteral("preset"), 0.5, {}, {}, fraction},
        SaleModeUnitCase {
            "WeightStepOfHalfAPiece", QStringLiteral("pieza"), QStringLiteral("weight"), {}, 0.5, {}, fraction},
        // The till would work the quantity out of the price (25 / 10) and refuse every scan.
        SaleModeUnitCase {
            "PresetOfPiecesWithAPriceAndNoQuantity", QStringLiteral("pieza"), QStringLiteral("preset"), {}, {}, {}, noPieces},
        SaleModeUnitCase {
            "PresetOfNoPieces", QStringLiteral("pieza"), QStringLiteral("preset"), 0.0, {}, {}, noPieces},
        SaleModeUnitCase {
            "PresetOfANearZeroQuantity", QStringLiteral("pieza"), QStringLiteral("preset"), 1e-9, {}, {}, noPieces},
        SaleModeUnitCase {
            "PresetOfMinusTwoPieces", QStringLiteral("pieza"), QStringLiteral("preset"), -2.0, {}, {}, noPieces},
        SaleModeUnitCase {"AmountOfAProductSoldByThePiece",
                          QStringLiteral("pieza"),
                          QStringLiteral("amount"),
                          {},
                          {},
                          {},
                          SaleModeUnitRule::amountOfPiecesMessage()},
        SaleModeUnitCase {"AmountOfAKilo", QStringLiteral("kg"), QStringLiteral("amount"), {}, {}, {}, {}},
        SaleModeUnitCase {"BagOfAKiloWithAPriceAndNoQuantity", QStringLiteral("kg"), QStringLiteral("preset"), {}, {}, {}, {}},
        SaleModeUnitCase {"PackOfThreePieces", QStringLiteral("pieza"), QStringLiteral("preset"), 3.0, {}, 3.0, {}},
        SaleModeUnitCase {"NearWholePromotionIsStoredWhole",
                          QStringLiteral("pieza"),
                          QStringLiteral("promotion"),
                          2.0000001,
                          {},
                          2.0,
                          {}},
        SaleModeUnitCase {"WholePromotion", QStringLiteral("pieza"), QStringLiteral("promotion"), 3.0, {}, 3.0, {}},
        SaleModeUnitCase {
            "WeightStepOfAQuarterKilo", QStringLiteral("kg"), QStringLiteral("weight"), {}, 0.25, 0.25, {}},
        SaleModeUnitCase {"BagOfAFifthOfAKilo", QStringLiteral("kg"), QStringLiteral("preset"), 0.2, {}, 0.2, {}},
        SaleModeUnitCase {"WholesaleThresholdIsNoQuantitySold",
                          QStringLiteral("pieza"),
                          QStringLiteral("wholesale_threshold"),
                          2.5,
                          {},
                          2.5,
                          {}}),
    CaseName());

// The form is not the only writer of a rule: a minimum or a bag beyond the largest line quantity is refused
// where the rule is stored, whoever asks.
TEST_F(ProductRepositoryTest, ARuleBeyondTheLargestLineQuantityIsRefusedAndNothingIsWritten)
{
    const Product soap = create(QStringLiteral("Jabón"));
    // True only for an EntryBoundError with the message for too large a quantity. A write that
    // succeeds gives false, and any other exception escapes and fails the test.
    const auto refused = [&](const auto& write) {
        try {
            write();
            return false;
        } catch (const EntryBoundError& error) {
            return error.message() == EntryBounds::tooLargeQuantityMessage();
        }
    };
    EXPECT_TRUE(refused([&] { products().replaceWholesaleThresholdRule(soap.id, 1.2e16, 900); }));
    EXPECT_TRUE(refused([&] {
        products().addSaleMode({.productId = soap.id, .modeType = QStringLiteral("preset"), .presetQuantity = 1e7});
    }));
    // Infinity is checked as well because it is a valid double and must meet the same limit as a
    // large finite step.
    EXPECT_TRUE(refused([&] {
        products().addSaleMode({.productId = soap.id,
                                .modeType = QStringLiteral("weight"),
                                .allowedIncrement = std::numeric_limits<double>::infinity()});
    }));
    EXPECT_EQ(count(QStringLiteral("sale_modes")), 0);
}

TEST_F(ProductRepositoryTest, AUnitItsModesWouldSellFractionsOfIsRefused)
{
    const Product produce
        = products().create({.name = QStringLiteral("Queso"), .salePriceCents = 1000, .unit = QStringLiteral("kg")});
    // A step of a quarter kilo is fine while the unit is kg, but it would sell quarters of a piece
    // after the change.
    products().addSaleMode({.productId = produce.id, .modeType = QStringLiteral("weight"), .allowedIncrement = 0.25});
    ProductEdit toPieces = unchanged(produce);
    toPieces.unit = QStringLiteral("pieza");
    // The name changes in the same edit to show that a refused unit takes the rest of the edit
    // down with it.
    toPieces.name = QStringLiteral("Queso en pieza");
    try {
        products().update(produce, toPieces);
        ADD_FAILURE() << "the unit changed";
    } catch (const UnitChangeRefusal& error) {
        // The weight mode has no label, so the message names it by a description of its type.
        EXPECT_EQ(error.message(), SaleModeUnitRule::unitChangeMessage(QStringLiteral("Por peso")));
    }
    EXPECT_EQ(reread(produce).unit, QStringLiteral("kg"));
    EXPECT_EQ(reread(produce).name, QStringLiteral("Queso"));

    // Once the step is gone (or whole) the product may be sold by the piece.
    products().deactivateSaleMode(products().saleModes(produce.id).front());
    // A step of 1.0 sells whole pieces only, so the same edit that was refused above now goes
    // through.
    products().addSaleMode({.productId = produce.id, .modeType = QStringLiteral("weight"), .allowedIncrement = 1.0});
    products().update(produce, toPieces);
    EXPECT_EQ(reread(produce).unit, QStringLiteral("pieza"));
}

struct UnitChangeModeCase
{
    std::string name;
    // Holds no product id, since the product does not exist yet when the cases are built; the test
    // fills it in.
    NewSaleMode mode;
    // How the refusal must refer to the mode, so the user knows which one to change.
    QString named;
};

class UnitChangeNamesTheMode : public ProductTest, public ::testing::WithParamInterface<UnitChangeModeCase>
{
};

// A bag of the kilo without a quantity, or a sale by amount, would leave the product unsellable by the piece.
TEST_P(UnitChangeNamesTheMode, ThatCannotSellPieces)
{
    const Product cream = products().create(
        {.name = QStringLiteral("Crema ácida"), .salePriceCents = 2000, .unit = QStringLiteral("kg")});
    // A copy, because the parameter is constant and the product id still has to be set.
    NewSaleMode mode = GetParam().mode;
    mode.productId = cream.id;
    products().addSaleMode(mode);
    ProductEdit toPieces = unchanged(cream);
    toPieces.unit = QStringLiteral("pieza");
    try {
        products().update(cream, toPieces);
        ADD_FAILURE() << "the unit changed";
    } catch (const UnitChangeRefusal& error) {
        EXPECT_EQ(error.message(), SaleModeUnitRule::unitChangeMessage(GetParam().named));
    }
    EXPECT_EQ(reread(cream).unit, QStringLiteral("kg"));
}

// The first two modes are named by their label. The sale by amount has none, so the message
// describes its type.
INSTANTIATE_TEST_SUITE_P(
    Modes, UnitChangeNamesTheMode,
    ::testing::Values(UnitChangeModeCase {"HalfAKilo",
                                          {.modeType = QStringLiteral("preset"),
                                           .label = QStringLiteral("Medio kilo"),
                                           .presetQuantity = 0.5},
                                          QStringLiteral("Medio kilo")},
                      UnitChangeModeCase {"BagWithAPriceAndNoQuantity",
                                          {.modeType = QStringLiteral("preset"),
                                           .label = QStringLiteral("Bolsita"),
                                           .presetPriceCents = 1000},
                                          QStringLiteral("Bolsita")},
                      UnitChangeModeCase {
                          "SaleByAmount", {.modeType = QStringLiteral("amount")}, QStringLiteral("Por importe")}),
    CaseName());

// Catalogue reads

TEST_F(ProductRepositoryTest, CatalogueReadsSkipArchivedProducts)
{
    // Created before A although it sorts after it, so the expected order shows that the lists go
    // by name and not by age.
    const Product b = create(QStringLiteral("b"), {QStringLiteral("2"), QStringLiteral("3")});
    const Product a = create(QStringLiteral("A"));
    const Product gone = create(QStringLiteral("C"));
    products().archive(gone, std::nullopt);
    const std::vector<InventoryCatalogProduct> catalog = products().getInventoryCatalog();
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0].product.id, a.id);
    // A product without codes stays in the catalogue with an empty list; it must not drop out for
    // having nothing to join.
    EXPECT_TRUE(catalog[0].codes.isEmpty());
    EXPECT_EQ(catalog[1].codes, (QStringList {QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(namesOf(products().getMatching()), (QStringList {QStringLiteral("A"), QStringLiteral("b")}));
    // The total includes the archived product, unlike the two lists above.
    EXPECT_EQ(products().totalCount(), 3);
    EXPECT_EQ(namesOf(products().archived()), QStringList {QStringLiteral("C")});
}

} // namespace
} // namespace korvel::test
