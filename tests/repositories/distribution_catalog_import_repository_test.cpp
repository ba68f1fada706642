/*
 * Checks how a supplier's catalogue is compared with the local products and then written into
 * them. A test builds items, has the fixture's signer turn them into a payload, lets the preview
 * sort them into groups, and hands those groups back to the calls that write products, codes,
 * links and audit rows. A link ties a supplier's installation and product id to a local product,
 * so what one import stores decides how the next preview sorts the same item; several tests end
 * with that second preview. The groups are a snapshot, and some tests change the database between
 * preview and apply to see that the apply judges the current state again.
 */
#include "core/security/catalog_format_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "product_test_fixture.h"
#include "repositories/distribution_catalog_import_repository.h"
#include "support/case_name.h"
#include "support/supplier_catalog_signer.h"

#include <QUuid>
#include <functional>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// The installation that catalogues and links belong to unless a test names another one; "inst-sur"
// and "inst-este" play the other suppliers.
const QString norte = u"inst-norte"_s;

/** A supplier catalogue against a fresh local catalogue, acting as user "u-1" on "KV-TEST". */
class DistributionImportTest : public ProductTest
{
protected:
    DistributionCatalogImportRepository& import() { return repositories.distributionCatalogImport(); }

    // Payloads of one test come from the same signer and so carry the same public key, which the
    // pinned-key tests rely on.
    KorvelCatalogPayload catalogue(const QList<KorvelCatalogItem>& items, const QString& installation = norte)
    {
        return signer.payload(items, installation);
    }

    /** A link written directly, as an earlier import would have left it. */
    void link(const Product& product, const QString& distributionProductId, const QString& upc,
              const QString& installation = norte, qint64 lastPriceCents = 1000)
    {
        // The row goes in without the import repository, so no cost is set and no audit row is
        // written. The default price of 1000 is what tests later look for to prove that a link was
        // left untouched.
        db.insert(SupplierCatalogLinksTable(),
                  SupplierCatalogLinksCompanion::insert(QUuid::createUuid().toString(), product.id,
                                                        distributionProductId, installation, u"Otro"_s, upc,
                                                        lastPriceCents, now));
    }

    std::vector<SupplierCatalogLink> links()
    {
        // Ordered by rowid, so the links come back in the order they were inserted and
        // `links()[0]` is the oldest one still stored.
        return db.select<SupplierCatalogLinksTable>(u"SELECT * FROM supplier_catalog_links ORDER BY rowid"_s);
    }

    DistributionImportPreview preview(const KorvelCatalogPayload& payload)
    {
        // No pinned key is passed, so the tests that use this helper are about the sorting and not
        // about who signed.
        return import().preview(payload, std::nullopt);
    }

    // Every signer has a key of its own: a second one made inside a test stands for another
    // supplier key.
    SupplierCatalogSigner signer;
};

// Declared ahead because the case holds a function that takes the fixture, while the fixture is
// itself parameterized by the case.
class Classification;

/** Where an item lands, and under what local state. */
struct ClassificationCase
{
    // `arrange` prepares the local products and links, then `item` is previewed alone, and `group`
    // is the text that `groupOf` must give for it.
    const char* name;
    std::function<void(Classification&)> arrange;
    KorvelCatalogItem item;
    QString group;
};

// Names every group that is not empty, joined by commas. An item that landed in two groups would
// give "updates,new" and fail the comparison, so one expected name also proves that the item is
// nowhere else. An empty preview gives an empty text.
QString groupOf(const DistributionImportPreview& preview)
{
    const QList<std::pair<QString, qsizetype>> sizes {{u"updates"_s, preview.updates.size()},
                                                      {u"upc"_s, preview.upcReassignments.size()},
                                                      {u"multi"_s, preview.multiSupplierConflicts.size()},
                                                      {u"new"_s, preview.newProducts.size()},
                                                      {u"existing"_s, preview.existingProductMatches.size()}};
    QStringList groups;
    for (const auto& [group, size] : sizes) {
        if (size > 0)
            groups.append(group);
    }
    return groups.join(u',');
}

// The case functions are written outside the class and cannot reach the protected helpers of the
// fixture, so these public methods pass their calls on.
class Classification : public DistributionImportTest, public ::testing::WithParamInterface<ClassificationCase>
{
public:
    Product created(const QString& name, const QStringList& codes) { return create(name, codes); }
    void linkTo(const Product& product, const QString& id, const QString& upc, const QString& installation)
    {
        link(product, id, upc, installation);
    }
    // Archiving and switching off are kept apart because the preview treats them differently: the
    // barcode of an archived product gives "new", that of an inactive one still gives "existing".
    void archiveIt(const Product& product) { products().archive(product, std::nullopt); }
    void switchOff(const Product& product) { products().setActive(product, false, std::nullopt); }
};

TEST_P(Classification, PutsEachItemInTheFirstGroupWhoseRuleApplies)
{
    GetParam().arrange(*this);
    // A catalogue of one item, so the sizes of the groups speak about that item alone.
    EXPECT_EQ(groupOf(preview(catalogue({GetParam().item}))), GetParam().group);
}

// The supplier's product id is looked at before the barcode. With a link for d-1, the stored
// barcode "ABC1" gives "updates" but "abc1" gives "upc", so that comparison minds the case.
// Matching a local code does not: "p00001" finds the first product made, whose internal code is
// P00001.
INSTANTIATE_TEST_SUITE_P(
    Rules, Classification,
    ::testing::Values(
        ClassificationCase {
            "linkedWithSameBarcode",
            [](auto& fixture) { fixture.linkTo(fixture.created(u"Arroz"_s, {}), u"d-1"_s, u"ABC1"_s, norte); },
            catalogItem(u"d-1"_s, u"ABC1"_s, u"Arroz"_s, 2000), u"updates"_s},
        ClassificationCase {
            "linkedWithBarcodeInOtherCase",
            [](auto& fixture) { fixture.linkTo(fixture.created(u"Arroz"_s, {}), u"d-1"_s, u"abc1"_s, norte); },
            catalogItem(u"d-1"_s, u"ABC1"_s, u"Arroz"_s, 2000), u"upc"_s},
        ClassificationCase {"linkedOnlyUnderAnotherSupplierEvenWithMatchingBarcode",
                            [](auto& fixture) {
                                // The product carries 7501 itself, so the barcode alone would give
                                // "existing". The link of another supplier comes first and makes
                                // it a conflict.
                                fixture.linkTo(fixture.created(u"Arroz"_s, {u"7501"_s}), u"d-1"_s, u"7501"_s,
                                               u"inst-sur"_s);
                            },
                            catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000), u"multi"_s},
        ClassificationCase {"barcodeOfAnArchivedProduct",
                            [](auto& fixture) { fixture.archiveIt(fixture.created(u"Arroz"_s, {u"7501"_s})); },
                            catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000), u"new"_s},
        ClassificationCase {"barcodeEqualsAnInternalCode", [](auto& fixture) { fixture.created(u"Arroz"_s, {}); },
                            catalogItem(u"d-1"_s, u"p00001"_s, u"Arroz"_s, 2000), u"existing"_s},
        ClassificationCase {"activeCodeOfAnInactiveProduct",
                            [](auto& fixture) { fixture.switchOff(fixture.created(u"Arroz"_s, {u"7501"_s})); },
                            catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000), u"existing"_s},
        ClassificationCase {"blankBarcodeMatchesNothing", [](auto& fixture) { fixture.created(u"Arroz"_s, {}); },
                            catalogItem(u"d-1"_s, u"  "_s, u"Arroz"_s, 2000), u"new"_s},
        ClassificationCase {"nothingLocal", [](auto&) {}, catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000),
                            u"new"_s}),
    CaseName());

TEST_F(DistributionImportTest, ConflictNamesEveryOtherSupplierAndTheCheapestPrice)
{
    // Both links share the product id and barcode of the incoming item and differ in installation,
    // and neither belongs to the supplier of the catalogue.
    link(create(u"Arroz A"_s), u"d-1"_s, u"7501"_s, u"inst-sur"_s, 2100);
    link(create(u"Arroz B"_s), u"d-1"_s, u"7501"_s, u"inst-este"_s, 1900);
    const DistributionImportPreview result = preview(catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000)}));
    ASSERT_EQ(result.multiSupplierConflicts.size(), 1);
    EXPECT_EQ(result.multiSupplierConflicts[0].otherLinks.size(), 2);
    // The catalogue asks 2000 and the links hold 2100 and 1900, so the answer has to come from the
    // second link, neither from the first one found nor from the incoming price.
    EXPECT_EQ(result.multiSupplierConflicts[0].cheapestCents(), 1900);
}

TEST_F(DistributionImportTest, TwoLinksOfOneSupplierProductTakeTheEarliestMade)
{
    // Both links get the same time stamp and random row ids, so the order of insertion is what
    // tells them apart. Sorting by id would choose a different one from run to run.
    const Product first = create(u"Primero"_s);
    link(first, u"d-1"_s, u"7501"_s);
    link(create(u"Segundo"_s), u"d-1"_s, u"7501"_s);
    const DistributionImportPreview result = preview(catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000)}));
    ASSERT_EQ(result.updates.size(), 1);
    EXPECT_EQ(result.updates[0].link.productId, first.id);
}

TEST_F(DistributionImportTest, NewProductsAreCreatedInactiveAtCostAndLinkedSoTheNextPreviewUpdatesThem)
{
    // Takes the first internal code, so the product made by the import has to get P00002.
    create(u"Existente"_s);
    KorvelCatalogItem item = catalogItem(u"d-9"_s, u"7509"_s, u"Frijol"_s, 3190);
    item.brand = u"Verde"_s;
    const KorvelCatalogPayload payload = catalogue({item});
    import().applyNewProducts(payload, preview(payload).newProducts, std::nullopt);

    const Product product = *products().findByCode(u"7509"_s);
    EXPECT_EQ(product.internalCode, u"P00002");
    EXPECT_FALSE(product.active);
    // The catalogue's single price fills both the sale price and the cost, so the product starts
    // without a margin and, as checked above, inactive.
    EXPECT_EQ(product.salePriceCents, 3190);
    EXPECT_EQ(product.costPriceCents, 3190);
    EXPECT_EQ(product.brand, u"Verde"_s);
    QStringList codes;
    for (const ProductCode& code : products().codes(product.id))
        codes.append(code.code + u':' + code.codeType);
    // Sorted so that the comparison does not depend on the order in which the codes are read:
    // "7509" comes before "d-9".
    codes.sort();
    EXPECT_EQ(codes, (QStringList {u"7509:upc_primary"_s, u"d-9:supplier"_s}));
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(links()[0].productId, product.id);
    EXPECT_EQ(links()[0].supplierBusinessName, u"Distribuidora Norte");
    EXPECT_EQ(links()[0].lastPriceCents, 3190);
    // Only the creation is audited: switching it off is a plain update.
    ASSERT_EQ(productRows(product.id).size(), 1u);
    EXPECT_EQ(productRows(product.id)[0].reason, u"Producto creado"_s);
    // The same payload was "new" before the apply. The link just stored is what turns it into an
    // update, so importing a catalogue twice does not create its products twice.
    EXPECT_EQ(groupOf(preview(payload)), u"updates");
}

TEST_F(DistributionImportTest, ASupplierProductListedTwiceCreatesOneProduct)
{
    const KorvelCatalogPayload payload = catalogue(
        {catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000), catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2100)});
    const DistributionImportPreview result = preview(payload);
    // The preview compares each line with the database and not with the other lines, so both lines
    // for d-1 count as new. It is left to the apply to see that the first line already made the
    // product.
    ASSERT_EQ(result.newProducts.size(), 2);
    import().applyNewProducts(payload, result.newProducts, std::nullopt);
    EXPECT_EQ(count(u"products"_s), 1);
    EXPECT_EQ(count(u"supplier_catalog_links"_s), 1);
}

TEST_F(DistributionImportTest, ABlankBarcodeGivesOnlyTheSupplierCode)
{
    // The barcode is a null text here; the classification case above covers one made of spaces.
    const KorvelCatalogPayload payload = catalogue({catalogItem(u"d-1"_s, QString(), u"Azúcar"_s, 2800)});
    import().applyNewProducts(payload, preview(payload).newProducts, std::nullopt);
    EXPECT_EQ(count(u"product_codes"_s), 1);
    EXPECT_EQ(db.scalar(u"SELECT code_type FROM product_codes"_s)->toText(), u"supplier");
}

TEST_F(DistributionImportTest, UpdatesSetTheCostRefreshTheLinkAndSkipDeletedProducts)
{
    const Product same = create(u"Igual"_s);
    // Gives this product the cost that the catalogue will bring, so that its update changes
    // nothing and must leave no audit row.
    products().updateCostPrice(same, 1500, std::nullopt);
    const Product changed = create(u"Cambia"_s);
    const Product gone = create(u"Borrado"_s);
    link(same, u"d-1"_s, u"1"_s, norte, 1500);
    link(gone, u"d-2"_s, u"2"_s, norte, 900);
    link(changed, u"d-3"_s, u"3"_s, norte, 700);
    const KorvelCatalogPayload payload
        = catalogue({catalogItem(u"d-1"_s, u"1"_s, u"Igual"_s, 1500), catalogItem(u"d-2"_s, u"2"_s, u"Borrado"_s, 950),
                     catalogItem(u"d-3"_s, u"3"_s, u"Cambia"_s, 800)});
    const DistributionImportPreview result = preview(payload);
    ASSERT_EQ(result.updates.size(), 3);
    // Deleted after the preview, so its update is still in the list handed to the apply, which has
    // to skip it instead of failing. The audit rows are counted after this line to keep the
    // deletion out of the comparison.
    products().deleteProduct(gone, std::nullopt);
    const qint64 auditRowsBefore = count(u"audit_logs"_s);
    // Moves the clock so that the links' old stamp differs from `now`; without it the check of
    // `lastImportedAt` would pass even if nothing had been refreshed.
    advance(60);

    import().applyUpdates(payload, result.updates, std::nullopt);

    EXPECT_EQ(reread(same).costPriceCents, 1500);
    EXPECT_EQ(reread(changed).costPriceCents, 800);
    // The sale price stays at the value the fixture created it with: an update changes the cost
    // and leaves the price to the customer alone.
    EXPECT_EQ(reread(changed).salePriceCents, 1000);
    // One audit row: the changed cost, with the acting party; the equal cost writes none.
    EXPECT_EQ(count(u"audit_logs"_s), auditRowsBefore + 1);
    const AuditLog row = productRows(changed.id).back();
    EXPECT_EQ(row.reason, u"Importación de catálogo de proveedor"_s);
    EXPECT_EQ(row.userId, u"u-1"_s);
    EXPECT_EQ(row.deviceId, u"KV-TEST"_s);
    for (const SupplierCatalogLink& stored : links()) {
        EXPECT_EQ(stored.lastImportedAt, now) << qPrintable(stored.distributionProductId);
        // Any link other than d-1 is expected to hold 800. A surviving link of the deleted product
        // would hold 900 or 950 and fail here, so the loop also shows that it is gone.
        EXPECT_EQ(stored.lastPriceCents, stored.distributionProductId == u"d-1" ? 1500 : 800);
    }
}

TEST_F(DistributionImportTest, EmptyListsChangeNothing)
{
    const KorvelCatalogPayload payload = catalogue({});
    import().applyUpdates(payload, {}, std::nullopt);
    import().applyNewProducts(payload, {}, std::nullopt);
    // Counts cannot be negative, so a sum of zero means that each of the three tables is empty.
    EXPECT_EQ(count(u"products"_s) + count(u"supplier_catalog_links"_s) + count(u"audit_logs"_s), 0);
}

TEST_F(DistributionImportTest, LinkingSetsTheCostAndARefusedLinkLeavesTheCostUnchanged)
{
    const Product product = create(u"Arroz"_s, {u"7501"_s});
    const KorvelCatalogPayload payload = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2300)});
    // Taken while the product has no link, then used twice: once against the conflicting link
    // added below and once after that link is removed.
    const DistributionImportExistingProductMatch match = preview(payload).existingProductMatches.at(0);
    // The product is already linked to this supplier under another of its products: the link is refused.
    link(product, u"d-0"_s, u"7500"_s);
    EXPECT_THROW(import().linkExistingProduct(match, payload, std::nullopt), KorvelError);
    // The product was created without a cost, so an empty cost shows that the refused call left
    // none behind. Cost and link are stored together or not at all.
    EXPECT_EQ(reread(product).costPriceCents, std::nullopt);
    EXPECT_EQ(count(u"supplier_catalog_links"_s), 1);

    // Clears the conflicting link, so the very same match that was refused can now go through.
    db.execute(u"DELETE FROM supplier_catalog_links"_s);
    import().linkExistingProduct(match, payload, std::nullopt);
    EXPECT_EQ(reread(product).costPriceCents, 2300);
    EXPECT_EQ(productRows(product.id).back().reason, u"Vinculado a catálogo de proveedor"_s);
    EXPECT_EQ(groupOf(preview(payload)), u"updates");
}

/** A catalogue under an installation pinned to one key. */
struct PinCase
{
    const char* name;
    // Receives the repository, the payload and the pinned public key. The test runs it twice on
    // the same data, first with a foreign key and then with the right one.
    std::function<void(DistributionCatalogImportRepository&, const KorvelCatalogPayload&, const QString&)> call;
};

class PinnedKey : public DistributionImportTest, public ::testing::WithParamInterface<PinCase>
{
};

TEST_P(PinnedKey, AnotherKeyIsRefusedBeforeAnythingIsReadOrWritten)
{
    const Product product = create(u"Arroz"_s, {u"7501"_s});
    // Sets up something for each operation to write: a linked product for the updates, and below
    // it an unlinked one with barcode 7502 for the linking.
    link(product, u"d-1"_s, u"7501"_s);
    create(u"Frijol"_s, {u"7502"_s});
    const KorvelCatalogPayload payload = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2300)});
    const qint64 auditRowsBefore = count(u"audit_logs"_s);
    try {
        // A fresh signer has another key pair, so the payload is well formed and correctly signed
        // but its key is not the pinned one.
        GetParam().call(import(), payload, SupplierCatalogSigner().publicKeyBase64());
        FAIL() << "accepted";
    } catch (const CatalogFormatError& error) {
        EXPECT_EQ(error.message(), CatalogFormatError::untrustedMessage());
    }
    EXPECT_EQ(count(u"audit_logs"_s), auditRowsBefore);
    // The two products of the setup. A new product written before the key was compared would make
    // it three.
    EXPECT_EQ(count(u"products"_s), 2);
    EXPECT_EQ(reread(product).costPriceCents, std::nullopt);
    // The pinned key itself passes.
    GetParam().call(import(), payload, signer.publicKeyBase64());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PinnedKey,
    ::testing::Values(PinCase {"preview", [](auto& r, const auto& p, const auto& pin) { r.preview(p, pin); }},
                      PinCase {"applyUpdates",
                               [](auto& r, const auto& p, const auto& pin) {
                                   // The inner preview runs without a pin, so the refusal has to
                                   // come from `applyUpdates` itself. With the foreign key passed
                                   // to both, the preview would throw first and hide a missing
                                   // check.
                                   r.applyUpdates(p, r.preview(p, std::nullopt).updates, pin);
                               }},
                      PinCase {"applyNewProducts",
                               [](auto& r, const auto& p, const auto& pin) {
                                   // The new product is built by hand, so no preview stands
                                   // between the key and the call under test.
                                   r.applyNewProducts(p, {{catalogItem(u"d-7"_s, u"7507"_s, u"Nuevo"_s, 100)}}, pin);
                               }},
                      PinCase {"linkExistingProduct",
                               [](auto& r, const auto& p, const auto& pin) {
                                   // The copy keeps the key and the installation of the payload
                                   // and changes only its items, to an unlinked product's barcode,
                                   // since d-1 is already linked and would give an update instead
                                   // of a match.
                                   KorvelCatalogPayload other = p;
                                   other.items = {catalogItem(u"d-8"_s, u"7502"_s, u"Frijol"_s, 2300)};
                                   const auto match = r.preview(other, std::nullopt).existingProductMatches;
                                   // Falls back to an empty match rather than indexing an empty
                                   // list, so a preview that finds nothing shows up as a failed
                                   // expectation and not as a crash.
                                   r.linkExistingProduct(match.isEmpty() ? DistributionImportExistingProductMatch {}
                                                                         : match[0],
                                                         other, pin);
                               }}),
    CaseName());

} // namespace

TEST_F(DistributionImportTest, APricePastTheLargestAmountIsNamedAtPreviewAndNothingIsWritten)
{
    const Product linked = create(u"Ligado"_s);
    link(linked, u"d-1"_s, u"7501"_s);
    // The first line is good and the second is one cent past the largest amount: a single bad line
    // must stop the whole catalogue.
    const KorvelCatalogPayload payload
        = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000),
                     catalogItem(u"d-2"_s, u"7502"_s, u"Frijol"_s, EntryBounds::MaximumAmountCents + 1)});
    const QString refusal = u"El precio de «Frijol» (código d-2) es demasiado grande. "_s
        + EntryBounds::tooLargeAmountMessage() + u" Pide a tu proveedor un catálogo corregido."_s;
    try {
        preview(payload);
        ADD_FAILURE() << "the preview took the price";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), refusal);
    }

    // A caller that skips the preview gets the same refusal before anything is written.
    DistributionImportUpdate update {links()[0], payload.items[0]};
    // The update handed over is the good line d-1. The call is refused all the same because the
    // whole payload is judged, not just the chosen lines.
    EXPECT_THROW(import().applyUpdates(payload, {update}, std::nullopt), ArgumentError);
    EXPECT_THROW(import().applyNewProducts(payload, {{payload.items[1]}}, std::nullopt), ArgumentError);
    EXPECT_EQ(products().getById(linked.id)->costPriceCents, linked.costPriceCents);
    EXPECT_EQ(count(u"products"_s), 1);
}

TEST_F(DistributionImportTest, AnItemThatFailsLeavesNothingOfTheWholeApply)
{
    // The second item's write fails as a full disk would.
    db.execute(u"CREATE TEMP TRIGGER full_disk AFTER INSERT ON products WHEN NEW.name = 'Frijol' "
               u"BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"_s);
    // Rice comes first and is inserted before the trigger stops the beans. ABORT undoes only the
    // statement that failed, so the rice disappears only if one transaction surrounds the whole
    // apply.
    const KorvelCatalogPayload payload = catalogue(
        {catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000), catalogItem(u"d-2"_s, u"7502"_s, u"Frijol"_s, 2100)});
    const DistributionImportPreview result = preview(payload);
    ASSERT_EQ(result.newProducts.size(), 2);
    EXPECT_ANY_THROW(import().applyNewProducts(payload, result.newProducts, std::nullopt));
    EXPECT_EQ(count(u"products"_s), 0);
    EXPECT_EQ(count(u"supplier_catalog_links"_s), 0);

    const Product rice = create(u"Arroz"_s);
    // Not named plainly "Frijol", because the first trigger is still in place and would stop this
    // insert.
    const Product beans = create(u"Frijol viejo"_s);
    link(rice, u"d-1"_s, u"7501"_s);
    link(beans, u"d-2"_s, u"7502"_s);
    // The id is joined into the text because SQLite does not accept bound parameters inside a
    // trigger.
    db.execute(u"CREATE TEMP TRIGGER full_disk_on_update AFTER UPDATE ON products WHEN NEW.id = '"_s + beans.id
               + u"' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"_s);
    const DistributionImportPreview updates = preview(payload);
    ASSERT_EQ(updates.updates.size(), 2);
    EXPECT_ANY_THROW(import().applyUpdates(payload, updates.updates, std::nullopt));
    // The rice update runs before the one that fails, so its old cost, and the link price of 1000
    // below, prove that it was rolled back.
    EXPECT_EQ(products().getById(rice.id)->costPriceCents, rice.costPriceCents);
    EXPECT_EQ(links()[0].lastPriceCents, 1000);
}

// A supplier whose own code is the barcode: the product carries that one code.
TEST_F(DistributionImportTest, ABarcodeEqualToItsOwnSupplierCodeGivesTheProductOneCode)
{
    const KorvelCatalogPayload payload = catalogue({catalogItem(u"7509"_s, u"7509"_s, u"Frijol"_s, 3190)});
    import().applyNewProducts(payload, preview(payload).newProducts, std::nullopt);
    ASSERT_EQ(count(u"products"_s), 1);
    // All the codes come back in one text, so a second code row would show up after a comma and
    // fail the comparison.
    EXPECT_EQ(db.scalar(u"SELECT group_concat(code || ':' || code_type) FROM product_codes"_s)->toText(),
              u"7509:upc_primary");
    EXPECT_EQ(groupOf(preview(payload)), u"updates");
}

/** A catalogue of one update and two new products, and what happens between its preview and its apply. */
struct RefusedLineCase
{
    const char* name;
    KorvelCatalogItem lastItem;
    // Runs between the preview and the apply, in the place of another till changing the catalogue;
    // two of the cases leave it empty.
    std::function<void(ProductRepository&)> meanwhile;
    QString refusal;
};

class RefusedLine : public DistributionImportTest, public ::testing::WithParamInterface<RefusedLineCase>
{
};

// Every line is judged before the first write: a line that would give a barcode to two products is named,
// and nothing of the catalogue is written, not even the cost updates that come first.
TEST_P(RefusedLine, IsNamedAndNothingOfTheApplyIsWritten)
{
    const Product linked = create(u"Ligado"_s);
    link(linked, u"d-1"_s, u"7501"_s, norte, 1000);
    // Holds the code X-9, which one of the cases brings back as the supplier's own product id.
    create(u"Hecho a mano"_s, {u"X-9"_s});
    // The order matters: a good update, a good new product, and the refused line last. An apply
    // that judged and wrote line by line would already have stored the first two.
    const KorvelCatalogPayload payload = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 1200),
                                                    catalogItem(u"d-2"_s, u"7602"_s, u"Frijol"_s, 2100),
                                                    GetParam().lastItem});
    const DistributionImportPreview result = preview(payload);
    ASSERT_EQ(result.updates.size(), 1);
    // The preview takes the last line as new in every case, even with a repeated barcode or a
    // supplier code that is in use, so the refusal can come only from the apply.
    ASSERT_EQ(result.newProducts.size(), 2);
    GetParam().meanwhile(products());
    // Counted after `meanwhile`, because one of the cases adds a product there.
    const qint64 productsBefore = count(u"products"_s);
    try {
        import().apply(payload, result.updates, result.newProducts, std::nullopt);
        ADD_FAILURE() << "applied";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), GetParam().refusal);
    }
    EXPECT_EQ(reread(linked).costPriceCents, std::nullopt);
    EXPECT_EQ(links()[0].lastPriceCents, 1000);
    EXPECT_EQ(count(u"products"_s), productsBefore);
    EXPECT_EQ(count(u"supplier_catalog_links"_s), 1);
}

// In the first case 7602 belongs to two lines of the catalogue and the message names both. In the
// other two the code is already stored, as a barcode (7603) or as the supplier's id (X-9), and the
// message names the refused line alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedLine,
    ::testing::Values(
        RefusedLineCase {"barcodeOfAnEarlierLine", catalogItem(u"d-3"_s, u"7602"_s, u"Lenteja"_s, 1900),
                         [](ProductRepository&) {},
                         u"El código 7602 de «Lenteja» (código d-3) es también el de «Frijol» (código d-2) en este "
                         "catálogo. Pide a tu proveedor un catálogo corregido, o desmarca uno de los dos."_s},
        RefusedLineCase {"barcodeTakenAfterThePreview", catalogItem(u"d-3"_s, u"7603"_s, u"Lenteja"_s, 1900),
                         [](ProductRepository& products) {
                             // The preview found 7603 free; this product takes it before the
                             // apply.
                             products.create({.codes = {{u"7603"_s, u"upc_primary"_s}},
                                              .name = u"Lenteja de la caja 2"_s,
                                              .salePriceCents = 2500,
                                              .unit = u"pieza"_s});
                         },
                         u"El código 7603 de «Lenteja» (código d-3) ya pertenece a otro producto. Vuelve a abrir "
                         "el catálogo para revisarlo."_s},
        RefusedLineCase {"supplierCodeOfAnotherProduct", catalogItem(u"X-9"_s, u"7603"_s, u"Lenteja"_s, 1900),
                         [](ProductRepository&) {},
                         u"El código X-9 de «Lenteja» (código X-9) ya pertenece a otro producto. Vuelve a abrir el "
                         "catálogo para revisarlo."_s}),
    CaseName());

// A receipt's prices for a merged duplicate already reach the kept product; a catalogue's cost does too.
TEST_F(DistributionImportTest, AnUpdateOfAMergedProductReachesTheProductItWasMergedInto)
{
    const KorvelCatalogPayload first = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000)});
    import().applyNewProducts(first, preview(first).newProducts, std::nullopt);
    const Product fromCatalogue = *products().getById(links()[0].productId);
    const Product handMade = create(u"Arroz de la casa"_s);
    // The first argument is the duplicate that goes away, the second the product that stays. The
    // link was made for the duplicate.
    products().mergeProductIntoExisting(fromCatalogue, handMade);

    const KorvelCatalogPayload next = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2300)});
    const DistributionImportPreview result = preview(next);
    ASSERT_EQ(result.updates.size(), 1);
    import().apply(next, result.updates, {}, std::nullopt);
    EXPECT_EQ(reread(handMade).costPriceCents, 2300);
    // The duplicate keeps the 2000 of its first import. The 2300 goes to the kept product, and the
    // link's own price is refreshed as well.
    EXPECT_EQ(reread(fromCatalogue).costPriceCents, 2000);
    EXPECT_EQ(links()[0].lastPriceCents, 2300);
}

// "Es otro producto": the new product is kept apart, and the barcode keeps finding the product that has it.
TEST_F(DistributionImportTest, AMatchCreatedApartLeavesTheBarcodeWithTheProductThatHasIt)
{
    const Product handMade = create(u"Arroz de la casa"_s, {u"7501"_s});
    const KorvelCatalogPayload payload = catalogue({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz Norte"_s, 2000)});
    import().createApart(preview(payload).existingProductMatches.at(0), payload, std::nullopt);
    ASSERT_EQ(count(u"products"_s), 2);
    // The condition travels inside the table name. One row means that the new product did not get
    // a second copy of the barcode.
    EXPECT_EQ(count(u"product_codes WHERE code = '7501'"_s), 1);
    EXPECT_EQ(products().findByCode(u"7501"_s)->id, handMade.id);
    // Without the barcode, the supplier's product id is the code that finds the new product.
    const Product apart = *products().findByCode(u"d-1"_s);
    EXPECT_EQ(apart.name, u"Arroz Norte");
    EXPECT_FALSE(apart.active);
    EXPECT_EQ(links()[0].productId, apart.id);
    // The barcode still matches the handmade product, but the link by supplier id is looked at
    // first, so the item does not come back as a match to be decided again.
    EXPECT_EQ(groupOf(preview(payload)), u"updates");
}
