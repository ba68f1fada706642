// The catalogue configuration file: its exact text for a catalogue holding every awkward case, and the
// round trip through the import into a fresh installation.
#include "catalog_transfer_fixture.h"

#include <QFile>

namespace korvel::test {
namespace {

// Returns the expected file's text. Failing to open it does not stop the test: the message with
// the file's name comes back instead, so the comparison fails and shows which file was not found.
QString golden(const QString& name)
{
    // KORVEL_CATALOG_GOLDEN_DIR must be defined as a string literal by the build, since it is
    // joined to "/" at compile time.
    QFile file(QStringLiteral(KORVEL_CATALOG_GOLDEN_DIR "/") + name);
    // Opened without the Text flag, so line endings arrive untranslated and a carriage return
    // inside a name still counts in the comparison.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing golden file ") + name;
    return QString::fromUtf8(file.readAll());
}

// The 21 columns in file order, ending in a single line feed. Tests append expected rows straight
// to it, so a column added here also needs its place in those rows.
const QString Header = QStringLiteral(
    "codigo_interno,nombre_visible,nombre_ticket,marca,tipo_producto,variante,presentacion,unidad_presentacion,"
    "categoria,familia,precio_compra,precio_venta,precio_mayoreo,precio_especial_1,precio_especial_2,"
    "stock_minimo_alerta,existencia,iva_bps,forma_venta,codigos_json,reglas_json\n");

// Each test gets its catalogue from the fixture; only the awkward one is built here, because three
// tests share it.
class CatalogExportTest : public CatalogTransferTest
{
protected:
    /**
     * Names that need quoting, a carriage return that does not, presentations, prices, stock with and
     * without a row, inactive codes and sale modes, and the rows the file leaves out.
     */
    void buildAwkwardCatalogue(bool withNegativeStock)
    {
        // Twelve products are created with the flag on, eleven with it off. Ten reach the default
        // export either way, since the archived product and the medicine are left out. The import
        // tests rely on that ten, so adding a product here changes their counts and the golden
        // file.
        const QString groceries = repositories.categories().create(QStringLiteral("Abarrotes")).id;
        const QString sodas = familyNamed(QStringLiteral("Refrescos"));

        Product milk = product(QStringLiteral("Leche, entera"), {QStringLiteral("7501")}, 1999);
        products().addCode(milk.id, QStringLiteral("7502"), QStringLiteral("upc_previous"));
        // The edited copy replaces milk, so the later stock and sale mode calls work from the
        // current product and not the one first created.
        milk = edited(milk, [&](ProductEdit& e) {
            e.shortName = std::optional(QStringLiteral("LECHE"));
            e.brand = std::optional(QStringLiteral("Lala"));
            e.variant = std::optional(QStringLiteral("Entera"));
            e.presentationValue = std::optional(600.0);
            e.presentationUnit = std::optional(QStringLiteral("ml"));
            e.categoryId = std::optional(groceries);
            e.familyId = std::optional(sodas);
            e.costPriceCents = std::optional<qint64>(1500);
            e.wholesalePriceCents = std::optional<qint64>(1800);
            e.specialPrice1Cents = std::optional<qint64>(1700);
            // Five cents, an amount below one whole currency unit, beside the ordinary prices
            // above.
            e.specialPrice2Cents = std::optional<qint64>(5);
            // Basis points: 1600 is 16 %.
            e.taxRateBps = std::optional<qint64>(1600);
            e.minStockQuantity = std::optional(2.5);
        });
        setStock(milk, 6);
        products().addSaleMode({.productId = milk.id,
                                .modeType = QStringLiteral("preset"),
                                .presetQuantity = 2.0,
                                .presetPriceCents = 2500,
                                .sortOrder = 1});
        products().addSaleMode({.productId = milk.id,
                                .modeType = QStringLiteral("weight"),
                                .label = QStringLiteral("Granel \"suelto\""),
                                .allowedIncrement = 3.0,
                                .sortOrder = 2});
        // Added and then deactivated, so that milk has an inactive sale mode next to its two
        // active ones.
        const SaleMode dropped = products().addSaleMode(
            {.productId = milk.id, .modeType = QStringLiteral("weight"), .label = QStringLiteral("Quitado")});
        products().deactivateSaleMode(dropped);

        product(QStringLiteral("Galleta \"María\""), {QStringLiteral("7503")}, 1999);
        // Sold by weight: its stock keeps a fraction.
        const Product soap = edited(product(QStringLiteral("Jabón\rRosa"), {}, 1250),
                                    [](ProductEdit& e) { e.unit = QStringLiteral("kg"); });
        setStock(soap, 2.5);
        product(QStringLiteral("Nota\nlarga"), {}, 5);
        Product cheese = product(QStringLiteral("Queso"), {QStringLiteral("7504")}, 9000);
        // The unit becomes kg before any stock is set, as with the soap, because the quantity
        // below has a fraction.
        cheese = edited(cheese, [](ProductEdit& e) {
            e.presentationValue = std::optional(0.25);
            e.presentationUnit = std::optional(QStringLiteral("kg"));
            e.unit = QStringLiteral("kg");
        });
        if (withNegativeStock)
            setStock(cheese, -2.5);
        const Product rowless = product(QStringLiteral("Zeta sin fila"), {QStringLiteral("7505")}, 100);
        // The row is deleted with direct SQL to get a product with no stock record at all, which
        // is a different case from a stock of zero.
        db.execute(QStringLiteral("DELETE FROM product_stock WHERE product_id = ?"), {rowless.id});
        const Product onlyInactiveCode = product(QStringLiteral("Sin códigos"), {QStringLiteral("7506")}, 100);
        products().deactivateCode(products().codes(onlyInactiveCode.id).front());
        // Inactive is not archived: this product is still exported and is one of the ten.
        products().setActive(product(QStringLiteral("Inactivo"), {}, 300), false, std::nullopt);
        Product service = product(QStringLiteral("aceite servicio"), {}, 4000);
        edited(service, [](ProductEdit& e) { e.itemType = QStringLiteral("service"); });
        product(QStringLiteral("Ñame"), {}, 100);

        products().archive(product(QStringLiteral("Archivado"), {QStringLiteral("7507")}), std::nullopt);
        if (withNegativeStock)
            repositories.medicines().registerMedicine(product(QStringLiteral("Paracetamol"), {QStringLiteral("7508")}));
    }
};

TEST_F(CatalogExportTest, EmptyCatalogueGivesTheHeaderLineAlone)
{
    EXPECT_EQ(transfer().buildConfigurationCsv(), Header);
    // With a product present, an empty set still gives only the header: it means nothing chosen,
    // while passing no set means the whole catalogue.
    product(QStringLiteral("Uno"));
    EXPECT_EQ(transfer().buildConfigurationCsv(QSet<QString>()), Header);
}

TEST_F(CatalogExportTest, AwkwardCatalogueMatchesItsGoldenFile)
{
    buildAwkwardCatalogue(true);
    EXPECT_EQ(transfer().buildConfigurationCsv(), golden(QStringLiteral("awkward_catalogue.kvc")));
}

TEST_F(CatalogExportTest, ChosenProductsIncludeMedicinesAndIgnoreUnknownIds)
{
    // Created first, so it takes P00001 and the other product P00002. Its 2500 cents appear as
    // 25.00 in the expected row.
    const Product aspirin = product(QStringLiteral("Aspirina"), {QStringLiteral("111")}, 2500);
    repositories.medicines().registerMedicine(aspirin);
    product(QStringLiteral("Otro"));

    // The default export skips the medicine, yet the remaining product keeps its own code, P00002.
    EXPECT_EQ(transfer().buildConfigurationCsv(), Header + QStringLiteral(
        "P00002,Otro,,,physical,,,,,,,10.00,,,,,0,,pieza,[],[]\n"));
    // Naming the medicine's id brings it in, and the unknown id adds no row and no error. The
    // codes JSON holds commas and quotes, so the field is quoted and each inner quote doubled.
    EXPECT_EQ(transfer().buildConfigurationCsv(QSet<QString> {aspirin.id, QStringLiteral("nadie")}),
              Header + QStringLiteral("P00001,Aspirina,,,physical,,,,,,,25.00,,,,,0,,pieza,"
                                      "\"[{\"\"codigo\"\":\"\"111\"\",\"\"tipo\"\":\"\"upc_primary\"\"}]\",[]\n"));
}

TEST_F(CatalogExportTest, RoundTripThroughAFreshInstallationGivesTheSameFile)
{
    buildAwkwardCatalogue(false);
    const QString exported = transfer().buildConfigurationCsv();

    // Declared before the database, whose path callback refers to it, so the folder is destroyed
    // after the database.
    TempFolder otherFolder;
    KorvelDatabase other([&] { return otherFolder.filePath(QStringLiteral("korvel_pos.sqlite")); });
    // The fresh repositories read the fixture's own time, so both installations share one clock.
    Repositories fresh(RepositoryContext {.database = other, .clock = Clock([this] { return now; })});
    const CatalogImportResult first = fresh.catalogTransfer().importConfigurationCsvContent(exported);
    EXPECT_EQ(first.created, 10);
    EXPECT_EQ(first.failed, 0);
    // Comparing whole files checks every exported column at once, including those the import
    // counts say nothing about.
    EXPECT_EQ(fresh.catalogTransfer().buildConfigurationCsv(), exported);

    // The second import must match the products made by the first: ten updates, no duplicates, and
    // an unchanged export.
    const CatalogImportResult again = fresh.catalogTransfer().importConfigurationCsvContent(exported);
    EXPECT_EQ(again.created, 0);
    EXPECT_EQ(again.updated, 10);
    EXPECT_EQ(fresh.catalogTransfer().buildConfigurationCsv(), exported);
}

TEST_F(CatalogExportTest, ImportingTheInstallationsOwnExportCreatesNothing)
{
    buildAwkwardCatalogue(true);
    // Counted from the table, so the products that the export leaves out are covered too.
    const qint64 before = count(QStringLiteral("products"));
    // The export is complete before the import starts, because the argument is evaluated first.
    const CatalogImportResult result = transfer().importConfigurationCsvContent(transfer().buildConfigurationCsv());
    EXPECT_EQ(result.created, 0);
    EXPECT_EQ(result.updated, 10);
    EXPECT_EQ(count(QStringLiteral("products")), before);
}

} // namespace
} // namespace korvel::test
