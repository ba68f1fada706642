/*
 * Tests the supplier catalogue tab from choosing a file to the products written. The fixture
 * replaces the file dialog with a callback that returns pickedFile, and a test signer builds
 * catalogues beside the ready-made ones in the data folder. An opened catalogue shows a
 * fingerprint and one chip per group of changes, or else an error, and applying it writes the
 * ticked lines. Supplier keys are pinned on the first write, so later files with the same supplier
 * id must carry the same key. Results are read back through the repositories.
 */
#include "../shell_fixture.h"
#include "core/security/catalog_codec.h"
#include "core/security/catalog_format_error.h"
#include "lan/inventory_lan_service.h"
#include "modules/distribution/presentation/distribution_tab_screen.h"
#include "repositories/distribution_catalog_import_repository.h"
#include "repositories/product_repository.h"
#include "services/supplier_catalog_key_pins.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/supplier_catalog_signer.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

const QString goldenFolder = QStringLiteral(KORVEL_SUPPLIER_CATALOG_DATA_DIR);
// The first number counts price updates and the second new products, so the tests fill it in that
// order, for example arg(1).arg(1).
const QString newProductsMessage = u"%1 precio(s) actualizados, %2 producto(s) nuevo(s) agregados "
                                   "(deshabilitados hasta que los revises)."_s;

class DistributionTabScreenTest : public ShellFixture
{
protected:
    DistributionTabScreenTest()
    {
        setModules({ModuleKey::supplierImport});
        // Catalogues received over the LAN are kept under the fixture's own folder, so one test's
        // pending files do not show up in another.
        services.inventoryLan().pendingCatalogs().setFolder(folder.filePath(u"pendientes"_s));
        signIn(u"local-admin"_s);
    }

    void open()
    {
        // Stands in for the open dialog. It captures the fixture and reads pickedFile at the
        // click, so a test can change the file between two openings, and it records the filter it
        // was asked to show.
        screen = new DistributionTabScreen(services, [this](QWidget*, const QString&, const QString& filter) {
            filters.append(filter);
            return pickedFile;
        });
        show(screen);
    }

    /** Writes a catalogue file and makes it the next one the open dialog gives. */
    void pick(const QString& envelope)
    {
        // The counter rises before use, giving catalogo1.kvx, catalogo2.kvx and so on, so an
        // earlier file is never overwritten. The file is flushed and closed when the local QFile
        // goes out of scope, before the page can open it.
        pickedFile = folder.filePath(u"catalogo%1.kvx"_s.arg(++files));
        QFile file(pickedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(envelope.toUtf8());
    }

    template <typename T = QWidget> T* find(const QString& name) const { return screen->findChild<T*>(name); }
    QPushButton* button(const QString& name) const { return find<QPushButton>(name); }
    // Empty text means the chip does not exist, so comparing with an empty string checks that a
    // group is absent.
    QString chip(const QString& key) const
    {
        const QPushButton* chip = button(u"chip_"_s + key);
        return chip ? chip->text() : QString();
    }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    bool showsText(const QString& text) const
    {
        const QList<QLabel*> labels = screen->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
    }
    // The label exists even without an error, so its visibility decides; a hidden one counts as no
    // error whatever text it holds.
    QString error() const
    {
        const auto* label = find<QLabel>(u"distributionErrorLabel"_s);
        return label->isVisible() ? label->text() : QString();
    }

    /** Opens the picked file through "Elegir catálogo (.kvx)" and waits for its preview or its refusal. */
    void openPicked()
    {
        button(u"pickCatalogButton"_s)->click();
        // Ends on either outcome, preview or refusal, so the caller must check which one it got.
        ASSERT_TRUE(waitUntil([&] { return find(u"fingerprintLabel"_s) || !error().isEmpty(); }));
    }

    /** Presses Tab until @p target has the focus (at most 60 times). */
    bool tabTo(QWidget* target)
    {
        // The limit makes an unreachable target end in false instead of going round the focus
        // chain forever. With nothing focused, the key goes to the screen itself.
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }

    // Looks a product up by any code the repository knows; the tests use barcodes and also a
    // supplier's item id.
    std::optional<Product> product(const QString& code)
    {
        return runAndWait([code](Repositories& r) { return r.products().findByCode(code); });
    }

    DistributionTabScreen* screen = nullptr;
    QString pickedFile;
    QStringList filters;
    int files = 0;
    SupplierCatalogSigner signer;
};

TEST_F(DistributionTabScreenTest, TheSignedTestCatalogueIsAppliedByKeyboardAndThenUpdatesItsProducts)
{
    open();
    pickedFile = goldenFolder + u"/surtido_norte.kvx"_s;
    button(u"pickCatalogButton"_s)->setFocus();
    QTest::keyClick(button(u"pickCatalogButton"_s), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return find(u"fingerprintLabel"_s) != nullptr; }));
    EXPECT_EQ(filters.value(0), u"Catálogo Korvel Distribution (*.kvx *.KVX)");
    const QString fingerprint = find<QLabel>(u"fingerprintLabel"_s)->text();
    EXPECT_TRUE(
        QRegularExpression(u"^Huella de la firma: [0-9A-F]{4}(-[0-9A-F]{4}){3}$"_s).match(fingerprint).hasMatch())
        << qPrintable(fingerprint);
    // None of the four products is known yet, so all of them are new and there is no chip for
    // price updates.
    EXPECT_EQ(chip(u"new"_s), u"Productos nuevos (4)");
    EXPECT_EQ(chip(u"updates"_s), QString());
    EXPECT_EQ(find(u"newProductTick0"_s), nullptr) << "groups start collapsed";

    // Space on the chip expands its group and keeps the focus on the chip.
    ASSERT_TRUE(tabTo(button(u"chip_new"_s)));
    QTest::keyClick(button(u"chip_new"_s), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return find(u"newProductTick3"_s) != nullptr; }));
    EXPECT_TRUE(button(u"chip_new"_s)->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), button(u"chip_new"_s));
    auto* tick = find<QCheckBox>(u"newProductTick1"_s);
    ASSERT_TRUE(tabTo(tick));
    // Space and then Return each toggle the box, so it ends ticked again and all four products are
    // still applied.
    QTest::keyClick(tick, Qt::Key_Space);
    EXPECT_FALSE(tick->isChecked());
    QTest::keyClick(tick, Qt::Key_Return);
    EXPECT_TRUE(tick->isChecked());
    ASSERT_TRUE(tabTo(button(u"applyCatalogButton"_s)));
    QTest::keyClick(button(u"applyCatalogButton"_s), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return snack() == newProductsMessage.arg(0).arg(4); }));
    EXPECT_EQ(find(u"fingerprintLabel"_s), nullptr) << "the applied catalogue closes";

    // A new product is stored inactive until it is reviewed, with the catalogue price of 2350 as
    // both its cost and its sale price.
    const std::optional<Product> rice = product(u"7501000100010"_s);
    ASSERT_TRUE(rice.has_value());
    EXPECT_FALSE(rice->active);
    EXPECT_EQ(rice->salePriceCents, 2350);
    EXPECT_EQ(rice->costPriceCents, 2350);
    EXPECT_EQ(SupplierCatalogKeyPins(services.preferences()).pinnedKey(u"inst-norte-0001"_s),
              SupplierCatalogSigner::golden().publicKeyBase64())
        << "the first write pins the key";

    // The same file again: its four products now exist, so they move from the new group to the
    // price updates.
    openPicked();
    EXPECT_EQ(chip(u"updates"_s), u"Actualizaciones de precio (4)");
    EXPECT_EQ(chip(u"new"_s), QString());

    // The same supplier id signed with another key is refused, and nothing stays open.
    pickedFile = goldenFolder + u"/surtido_norte_otra_llave.kvx"_s;
    openPicked();
    EXPECT_EQ(error(), CatalogFormatError::untrustedMessage());
    EXPECT_EQ(find(u"fingerprintLabel"_s), nullptr);
}

TEST_F(DistributionTabScreenTest, NewProductsNeedTheRightToCreateThemWhenTheyAreWritten)
{
    // Replaces the owner signed in by the fixture with a user who lacks the right to create
    // products. Opening and previewing the catalogue must still work.
    signIn(u"cashier-1"_s);
    open();
    pickedFile = goldenFolder + u"/surtido_norte.kvx"_s;
    openPicked();
    ASSERT_EQ(chip(u"new"_s), u"Productos nuevos (4)");

    button(u"applyCatalogButton"_s)->click();
    ASSERT_TRUE(waitUntilEquals([&] { return error(); }, u"No tienes permiso para hacer este cambio."_s));
    EXPECT_FALSE(product(u"7501000100010"_s).has_value());

    // The right is read when the write runs, not when the tab opened.
    setPermissions(u"cashier-1"_s, u"[\"create_products\"]"_s);
    // The refused attempt left the catalogue open, so it is applied again without choosing the
    // file a second time.
    button(u"applyCatalogButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == newProductsMessage.arg(0).arg(4); }));
    EXPECT_TRUE(product(u"7501000100010"_s).has_value());
}

TEST_F(DistributionTabScreenTest, SwitchingSupplierImportOffLetsTheNextKeyPinAgain)
{
    // Pins the test signer's key under the supplier id that the ready-made file uses. That file is
    // signed with another key, so it must be refused, although nothing is wrong with the file
    // itself.
    SupplierCatalogKeyPins(services.preferences())
        .pinIfNew(signer.payload({}, u"inst-norte-0001"_s), QDateTime::currentDateTime());
    open();
    pickedFile = goldenFolder + u"/surtido_norte.kvx"_s;
    openPicked();
    EXPECT_EQ(error(), CatalogFormatError::untrustedMessage());

    // With the pins gone the file meets no known key for its supplier, so the very same file now
    // opens.
    SupplierCatalogKeyPins(services.preferences()).forgetAll();
    openPicked();
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(chip(u"new"_s), u"Productos nuevos (4)");
}

struct RefusedFileCase
{
    const char* name;
    // Builds the file's text when the test runs, from the fixture's signer, so a case can return
    // fixed text or alter a properly signed catalogue.
    std::function<QString(const SupplierCatalogSigner&)> envelope;
};

class RefusedFile : public DistributionTabScreenTest, public ::testing::WithParamInterface<RefusedFileCase>
{
};

TEST_P(RefusedFile, ShowsTheOneMessageAndLeavesNoCatalogueOpen)
{
    open();
    // A valid catalogue is opened first, so the test also shows that a refused file closes the one
    // already on the page.
    pick(signer.envelope(signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 100)})));
    openPicked();
    ASSERT_NE(find(u"fingerprintLabel"_s), nullptr);
    pick(GetParam().envelope(signer));
    // A file refused for its size alone says so: nothing tells yet whether it can be trusted.
    const bool tooLarge = QString::fromLatin1(GetParam().name) == u"largerThan32MiB";
    if (tooLarge) {
        QFile file(pickedFile);
        // The file is a properly signed catalogue grown to one byte past the limit, so its size is
        // the only thing the size message can be about.
        ASSERT_TRUE(file.resize(DistributionTabScreen::maxCatalogFileBytes + 1));
    }
    openPicked();
    EXPECT_EQ(error(), tooLarge ? CatalogFormatError::tooLargeMessage() : CatalogFormatError::untrustedMessage());
    EXPECT_EQ(find(u"fingerprintLabel"_s), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(RefusedFileCase {"unsigned", [](const auto&) { return u"KVX1\ne30="_s; }},
                      RefusedFileCase {"tampered",
                                       [](const auto& s) {
                                           // The body sent has 100 changed to 1, while the second
                                           // argument is the canonical JSON of the untouched
                                           // payload. The two no longer agree, as when a price is
                                           // edited after signing.
                                           const KorvelCatalogPayload p
                                               = s.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 100)});
                                           return s.envelope(toCompactJson(p.toJson()).replace(u"100"_s, u"1"_s),
                                                             CatalogCodec::canonicalJson(p));
                                       }},
                      RefusedFileCase {"otherTag", [](const auto&) { return u"KVRB\ne30="_s; }},
                      RefusedFileCase {"largerThan32MiB", [](const auto& s) { return s.envelope(s.payload({})); }}),
    CaseName());

TEST_F(DistributionTabScreenTest, OnlyReassignedCodesShowOneChipAndNoApplyButton)
{
    // The product is first imported as d-1 with code 7501. The file opened next has the same item
    // id and price but code 7599, so the reassigned code is the only difference.
    const KorvelCatalogPayload first = signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 100)});
    runAndWait(
        [first](Repositories& r) { r.distributionCatalogImport().applyNewProducts(first, {{first.items[0]}}, {}); });
    open();
    pick(signer.envelope(signer.payload({catalogItem(u"d-1"_s, u"7599"_s, u"Arroz"_s, 100)})));
    openPicked();
    EXPECT_EQ(chip(u"upc"_s), u"Códigos reasignados (1)");
    // Counting by the name prefix shows that no other group has a chip, whatever its key.
    EXPECT_EQ(screen->findChildren<QPushButton*>(QRegularExpression(u"^chip_"_s)).size(), 1);
    // A reassigned code is only reported: there is nothing to tick, and so nothing to apply.
    EXPECT_EQ(button(u"applyCatalogButton"_s), nullptr);
    button(u"chip_upc"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return showsText(u"Código anterior 7501 → nuevo 7599"_s); }));
}

TEST_F(DistributionTabScreenTest, LinkingAndSeparatingMatchesRemoveThemFromTheirGroup)
{
    // Products made by hand that share barcodes with the catalogue but have no link to the
    // supplier, so both lines land in the group of matches.
    runAndWait([](Repositories& r) {
        r.products().create({.codes = {{u"7501"_s, u"upc_primary"_s}},
                             .name = u"Arroz de casa"_s,
                             .salePriceCents = 3000,
                             .unit = u"pieza"_s});
        r.products().create({.codes = {{u"7502"_s, u"upc_primary"_s}},
                             .name = u"Frijol de casa"_s,
                             .salePriceCents = 4000,
                             .unit = u"pieza"_s});
    });
    open();
    pick(signer.envelope(signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz Norte"_s, 2300),
                                         catalogItem(u"d-2"_s, u"7502"_s, u"Frijol Norte"_s, 3100)})));
    openPicked();
    EXPECT_EQ(chip(u"existing"_s), u"Coinciden con producto existente (2)");
    button(u"chip_existing"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return button(u"linkExistingButton0"_s) != nullptr; }));

    button(u"linkExistingButton0"_s)->setFocus();
    QTest::keyClick(button(u"linkExistingButton0"_s), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Vinculado a \"Arroz de casa\"."_s; }));
    EXPECT_EQ(chip(u"existing"_s), u"Coinciden con producto existente (1)");
    // Linking takes the supplier's cost of 2300 and leaves the owner's sale price of 3000 alone.
    EXPECT_EQ(product(u"7501"_s)->costPriceCents, 2300);
    EXPECT_EQ(product(u"7501"_s)->salePriceCents, 3000);

    // The linked match has left the group, so Frijol, second until now, is at index 0.
    button(u"createAsNewButton0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == u"\"Frijol Norte\" agregado como producto nuevo."_s; }));
    EXPECT_EQ(chip(u"existing"_s), QString());
    EXPECT_EQ(find(u"nothingNewLabel"_s)->property("text").toString(),
              u"Este catálogo no tiene novedades para tu inventario.");
    // Counted in the table itself, because a lookup by code gives one product and could not show
    // that a second one has the same barcode.
    const qint64 withBarcode = runAndWait([](Repositories& r) {
        return r.database()
            .connection()
            .scalar(u"SELECT count(*) FROM product_codes WHERE code = '7502'"_s)
            ->toInteger();
    });
    EXPECT_EQ(withBarcode, 1) << "the barcode keeps finding the product made by hand";
    EXPECT_EQ(product(u"7502"_s)->name, u"Frijol de casa");
    // The separate product does not take the barcode 7502, which is already in use; it is found by
    // the supplier's item id d-2 instead.
    EXPECT_EQ(product(u"d-2"_s)->name, u"Frijol Norte");
}

// The ticked updates and new products are written together or not at all; a refused line is named.
TEST_F(DistributionTabScreenTest, ARefusedLineLeavesEveryCostAsItWasAndTheCatalogueOpen)
{
    // Imported at a cost of 2000, so the next catalogue holds a price update for d-1 as well as
    // new products.
    const KorvelCatalogPayload first = signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2000)});
    runAndWait(
        [first](Repositories& r) { r.distributionCatalogImport().applyNewProducts(first, {{first.items[0]}}, {}); });
    open();
    // d-2 and d-3 share the barcode 7602, which can belong to only one product. Both are ticked at
    // first, so applying must fail even though the update of d-1 is valid by itself.
    pick(signer.envelope(signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 2300),
                                         catalogItem(u"d-2"_s, u"7602"_s, u"Frijol"_s, 3100),
                                         catalogItem(u"d-3"_s, u"7602"_s, u"Lenteja"_s, 2900)})));
    openPicked();
    ASSERT_EQ(chip(u"new"_s), u"Productos nuevos (2)");

    button(u"applyCatalogButton"_s)->click();
    ASSERT_TRUE(waitUntilEquals([&] { return error(); },
                                u"El código 7602 de «Lenteja» (código d-3) es también el de «Frijol» (código d-2) en "
                                "este catálogo. Pide a tu proveedor un catálogo corregido, o desmarca uno de los dos."_s));
    // The cost is still 2000, not the 2300 of the new catalogue, and neither Frijol nor Lenteja
    // exists: the failure undid the valid update too.
    EXPECT_EQ(product(u"7501"_s)->costPriceCents, 2000);
    EXPECT_FALSE(product(u"7602"_s).has_value());
    ASSERT_NE(find(u"fingerprintLabel"_s), nullptr) << "the catalogue stays open";

    button(u"chip_new"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return find(u"newProductTick1"_s) != nullptr; }));
    // Unticks the second new product, Lenteja, which frees 7602 for Frijol. One update and one new
    // product remain, and the old error has to disappear once they are applied.
    find<QCheckBox>(u"newProductTick1"_s)->setChecked(false);
    button(u"applyCatalogButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == newProductsMessage.arg(1).arg(1); }));
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(product(u"7501"_s)->costPriceCents, 2300);
    EXPECT_EQ(product(u"7602"_s)->name, u"Frijol");
}

TEST_F(DistributionTabScreenTest, ANetworkCatalogueStaysPendingUntilAppliedEvenWithNothingTicked)
{
    // A reference to the service's own list, so the counts below show what the page did to it.
    PendingSupplierCatalogs& pending = services.inventoryLan().pendingCatalogs();
    pending.submit(signer.envelope(signer.payload({catalogItem(u"d-1"_s, u"7501"_s, u"Arroz"_s, 100),
                                                   catalogItem(u"d-2"_s, u"7502"_s, u"Frijol"_s, 200)})),
                   QDateTime::currentDateTime());
    open();
    ASSERT_TRUE(waitUntil([&] { return button(u"reviewPendingButton0"_s) != nullptr; }));
    EXPECT_TRUE(showsText(u"Catálogos recibidos por LAN (1)"_s));

    // Replaced by a file before it is applied, it stays in the panel.
    button(u"reviewPendingButton0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return chip(u"new"_s) == u"Productos nuevos (2)"; }));
    // An empty but validly signed catalogue takes the place of the one under review. Closing a
    // network catalogue this way is not the same as applying it, so its entry must remain.
    pick(signer.envelope(signer.payload({})));
    openPicked();
    EXPECT_EQ(pending.catalogs().size(), 1);

    button(u"reviewPendingButton0"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return chip(u"new"_s) == u"Productos nuevos (2)"; }));
    button(u"chip_new"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return find(u"newProductTick1"_s) != nullptr; }));
    // With both ticks cleared, applying writes nothing, but it still counts as dealing with the
    // catalogue, which is what removes it from the pending list.
    find<QCheckBox>(u"newProductTick0"_s)->setChecked(false);
    find<QCheckBox>(u"newProductTick1"_s)->setChecked(false);
    button(u"applyCatalogButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == newProductsMessage.arg(0).arg(0); }));
    EXPECT_TRUE(pending.catalogs().isEmpty());
    EXPECT_EQ(button(u"reviewPendingButton0"_s), nullptr);
    // The product is absent even though the catalogue is gone from the list, so the unticked lines
    // were respected.
    EXPECT_FALSE(product(u"7501"_s).has_value());
}

} // namespace
} // namespace korvel::test
