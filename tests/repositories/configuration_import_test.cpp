// The import of catalogue configuration text: recognised headers and values, matching and updating
// products, stock, codes and sale modes, the options, chunks, and refusals of malformed files before
// anything is written.
#include "catalog_transfer_fixture.h"
#include "core/sales/sale_mode_unit_rule.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_text.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/configuration_csv_import.h"
#include "support/case_name.h"

#include <cmath>
#include <random>

namespace korvel::test {
namespace {

// Hands text straight to the importer, so these tests leave out paths, file size and decoding of
// bytes; the tests that need those call importConfigurationCsv with a real file instead.
class ConfigurationImportTest : public CatalogTransferTest
{
protected:
    CatalogImportResult import(const QString& text, const NativeImportOptions& options = {})
    {
        return transfer().importConfigurationCsvContent(text, options);
    }

    /** The one audit row of entity type @p type written for @p entityId, newest. */
    std::optional<AuditLog> lastAudit(const QString& type, const QString& entityId)
    {
        // Ordering by rowid follows insertion, so rows written at the same clock time still have a
        // definite newest one. The result is empty when the entity has no row of that type.
        return db.selectOne<AuditLogsTable>(QStringLiteral("SELECT * FROM audit_logs WHERE entity_type = ? AND"
                                                           " entity_id = ? ORDER BY rowid DESC LIMIT 1"),
                                            {type, entityId});
    }
};

// One spelling of the header with one product line under it, and what that line must become.
// Prices are expected in cents, so 25.50 in the text is 2550 here.
struct HeaderCase
{
    std::string name;
    QString text;
    QString productName;
    qint64 salePriceCents;
    double stock;
};

class RecognisedHeaders : public ConfigurationImportTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(RecognisedHeaders, ReadTheNameThePriceAndTheStock)
{
    // The text goes through the whole import, not just the header lookup, so a column that is
    // recognised but read into the wrong field also fails.
    const CatalogImportResult result = import(GetParam().text);
    EXPECT_EQ(result.created, 1);
    const std::optional<Product> created = byName(GetParam().productName);
    // Stops the case here when the name was not read, since the next lines dereference the
    // product.
    ASSERT_TRUE(created);
    EXPECT_EQ(created->salePriceCents, GetParam().salePriceCents);
    EXPECT_DOUBLE_EQ(stockOf(created->id), GetParam().stock);
}

// Headers match whatever their case, accents, spaces or byte order mark. In the blank-name case
// the line has four cells under three headers: the name falls back to producto, the price is 12
// (1200 cents) and the spare 5 is ignored. In the decimal comma case the quotes keep 99,9 in one
// cell, which reads as 9990 cents. Where nombre, precio and Precio stand together, the two price
// headers mean the same column and the later cell, 2, wins.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationImport, RecognisedHeaders,
    ::testing::Values(
        HeaderCase {"SpacedCapitalisedHeaders",
                    QStringLiteral("Nombre Visible,Precio Venta,Existencia\nArroz,25.50,4\n"), QStringLiteral("Arroz"),
                    2550, 4},
        HeaderCase {"AccentedHeadersWithByteOrderMark",
                    QStringLiteral("\uFEFFDescripción,Precio Público,Stock,Forma Venta\nFrijol,30,2.5,kg\n"),
                    QStringLiteral("Frijol"), 3000, 2.5},
        HeaderCase {"ProductAndSaleAliases", QStringLiteral("PRODUCTO,VENTA,CANTIDAD\nSal,9.9,1\n"),
                    QStringLiteral("Sal"), 990, 1},
        HeaderCase {"NameFallsBackToProductWhenBlank", QStringLiteral("nombre,producto,precio\n  ,Azúcar,12,5\n"),
                    QStringLiteral("Azúcar"), 1200, 0},
        HeaderCase {"DecimalCommaPrice", QStringLiteral("nombre,precio\nPan,\"99,9\"\n"), QStringLiteral("Pan"), 9990,
                    0},
        HeaderCase {"LaterOfTwoAlikeHeadersWins", QStringLiteral("nombre,precio,Precio\nVaso,1,2\n"),
                    QStringLiteral("Vaso"), 200, 0}),
    CaseName());

TEST_F(ConfigurationImportTest, HeaderAloneOrEmptyTextImportsNothingInNoTime)
{
    // A header alone is as empty as no text at all: the result must equal a default one, so
    // neither a count nor a failure may be reported.
    for (const QString& text : {QString(), QStringLiteral("nombre,precio\n")}) {
        const QString before = catalogueFingerprint();
        EXPECT_EQ(import(text), CatalogImportResult {});
        EXPECT_EQ(catalogueFingerprint(), before);
    }
}

TEST_F(ConfigurationImportTest, BlankLinesAreSkippedAndNamelessLinesFail)
{
    // The empty line and the line of three spaces with a carriage return are skipped without being
    // counted. The last two lines carry a price but no name, one cell being empty and the other an
    // empty pair of quotes, and both count as failed.
    const CatalogImportResult result = import(QStringLiteral("nombre,precio\nUno,1\n\n   \r\nDos,2\n,3\n\"\",4\n"));
    EXPECT_EQ(result.created, 2);
    EXPECT_EQ(result.failed, 2);
}

TEST_F(ConfigurationImportTest, OtherOptionalColumnsAndAliasesAreRead)
{
    import(QStringLiteral("nombre,especial_1,precio_especial2,codigo barras,departamento,familia,tipo_producto,"
                          "forma_venta,iva_bps,presentacion,unidad_presentacion,marca,variante,nombre_ticket\n"
                          "Queso,10,\"20,5\",750111,Lácteos,Quesos,service,kg,1600,\"0,5\",kg,Lala,Fresco,QSO\n"));
    // Dereferenced without a check, so everything below depends on the line having been imported.
    const Product cheese = *byName(QStringLiteral("Queso"));
    EXPECT_EQ(cheese.specialPrice1Cents, 1000);
    // The quoted 20,5 reads through the decimal comma as 20.50, hence 2050 cents.
    EXPECT_EQ(cheese.specialPrice2Cents, 2050);
    EXPECT_EQ(products().findByCode(QStringLiteral("750111"))->id, cheese.id);
    // A code given in the plain bar code column, with no type of its own, is stored as the primary
    // one.
    EXPECT_EQ(products().codes(cheese.id).front().codeType, QStringLiteral("upc_primary"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {*cheese.categoryId})->toText(),
              QStringLiteral("Lácteos"));
    // The family named on the line must hang from the category named on the same line, so the
    // category has to exist before the family is written.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT category_id FROM families WHERE id = ?"), {*cheese.familyId})->toText(),
              *cheese.categoryId);
    EXPECT_EQ(cheese.itemType, QStringLiteral("service"));
    EXPECT_EQ(cheese.unit, QStringLiteral("kg"));
    // The tax column is taken as written, 1600, and not multiplied by 100 as the prices are.
    EXPECT_EQ(cheese.taxRateBps, 1600);
    EXPECT_EQ(cheese.presentationValue, 0.5);
    EXPECT_EQ(cheese.brand, QStringLiteral("Lala"));
    EXPECT_EQ(cheese.variant, QStringLiteral("Fresco"));
    EXPECT_EQ(cheese.shortName, QStringLiteral("QSO"));
    EXPECT_TRUE(cheese.active) << "a service sells without stock";
}

// The stock column sets a count rather than adding a movement, so 12 on the shelf and 5 in the
// file leaves 5, not 17. The audit trail still records it as an adjustment, whose direction comes
// from comparing the two numbers.
TEST_F(ConfigurationImportTest, StockReplacesTheQuantityWithItsAuditRowAndActivates)
{
    Product rice = product(QStringLiteral("Arroz"), {QStringLiteral("750100")});
    setStock(rice, 12);
    // Switched off after the stock is set, so that being active at the end can only come from the
    // import.
    products().setActive(rice, false, std::nullopt);

    import(QStringLiteral("codigo_interno,nombre_visible,existencia\n") + rice.internalCode
           + QStringLiteral(",Arroz,5\n"));

    EXPECT_DOUBLE_EQ(stockOf(rice.id), 5);
    EXPECT_TRUE(reread(rice).active);
    const AuditLog row = *lastAudit(QStringLiteral("product_stock"), rice.id);
    // Quantities are written to the audit log with a decimal part even when whole: 12.0 and 5.0.
    EXPECT_EQ(row.oldValue, QStringLiteral("12.0"));
    EXPECT_EQ(row.newValue, QStringLiteral("5.0"));
    EXPECT_EQ(row.movementType, QStringLiteral("adjustment_out")) << "12 replaced by 5 takes stock out";
    EXPECT_EQ(row.sourceType, QStringLiteral("manual_adjustment"));
    EXPECT_EQ(row.reason, QStringLiteral("Importación de catálogo Korvel"));
    EXPECT_EQ(row.userId, std::nullopt);
    EXPECT_EQ(row.deviceId, std::nullopt);
    // Besides the row for the product, the import writes one summary row under a fixed entity id,
    // native_import, which is how the tests find it.
    const AuditLog summary = *lastAudit(QStringLiteral("catalog_import"), QStringLiteral("native_import"));
    EXPECT_EQ(summary.newValue, QStringLiteral("1"));
    // The part about stock appears because a stock was imported; the medicine test below expects
    // the same sentence without it.
    EXPECT_EQ(summary.reason,
              QStringLiteral(
                  "Importación masiva nativa: 0 productos creados, 1 actualizados, 1 con existencias importadas."));
}

TEST_F(ConfigurationImportTest, StockOfASharedFamilyMemberCountsItsFamilysPool)
{
    // In shared mode the members of a family draw on one pool, so a count given for one member is
    // a count of the whole pool.
    const Family beans
        = repositories.families().create({.name = QStringLiteral("Frijol"), .inventoryMode = QStringLiteral("shared")});
    Product kilo = edited(product(QStringLiteral("Frijol 1kg"), {QStringLiteral("750300")}),
                          [&](ProductEdit& edit) { edit.familyId = beans.id; });
    // Joining the family must already have turned the product to shared mode; otherwise the stock
    // set next would land on the product's own row and the test would prove nothing.
    ASSERT_EQ(kilo.inventoryMode, QStringLiteral("shared"));
    setStock(kilo, 7);

    import(QStringLiteral("codigo_interno,nombre_visible,existencia\n") + kilo.internalCode
           + QStringLiteral(",Frijol 1kg,4\n"));

    // The pool goes from 7 to the 4 of the file: the count is replaced, not added.
    EXPECT_DOUBLE_EQ(repositories.inventory().watchSharedFamilyBag(beans.id), 4);
    // The coalesce gives 0 both when the member has no stock row and when its row holds 0, so
    // either way of storing it passes.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT coalesce(sum(quantity), 0) FROM product_stock WHERE product_id = ?"),
                        {kilo.id})
                  ->toReal(),
              0.0)
        << "a member's own row is read by nobody";
    // The change is logged against the family whose pool moved, and relatedProductId keeps which
    // member's line caused it.
    const AuditLog row = *lastAudit(QStringLiteral("family_stock"), beans.id);
    EXPECT_EQ(row.movementType, QStringLiteral("adjustment_out"));
    EXPECT_EQ(row.relatedProductId, kilo.id);
}

// A member's line of 0.5 once set its family's pool of pieces to half a piece; a near-whole count was
// stored as sent.
TEST_F(ConfigurationImportTest, PiecesAreCountedWholeOnTheirOwnAndInTheirFamilysPool)
{
    const Family beans
        = repositories.families().create({.name = QStringLiteral("Frijol"), .inventoryMode = QStringLiteral("shared")});
    Product kilo = edited(product(QStringLiteral("Frijol 1kg"), {QStringLiteral("750300")}),
                          [&](ProductEdit& edit) { edit.familyId = beans.id; });
    // With 7 in the pool, an unchanged 7 at the end shows that the refused line did not touch it.
    setStock(kilo, 7);
    const Product soap = product(QStringLiteral("Jabón de barra"), {QStringLiteral("750400")});

    // Three lines in one file: half a piece for a pooled member, a count within rounding distance
    // of 4, and half a kilo of a new product. Only the first breaks the whole-piece rule, since
    // Queso is sold by the kilo.
    const CatalogImportResult result
        = import(QStringLiteral("codigo_interno,nombre_visible,existencia,forma_venta\n") + kilo.internalCode
                 + QStringLiteral(",Frijol 1kg,0.5,\n") + soap.internalCode
                 + QStringLiteral(",Jabón de barra,4.0000004,\n") + QStringLiteral(",Queso,0.5,kg\n"));

    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {
                  {2, QStringLiteral("«existencia»: ") + SaleQuantityRule::fractionOfPieceMessage()}}));
    EXPECT_EQ(repositories.inventory().watchSharedFamilyBag(beans.id), 7);
    EXPECT_EQ(stockOf(soap.id), 4) << "stored as the whole number it stands for";
    EXPECT_EQ(stockOf(byName(QStringLiteral("Queso"))->id), 0.5);
}

// A cheese by the kilo once took 12345678901234567168 kg, which no screen could count or sell again.
TEST_F(ConfigurationImportTest, AStockByTheKiloPastTheLargestFailsItsLine)
{
    // The two products differ only in their amount: one is far past the largest quantity and the
    // other is exactly 999,999, so the limit itself is still accepted.
    const CatalogImportResult result = import(QStringLiteral("nombre_visible,existencia,forma_venta\n")
                                              + QStringLiteral("Queso,12345678901234567890,kg\nCrema,999999,kg\n"));

    EXPECT_EQ(result.failures, (std::vector<CatalogImportFailure> {
                                   {2, QStringLiteral("«existencia»: La cantidad máxima permitida es 999,999.")}}));
    // A refused stock refuses its whole line, so the product is not created without it.
    EXPECT_FALSE(byName(QStringLiteral("Queso")));
    EXPECT_EQ(stockOf(byName(QStringLiteral("Crema"))->id), 999'999);
}

// A presentation of pieces without a quantity was stored, and from then on the till worked a fraction of a piece
// out of its price and refused every scan of the product.
TEST_F(ConfigurationImportTest, ModesThatCannotSellPiecesFailTheirLine)
{
    // Inside a quoted cell each quote of the JSON is doubled, which is why the rules look as they
    // do. Jabón de barra has a preset without a quantity and Cloro an amount rule, both by the
    // piece. Crema carries a preset without a quantity too, but is sold by the kilo, where it is
    // allowed.
    const CatalogImportResult result = import(
        QStringLiteral("nombre,forma_venta,reglas_json\n")
        + QStringLiteral("Jabón de barra,pieza,\"[{\"\"tipo\"\":\"\"preset\"\",\"\"etiqueta\"\":\"\"Paquete\"\","
                         "\"\"precio\"\":\"\"25.00\"\"}]\"\n")
        + QStringLiteral("Cloro,pieza,\"[{\"\"tipo\"\":\"\"amount\"\"}]\"\n")
        + QStringLiteral("Crema,kg,\"[{\"\"tipo\"\":\"\"preset\"\",\"\"precio\"\":\"\"25.00\"\"}]\"\n"));

    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {
                  {2, QStringLiteral("«reglas_json»: ") + SaleModeUnitRule::presetWithoutPiecesMessage()},
                  {3, QStringLiteral("«reglas_json»: ") + SaleModeUnitRule::amountOfPiecesMessage()}}));
    // Neither product is stored without its rule: a failed rule takes the whole line with it.
    EXPECT_FALSE(byName(QStringLiteral("Jabón de barra")));
    EXPECT_FALSE(byName(QStringLiteral("Cloro")));
    EXPECT_EQ(products().saleModes(byName(QStringLiteral("Crema"))->id).size(), 1u) << "a bag of the kilo may";
}

// A line switching "Queso Oaxaca" (2.5 kg) to pieces left 2.5 pieces on the shelf unless it also counted them.
TEST_F(ConfigurationImportTest, AUnitSwitchToPiecesNeedsWholeStock)
{
    // Both cheeses start with 2.5 kg. Only the second line also gives a new count, so the pair
    // separates the switch alone from the switch with a recount.
    const Product oaxaca = edited(product(QStringLiteral("Queso Oaxaca")),
                                  [](ProductEdit& edit) { edit.unit = QStringLiteral("kg"); });
    setStock(oaxaca, 2.5);
    const Product fresh = edited(product(QStringLiteral("Queso fresco")),
                                 [](ProductEdit& edit) { edit.unit = QStringLiteral("kg"); });
    setStock(fresh, 2.5);

    // The empty last cell of the first line leaves the stock at 2.5, which cannot be a number of
    // pieces. The second line brings 3 along with the switch, and the unit is judged against that
    // new count.
    const CatalogImportResult result
        = import(QStringLiteral("codigo_interno,nombre,forma_venta,existencia\n") + oaxaca.internalCode
                 + QStringLiteral(",Queso Oaxaca,pieza,\n") + fresh.internalCode + QStringLiteral(",Queso fresco,pieza,3\n"));

    // The failure names the unit column, not the stock one, because the unit is what the line
    // asked to change.
    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {
                  {2, QStringLiteral("«forma_venta»: ")
                          + InventoryRepository::wholeStockFirstMessage(
                              QStringLiteral("«Queso Oaxaca»"), 2.5,
                              QStringLiteral("«Queso Oaxaca» se venderá por pieza."))}}));
    // Unit and stock both stay as they were, so the refused switch is not half applied.
    EXPECT_EQ(reread(oaxaca).unit, QStringLiteral("kg"));
    EXPECT_EQ(stockOf(oaxaca.id), 2.5);
    EXPECT_EQ(reread(fresh).unit, QStringLiteral("pieza")) << "its count is whole";
    EXPECT_EQ(stockOf(fresh.id), 3);
}

// A new member of a family that sets its price once kept the file's price: two prices for one family.
TEST_F(ConfigurationImportTest, ANewMemberOfAFamilyThatSetsItsPriceTakesTheFamilys)
{
    // Refrescos sets 16.00 and the file says 18, so Cola shows whose price wins. Aguas is not set
    // up here and has no price to give, so Agua keeps the 9 of its own line.
    repositories.families().create({.name = QStringLiteral("Refrescos"),
                                    .inventoryMode = QStringLiteral("detailed"),
                                    .suggestedSalePriceCents = 1600});
    import(QStringLiteral("nombre,precio,familia\nCola,18,Refrescos\nAgua,9,Aguas\n"));
    EXPECT_EQ(byName(QStringLiteral("Cola"))->salePriceCents, 1600);
    EXPECT_EQ(byName(QStringLiteral("Agua"))->salePriceCents, 900);
}

// What the lots hold against what the file claims. The two numbers differ in each case, so that a
// stock copied from the file would be noticed.
struct MedicineStockCase
{
    std::string name;
    double lots;
    // Kept as text because it is pasted into the line just as a file would carry it.
    QString fileStock;
};

class MedicineStock : public ConfigurationImportTest, public ::testing::WithParamInterface<MedicineStockCase>
{
};

// The stock of a medicine belongs to its lots, so the import skips the stock cell while still
// taking the name and the price from the same line.
TEST_P(MedicineStock, FollowsItsLotsNotTheFile)
{
    const Product aspirin = product(QStringLiteral("Aspirina"), {QStringLiteral("750200")});
    repositories.medicines().registerMedicine(aspirin);
    // Boxes are received whole: half a box in the lots is left from before that rule.
    repositories.medicines().receiveBatch(aspirin, QStringLiteral("L1"), now.addDays(400), std::ceil(GetParam().lots));
    // Receiving takes whole boxes, so 2.5 is first received as 3 and then written down here. The
    // statement needs no condition because the test has a single lot.
    db.execute(QStringLiteral("UPDATE medicine_batches SET quantity = ?"), {GetParam().lots});
    // The product's stock is brought to the same number as its lot, so the check afterwards
    // compares with a state in which both agree.
    db.execute(QStringLiteral("UPDATE product_stock SET quantity = ? WHERE product_id = ?"),
               {GetParam().lots, aspirin.id});

    const CatalogImportResult result
        = import(QStringLiteral("codigo_interno,nombre_visible,precio_venta,existencia\n") + aspirin.internalCode
                 + QStringLiteral(",Aspirina forte,30,") + GetParam().fileStock + u'\n');

    EXPECT_EQ(result.updated, 1);
    // The skipped stock must not fail the line, even when the file holds a fraction such as 7.5
    // that a product sold by the piece would be refused for.
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(reread(aspirin).name, QStringLiteral("Aspirina forte"));
    EXPECT_DOUBLE_EQ(stockOf(aspirin.id), GetParam().lots);
    // No stock was taken, so the summary ends after the updated count and says nothing of stock.
    EXPECT_EQ(lastAudit(QStringLiteral("catalog_import"), QStringLiteral("native_import"))->reason,
              QStringLiteral("Importación masiva nativa: 0 productos creados, 1 actualizados."));
}

// In the first case 40 in the file must leave 3. In the second 7.5 must leave 2.5, which covers a
// fraction on both sides at once.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationImport, MedicineStock,
    ::testing::Values(MedicineStockCase {"WholeBoxes", 3, QStringLiteral("40")},
                      // A pharmacy's own export carries the stock its lots hold, half a box included.
                      MedicineStockCase {"HalfABoxInTheLots", 2.5, QStringLiteral("7.5")}),
    CaseName());

// The product form refuses a medicine in a shared pool; so does the import, for that line alone, past the
// first chunk too.
TEST_F(ConfigurationImportTest, AMedicineLineIntoASharedFamilyFailsAloneAndTheImportGoesOn)
{
    // The medicine rule is met only when the family is shared, so the mode set here is what makes
    // the later line fail.
    repositories.families().create({.name = QStringLiteral("Analgésicos"), .inventoryMode = QStringLiteral("shared")});
    const Product aspirin = product(QStringLiteral("Aspirina"), {QStringLiteral("750200")});
    repositories.medicines().registerMedicine(aspirin);
    QString text = QStringLiteral("codigo_interno,nombre_visible,familia,precio_venta\n");
    // The importer writes 1000 lines per chunk, so 1200 fillers push the medicine into the second
    // chunk. The multi-use %1 fills both the code and the name.
    for (int i = 0; i < 1200; ++i)
        text += QStringLiteral("N%1,Producto %1,,1\n").arg(i);
    // A valid line follows the failing one inside the same chunk, which shows that the failure
    // undoes its own line and not its neighbours.
    text += aspirin.internalCode + QStringLiteral(",Aspirina forte,Analgésicos,30\nN-last,Último,,2\n");

    const CatalogImportResult result = import(text);

    // The 1200 fillers and the line after the medicine make 1201.
    EXPECT_EQ(result.created, 1201);
    EXPECT_EQ(result.failed, 1);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures.front().line, 1202);
    // The message uses the stored name, Aspirina, and not the new one the refused line asked for.
    EXPECT_EQ(result.failures.front().reason,
              QStringLiteral("Aspirina es un medicamento y no puede usar inventario familiar compartido."));
    const Product kept = reread(aspirin);
    // The name could have been changed without the family, but the line is refused as a whole, so
    // both stay.
    EXPECT_EQ(kept.name, QStringLiteral("Aspirina"));
    EXPECT_EQ(kept.familyId, std::nullopt);
    EXPECT_EQ(lastAudit(QStringLiteral("catalog_import"), QStringLiteral("native_import"))->reason,
              QStringLiteral("Importación masiva nativa: 1201 productos creados, 0 actualizados."));
}

// A file written before a merge still has the duplicate's line: its goods are on the kept product's line.
TEST_F(ConfigurationImportTest, ALineOfAMergedDuplicateCountsNothingAndLeavesItOff)
{
    const Product milk = product(QStringLiteral("Leche entera 1L"), {QStringLiteral("750100")});
    const Product duplicate = product(QStringLiteral("Leche Entera 1 L"), {QStringLiteral("750101")});
    // Different amounts on the two products make the sum after the merge, 11, unlike either of
    // them and unlike the 9 of the file.
    setStock(milk, 7);
    setStock(duplicate, 4);
    // Both are read again because setting the stock came after the copies above were taken.
    repositories.products().mergeProductIntoExisting(reread(duplicate), reread(milk));

    import(QStringLiteral("codigo_interno,nombre_visible,existencia\n") + duplicate.internalCode
           + QStringLiteral(",Leche Entera 1 L,9\n"));

    // The merge moved 4 onto the 7. Had the 9 on the duplicate's line been applied to the kept
    // product, its stock would be 9 or 20.
    EXPECT_DOUBLE_EQ(stockOf(milk.id), 11);
    EXPECT_DOUBLE_EQ(stockOf(duplicate.id), 0);
    // A stock normally switches a product on, so the line must also be kept from waking the
    // duplicate.
    EXPECT_FALSE(reread(duplicate).active);
}

// The kept product of the second merge was deleted: the middle of the chain is archived and holds no goods.
TEST_F(ConfigurationImportTest, ALineOfAProductMergedIntoOneSinceDeletedCountsNothing)
{
    // Builds a chain: A is merged into B, B into C, and C is then deleted. The line under test
    // belongs to B, whose target no longer exists to be followed.
    const Product first = product(QStringLiteral("Leche A"), {QStringLiteral("750110")});
    const Product middle = product(QStringLiteral("Leche B"), {QStringLiteral("750111")});
    const Product last = product(QStringLiteral("Leche C"), {QStringLiteral("750112")});
    repositories.products().mergeProductIntoExisting(reread(first), reread(middle));
    // The middle product is read again because the first merge has just made it a kept product.
    repositories.products().mergeProductIntoExisting(reread(middle), reread(last));
    repositories.products().deleteProduct(reread(last), QStringLiteral("Sin uso"));

    import(QStringLiteral("codigo_interno,nombre_visible,existencia\n") + middle.internalCode
           + QStringLiteral(",Leche B,9\n"));

    // The 9 of the file must not land on B merely because the product it was merged into is gone.
    EXPECT_DOUBLE_EQ(stockOf(middle.id), 0);
    // B stays archived, so the line does not bring it back to the catalogue either.
    EXPECT_TRUE(reread(middle).archived);
}

TEST_F(ConfigurationImportTest, FindsTargetsByCodeAndNumbersNewOnesAfterTheHighest)
{
    // The two internal codes are set by SQL to 12 and 7, with the higher one on the product made
    // first, so the next number has to come from the highest code and not from the latest product.
    const Product soda = product(QStringLiteral("Refresco"), {QStringLiteral("750300")});
    db.execute(QStringLiteral("UPDATE products SET internal_code = 'P00012' WHERE id = ?"), {soda.id});
    const Product water = product(QStringLiteral("Agua"), {QStringLiteral("750301")});
    db.execute(QStringLiteral("UPDATE products SET internal_code = 'P00007' WHERE id = ?"), {water.id});

    // X1 is no known internal code, so the first line finds the soda by 750300 and adds nuevo-1.
    // The second finds the water by p00007 whatever its case, and its 750300 is left with the
    // soda. The third reaches the soda through NUEVO-1, again ignoring case. The last two match
    // nothing and become new products.
    const CatalogImportResult result = import(
        QStringLiteral("codigo_interno,nombre_visible,codigos_json,codigo\n"
                       "X1,Refresco cola,\"[{\"\"codigo\"\":\"\"nuevo-1\"\"},{\"\"codigo\"\":\"\"750300\"\"}]\",\n"
                       "p00007,Agua mineral,\"[{\"\"codigo\"\":\"\"750300\"\",\"\"tipo\"\":\"\"upc_previous\"\"}]\",\n"
                       ",Nuevo dos,,NUEVO-1\n"
                       ",Nuevo uno,[],otro-1\n"
                       ",Nuevo tres,,\n"));

    // Of five lines, three update and two create; the soda is updated twice and counted both
    // times.
    EXPECT_EQ(result.created, 2);
    EXPECT_EQ(result.updated, 3) << "Nuevo dos finds the soda by the code an earlier line added";
    const Product updatedSoda = reread(soda);
    // The X1 of the first line does not replace the code the product already had.
    EXPECT_EQ(updatedSoda.internalCode, QStringLiteral("P00012"));
    // Lines apply in file order, so the later name, Nuevo dos, stands over Refresco cola.
    EXPECT_EQ(updatedSoda.name, QStringLiteral("Nuevo dos"));
    EXPECT_EQ(reread(water).name, QStringLiteral("Agua mineral"));
    ASSERT_EQ(products().codes(water.id).size(), 1u) << "a code held by another product is not added";
    EXPECT_EQ(products().findByCode(QStringLiteral("750300"))->id, soda.id);
    // After P00012 come 13 and 14, in the order of the lines; the gap below it is not filled.
    EXPECT_EQ(byName(QStringLiteral("Nuevo uno"))->internalCode, QStringLiteral("P00013"));
    EXPECT_EQ(byName(QStringLiteral("Nuevo tres"))->internalCode, QStringLiteral("P00014"));
}

TEST_F(ConfigurationImportTest, OptionsOffKeepTheProductsValues)
{
    Product rice = product(QStringLiteral("Arroz"), {QStringLiteral("750400")}, 1000);
    // Each price and the minimum get a value that differs from the file's, so any of them being
    // read in spite of its option would show.
    rice = edited(rice, [](ProductEdit& e) {
        e.wholesalePriceCents = std::optional<qint64>(900);
        e.costPriceCents = std::optional<qint64>(700);
        e.minStockQuantity = std::optional(3.0);
    });
    setStock(rice, 12);
    // Taken after the stock is set, so the later comparison catches an audit row that would record
    // a change from 12 to 12 as well as a real one.
    const qint64 stockRows = count(QStringLiteral("audit_logs WHERE entity_type = 'product_stock'"));
    const QString text = QStringLiteral("codigo,nombre,precio_venta,precio_mayoreo,precio_compra,"
                                        "stock_minimo_alerta,existencia\n"
                                        "750400,Arroz,20,19,18,1,5\nNUEVO,Nuevo,20,19,18,1,5\n");

    import(text, {.costPrices = false, .salePrices = false, .stock = false, .minimumStock = false});

    const Product kept = reread(rice);
    EXPECT_EQ(kept.salePriceCents, 1000);
    EXPECT_EQ(kept.wholesalePriceCents, 900);
    EXPECT_EQ(kept.costPriceCents, 700);
    EXPECT_EQ(kept.minStockQuantity, 3.0);
    EXPECT_DOUBLE_EQ(stockOf(rice.id), 12);
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE entity_type = 'product_stock'")), stockRows);
    // The same options on a new product: there is no earlier value to keep, so the sale price is 0
    // and the optional prices are absent.
    const Product created = *byName(QStringLiteral("Nuevo"));
    EXPECT_EQ(created.salePriceCents, 0);
    EXPECT_EQ(created.wholesalePriceCents, std::nullopt);
    EXPECT_EQ(created.costPriceCents, std::nullopt);
    EXPECT_FALSE(created.active) << "a physical product without stock waits for goods";
}

TEST_F(ConfigurationImportTest, SaleModesAreAddedOnceEvenWhenTheExistingOneIsInactive)
{
    const Product milk = product(QStringLiteral("Leche"), {QStringLiteral("750500")});
    // This is the same rule as the first one in the file: preset, quantity 2 and 25.00, which is
    // 2500 cents.
    const SaleMode old = products().addSaleMode(
        {.productId = milk.id, .modeType = QStringLiteral("preset"), .presetQuantity = 2.0, .presetPriceCents = 2500});
    // The shop has switched the rule off, and the import should neither turn it on again nor add a
    // second copy of it.
    products().deactivateSaleMode(old);
    // Four entries stand in the list. The first equals the inactive rule. The second is new, with
    // a label to trim, a quantity of 0,5 and an order of 3 written as text. The third has a blank
    // type and the fourth is a bare 7, and those two are passed over without failing the line.
    const QString line = QStringLiteral(
        "codigo,nombre,reglas_json\n750500,Leche,\"[{\"\"tipo\"\":\"\"preset\"\",\"\"etiqueta\"\":null,"
        "\"\"cantidad\"\":2,\"\"precio\"\":\"\"25.00\"\",\"\"incremento\"\":null,\"\"orden\"\":0},"
        "{\"\"tipo\"\":\"\"weight\"\",\"\"etiqueta\"\":\"\" Granel "
        "\"\",\"\"cantidad\"\":\"\"0,5\"\",\"\"orden\"\":\"\"3\"\"},"
        "{\"\"tipo\"\":\"\"\"\"},7]\"\n");

    import(line);
    import(line);

    // The inactive preset and one Granel make two. Importing the line a second time adds nothing,
    // because the rule from the first time is recognised.
    EXPECT_EQ(count(QStringLiteral("sale_modes")), 2);
    const std::vector<SaleMode> active = products().saleModes(milk.id);
    // Only Granel is listed, so the matching line did not switch the old preset back on.
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active.front().label, QStringLiteral("Granel"));
    EXPECT_EQ(active.front().presetQuantity, 0.5);
    EXPECT_EQ(active.front().sortOrder, 3);
}

// A rule of half a piece was stored, and from then on every scan of the product was refused.
TEST_F(ConfigurationImportTest, SaleModesThatSellAFractionOfAPieceFailTheirLine)
{
    const Product cheese = edited(product(QStringLiteral("Queso"), {QStringLiteral("750700")}),
                                  [](ProductEdit& edit) { edit.unit = QStringLiteral("kg"); });
    // A step of 0.25 makes sense by the kilo only, so this rule stands in the way of the later
    // switch to pieces even though that line brings no rules of its own.
    products().addSaleMode({.productId = cheese.id, .modeType = QStringLiteral("weight"), .allowedIncrement = 0.25});
    // Builds the rules cell with one field left open: the caller names the key, cantidad or
    // incremento, and passes the value as JSON already quoted for the file, so both a bare 0.5 and
    // the text form can be tried.
    const auto rules = [](const QString& type, const QString& key, const QString& quantity) -> QString {
        return QStringLiteral("\"[{\"\"tipo\"\":\"\"") + type + QStringLiteral("\"\",\"\"") + key
            + QStringLiteral("\"\":") + quantity + QStringLiteral(",\"\"precio\"\":\"\"20.00\"\"}]\"");
    };

    const CatalogImportResult result = import(
        QStringLiteral("codigo_interno,nombre,forma_venta,reglas_json\n") + QStringLiteral(",Jabón de barra,pieza,")
        + rules(QStringLiteral("promotion"), QStringLiteral("cantidad"), QStringLiteral("0.5")) + u'\n'
        + QStringLiteral(",Cloro,,")
        + rules(QStringLiteral("weight"), QStringLiteral("incremento"), QStringLiteral("\"\"0.5\"\"")) + u'\n'
        + QStringLiteral(",Frijol,kg,")
        + rules(QStringLiteral("weight"), QStringLiteral("incremento"), QStringLiteral("0.5")) + u'\n'
        + QStringLiteral(",Refresco,,")
        + rules(QStringLiteral("promotion"), QStringLiteral("cantidad"), QStringLiteral("2.0000001")) + u'\n'
        + cheese.internalCode + QStringLiteral(",Queso,pieza,\n"));

    const QString fraction = SaleQuantityRule::fractionOfPieceMessage();
    // The last failure names the unit column and the kind of rule in the way, since the line
    // itself has no rules to blame.
    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {
                  {2, QStringLiteral("«reglas_json»: ") + fraction},
                  {3, QStringLiteral("«reglas_json»: ") + fraction},
                  {6, QStringLiteral("«forma_venta»: ")
                          + SaleModeUnitRule::unitChangeMessage(QStringLiteral("Por peso"))}}));
    EXPECT_FALSE(byName(QStringLiteral("Jabón de barra")));
    EXPECT_FALSE(byName(QStringLiteral("Cloro")));
    EXPECT_EQ(products().saleModes(byName(QStringLiteral("Frijol"))->id).front().allowedIncrement, 0.5);
    EXPECT_EQ(products().saleModes(byName(QStringLiteral("Refresco"))->id).front().presetQuantity, 2.0)
        << "stored as the whole number it stands for";
    // The refused switch leaves the kilo in place, and with it the weight rule keeps its meaning.
    EXPECT_EQ(reread(cheese).unit, QStringLiteral("kg"));
}

TEST_F(ConfigurationImportTest, WritesAThousandLinesPerChunk)
{
    QString text = QStringLiteral("nombre,precio,existencia\n");
    // Two and a half chunks of 1000 lines, so the last one is only partly filled.
    for (int i = 0; i < 2500; ++i)
        text += QStringLiteral("Producto %1,1,1\n").arg(i);
    // Read before the import because the setting belongs to the connection and would otherwise
    // stay changed for later work on it.
    const qint64 cache = db.scalar(QStringLiteral("PRAGMA cache_size"))->toInteger();
    std::vector<qint64> committed;
    std::vector<qint64> cacheBetweenChunks;
    // Preparing gives a job that can be run chunk by chunk; the call used by the other tests
    // offers no place to look in between.
    const std::unique_ptr<CatalogImportJob> job = transfer().prepareConfigurationCsvContent(text);
    // The callback also runs after the last chunk, so it is called three times here and can see
    // what has been written so far.
    const CatalogImportResult result = job->runAll([&] {
        committed.push_back(count(QStringLiteral("products")));
        cacheBetweenChunks.push_back(db.scalar(QStringLiteral("PRAGMA cache_size"))->toInteger());
    });
    EXPECT_EQ(committed, (std::vector<qint64> {1000, 2000, 2500}));
    EXPECT_EQ(result.created, 2500);
    EXPECT_EQ(job->pause(), std::chrono::milliseconds(2));
    // SQLite takes a negative cache_size as KiB, so -65536 is 64 MiB. The value holds between
    // chunks as well, as it is set for the whole run.
    EXPECT_EQ(cacheBetweenChunks, (std::vector<qint64> {-65536, -65536, -65536})) << "a larger cache while writing";
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA cache_size"))->toInteger(), cache) << "and the usual one after";
}

TEST_F(ConfigurationImportTest, AChunkThatFailsKeepsEarlierChunksAndPutsTheSettingsBack)
{
    // Kept to show that the cache size is put back on the way out through an exception too, not
    // just at a normal end.
    const qint64 cache = db.scalar(QStringLiteral("PRAGMA cache_size"))->toInteger();
    // Refuses a single name at the database, which is a fault the checks on the text cannot
    // foresee. It therefore ends the import instead of being reported as a failed line.
    db.executeScript(QStringLiteral("CREATE TRIGGER refuse_broken BEFORE INSERT ON products WHEN NEW.name = 'Roto'"
                                    " BEGIN SELECT RAISE(ABORT, 'rechazado'); END;"));
    QString text = QStringLiteral("nombre,precio\n");
    // Roto is the 1201st product, so it falls in the second chunk with 200 good lines before it.
    for (int i = 0; i < 1500; ++i)
        text += (i == 1200 ? QStringLiteral("Roto") : QStringLiteral("Producto %1").arg(i)) + QStringLiteral(",1\n");

    EXPECT_THROW(import(text), KorvelError);
    // The first chunk was committed and stays. The 200 lines written before Roto in the second
    // chunk are rolled back with it, which leaves 1000 and not 1200.
    EXPECT_EQ(count(QStringLiteral("products")), 1000);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA cache_size"))->toInteger(), cache);
}

TEST_F(ConfigurationImportTest, ALargeFileNamesItsFirstInvalidLine)
{
    // Large enough that its lines are read and checked on several threads.
    QString text = QStringLiteral("nombre,codigos_json,reglas_json\n");
    for (int i = 2; i <= 20'001; ++i) {
        // Three lines are broken, at 7000, 15000 and 19000, in two different columns. The one
        // reported must be the lowest, whichever is found first.
        const bool brokenCodes = i == 19'000;
        const bool brokenModes = i == 7'000 || i == 15'000;
        // The number is filled in first; the two cells then go in with a single call, which
        // replaces %2 and %3 together.
        text += QStringLiteral("Producto %1,%2,%3\n")
                    .arg(i)
                    .arg(brokenCodes ? QStringLiteral("[") : QStringLiteral("[]"),
                         brokenModes ? QStringLiteral("{") : QStringLiteral("[]"));
    }
    // Caught by hand rather than with a throw macro, so that the text of the message can be
    // compared; the added failure covers the case where nothing is thrown.
    try {
        import(text);
        ADD_FAILURE() << "imported";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("El catálogo tiene un valor inválido en la línea 7000 (reglas_json)."));
    }
    // The 6998 good lines before the broken one are not written either: the JSON of the whole file
    // is checked before the first chunk.
    EXPECT_EQ(count(QStringLiteral("products")), 0);
}

// A file that must be turned away as a whole, with the exact sentence the user gets.
struct RefusedCase
{
    std::string name;
    // Bytes and not a QString, because one of the cases is invalid as UTF-8 and could not be held
    // as text.
    QByteArray bytes;
    QString message;
};

class RefusedFiles : public ConfigurationImportTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedFiles, WriteNothingAndSayWhy)
{
    // Gives the catalogue something to lose, so an unchanged fingerprint means more than an empty
    // database staying empty.
    product(QStringLiteral("Existente"), {QStringLiteral("1")});
    const QString before = catalogueFingerprint();
    const QString path = writeFile(QStringLiteral("catalogo.kvc"), GetParam().bytes);
    try {
        // The spaces around the path are part of the test: they must be trimmed, or the file would
        // not be found and the message would be a different one.
        transfer().importConfigurationCsv(QStringLiteral("  ") + path + QStringLiteral(" "));
        ADD_FAILURE() << "imported";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
    EXPECT_EQ(catalogueFingerprint(), before);
}

// C3 opens a two-byte character that 28 cannot finish. A quote in the middle of a cell opens a
// quoted part just as one at its start does. A cell that spans two lines is reported by the line
// where its record starts, 3. The column is named as the file writes it, so Reglas JSON keeps its
// capitals and its space. Blank lines count towards the limit, since the last file holds nothing
// else below its header.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationImport, RefusedFiles,
    ::testing::Values(
        RefusedCase {"InvalidUtf8", QByteArray("nombre\nBueno\nMal\xC3\x28o\n"),
                     QStringLiteral("El catálogo no es texto UTF-8 válido.")},
        RefusedCase {"QuoteLeftOpenMidCell", QByteArray("nombre,precio\nBueno,1\nMa\"lo,2\nOtro,3\n"),
                     QStringLiteral("El catálogo tiene comillas sin cerrar en la línea 3.")},
        RefusedCase {"QuotedCellNeverCloses", QByteArray("nombre,precio\nBueno,1\n\"Malo,2\nOtro,3\n"),
                     QStringLiteral("El catálogo tiene comillas sin cerrar en la línea 3.")},
        RefusedCase {"BrokenCodesJson",
                     QByteArray("nombre,codigos_json\nBueno,[]\n\"Malo\nen dos\",\"[{\"\"codigo\"\":}]\"\n"),
                     QStringLiteral("El catálogo tiene un valor inválido en la línea 3 (codigos_json).")},
        RefusedCase {
            "CodesWrittenAsBareTexts",
            QByteArray("nombre,codigos_json\nBueno,\"[{\"\"codigo\"\":\"\"1\"\"}]\"\nMalo,\"[\"\"7501\"\"]\"\n"),
            QStringLiteral("El catálogo tiene un valor inválido en la línea 3 (codigos_json).")},
        RefusedCase {"CodesCellNotAList", QByteArray("nombre,codigos_json\nMalo,\"{\"\"codigo\"\":\"\"7501\"\"}\"\n"),
                     QStringLiteral("El catálogo tiene un valor inválido en la línea 2 (codigos_json).")},
        RefusedCase {"BrokenSaleModesJson", QByteArray("Nombre,Reglas JSON\nBueno,[\nMalo,[]\n"),
                     QStringLiteral("El catálogo tiene un valor inválido en la línea 2 (Reglas JSON).")},
        RefusedCase {"TooManyLines", QByteArray("nombre\n") + QByteArray(100'001, '\n'),
                     QStringLiteral("El catálogo supera el límite de 100,000 productos.")}),
    CaseName());

/** A product the shop set up whole: every field the file may leave out has a value. */
class MatchedProductTest : public ConfigurationImportTest
{
protected:
    // The base set-up runs first, since the repositories used right after it depend on it.
    void SetUp() override
    {
        ConfigurationImportTest::SetUp();
        // The category has to exist before the edit below can point to its id.
        const QString groceries = repositories.categories().create(QStringLiteral("Abarrotes")).id;
        // Keeps the product as it is returned after the edit, because the tests compare later rows
        // with this copy and a copy from before the edit would differ in nearly every field.
        rice = edited(product(QStringLiteral("Arroz"), {QStringLiteral("750600")}, 2550), [&](ProductEdit& e) {
            e.costPriceCents = std::optional<qint64>(1800);
            e.wholesalePriceCents = std::optional<qint64>(2400);
            e.taxRateBps = std::optional<qint64>(1600);
            e.brand = std::optional(QStringLiteral("Verde Valle"));
            e.shortName = std::optional(QStringLiteral("ARROZ"));
            e.presentationValue = std::optional(1.0);
            e.presentationUnit = std::optional(QStringLiteral("kg"));
            e.categoryId = std::optional(groceries);
            e.minStockQuantity = std::optional(2.0);
        });
    }

    /** @p header and one line of @p cells for the rice, found by its internal code. */
    CatalogImportResult importRice(const QString& header, const QString& cells)
    {
        // Puts the internal code and the unchanged name in front, so the line finds the rice and
        // renames nothing; the given columns are then the one source of any change. The number of
        // cells must match the number of headers given.
        return import(QStringLiteral("codigo_interno,nombre_visible,") + header + u'\n' + rice.internalCode
                      + QStringLiteral(",Arroz,") + cells + u'\n');
    }

    // The row before the import, used both to address the line and as the base of the expected
    // values.
    Product rice;
};

// A column set, its cells and the difference they should make. Whatever change leaves alone is
// expected to keep the value from the set-up.
struct KeptCase
{
    std::string name;
    QString header;
    QString cells;
    /** The rice as the line should leave it. */
    std::function<void(Product&)> change;
};

class ColumnsTheFileLacks : public MatchedProductTest, public ::testing::WithParamInterface<KeptCase>
{
};

// Tells a missing column from a blank cell: a column that is not in the file says nothing about
// the product, while a blank cell in a column that is there can clear the field.
TEST_P(ColumnsTheFileLacks, KeepTheProductsValues)
{
    const CatalogImportResult result = importRice(GetParam().header, GetParam().cells);

    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.failed, 0);
    // Starts from the full product and applies the change of the case, so fields that should stay
    // are checked in every case without being listed in it.
    Product expected = rice;
    GetParam().change(expected);
    const Product after = reread(rice);
    EXPECT_EQ(after.salePriceCents, expected.salePriceCents);
    EXPECT_EQ(after.costPriceCents, expected.costPriceCents);
    EXPECT_EQ(after.wholesalePriceCents, expected.wholesalePriceCents);
    EXPECT_EQ(after.taxRateBps, expected.taxRateBps);
    EXPECT_EQ(after.brand, expected.brand);
    EXPECT_EQ(after.shortName, expected.shortName);
    EXPECT_EQ(after.presentationValue, expected.presentationValue);
    EXPECT_EQ(after.presentationUnit, expected.presentationUnit);
    EXPECT_EQ(after.categoryId, expected.categoryId);
    EXPECT_EQ(after.minStockQuantity, expected.minStockQuantity);
}

// A blank sale price keeps the 25.50, as a product cannot go without one, whereas a blank cost,
// brand or tax rate empties the field. The three commas in the clearing case make four blank
// cells, one for each header.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationImport, ColumnsTheFileLacks,
    ::testing::Values(KeptCase {"OnlyTheStock", QStringLiteral("existencia"), QStringLiteral("5"), [](Product&) {}},
                      KeptCase {"BlankSalePrice", QStringLiteral("precio_venta"), QString(), [](Product&) {}},
                      KeptCase {"NewSalePrice", QStringLiteral("precio_venta"), QStringLiteral("30"),
                                [](Product& p) { p.salePriceCents = 3000; }},
                      KeptCase {"BlankCellsOfPresentColumnsClear",
                                QStringLiteral("precio_venta,precio_compra,marca,iva_bps"), QStringLiteral(",,,"),
                                [](Product& p) {
                                    // These fields are optional, so blank means absent and not 0;
                                    // the sale price in the same line is blank too and is left as
                                    // it was.
                                    p.costPriceCents.reset();
                                    p.brand.reset();
                                    p.taxRateBps.reset();
                                }},
                      KeptCase {"EveryColumnWritten",
                                QStringLiteral("precio_venta,precio_compra,precio_mayoreo,iva_bps,marca,categoria,"
                                               "stock_minimo_alerta"),
                                QStringLiteral("26,19,25,0,Morelos,,3"),
                                [](Product& p) {
                                    // Whole numbers are taken as pesos, so 26 becomes 2600 cents.
                                    p.salePriceCents = 2600;
                                    p.costPriceCents = 1900;
                                    p.wholesalePriceCents = 2500;
                                    // A written 0 is a rate of its own and differs from the blank
                                    // cell above, which removes the rate.
                                    p.taxRateBps = 0;
                                    p.brand = QStringLiteral("Morelos");
                                    // The category cell is blank in a column that is present, so
                                    // the product leaves its category.
                                    p.categoryId.reset();
                                    p.minStockQuantity = 3.0;
                                }}),
    CaseName());

// One bad cell in one column. The expected reason is put together from the header and the fault,
// so the header must be spelled as the message will show it.
struct RefusedNumberCase
{
    std::string name;
    QString header;
    // Pasted into the line as it is, so a value containing a comma has to bring its own quotes.
    QString cell;
    /** What the failure says after the column's name. */
    QString fault = QStringLiteral("» no es un número válido.");
};

class RefusedNumbers : public MatchedProductTest, public ::testing::WithParamInterface<RefusedNumberCase>
{
};

// Puts the same bad cell on an existing product and on a new one, and then adds a line where the
// cell is blank. The first two must fail alone and the third must import.
TEST_P(RefusedNumbers, FailTheirLineAndNameIt)
{
    const QString header = GetParam().header;
    // The lines after the header are 2 for the rice, 3 for Nuevo malo and 4 for Frijol, which is
    // where the two numbers in the expected failures come from.
    const QString text = QStringLiteral("codigo_interno,nombre_visible,") + header + u'\n' + rice.internalCode
        + QStringLiteral(",Arroz,") + GetParam().cell + QStringLiteral("\n,Nuevo malo,") + GetParam().cell
        + QStringLiteral("\n,Frijol,\n");

    const CatalogImportResult result = import(text);

    EXPECT_EQ(result.updated, 0);
    EXPECT_EQ(result.created, 1) << "the other lines import";
    EXPECT_EQ(result.failed, 2);
    // The opening mark comes from here and the closing one from the fault, so each fault text has
    // to start with the closing mark.
    const QString reason = QStringLiteral("«") + header + GetParam().fault;
    EXPECT_EQ(result.failures, (std::vector<CatalogImportFailure> {{2, reason}, {3, reason}}));
    // Compares the whole product, so a refused cell may not let any other part of the line
    // through.
    EXPECT_EQ(reread(rice), rice);
    EXPECT_FALSE(byName(QStringLiteral("Nuevo malo")));
}

/** What a money column's failure says of text that is no amount, after the column's name. */
const QString NoAmount = QStringLiteral("»: ") + EntryBounds::unreadableAmountMessage();
// For an amount finer than a cent, such as 12.345, which is readable but cannot be stored without
// rounding.
const QString ThirdDecimal = QStringLiteral("»: ") + EntryBounds::tooManyDecimalsMessage();
/** What a quantity column's failure says of text that is no quantity, after the column's name. */
const QString NoQuantity = QStringLiteral("»: ") + QuantityText::unreadableMessage();

/** A sale-mode cell of one preset of @p quantity (JSON text, quoted for the file) for $2,500.00. */
QString presetOf(const QString& quantity)
{
    // The quantity goes in as raw JSON, so text needs its own doubled quotes, while 0, true or a
    // list is passed bare. The price is fixed and valid, which leaves the quantity as the only
    // thing that can fail.
    return QStringLiteral("\"[{\"\"tipo\"\":\"\"preset\"\",\"\"cantidad\"\":") + quantity
        + QStringLiteral(",\"\"precio\"\":\"\"2500.00\"\"}]\"");
}

/** The failure of a sale mode whose quantity @p quantity (as written in the rule) is refused with @p refusal. */
QString ruleQuantityFault(const QString& quantity, const QString& refusal)
{
    // A rules cell may hold several numbers, so the message quotes the one at fault after the
    // column: «reglas_json»: la cantidad «abc»: and then the refusal.
    return QStringLiteral("»: la cantidad «") + quantity + QStringLiteral("»: ") + refusal;
}

/** A sale-mode cell of one preset of 25 priced @p price (JSON text, quoted for the file). */
QString presetPriced(const QString& price)
{
    // The quantity is a whole 25 because both products are sold by the piece; a fraction would
    // fail the rule before its price could be tested.
    return QStringLiteral("\"[{\"\"tipo\"\":\"\"preset\"\",\"\"cantidad\"\":25,\"\"precio\"\":") + price
        + QStringLiteral("}]\"");
}

/** The failure of a sale mode whose price @p price (as written in the rule) is refused with @p refusal. */
QString rulePriceFault(const QString& price, const QString& refusal)
{
    // Quotes the price as the rule wrote it, so 12.345 is shown with its third decimal and not as
    // a rounded amount.
    return QStringLiteral("»: el precio «") + price + QStringLiteral("»: ") + refusal;
}

// A comma followed by three digits, as in 2,500, could mean thousands or decimals, so it is
// refused with both spellings offered. With 0,125 the comma can only be decimal, and the third
// decimal is the fault. 1,234.50 mixes both signs and is unreadable. The amount limit is passed by
// a single cent in 100000000000.01. For 999999.5 pieces the fraction is reported rather than the
// size. Values that are not text, such as {"kg":25}, are quoted in the message as JSON.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationImport, RefusedNumbers,
    ::testing::Values(
        RefusedNumberCase {"CurrencySign", QStringLiteral("precio_venta"), QStringLiteral("$25.50"), NoAmount},
        RefusedNumberCase {"ThousandsSeparator", QStringLiteral("precio_venta"), QStringLiteral("\"1,234.50\""),
                           NoAmount},
        // Once read as $2.50 through the decimal comma.
        RefusedNumberCase {"CommaThousands", QStringLiteral("precio_compra"), QStringLiteral("\"2,500\""),
                           QStringLiteral("»: Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal).")},
        // Once rounded to $12.35 and $0.13 without a word, where every screen refuses them.
        RefusedNumberCase {"SalePriceWithAThirdDecimal", QStringLiteral("precio_venta"), QStringLiteral("12.345"),
                           ThirdDecimal},
        RefusedNumberCase {"CostWithAThirdDecimalAfterAComma", QStringLiteral("precio_compra"),
                           QStringLiteral("\"0,125\""), ThirdDecimal},
        RefusedNumberCase {"Cost", QStringLiteral("precio_compra"), QStringLiteral("dieciocho"), NoAmount},
        RefusedNumberCase {"Wholesale", QStringLiteral("precio_mayoreo"), QStringLiteral("24 pesos"), NoAmount},
        RefusedNumberCase {"SpecialPrice", QStringLiteral("precio_especial_1"), QStringLiteral("N/D"), NoAmount},
        // Once stored as a rule with no price: the bundle of 25 sold at the shelf price.
        RefusedNumberCase {"RulePriceWithACommaThousands", QStringLiteral("reglas_json"),
                           presetPriced(QStringLiteral("\"\"2,500\"\"")),
                           rulePriceFault(QStringLiteral("2,500"),
                                          QStringLiteral("Escribe 2500 (sin coma de miles) o 2.50 (con punto "
                                                         "decimal)."))},
        RefusedNumberCase {"RulePriceOfTenThousandWithAComma", QStringLiteral("reglas_json"),
                           presetPriced(QStringLiteral("\"\"10,000\"\"")),
                           rulePriceFault(QStringLiteral("10,000"),
                                          QStringLiteral("Escribe 10000 (sin coma de miles) o 10.00 (con punto "
                                                         "decimal)."))},
        RefusedNumberCase {"RulePriceWithAPesoSign", QStringLiteral("reglas_json"),
                           presetPriced(QStringLiteral("\"\"$2,500\"\"")),
                           rulePriceFault(QStringLiteral("$2,500"), EntryBounds::unreadableAmountMessage())},
        RefusedNumberCase {"RulePriceWithThousandsAndCents", QStringLiteral("reglas_json"),
                           presetPriced(QStringLiteral("\"\"1,000.50\"\"")),
                           rulePriceFault(QStringLiteral("1,000.50"), EntryBounds::unreadableAmountMessage())},
        RefusedNumberCase {"RulePriceWithAThirdDecimal", QStringLiteral("reglas_json"),
                           presetPriced(QStringLiteral("12.345")),
                           rulePriceFault(QStringLiteral("12.345"), EntryBounds::tooManyDecimalsMessage())},
        RefusedNumberCase {"Stock", QStringLiteral("existencia"), QStringLiteral("cinco"), NoQuantity},
        RefusedNumberCase {"MinimumStock", QStringLiteral("stock_minimo_alerta"), QStringLiteral("1e999"), NoQuantity},
        // Once read as 2.5: a shop owner's two thousand five hundred.
        RefusedNumberCase {"StockWithACommaThousands", QStringLiteral("existencia"), QStringLiteral("\"2,500\""),
                           QStringLiteral("»: Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal).")},
        RefusedNumberCase {"StockWithThousandsAndDecimals", QStringLiteral("existencia"),
                           QStringLiteral("\"1,000.50\""), NoQuantity},
        RefusedNumberCase {"StockInArabicIndicDigits", QStringLiteral("existencia"), QStringLiteral("١٢"), NoQuantity},
        // Once a bundle of 2.5 kg at $2,500.00, or a rule with no quantity that the till then worked one out for.
        RefusedNumberCase {"RuleQuantityWithACommaThousands", QStringLiteral("reglas_json"),
                           presetOf(QStringLiteral("\"\"2,500\"\"")),
                           ruleQuantityFault(QStringLiteral("2,500"),
                                             QStringLiteral("Escribe 2500 (sin coma de miles) o 2.500 (con punto "
                                                            "decimal)."))},
        RefusedNumberCase {"RuleQuantityOfLetters", QStringLiteral("reglas_json"),
                           presetOf(QStringLiteral("\"\"abc\"\"")),
                           ruleQuantityFault(QStringLiteral("abc"), QuantityText::unreadableMessage())},
        RefusedNumberCase {"RuleQuantityWithThousandsAndDecimals", QStringLiteral("reglas_json"),
                           presetOf(QStringLiteral("\"\"1,000.50\"\"")),
                           ruleQuantityFault(QStringLiteral("1,000.50"), QuantityText::unreadableMessage())},
        RefusedNumberCase {"RuleQuantityInArabicIndicDigits", QStringLiteral("reglas_json"),
                           presetOf(QStringLiteral("\"\"١٢\"\"")),
                           ruleQuantityFault(QStringLiteral("١٢"), QuantityText::unreadableMessage())},
        // Once dropped, leaving a bundle of flour at $2,500.00 with no quantity.
        RefusedNumberCase {"RuleQuantityTrue", QStringLiteral("reglas_json"), presetOf(QStringLiteral("true")),
                           ruleQuantityFault(QStringLiteral("true"), QuantityText::unreadableMessage())},
        RefusedNumberCase {"RuleQuantityInAList", QStringLiteral("reglas_json"), presetOf(QStringLiteral("[25]")),
                           ruleQuantityFault(QStringLiteral("[25]"), QuantityText::unreadableMessage())},
        RefusedNumberCase {"RuleQuantityInAnObject", QStringLiteral("reglas_json"),
                           presetOf(QStringLiteral("{\"\"kg\"\":25}")),
                           ruleQuantityFault(QStringLiteral("{\"kg\":25}"), QuantityText::unreadableMessage())},
        RefusedNumberCase {"RuleStepFalse", QStringLiteral("reglas_json"),
                           QStringLiteral("\"[{\"\"tipo\"\":\"\"weight\"\",\"\"incremento\"\":false}]\""),
                           QStringLiteral("»: el incremento «false»: ") + QuantityText::unreadableMessage()},
        // Once stored, and every later scan of the product refused as a line past the largest.
        RefusedNumberCase {"RuleQuantityPastTheLargest", QStringLiteral("reglas_json"),
                           presetOf(QStringLiteral("\"\"12345678901234567890\"\"")),
                           ruleQuantityFault(QStringLiteral("12345678901234567890"),
                                             EntryBounds::tooLargeQuantityMessage())},
        RefusedNumberCase {"RuleQuantityOfNothing", QStringLiteral("reglas_json"), presetOf(QStringLiteral("0")),
                           ruleQuantityFault(QStringLiteral("0"),
                                             QStringLiteral("La cantidad de la regla debe ser mayor que 0."))},
        RefusedNumberCase {"StockPastTheLargest", QStringLiteral("existencia"), QStringLiteral("12345678901234567890"),
                           QStringLiteral("»: La cantidad máxima permitida es 999,999.")},
        RefusedNumberCase {"MinimumStockPastTheLargest", QStringLiteral("stock_minimo_alerta"),
                           QStringLiteral("12345678901234567890"),
                           QStringLiteral("»: La cantidad máxima permitida es 999,999.")},
        RefusedNumberCase {"MinimumStockBelowZero", QStringLiteral("stock_minimo_alerta"), QStringLiteral("-1"),
                           QStringLiteral("»: El stock mínimo no puede ser negativo.")},
        // Once stored as $0.13 and $0.01.
        RefusedNumberCase {"RulePriceWithAnExponent", QStringLiteral("reglas_json"),
                           presetPriced(QStringLiteral("\"\"125e-3\"\"")),
                           rulePriceFault(QStringLiteral("125e-3"), EntryBounds::unreadableAmountMessage())},
        RefusedNumberCase {"SalePriceWithAnExponent", QStringLiteral("precio_venta"), QStringLiteral("5e-3"), NoAmount},
        // Both products are sold by the piece: a stock of half a piece is no count.
        RefusedNumberCase {
            "HalfAPiece", QStringLiteral("existencia"), QStringLiteral("0.5"),
            QStringLiteral("»: Este producto se vende por pieza: la cantidad debe ser un número entero.")},
        RefusedNumberCase {
            "HalfAPiecePastTheLargestMove", QStringLiteral("existencia"), QStringLiteral("999999.5"),
            QStringLiteral("»: Este producto se vende por pieza: la cantidad debe ser un número entero.")},
        RefusedNumberCase {"TaxRate", QStringLiteral("iva_bps"), QStringLiteral("16%")},
        RefusedNumberCase {"Presentation", QStringLiteral("presentacion"), QStringLiteral("grande"), NoQuantity},
        RefusedNumberCase {"SalePriceAboveTheLargestAmount", QStringLiteral("precio_venta"),
                           QStringLiteral("100000000000.01"),
                           QStringLiteral("»: El importe máximo permitido es $100,000,000,000.00.")},
        RefusedNumberCase {"CostOfSeventeenDigits", QStringLiteral("precio_compra"),
                           QStringLiteral("80000000000000000"),
                           QStringLiteral("»: El importe máximo permitido es $100,000,000,000.00.")},
        // A price below zero reads, but is no price: the till would refuse the product.
        RefusedNumberCase {"NegativeSalePrice", QStringLiteral("precio_venta"), QStringLiteral("-39.00"),
                           QStringLiteral("» no puede ser negativo.")},
        RefusedNumberCase {"NegativeCost", QStringLiteral("precio_compra"), QStringLiteral("-0.01"),
                           QStringLiteral("» no puede ser negativo.")},
        RefusedNumberCase {"NegativeWholesale", QStringLiteral("precio_mayoreo"), QStringLiteral("-24"),
                           QStringLiteral("» no puede ser negativo.")},
        RefusedNumberCase {"NegativeSpecialPrice", QStringLiteral("precio_especial_2"), QStringLiteral("-5"),
                           QStringLiteral("» no puede ser negativo.")},
        RefusedNumberCase {"NegativeSaleModePrice", QStringLiteral("reglas_json"),
                           QStringLiteral("\"[{\"\"tipo\"\":\"\"preset\"\",\"\"precio\"\":-5}]\""),
                           QStringLiteral("» tiene un precio negativo.")}),
    CaseName());

TEST_F(ConfigurationImportTest, NumbersTheOptionsLeaveOutAreNotRead)
{
    // Each of the three cells would fail its line if it were read. With the matching options off
    // they are not looked at, so the line imports on its name alone.
    const CatalogImportResult result = import(QStringLiteral("nombre,precio_venta,precio_compra,existencia\n"
                                                             "Arroz,$25.50,dieciocho,cinco\n"),
                                              {.costPrices = false, .salePrices = false, .stock = false});
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(result.failed, 0);
}

// A text that is too long or holds a control character, in one column, and the full reason its
// line must give.
struct TextCase
{
    std::string name;
    QString header;
    // The plain value; the test quotes it for the file, so cases write it without doubled quotes.
    QString cell;
    QString reason;
};

class ImportedTexts : public ConfigurationImportTest, public ::testing::WithParamInterface<TextCase>
{
};

// Checks the limits on text in names, brands, categories and also in the values inside the JSON
// cells.
TEST_P(ImportedTexts, BeyondTheProductFormsLimitsFailTheirLine)
{
    // Goes through the writer of cells, so that quotes and commas in a rules value stay inside one
    // cell.
    const QString cell = CatalogCsv::cell(GetParam().cell);
    // Bueno leaves the tested cell blank. When that column is nombre_visible its name comes from
    // nombre, and Malo still fails because a filled nombre_visible is what counts for it.
    const CatalogImportResult result
        = import(QStringLiteral("nombre,") + GetParam().header + QStringLiteral("\nBueno,\nMalo,") + cell + u'\n');

    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.failures, (std::vector<CatalogImportFailure> {{3, GetParam().reason}}));
    EXPECT_EQ(count(QStringLiteral("products")), 1);
    // Matters for the category case: the category on the refused line must not be created before
    // the line is turned down.
    EXPECT_EQ(count(QStringLiteral("categories")), 0) << "a failed line leaves nothing behind";
}

// 32,767 characters are still accepted; 32,768 is the first length refused.
const QString TooLong = QStringLiteral("» pasa de 32,767 caracteres.");
// Covers control characters such as NUL, escape and bell. Tab, carriage return and line feed are
// accepted, as the test of the name at the limit shows.
const QString NotAllowed = QStringLiteral("» tiene caracteres no permitidos.");

INSTANTIATE_TEST_SUITE_P(
    ConfigurationImport, ImportedTexts,
    ::testing::Values(TextCase {"TenMegabyteName", QStringLiteral("nombre_visible"), QString(10 * 1024 * 1024, u'a'),
                                QStringLiteral("«nombre_visible") + TooLong},
                      TextCase {"NameOneBeyondTheLimit", QStringLiteral("nombre_visible"), QString(32'768, u'a'),
                                QStringLiteral("«nombre_visible") + TooLong},
                      TextCase {"NulInTheName", QStringLiteral("nombre_visible"),
                                QStringLiteral("Arroz") + QChar(u'\0'), QStringLiteral("«nombre_visible") + NotAllowed},
                      TextCase {"EscapeInTheBrand", QStringLiteral("Marca"), QStringLiteral("La\x1b[2JCosteña"),
                                QStringLiteral("«Marca") + NotAllowed},
                      TextCase {"BellInTheCategory", QStringLiteral("categoria"), QStringLiteral("Abarrotes\a"),
                                QStringLiteral("«categoria") + NotAllowed},
                      TextCase {"NulInACode", QStringLiteral("codigos_json"),
                                QStringLiteral("[{\"codigo\":\"75\\u00000\"}]"),
                                QStringLiteral("«codigos_json") + NotAllowed},
                      TextCase {"LongSaleModeLabel", QStringLiteral("reglas_json"),
                                QStringLiteral("[{\"tipo\":\"preset\",\"etiqueta\":\"") + QString(32'768, u'x')
                                    + QStringLiteral("\"}]"),
                                QStringLiteral("«reglas_json") + TooLong}),
    CaseName());

TEST_F(ConfigurationImportTest, ANameAtTheFormsLimitWithLineBreaksImports)
{
    // The start takes 12 characters: 5 for Jabón, 2 for the line break, 4 for Rosa and 1 for the
    // tab. Filling up with 32,755 letters gives exactly 32,767.
    const QString name = QStringLiteral("Jabón\r\nRosa\t") + QString(32'767 - 12, u'a');
    // Guards the sum above: if the start is edited without changing the 12, the test stops here
    // and no longer passes for a shorter name.
    ASSERT_EQ(name.size(), 32'767);
    EXPECT_EQ(import(QStringLiteral("nombre\n") + CatalogCsv::cell(name) + u'\n').created, 1);
    // Found by the full name, so the line break and the tab must be stored as they came, neither
    // trimmed nor replaced.
    EXPECT_TRUE(byName(name));
}

TEST_F(ConfigurationImportTest, RefusesAMissingFileAndOneAbove100MiB)
{
    // A path inside the test folder that was never written, so the file is missing while its
    // folder exists.
    const QString missing = folder.filePath(QStringLiteral("no_existe.kvc"));
    try {
        transfer().importConfigurationCsv(missing);
        ADD_FAILURE() << "imported";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No se encontró el archivo: ") + missing);
    }
    const QString path = writeFile(QStringLiteral("grande.kvc"), QByteArray("nombre\n"));
    QFile file(path);
    // One byte past the limit. Resizing only sets the length, so the test need not write 100 MB,
    // and the size has to be refused before the content matters.
    ASSERT_TRUE(file.resize(CatalogTransferRepository::MaxConfigurationFileBytes + 1)) << "a sparse file";
    try {
        transfer().importConfigurationCsv(path);
        ADD_FAILURE() << "imported";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("El catálogo CSV supera el límite de 100 MB."));
    }
}

TEST_F(ConfigurationImportTest, AcceptsTheLargestNumberOfLines)
{
    // The header, one product and 99,999 blank lines make 100,001 lines, one fewer than the file
    // refused above for having too many.
    const QString text = QStringLiteral("nombre\nUno\n") + QString(99'999, u'\n');
    // Ties the text to the constant: should the limit change, this check fails first and shows
    // that the text no longer sits on the edge.
    EXPECT_EQ(CatalogCsv::lineCount(text), ConfigurationCsvImport::MaxLines);
    // The blank lines count towards the limit but create nothing, so Uno is the single product.
    EXPECT_EQ(import(text).created, 1);
}

TEST_F(ConfigurationImportTest, AQuotedCellKeepsItsLineBreaksAndQuotes)
{
    import(QStringLiteral("nombre,precio\r\n\"Dos\r\nlíneas \"\"y\"\" comas, \nmás\",5\r\n"));
    // Inside quotes both kinds of line break are kept as written and a doubled quote becomes one,
    // while the same CR LF outside quotes ends the record.
    EXPECT_TRUE(byName(QStringLiteral("Dos\r\nlíneas \"y\" comas, \nmás")));
}

/** Damaged copies of a valid file: each import succeeds or is refused with its message, never half. */
TEST_F(ConfigurationImportTest, MutatedFilesImportWholeOrNotAtAll)
{
    product(QStringLiteral("Existente"), {QStringLiteral("750999")});
    // Has something for each kind of damage to hit: a comma and a line break inside quoted names,
    // JSON in two columns, and accented letters whose two bytes can be split.
    const QByteArray valid
        = QStringLiteral(
              "codigo_interno,nombre_visible,precio_venta,existencia,codigos_json,reglas_json\n"
              "A1,Arroz,10.50,3,\"[{\"\"codigo\"\":\"\"7501\"\",\"\"tipo\"\":\"\"upc_primary\"\"}]\",[]\n"
              "A2,\"Frijol, "
              "negro\",20,1,[],\"[{\"\"tipo\"\":\"\"preset\"\",\"\"cantidad\"\":2.0,\"\"precio\"\":\"\"30.00\"\"}]\"\n"
              "A3,Azúcar,15,0,[],[]\n"
              "A4,\"Nota\nlarga\",1,1,[],[]\n")
              .toUtf8();
    // The three ways in which damage may be refused. The last two end before the line number,
    // since that depends on where the damage falls.
    const QStringList knownPrefixes {QStringLiteral("El catálogo no es texto UTF-8 válido."),
                                     QStringLiteral("El catálogo tiene comillas sin cerrar en la línea "),
                                     QStringLiteral("El catálogo tiene un valor inválido en la línea ")};
    // A fixed seed repeats the same damage on each run. The numbers are reduced with % rather than
    // a standard distribution, because the output of mt19937 is fixed by the standard and that of
    // the distributions is not.
    std::mt19937 random(20'251'215);
    // Picked from the bytes that carry structure in CSV and JSON, plus C3 and FF. FF is never
    // valid in UTF-8, and C3 is valid only before a continuation byte.
    const QByteArray noise = "\",\n\r[]{}:\xC3\xFF";
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = valid;
        // Between one and three edits, each applied to the result of the one before.
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a size above 0, which the check at the end of the loop keeps
            // true for the next edit.
            const int at = int(random() % bytes.size());
            switch (random() % 3) {
            case 0:
                bytes.truncate(at);
                break;
            case 1:
                bytes.insert(at, noise[int(random() % noise.size())]);
                break;
            default:
                // Removes one to four bytes; near the end of the data fewer are left, and
                // QByteArray then removes just those.
                bytes.remove(at, 1 + int(random() % 4));
                break;
            }
            // A cut at position 0 leaves nothing, so the valid file is put back. A round can
            // therefore end up with undamaged bytes.
            if (bytes.isEmpty())
                bytes = valid;
        }
        // Taken in every round, because a copy that is still readable may import and change the
        // catalogue for the rounds after it.
        const QString before = catalogueFingerprint();
        try {
            // A copy that is accepted gets no further check here: lines may still fail one by one
            // inside it, which is not a refusal of the file.
            transfer().importConfigurationCsv(writeFile(QStringLiteral("mutante.kvc"), bytes));
        } catch (const KorvelError& error) {
            ++refused;
            // Any other message fails the test, so damage may not surface as, for example, an
            // error from the database halfway through.
            EXPECT_TRUE(std::any_of(knownPrefixes.begin(), knownPrefixes.end(), [&](const QString& prefix) {
                return error.message().startsWith(prefix);
            })) << error.message().toStdString();
            // A refusal has to come before the first write, so the catalogue must match what this
            // same round started with.
            EXPECT_EQ(catalogueFingerprint(), before) << "round " << round;
        }
    }
    // Of 300 rounds, at least 31 must be refused and at least 11 must go through, so the test
    // cannot pass by always taking one of the two paths.
    EXPECT_GT(refused, 30);
    EXPECT_LT(refused, 290);
}

} // namespace
} // namespace korvel::test
