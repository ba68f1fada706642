/*
 * Checks the import of the built-in fruit and vegetable list against a test database. The cases
 * run the import through the shared fixture, then compare the returned pair, products added and
 * entries skipped, with what SQL finds in the tables. The parameterised cases first plant one
 * product of the shop's own and see whether it keeps the list's Plátano out. The remaining cases
 * look at what an imported entry carries: price, unit, codes, aliases and category. The expected
 * totals depend on the list holding 59 entries, so a change to its length means changing them too.
 */
#include "core/catalog/produce_catalog.h"
#include "product_test_fixture.h"
#include "repositories/catalog_import_repository.h"
#include "repositories/category_repository.h"
#include "support/case_name.h"

namespace korvel::test {

namespace {

class ProduceImportTest : public ProductTest
{
protected:
    ProduceImportResult importProduce() { return repositories.catalogImport().importFrutasVerduras(); }

    qint64 productsNamed(const QString& name)
    {
        // The match is on the exact name and takes no notice of the archived flag, so archived
        // products count as well.
        return db.scalar(QStringLiteral("SELECT count(*) FROM products WHERE name = ?"), {name})->toInteger();
    }

    std::optional<Product> productByCode(const QString& code)
    {
        // The join goes through product_codes, so any code of a product finds it, not just its
        // first. The query does not filter on whether the code is active.
        return db.selectOne<ProductsTable>(QStringLiteral("SELECT p.* FROM products p JOIN product_codes c ON"
                                                          " c.product_id = p.id WHERE c.code = ?"),
                                           {code});
    }
};

TEST_F(ProduceImportTest, FirstRunAddsTheWholeListAndASecondRunSkipsIt)
{
    // An ASSERT, because the totals below are worked out from 59 and would mislead if the list had
    // another length.
    ASSERT_EQ(produceCatalog().size(), 59u);
    EXPECT_EQ(importProduce(), (ProduceImportResult {59, 0}));
    EXPECT_EQ(count(QStringLiteral("products")), 59);
    // The products from the first run now stand in the way of their own entries, so all 59 are
    // skipped and the table keeps its size.
    EXPECT_EQ(importProduce(), (ProduceImportResult {0, 59}));
    EXPECT_EQ(count(QStringLiteral("products")), 59);
    // Priced at 0, with a stock row and the acting user on the creation row.
    const Product mango = *productByCode(QStringLiteral("MANG"));
    EXPECT_EQ(mango.salePriceCents, 0);
    EXPECT_EQ(mango.unit, QStringLiteral("kg"));
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT count(*) FROM product_stock WHERE product_id = ?"), {mango.id})->toInteger(),
        1);
    EXPECT_EQ(productRows(mango.id).front().userId, QStringLiteral("u-1"));
}

// One row of the table below: a product the shop already has, and whether it should keep the
// list's entry out. The fields are filled by position, so their order matters to the rows.
struct ExistingProduct
{
    std::string name;
    /** Makes the shop's own product that stands for Plátano. */
    std::function<void(ProductRepository&)> add;
    // When true, the test archives the product after add has run and before the import.
    bool archived = false;
    // True when the import should skip one entry because of this product. The expected totals and
    // the expected number of PLAT codes both follow from it.
    bool blocks = true;
};

class ExistingPlatanoTest : public ProduceImportTest, public ::testing::WithParamInterface<ExistingProduct>
{
};

TEST_P(ExistingPlatanoTest, OnlyALiveNameAliasOrActiveCodeKeepsTheEntryOut)
{
    GetParam().add(products());
    // The update needs no WHERE clause because the product made by add is the one row in the table
    // at this point. It has to come before the import, or it would archive the imported products
    // too.
    if (GetParam().archived)
        db.execute(QStringLiteral("UPDATE products SET archived = 1"));
    const ProduceImportResult result = importProduce();
    // A blocking product gives 59 - 1 = 58 added and 1 skipped, and any other gives 59 added and 0
    // skipped.
    const int skipped = GetParam().blocks ? 1 : 0;
    EXPECT_EQ(result, (ProduceImportResult {59 - skipped, skipped}));
    // Looks for the code as the list spells it. The ActiveCode row expects 0 although the shop's
    // product holds "plat", so the lower-case spelling must not be counted. The inactive row
    // expects 1, which leaves room for the imported code alone.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM product_codes WHERE code = 'PLAT'"))->toInteger(),
              GetParam().blocks ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExistingPlatanoTest,
    ::testing::Values(ExistingProduct {"NameWithoutAccent",
                                       [](ProductRepository& p) {
                                           // Differs from Plátano in both case and accent, so the
                                           // skip shows that names are compared in a normalised
                                           // form.
                                           p.create({.name = QStringLiteral("PLATANO"), .unit = QStringLiteral("kg")});
                                       }},
                      ExistingProduct {"BananaAlias",
                                       [](ProductRepository& p) {
                                           // The name has nothing in common with Plátano, which
                                           // leaves the alias as the one reason for a skip.
                                           const Product own = p.create({.name = QStringLiteral("Fruta amarilla"),
                                                                         .unit = QStringLiteral("kg")});
                                           p.addAlias(QStringLiteral("banana"), own.id);
                                       }},
                      ExistingProduct {"ActiveCode",
                                       [](ProductRepository& p) {
                                           // Here the name is unrelated and the code is in lower
                                           // case, so the skip must come from matching "plat" with
                                           // PLAT.
                                           p.create({.codes = {{QStringLiteral("plat"), QStringLiteral("internal")}},
                                                     .name = QStringLiteral("Otro"),
                                                     .unit = QStringLiteral("kg")});
                                       }},
                      ExistingProduct {"InactiveCodeDoesNotBlock",
                                       [](ProductRepository& p) {
                                           // The same setup as the row above until the code is
                                           // switched off, so the different outcome is due to the
                                           // deactivation alone.
                                           const Product own = p.create(
                                               {.codes = {{QStringLiteral("PLAT"), QStringLiteral("internal")}},
                                                .name = QStringLiteral("Otro"),
                                                .unit = QStringLiteral("kg")});
                                           p.deactivateCode(p.codes(own.id).front());
                                       },
                                       false, false},
                      ExistingProduct {"ArchivedNameDoesNotBlock",
                                       [](ProductRepository& p) {
                                           // Spelled just as in the list, so it would block if it
                                           // were not archived before the import.
                                           p.create({.name = QStringLiteral("Plátano"), .unit = QStringLiteral("kg")});
                                       },
                                       true, false}),
    CaseName());

TEST_F(ProduceImportTest, PinaGetsItsCodeWithAndWithoutTheTilde)
{
    importProduce();
    // Found by the spelling with Ñ. The loop then shows that the spelling without it belongs to
    // the same product.
    const Product pina = *productByCode(QStringLiteral("PIÑA"));
    EXPECT_EQ(pina.unit, QStringLiteral("pieza"));
    QStringList codes;
    for (const ProductCode& code : products().codes(pina.id)) {
        codes << code.code;
        EXPECT_EQ(code.codeType, QStringLiteral("internal"));
    }
    // Sorting makes the check independent of the order in which the codes are returned. PINA comes
    // first because N has a lower code point than Ñ.
    codes.sort();
    EXPECT_EQ(codes, (QStringList {QStringLiteral("PINA"), QStringLiteral("PIÑA")}));
}

TEST_F(ProduceImportTest, ChileSerranoCarriesItsExtraCodeAndAliases)
{
    importProduce();
    const Product serrano = *productByCode(QStringLiteral("CHVE"));
    EXPECT_EQ(serrano.name, QStringLiteral("Chile"));
    EXPECT_EQ(serrano.variant, QStringLiteral("Serrano"));
    EXPECT_EQ(serrano.shortName, QStringLiteral("Chile Serrano"));
    QStringList aliases;
    // Sorted by rowid so that the order in which the aliases were written is part of what is
    // checked.
    db.query(QStringLiteral("SELECT alias FROM product_aliases WHERE product_id = ? ORDER BY rowid"), {serrano.id},
             [&](const SqlRow& row) { aliases << row.text(0); });
    EXPECT_EQ(aliases,
              (QStringList {QStringLiteral("Chile Serrano"), QStringLiteral("Chile Verde"), QStringLiteral("Verde"),
                            QStringLiteral("Serrano")}));
}

TEST_F(ProduceImportTest, CategoriesAreFoundByNormalisedNameOrCreatedOnce)
{
    // Created before the import and in capitals, so the import has to match it by normalised name.
    // The 21 fruits must then point to this id, not to a second category.
    const Category frutas = repositories.categories().create(QStringLiteral("FRUTAS"));
    importProduce();
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT count(*) FROM products WHERE category_id = ?"), {frutas.id})->toInteger(), 21);
    QStringList names;
    // Passing true lists archived categories too, so a stray duplicate would show up even if it
    // were archived.
    for (const Category& category : repositories.categories().getAll(true))
        names << category.name;
    EXPECT_EQ(names,
              (QStringList {QStringLiteral("Chiles frescos"), QStringLiteral("Chiles secos"), QStringLiteral("FRUTAS"),
                            QStringLiteral("Hierbas"), QStringLiteral("Tubérculos"), QStringLiteral("Verduras")}));
}

} // namespace

} // namespace korvel::test
