// The import of another program's spreadsheet export, on workbooks the tests write.
#include "catalog_transfer_fixture.h"
#include "core/catalog/xlsx_reader.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_text.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/spreadsheet_xlsx_import.h"
#include "support/case_name.h"
#include "test_workbook.h"

#include <QElapsedTimer>
#include <random>

namespace korvel::test {
namespace {

// Expected for several kinds of damage, from a file that isn't a zip to a sheet cut short, so the
// tests compare against one constant.
const QString Unreadable = QStringLiteral(
    "No se pudo leer el archivo .xlsx — puede estar dañado o haber sido generado por una herramienta no compatible. "
    "Abre el archivo en Excel y vuelve a guardarlo como .xlsx, o exporta el catálogo directamente desde Eleventa.");

// Taken from the exception itself, so these tests check which refusal is raised and not its
// wording.
const QString TooMuchText = XlsxTooLarge().message();

// Rows written under this header follow its order by position. A row may stop early, which leaves
// its remaining columns absent.
const QStringList FullHeader {
    QStringLiteral("Código"),     QStringLiteral("Producto"),    QStringLiteral("P. Costo"),
    QStringLiteral("P. Venta"),   QStringLiteral("P. Mayoreo"),  QStringLiteral("Departamento"),
    QStringLiteral("Existencia"), QStringLiteral("Inv. Mínimo"), QStringLiteral("Tipo de Venta")};

// Drives the import end to end: rows become a workbook on disk, the transfer repository reads it,
// and the tests look at the counts and the resulting products.
class SpreadsheetImportTest : public CatalogTransferTest
{
protected:
    CatalogImportResult importRows(const std::vector<QStringList>& rows, const SpreadsheetImportOptions& options = {},
                                   TestWorkbook::Strings strings = TestWorkbook::Strings::Shared)
    {
        return transfer().importSpreadsheetXlsx(
            writeFile(QStringLiteral("catalogo.xlsx"), TestWorkbook::of(rows, strings)), options);
    }

    // Dereferences the lookup unchecked, so it is only for codes that must exist; where a row may
    // have failed, the tests ask findByCode() directly.
    Product byCode(const QString& code) { return *products().findByCode(code); }
};

// The first row fills each column, the second shows how a zero or another letter case is read, and
// the third stops at the department.
TEST_F(SpreadsheetImportTest, ReadsEveryColumnOfANewProduct)
{
    const CatalogImportResult result = importRows(
        {FullHeader,
         {QStringLiteral("7501031311309"), QStringLiteral("Frijol a granel"), QStringLiteral("$10.00"),
          QStringLiteral("$15.50"), QStringLiteral("0"), QStringLiteral("Abarrotes"), QStringLiteral("12.5"),
          QStringLiteral("2"), QStringLiteral("Granel")},
         {QStringLiteral("A-2"), QStringLiteral("Arroz"), QString(), QStringLiteral("1250"), QStringLiteral("9"),
          QStringLiteral("abarrotes"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("Unidad")},
         {QStringLiteral("A-3"), QStringLiteral("Sal"), QString(), QString(), QString(),
          QStringLiteral("- SIN DEPARTAMENTO -")}});

    EXPECT_EQ(result.created, 3);
    const Product beans = byCode(QStringLiteral("7501031311309"));
    EXPECT_EQ(beans.salePriceCents, 1550);
    EXPECT_EQ(beans.costPriceCents, 1000);
    EXPECT_EQ(beans.wholesalePriceCents, std::nullopt) << "a wholesale price of 0 is none";
    EXPECT_EQ(beans.unit, QStringLiteral("kg"));
    EXPECT_EQ(beans.minStockQuantity, 2.0);
    EXPECT_DOUBLE_EQ(stockOf(beans.id), 12.5);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT reason FROM audit_logs WHERE entity_type = 'product_stock'"
                                       " AND entity_id = ?"),
                        {beans.id})
                  ->toText(),
              QStringLiteral("Importación catálogo Eleventa"));
    const Product rice = byCode(QStringLiteral("A-2"));
    EXPECT_EQ(rice.salePriceCents, 125000);
    EXPECT_EQ(rice.unit, QStringLiteral("pieza"));
    // "abarrotes" finds the "Abarrotes" made by the first row, which is why one category exists in
    // the end. A minimum of 0 is stored as no minimum, while a stock of 0 is simply 0.
    EXPECT_EQ(rice.categoryId, beans.categoryId);
    EXPECT_EQ(rice.minStockQuantity, std::nullopt);
    EXPECT_DOUBLE_EQ(stockOf(rice.id), 0);
    EXPECT_EQ(count(QStringLiteral("categories")), 1);
    // The placeholder text for no department must not become a category of that name.
    EXPECT_EQ(byCode(QStringLiteral("A-3")).categoryId, std::nullopt);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT reason FROM audit_logs WHERE entity_type = 'catalog_import'"))->toText(),
              QStringLiteral("Importación masiva de catálogo Eleventa: 3 productos registrados con sus existencias "
                             "iniciales."));
}

// Import options and the sale price they must give for a row that sells at 25.00 and, unless the
// case says otherwise, costs 10.00.
struct PriceCase
{
    std::string name;
    SpreadsheetImportOptions options;
    qint64 salePriceCents;
    // Last and with a default, so a case names a cost only when its rounding depends on it.
    QString cost = QStringLiteral("10.00");
};

class SalePriceOptions : public SpreadsheetImportTest, public ::testing::WithParamInterface<PriceCase>
{
};

TEST_P(SalePriceOptions, ComeFromTheFileOrTheCostAndMargin)
{
    importRows(
        {FullHeader,
         {QStringLiteral("1"), QStringLiteral("Uno"), GetParam().cost, QStringLiteral("25.00"), QStringLiteral("20")}},
        GetParam().options);
    EXPECT_EQ(byCode(QStringLiteral("1")).salePriceCents, GetParam().salePriceCents);
}

// With sale prices off, cost and margin decide: 10.00 plus 30% is 13.00. The half cents test
// rounding: 50 × 1.15 = 57.5 cents goes to 58 and 890 × 1.15 = 1023.5 to 1024, where binary
// fractions could fall just short of the half. With no margin, or with the cost column switched
// off, the price is 0 and not the file's 25.00.
INSTANTIATE_TEST_SUITE_P(
    SpreadsheetImport, SalePriceOptions,
    ::testing::Values(
        PriceCase {"FromTheFile", {}, 2500},
        PriceCase {"FromCostAndMargin", {.salePrices = false, .defaultMarginPercent = 30.0}, 1300},
        // The margin arithmetic of every other price: an exact half cent goes up.
        PriceCase {"HalfCentGoesUp", {.salePrices = false, .defaultMarginPercent = 15.0}, 58, QStringLiteral("0.50")},
        PriceCase {
            "HalfCentGoesUpOnPesos", {.salePrices = false, .defaultMarginPercent = 15.0}, 1024, QStringLiteral("8.90")},
        PriceCase {"NoMarginGivesZero", {.salePrices = false}, 0},
        PriceCase {"NoCostGivesZero", {.costPrices = false, .salePrices = false, .defaultMarginPercent = 30.0}, 0}),
    CaseName());

TEST_F(SpreadsheetImportTest, AStockBeyondOneMoveFailsItsRowBeforeItsProductExists)
{
    const QStringList header {QStringLiteral("Código"), QStringLiteral("Producto"), QStringLiteral("Existencia")};
    // 1E308 is a valid double and 1000000 is one past the largest move, so the bound is tested
    // from far off and from next door; 999999 is still accepted.
    const CatalogImportResult result
        = importRows({header,
                      {QStringLiteral("A-1"), QStringLiteral("Arroz"), QStringLiteral("1E308")},
                      {QStringLiteral("A-2"), QStringLiteral("Frijol"), QStringLiteral("1000000")},
                      {QStringLiteral("A-3"), QStringLiteral("Sal"), QStringLiteral("999999")}});
    EXPECT_EQ(result.failed, 2);
    const QString why
        = QStringLiteral("«Existencia»: La cantidad máxima permitida por movimiento de inventario es 999,999.");
    // Failures carry the sheet's row number, counting the header as row 1, so the first two
    // products are rows 2 and 3.
    EXPECT_EQ(result.failures, (std::vector<CatalogImportFailure> {{2, why}, {3, why}}));
    EXPECT_EQ(result.created, 1);
    // The refused rows must not leave a product without its stock.
    EXPECT_EQ(count(QStringLiteral("products")), 1);
    EXPECT_DOUBLE_EQ(stockOf(byCode(QStringLiteral("A-3")).id), 999999);
}

// A row of 2.5 bars of soap sold by the piece once became a product with half a piece on the shelf.
TEST_F(SpreadsheetImportTest, AFractionOfAPieceFailsItsRowBeforeItsProductExists)
{
    const QStringList header {QStringLiteral("Código"), QStringLiteral("Producto"), QStringLiteral("Existencia"),
                              QStringLiteral("Tipo de Venta")};
    // The same 2.5 fails or passes by the sale type of its row: refused for "Unidad", kept for
    // "Granel". 3.0000004 is near enough to a whole number to count as 3.
    const CatalogImportResult result = importRows(
        {header,
         {QStringLiteral("A-1"), QStringLiteral("Jabón de barra"), QStringLiteral("2.5"), QStringLiteral("Unidad")},
         {QStringLiteral("A-2"), QStringLiteral("Frijol"), QStringLiteral("2.5"), QStringLiteral("Granel")},
         {QStringLiteral("A-3"), QStringLiteral("Sal"), QStringLiteral("3.0000004"), QStringLiteral("Unidad")}});
    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {
                  {2, QStringLiteral("«Existencia»: ") + SaleQuantityRule::fractionOfPieceMessage()}}));
    EXPECT_EQ(result.created, 2);
    EXPECT_EQ(stockOf(byCode(QStringLiteral("A-2")).id), 2.5);
    EXPECT_EQ(stockOf(byCode(QStringLiteral("A-3")).id), 3) << "stored as the whole number it stands for";
}

// A quantity cell, the column it stands in and the message its row must fail with.
struct QuantityCellCase
{
    std::string name;
    QString column;
    QString cell;
    /** The refusal named with the column; empty when the row imports. */
    QString refusal = {};
};

class QuantityCells : public SpreadsheetImportTest, public ::testing::WithParamInterface<QuantityCellCase>
{
};

// A quantity cell is read as the owner wrote it: once "2,500" in a bulk row made a product holding 2.5 kg, and
// "abc" one holding nothing, counted as imported.
TEST_P(QuantityCells, ReadAsWrittenOrFailTheirRowNamingTheColumn)
{
    const QuantityCellCase& c = GetParam();
    // The case under test is row 2. Row 3 holds "2,5" in the same column and must import, which
    // shows that a bad cell costs its own row and nothing else.
    const CatalogImportResult result = importRows(
        {{QStringLiteral("Código"), QStringLiteral("Producto"), c.column, QStringLiteral("Tipo de Venta")},
         {QStringLiteral("A-1"), QStringLiteral("Azúcar a granel"), c.cell, QStringLiteral("Granel")},
         {QStringLiteral("A-2"), QStringLiteral("Frijol"), QStringLiteral("2,5"), QStringLiteral("Granel")}});

    EXPECT_EQ(result.created, 1) << "the other row imports";
    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {{2, QStringLiteral("«") + c.column + QStringLiteral("»: ") + c.refusal}}));
    EXPECT_FALSE(products().findByCode(QStringLiteral("A-1")));
    const Product beans = byCode(QStringLiteral("A-2"));
    if (c.column == QStringLiteral("Existencia"))
        EXPECT_EQ(stockOf(beans.id), 2.5) << "a decimal comma stays one";
    else
        EXPECT_EQ(beans.minStockQuantity, 2.5) << "a decimal comma stays one";
}

// Three digits after a comma can mean 2500 or 2.5, so the message offers a spelling for each
// reading instead of choosing.
const QString ThousandsComma = QStringLiteral("Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal).");

// The unreadable cases are letters, a comma and a point together, and digits outside 0 to 9. The
// two oversized cases differ in wording: a stock is bounded per inventory move, a minimum by the
// largest quantity alone.
INSTANTIATE_TEST_SUITE_P(
    SpreadsheetImport, QuantityCells,
    ::testing::Values(
        QuantityCellCase {"StockWithACommaThousands", QStringLiteral("Existencia"), QStringLiteral("2,500"),
                          ThousandsComma},
        QuantityCellCase {"StockOfLetters", QStringLiteral("Existencia"), QStringLiteral("abc"),
                          QuantityText::unreadableMessage()},
        QuantityCellCase {"StockWithThousandsAndDecimals", QStringLiteral("Existencia"), QStringLiteral("1,000.50"),
                          QuantityText::unreadableMessage()},
        QuantityCellCase {"StockInArabicIndicDigits", QStringLiteral("Existencia"), QStringLiteral("١٢"),
                          QuantityText::unreadableMessage()},
        QuantityCellCase {"MinimumWithACommaThousands", QStringLiteral("Inv. Mínimo"), QStringLiteral("2,500"),
                          ThousandsComma},
        QuantityCellCase {"MinimumOfLetters", QStringLiteral("Inv. Mínimo"), QStringLiteral("abc"),
                          QuantityText::unreadableMessage()},
        // Written as text: once taken, where the form and the "Existencia" column refuse it.
        QuantityCellCase {"MinimumPastTheLargest", QStringLiteral("Inv. Mínimo"),
                          QStringLiteral("12345678901234567890"),
                          QStringLiteral("La cantidad máxima permitida es 999,999.")},
        QuantityCellCase {"StockPastTheLargest", QStringLiteral("Existencia"), QStringLiteral("12345678901234567890"),
                          QStringLiteral("La cantidad máxima permitida por movimiento de inventario es 999,999.")}),
    CaseName());

// A price cell of "$2,500" once became $2.50 through the decimal comma.
TEST_F(SpreadsheetImportTest, APriceWithAThousandsCommaFailsItsRowSayingHowToWriteIt)
{
    // The price column offers 2.50 where a quantity column offers 2.500. "12,5" has one digit
    // after the comma, so it reads as 12.50, stored as 1250 cents.
    const QStringList header {QStringLiteral("Código"), QStringLiteral("Producto"), QStringLiteral("P. Venta")};
    const CatalogImportResult result
        = importRows({header,
                      {QStringLiteral("A-1"), QStringLiteral("Arroz"), QStringLiteral("$2,500")},
                      {QStringLiteral("A-2"), QStringLiteral("Frijol"), QStringLiteral("12,5")}});
    EXPECT_EQ(result.failures,
              (std::vector<CatalogImportFailure> {
                  {2, QStringLiteral("«P. Venta»: Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal).")}}));
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(byCode(QStringLiteral("A-2")).salePriceCents, 1250);
}

struct PriceCellCase
{
    std::string name;
    /** The cell as the sheet holds it: what looks like a number is written as a number cell. */
    QString cell;
    /** The price read, or nothing when the row fails. */
    std::optional<qint64> cents;
    /** The refusal named with the column when the row fails. */
    QString refusal = {};
};

class PriceCells : public SpreadsheetImportTest, public ::testing::WithParamInterface<PriceCellCase>
{
};

// A price cell is read as a money field reads it: once, "2,500.00" made a product at $0.00, "-25.00" one at
// $25.00 and "12.345" one at $12.35.
TEST_P(PriceCells, ReadAsAMoneyFieldOrFailTheirRowNamingTheColumn)
{
    // Sale price and cost obey the same rules, so each case runs through both columns in one
    // database.
    for (const QString& column : {QStringLiteral("P. Venta"), QStringLiteral("P. Costo")}) {
        SCOPED_TRACE(column.toStdString());
        // Gives "Venta" and "Costo", two codes that don't collide; a repeated code would make the
        // second import skip its row.
        const QString code = column.right(5);
        const CatalogImportResult result = importRows(
            {{QStringLiteral("Código"), QStringLiteral("Producto"), column, QStringLiteral("Departamento")},
             {code, QStringLiteral("Arroz ") + column, GetParam().cell, QStringLiteral("Abarrotes")}});

        const std::optional<Product> created = products().findByCode(code);
        if (GetParam().cents) {
            ASSERT_TRUE(created);
            EXPECT_EQ(column == QStringLiteral("P. Venta") ? created->salePriceCents : created->costPriceCents,
                      *GetParam().cents);
            continue;
        }
        EXPECT_FALSE(created);
        EXPECT_EQ(result.failures,
                  (std::vector<CatalogImportFailure> {
                      {2, QStringLiteral("«") + column + QStringLiteral("»: ") + GetParam().refusal}}));
        EXPECT_EQ(count(QStringLiteral("categories")), 0) << "a failed row leaves no department behind";
    }
}

// Digits past the second decimal are judged by size: 2.4899999999999998 is 2.49 with noise and
// gives 249, while 12.345 has a real third decimal and is refused. Thousands separators together
// with decimals are refused in both styles, "2,500.00" and "1.234,50", and a minus sign or
// parentheses must not turn into a positive price.
INSTANTIATE_TEST_SUITE_P(SpreadsheetImport, PriceCells,
                         ::testing::Values(PriceCellCase {"NumberCell", QStringLiteral("25.5"), 2550},
                                           // What a sum in the spreadsheet leaves in a cell that shows $2.49.
                                           PriceCellCase {"NumberCellWithBinaryNoise",
                                                          QStringLiteral("2.4899999999999998"), 249},
                                           PriceCellCase {"NumberCellOfAThousand", QStringLiteral("1000.5"), 100050},
                                           PriceCellCase {"TextWithAPesoSign", QStringLiteral("$15.50"), 1550},
                                           PriceCellCase {"TextWithADecimalComma", QStringLiteral("12,5"), 1250},
                                           PriceCellCase {"TextWithThousandsAndCents", QStringLiteral("2,500.00"),
                                                          std::nullopt, EntryBounds::unreadableAmountMessage()},
                                           PriceCellCase {"TextOfAThousandAndCents", QStringLiteral("1,000.50"),
                                                          std::nullopt, EntryBounds::unreadableAmountMessage()},
                                           PriceCellCase {"TextWithPointThousands", QStringLiteral("1.234,50"),
                                                          std::nullopt, EntryBounds::unreadableAmountMessage()},
                                           PriceCellCase {"TextInParentheses", QStringLiteral("(25.00)"), std::nullopt,
                                                          EntryBounds::unreadableAmountMessage()},
                                           PriceCellCase {"NegativeNumberCell", QStringLiteral("-25.00"), std::nullopt,
                                                          EntryBounds::negativeAmountMessage()},
                                           PriceCellCase {"NumberCellWithAThirdDecimal", QStringLiteral("12.345"),
                                                          std::nullopt, EntryBounds::tooManyDecimalsMessage()},
                                           PriceCellCase {"NumberCellPastTheLargestAmount", QStringLiteral("1E20"),
                                                          std::nullopt, EntryBounds::tooLargeAmountMessage()}),
                         CaseName());

TEST_F(SpreadsheetImportTest, KnownCodesAreSkippedAndLookAlikesGoToReview)
{
    Product milk = product(QStringLiteral("Leche"), {QStringLiteral("111")}, 2000);
    milk = edited(milk, [](ProductEdit& e) { e.brand = std::optional(QStringLiteral("Lala")); });
    product(QStringLiteral("Pan"), {QStringLiteral("222")});

    // Row by row: 111 exists and is skipped; 333 is the milk's brand and name run together, so it
    // is created for review; 444 is new, and its repeat is skipped; 555 repeats the name just
    // imported and goes to review; the last two lack a code or a name and fail. The header is in
    // lower case and without its accent, and still matches.
    const CatalogImportResult result = importRows({{QStringLiteral("codigo"), QStringLiteral("producto")},
                                                   {QStringLiteral("111"), QStringLiteral("Otro nombre")},
                                                   {QStringLiteral("333"), QStringLiteral("Lala Leche")},
                                                   {QStringLiteral("444"), QStringLiteral("Nuevo")},
                                                   {QStringLiteral("444"), QStringLiteral("Repetido")},
                                                   {QStringLiteral("555"), QStringLiteral("Nuevo")},
                                                   {QString(), QStringLiteral("Sin código")},
                                                   {QStringLiteral("666")}});

    // Rows sent to review are created too, so 2 of these 3 are counted again in sentToReview; 3
    // created, 2 skipped and 2 failed account for the seven rows.
    EXPECT_EQ(result.created, 3);
    EXPECT_EQ(result.skippedExisting, 2);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.sentToReview, 2);
    // Skipping a known code must not rename the product it belongs to.
    EXPECT_EQ(reread(milk).name, QStringLiteral("Leche"));
    EXPECT_EQ(byCode(QStringLiteral("333")).reviewStatus, QStringLiteral("pending_review"));
    EXPECT_EQ(byCode(QStringLiteral("444")).reviewStatus, QStringLiteral("confirmed"));
    EXPECT_EQ(byCode(QStringLiteral("555")).reviewStatus, QStringLiteral("pending_review"));
}

TEST_F(SpreadsheetImportTest, RowsWithControlCharactersFail)
{
    const CatalogImportResult result
        = importRows({{QStringLiteral("Código"), QStringLiteral("Producto"), QStringLiteral("Departamento")},
                      {QStringLiteral("1"), QStringLiteral("Arroz\u007F")},
                      {QStringLiteral("2\u00852"), QStringLiteral("Frijol")},
                      {QStringLiteral("3"), QStringLiteral("Sal"), QStringLiteral("Ab\u009Barrotes")},
                      {QStringLiteral("4"), QStringLiteral("Azúcar\tmorena")}});
    EXPECT_EQ(result.failed, 3);
    EXPECT_EQ(result.created, 1);
    // The one row that named a department failed, and no category may remain from it.
    EXPECT_EQ(count(QStringLiteral("categories")), 0);
}

TEST_F(SpreadsheetImportTest, InlineStringsNumbersInExponentFormAndMissingCellsReadInPlace)
{
    QMap<QString, QByteArray> parts = TestWorkbook::partsOf({}, TestWorkbook::Strings::Inline);
    // The XML holds forms that position alone would misread: a barcode as 7.501031311309E12, a
    // name split into two runs, no C2 before D2, no row 3, and B4 placed ahead of A4. Cells must
    // go by their reference, and the number must come back as the digits 7501031311309.
    parts[QStringLiteral("xl/worksheets/productos.xml")]
        = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
          "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Código</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>"
          "Producto</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>P. Venta</t></is></c><c r=\"D1\" "
          "t=\"inlineStr\"><is><t>Existencia</t></is></c></row>"
          "<row r=\"2\"><c r=\"A2\"><v>7.501031311309E12</v></c><c r=\"B2\" t=\"inlineStr\"><is><r><t>Agua </t></r>"
          "<r><t>natural</t></r></is></c><c r=\"D2\"><v>4</v></c></row>"
          "<row r=\"4\"><c r=\"B4\" t=\"str\"><v>=SUMA(1)</v></c><c r=\"A4\" t=\"inlineStr\"><is><t>X-4</t></is></c>"
          "</row></sheetData></worksheet>";
    transfer().importSpreadsheetXlsx(writeFile(QStringLiteral("inline.xlsx"), TestWorkbook::zipOf(parts)), {});

    const Product water = byCode(QStringLiteral("7501031311309"));
    EXPECT_EQ(water.name, QStringLiteral("Agua natural"));
    EXPECT_EQ(water.salePriceCents, 0) << "the missing price cell does not shift the stock into its place";
    EXPECT_DOUBLE_EQ(stockOf(water.id), 4);
    EXPECT_EQ(byCode(QStringLiteral("X-4")).name, QStringLiteral("=SUMA(1)")) << "formula-like text stays as written";
}

TEST_F(SpreadsheetImportTest, SharedAndInlineStringsGiveTheSameCatalogue)
{
    // The ampersand and the angle brackets must be escaped in the XML and come back as typed.
    const std::vector<QStringList> rows {{QStringLiteral("Código"), QStringLiteral("Producto")},
                                         {QStringLiteral("A&B"), QStringLiteral("Jabón <rosa>")}};
    importRows(rows, {}, TestWorkbook::Strings::Inline);
    EXPECT_EQ(byCode(QStringLiteral("A&B")).name, QStringLiteral("Jabón <rosa>"));
    // The second import stores the same rows as shared strings; it finds the code "A&B" already
    // there, so both forms gave the same text.
    EXPECT_EQ(importRows(rows).skippedExisting, 1);
}

TEST_F(SpreadsheetImportTest, WritesFiveHundredRowsPerChunk)
{
    std::vector<QStringList> rows {{QStringLiteral("Código"), QStringLiteral("Producto")}};
    for (int i = 0; i < 1200; ++i)
        rows.push_back({QStringLiteral("C%1").arg(i), QStringLiteral("Producto %1").arg(i)});
    const auto job
        = transfer().prepareSpreadsheetXlsx(writeFile(QStringLiteral("grande.xlsx"), TestWorkbook::of(rows)), {});
    // The counts are taken in the callback of runAll(), so they show what the table held as each
    // chunk ended: 500, then 1000, then 1200 once the last 200 were in.
    std::vector<qint64> committed;
    EXPECT_EQ(job->runAll([&] { committed.push_back(count(QStringLiteral("products"))); }).created, 1200);
    EXPECT_EQ(committed, (std::vector<qint64> {500, 1000, 1200}));
    EXPECT_EQ(job->pause(), std::chrono::milliseconds(5));
}

TEST_F(SpreadsheetImportTest, AcceptsAHundredThousandRowsAndRefusesOneMore)
{
    std::vector<QStringList> rows {{QStringLiteral("Código"), QStringLiteral("Producto")}};
    // The header plus 100,000 rows, each with a code and no name. They fail one by one, so the
    // limit is reached without writing 100,000 products.
    rows.resize(100'001, {QStringLiteral("sin nombre")});
    const QString path = writeFile(QStringLiteral("limite.xlsx"), TestWorkbook::of(rows));
    EXPECT_EQ(transfer().importSpreadsheetXlsx(path, {}).failed, 100'000);

    // One row too many, this one complete. It has both a code and a name, so the unchanged
    // fingerprint shows the whole file was refused.
    rows.push_back({QStringLiteral("X"), QStringLiteral("Uno de más")});
    const QString before = catalogueFingerprint();
    try {
        transfer().importSpreadsheetXlsx(writeFile(QStringLiteral("limite.xlsx"), TestWorkbook::of(rows)), {});
        ADD_FAILURE() << "imported";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("El catálogo supera el límite de 100,000 productos."));
    }
    EXPECT_EQ(catalogueFingerprint(), before);
}

struct WorkbookCase
{
    std::string name;
    // A function, so that the bytes are built when the case runs and not when the suite is listed.
    std::function<QByteArray()> bytes;
    /** Empty: the import succeeds with zero counts. */
    QString message;
};

class WorkbookFaults : public SpreadsheetImportTest, public ::testing::WithParamInterface<WorkbookCase>
{
};

TEST_P(WorkbookFaults, EndInZerosOrTheirMessageWithoutWriting)
{
    // An existing product gives the fingerprint something to lose, should a failed import remove
    // or alter rows.
    product(QStringLiteral("Existente"), {QStringLiteral("1")});
    const QString before = catalogueFingerprint();
    const QString path = writeFile(QStringLiteral("libro.xlsx"), GetParam().bytes());
    try {
        const CatalogImportResult result = transfer().importSpreadsheetXlsx(path, {});
        EXPECT_TRUE(GetParam().message.isEmpty()) << "imported";
        EXPECT_EQ(result, CatalogImportResult {});
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
    EXPECT_EQ(catalogueFingerprint(), before);
}

QByteArray withSheet(const QByteArray& sheetXml)
{
    // Starts from a valid package and swaps the sheet's bytes alone, so a refusal comes from the
    // XML given.
    QMap<QString, QByteArray> parts = TestWorkbook::partsOf({{QStringLiteral("x")}});
    parts[QStringLiteral("xl/worksheets/productos.xml")] = sheetXml;
    return TestWorkbook::zipOf(parts);
}

// Left open after the header row, so a test can add rows and close it with SheetTail, or leave it
// cut short.
const QByteArray SheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Código</t></is></c>"
                             "<c r=\"B1\" t=\"inlineStr\"><is><t>Producto</t></is></c></row>";
const QByteArray SheetTail = "</sheetData></worksheet>";

/** A catalogue of one product whose first sheet's relation leads to @p target instead of its sheet. */
QByteArray withSheetRelation(const QByteArray& target)
{
    // The catalogue sheet with code 750 stays in the package, so a reader that guessed the sheet
    // instead of following the relation would import it and fail the test.
    QMap<QString, QByteArray> parts = TestWorkbook::partsOf(
        {{QStringLiteral("Código"), QStringLiteral("Producto")}, {QStringLiteral("750"), QStringLiteral("Jabón")}});
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")]
        = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId7\" Target=\""
        + target + "\"/></Relationships>";
    return TestWorkbook::zipOf(parts);
}

/** A workbook whose first sheet is the catalogue header and then @p rows as written. */
QByteArray catalogueSheet(const QByteArray& rows)
{
    return withSheet(SheetHead + rows + SheetTail);
}

/** The second row of a catalogue sheet holding @p levels elements opened by @p open (and closed by @p close). */
QByteArray secondRowNesting(const QByteArray& open, const QByteArray& close, int levels)
{
    // An empty close also leaves the row itself open, giving tags that never end; with a closing
    // tag the elements and the row are balanced.
    return "<row r=\"2\">" + open.repeated(levels) + close.repeated(levels) + (close.isEmpty() ? "" : "</row>");
}

/** Two megabytes: past the most one token of a workbook may hold. */
const QByteArray TwoMegabytes(2 * 1024 * 1024, 'a');

// Two messages separate most refusals: Unreadable for broken structure, TooMuchText for text past
// a bound. A workbook without sheets, or with an empty first one, isn't an error and ends in zero
// counts. The three relation cases lead to parts that exist in the package but aren't worksheets.
INSTANTIATE_TEST_SUITE_P(
    SpreadsheetImport, WorkbookFaults,
    ::testing::Values(
        WorkbookCase {"NotAZip", [] { return QByteArray("Código,Producto\n1,Uno\n"); }, Unreadable},
        WorkbookCase {"DocumentTypeDeclaration",
                      [] {
                          // The declared entity is used as the cell's text, so the sheet could
                          // only be read by expanding it.
                          return withSheet("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]><worksheet>"
                                           "<sheetData><row><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>"
                                           "</sheetData></worksheet>");
                      },
                      Unreadable},
        WorkbookCase {"BrokenSheetXml", [] { return withSheet("<worksheet><sheetData><row><c><v>1</v></row>"); },
                      Unreadable},
        WorkbookCase {"MissingSharedStrings",
                      [] {
                          QMap<QString, QByteArray> parts
                              = TestWorkbook::partsOf({{QStringLiteral("Código"), QStringLiteral("Producto")}});
                          // The sheet's cells still refer to the removed table by index, so their
                          // text can't be found.
                          parts.remove(QStringLiteral("xl/sharedStrings.xml"));
                          return TestWorkbook::zipOf(parts);
                      },
                      Unreadable},
        WorkbookCase {"NoSheet",
                      [] {
                          QMap<QString, QByteArray> parts = TestWorkbook::partsOf({});
                          parts[QStringLiteral("xl/workbook.xml")] = "<workbook><sheets/></workbook>";
                          return TestWorkbook::zipOf(parts);
                      },
                      QString()},
        WorkbookCase {"SharedStringLongerThanACell",
                      [] {
                          return TestWorkbook::of({{QStringLiteral("Código"), QStringLiteral("Producto")},
                                                   {QStringLiteral("A-1"), QString(40'000, u'x')}});
                      },
                      TooMuchText},
        WorkbookCase {"EmptyFirstSheet", [] { return withSheet("<worksheet><sheetData/></worksheet>"); }, QString()},
        WorkbookCase {"SheetCutShortAfterAProduct",
                      [] {
                          // The row for 750 is complete before the sheet breaks off. Refusing it
                          // all means the sheet is read to its end before a product is written.
                          return withSheet(SheetHead
                                           + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>750</t></is>"
                                             "</c><c r=\"B2\" t=\"inlineStr\"><is><t>Jabón</t></is></c>"
                                             "</row>");
                      },
                      Unreadable},
        WorkbookCase {"SecondRowOpeningThousandsOfElements",
                      [] { return withSheet(SheetHead + secondRowNesting("<x>", "", 3000)); }, Unreadable},
        WorkbookCase {"UnterminatedComment", [] { return withSheet(SheetHead + "<!--" + TwoMegabytes); }, TooMuchText},
        WorkbookCase {"SheetRelationNamingTheWorkbook", [] { return withSheetRelation("/xl/workbook.xml"); },
                      Unreadable},
        WorkbookCase {"SheetRelationNamingItsOwnRelations", [] { return withSheetRelation("_rels/workbook.xml.rels"); },
                      Unreadable},
        WorkbookCase {"SheetRelationNamingTheSharedStrings", [] { return withSheetRelation("sharedStrings.xml"); },
                      Unreadable},
        WorkbookCase {"NoCodeColumn",
                      [] {
                          // The name column is present and the code column is not, so one of the
                          // two isn't enough.
                          return TestWorkbook::of({{QStringLiteral("Clave"), QStringLiteral("Producto")},
                                                   {QStringLiteral("1"), QStringLiteral("Uno")}});
                      },
                      QStringLiteral("El archivo no tiene columnas \"Código\" y \"Producto\" — no parece un catálogo "
                                     "de Eleventa.")}),
    CaseName());

TEST_F(SpreadsheetImportTest, RefusesAMissingFileAndOneAbove25MiB)
{
    const QString path = writeFile(QStringLiteral("grande.xlsx"), TestWorkbook::of({{QStringLiteral("Código")}}));
    // Grown to one byte past the limit. Its content no longer matters, since the message expected
    // is the one about size.
    ASSERT_TRUE(QFile(path).resize(CatalogTransferRepository::MaxSpreadsheetFileBytes + 1));
    const QString missing = folder.filePath(QStringLiteral("no.xlsx"));
    const std::vector<std::pair<QString, QString>> cases {
        {path, QStringLiteral("El catálogo .xlsx supera el límite de 25 MB.")},
        {missing, QStringLiteral("No se encontró el archivo: ") + missing}};
    for (const auto& [file, message] : cases) {
        try {
            transfer().importSpreadsheetXlsx(file, {});
            ADD_FAILURE() << "imported";
        } catch (const KorvelError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(XlsxReaderTest, StopsReadingASheetThatInflatesBeyondItsCap)
{
    // Highly compressible rows: the zip stays small, the XML does not.
    QByteArray sheet = "<worksheet><sheetData>";
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>" + QByteArray(4000, 'x') + "</t></is></c></row>";
    // Repeated letters compress so well that 8 MiB of XML fits in a zip under 1 MiB, which the
    // check after zipping confirms.
    while (sheet.size() < 8 * 1024 * 1024)
        sheet += row;
    sheet += "</sheetData></worksheet>";
    QMap<QString, QByteArray> parts = TestWorkbook::partsOf({});
    parts[QStringLiteral("xl/worksheets/productos.xml")] = sheet;
    const QByteArray zipped = TestWorkbook::zipOf(parts);
    EXPECT_LT(zipped.size(), 1024 * 1024);
    // The second argument limits the rows, header included: ten gives the header and 9 rows, with
    // truncated set because the sheet goes on. The callback receives the header and answers which
    // columns to keep.
    const XlsxSheet read = XlsxReader::firstSheet(zipped, 10, [](const QStringList&) { return QList<int> {0}; });
    EXPECT_TRUE(read.hasHeader);
    EXPECT_EQ(read.rows.size(), 9u) << "the first row counts among the ten";
    EXPECT_TRUE(read.truncated);
    // Column letters count in base 26: AB is 1 × 26 + 2 = 28, and less one, as columns start at
    // zero, 27. A reference without letters has no column and gives -1.
    EXPECT_EQ(XlsxReader::columnOf(u"AB12"), 27);
    EXPECT_EQ(XlsxReader::columnOf(u"12"), -1);
}

TEST(XlsxReaderTest, ASheetOfLongCommentsIsRefusedInAFractionOfASecond)
{
    // 40 comments of 900 KB in a workbook of a few dozen kilobytes. Each comment is under the bound of one
    // token, and the XML reader scanned each again from its start for every piece of it that arrived: 300
    // of them took half a minute, while the import held the database worker and the till with it.
    QMap<QString, QByteArray> parts = TestWorkbook::partsOf({{QStringLiteral("x")}});
    const QString sheetName = QStringLiteral("xl/worksheets/productos.xml");
    // The sheet is written through the repeating form instead: a head, a comment repeated 40 times
    // and a tail, about 35 MiB in all.
    parts.remove(sheetName);
    const QByteArray workbook = TestWorkbook::zipOf(
        parts,
        {{sheetName, SheetHead, "<!--" + QByteArray(900 * 1024, 'c') + "-->", 40,
          "<row r=\"2\"><c r=\"A2\"><v>750</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>Jabón</t></is></c>"
          "</row></sheetData></worksheet>"}});
    ASSERT_LT(workbook.size(), 1024 * 1024);

    // Started after the workbook is built, so that the time is the reader's alone.
    QElapsedTimer clock;
    clock.start();
    // An empty answer means the sheet was read, which the comparison then reports as a failure;
    // another kind of exception ends the test.
    const QString refusal = [&] {
        try {
            XlsxReader::firstSheet(workbook, 100, [](const QStringList&) { return QList<int> {0, 1}; });
        } catch (const XlsxTooLarge& error) {
            return error.message();
        }
        return QString();
    }();
    EXPECT_EQ(refusal, TooMuchText);
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(XlsxReaderTest, TextOfCDataSectionsAndInstructionsStartsNoComment)
{
    // The opening mark of a comment stands in an instruction and in CDATA, where it is plain text.
    // Real comments stand between the cells, hiding a false B2, and inside "Jabón", whose halves
    // must join. A scanner that searched for the mark alone would swallow cells.
    const XlsxSheet sheet = XlsxReader::firstSheet(
        catalogueSheet("<?korvel <!-- no es comentario ?><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>"
                       "<![CDATA[7<!--50]]></t></is></c><!-- <c r=\"B2\"/> --><c r=\"B2\" t=\"inlineStr\"><is>"
                       "<t>Ja<!-- - -->bón</t></is></c></row>"),
        100, [](const QStringList&) {
            return QList<int> {0, 1};
        });
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0], (QStringList {QStringLiteral("7<!--50"), QStringLiteral("Jabón")}));
}

// A workbook and how many rows the reader must return, or -1 for a refusal.
struct BoundCase
{
    std::string name;
    std::function<QByteArray()> bytes;
    /** Rows read after the header; -1 when the read is refused. */
    int rows;
};

class XlsxReaderBounds : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(XlsxReaderBounds, KeepOnlyThePickedColumnsAndRefuseTooMuchText)
{
    const auto keepFirstTwo = [](const QStringList&) { return QList<int> {0, 1}; };
    try {
        const XlsxSheet sheet = XlsxReader::firstSheet(GetParam().bytes(), 100, keepFirstTwo);
        // Also catches a workbook that should have been refused: a row count never equals -1.
        ASSERT_EQ(int(sheet.rows.size()), GetParam().rows);
        for (const QStringList& row : sheet.rows)
            EXPECT_LE(row.size(), 2);
    } catch (const XlsxTooLarge& error) {
        EXPECT_EQ(GetParam().rows, -1) << "refused";
        EXPECT_EQ(error.message(), TooMuchText);
    }
}

// XFD is the last column a sheet can have, number 16,384, and the row must not be widened to reach
// it. A text of 40,000 characters passes in column C, which is dropped, and fails in column B,
// which is kept.
INSTANTIATE_TEST_SUITE_P(
    XlsxReader, XlsxReaderBounds,
    ::testing::Values(
        BoundCase {
            "CellInTheLastColumn",
            [] { return catalogueSheet("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"XFD2\"><v>1</v></c></row>"); }, 1},
        BoundCase {"LongTextOutsideThePickedColumns",
                   [] {
                       return catalogueSheet("<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>"
                                             + QByteArray(40'000, 'x') + "</t></is></c></row>");
                   },
                   1},
        BoundCase {"LongTextInAPickedColumn",
                   [] {
                       return catalogueSheet("<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>"
                                             + QByteArray(40'000, 'x') + "</t></is></c></row>");
                   },
                   -1},
        BoundCase {"TooManySharedStrings",
                   [] {
                       QMap<QString, QByteArray> parts = TestWorkbook::partsOf({{QStringLiteral("Código")}});
                       parts.remove(QStringLiteral("xl/sharedStrings.xml"));
                       // One string more than the limit, each of them empty, so the number alone
                       // is refused.
                       return TestWorkbook::zipOf(parts,
                                                  {{QStringLiteral("xl/sharedStrings.xml"), "<sst>", "<si/>",
                                                    XlsxReader::MaxSharedStrings + 1, "</sst>"}});
                   },
                   -1},
        BoundCase {"SharedStringsBeyondTheTextBudget",
                   [] {
                       QMap<QString, QByteArray> parts = TestWorkbook::partsOf({{QStringLiteral("Código")}});
                       parts.remove(QStringLiteral("xl/sharedStrings.xml"));
                       // Each text is shorter than the 40,000 refused above. The integer division
                       // plus one makes the total just pass MaxHeldCharacters, so it is the sum
                       // that is refused.
                       const QByteArray unit = "<si><t>" + QByteArray(30'000, 'x') + "</t></si>";
                       return TestWorkbook::zipOf(parts,
                                                  {{QStringLiteral("xl/sharedStrings.xml"), "<sst>", unit,
                                                    XlsxReader::MaxHeldCharacters / 30'000 + 1, "</sst>"}});
                   },
                   -1},
        BoundCase {"CommentClosedAfterTwoMegabytes", [] { return catalogueSheet("<!--" + TwoMegabytes + "-->"); }, -1},
        BoundCase {"UnterminatedProcessingInstruction", [] { return withSheet(SheetHead + "<?x " + TwoMegabytes); },
                   -1},
        BoundCase {"UnterminatedCharacterData",
                   [] {
                       // Column C isn't kept, yet two megabytes in one piece are refused: the
                       // bound on a single token holds whatever the column.
                       return withSheet(SheetHead + "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t><![CDATA["
                                        + TwoMegabytes);
                   },
                   -1},
        BoundCase {"UnterminatedDocumentTypeDeclaration",
                   [] { return withSheet("<!DOCTYPE worksheet [<!ENTITY a \"" + TwoMegabytes); }, -1}),
    CaseName());

// A workbook and the name of the part whose nesting must be refused.
struct NestingCase
{
    std::string name;
    std::function<QByteArray()> bytes;
    /** The part refused; empty when the sheet is read. */
    QString part;
};

class XlsxReaderNesting : public ::testing::TestWithParam<NestingCase>
{
};

// The XML reader keeps every open element: a few kilobytes of tags that never close would take gigabytes.
TEST_P(XlsxReaderNesting, RefusesElementsNestedPastTheLimit)
{
    // The two placeholders are filled in turn with the limit and the part, so the message must
    // name where the nesting was found.
    const QString reason = QStringLiteral("XML anidado a más de %1 niveles en %2");
    try {
        XlsxReader::firstSheet(GetParam().bytes(), 100, [](const QStringList&) { return QList<int> {0, 1}; });
        EXPECT_TRUE(GetParam().part.isEmpty()) << "read";
    } catch (const XlsxTooLarge&) {
        // Deep nesting has its own message, so the size refusal counts as a failure here; its
        // handler stands ahead of the general one to be told apart.
        ADD_FAILURE() << "refused as too large";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), reason.arg(XlsxReader::MaxElementDepth).arg(GetParam().part));
    }
}

const QString Sheet = QStringLiteral("xl/worksheets/productos.xml");
// The header leaves the worksheet and sheetData open; the second row is the third level.
constexpr int RowLevel = 3;

// The depth includes the three levels opened by the worksheet, the sheet data and the row.
// MaxElementDepth - 3 elements inside the row reach the limit exactly and are read; one more is
// refused.
INSTANTIATE_TEST_SUITE_P(
    XlsxReader, XlsxReaderNesting,
    ::testing::Values(
        NestingCase {"ElementsNeverClosed", [] { return withSheet(SheetHead + secondRowNesting("<x>", "", 3000)); },
                     Sheet},
        NestingCase {"ElementsOpenedAndClosed", [] { return catalogueSheet(secondRowNesting("<x>", "</x>", 3000)); },
                     Sheet},
        NestingCase {"TextTagsRepeatedInAPickedCell",
                     [] {
                         // The repeats sit in a cell that is being kept, so the depth must also be
                         // counted while its text is collected.
                         return withSheet(SheetHead + "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is>"
                                          + QByteArray("<t>a").repeated(3000));
                     },
                     Sheet},
        NestingCase {"TextTagsRepeatedInASharedString",
                     [] {
                         QMap<QString, QByteArray> parts
                             = TestWorkbook::partsOf({{QStringLiteral("Código"), QStringLiteral("Producto")}});
                         // The same nesting in the other part, which is why the message has to
                         // name sharedStrings.xml and not the sheet.
                         parts[QStringLiteral("xl/sharedStrings.xml")] = "<sst><si>" + QByteArray("<t>").repeated(3000);
                         return TestWorkbook::zipOf(parts);
                     },
                     QStringLiteral("xl/sharedStrings.xml")},
        NestingCase {
            "OneLevelPastTheLimit",
            [] { return catalogueSheet(secondRowNesting("<x>", "</x>", XlsxReader::MaxElementDepth - RowLevel + 1)); },
            Sheet},
        NestingCase {
            "AtTheLimit",
            [] { return catalogueSheet(secondRowNesting("<x>", "</x>", XlsxReader::MaxElementDepth - RowLevel)); },
            QString()}),
    CaseName());

/** The peak resident memory that @p work adds, in bytes; nothing where the kernel cannot reset the peak. */
std::optional<qint64> peakMemoryOf(const std::function<void()>& work)
{
    // Lines there hold a key, blanks, a number and "kB"; the number times 1024 gives bytes. An
    // unopened file or an absent key gives -1, which the caller treats as no measurement.
    const auto statusValue = [](const QByteArray& key) -> qint64 {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
        }
        return -1;
    };
    // Writing 5 to clear_refs makes Linux set the peak resident size back to the present one.
    // Without it the peak could come from an earlier, hungrier test.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return std::nullopt;
    // QFile buffers the write, so closing is what hands it to the kernel, and that must happen
    // before the first reading.
    clear.close();
    // The present size before the work is set against the highest size after it, so memory already
    // released by the end still counts.
    const qint64 before = statusValue("VmRSS:");
    work();
    const qint64 peak = statusValue("VmHWM:");
    return before < 0 || peak < 0 ? std::nullopt : std::optional(peak - before);
}

// A workbook made to be costly to read, with the message it must end in.
struct HostileWorkbook
{
    std::string name;
    std::function<QByteArray()> bytes;
    /** Empty: every row read, none imported. */
    QString message;
};

class HostileWorkbooks : public SpreadsheetImportTest, public ::testing::WithParamInterface<HostileWorkbook>
{
};

TEST_P(HostileWorkbooks, AreReadOrRefusedInBoundedMemory)
{
    const QString path = writeFile(QStringLiteral("hostil.xlsx"), GetParam().bytes());
    const QString before = catalogueFingerprint();
    const std::optional<qint64> added = peakMemoryOf([&] {
        try {
            const CatalogImportResult result = transfer().importSpreadsheetXlsx(path, {});
            EXPECT_TRUE(GetParam().message.isEmpty()) << "imported";
            // Without a message the workbook is read to its end: its 100,000 rows hold a cell in
            // the last column, outside those for code and name.
            EXPECT_EQ(result.failed, 100'000) << "a row without code or name fails";
        } catch (const KorvelError& error) {
            EXPECT_EQ(error.message(), GetParam().message);
        }
    });
    // Checked before the skip, so it also runs on systems without the measurement.
    EXPECT_EQ(catalogueFingerprint(), before);
    if (!added)
        GTEST_SKIP() << "the kernel does not reset the peak memory of a process";
    // 150 MiB is less than the 200 million characters of the shared strings case, so holding that
    // text whole would already fail.
    EXPECT_LT(*added, 150LL * 1024 * 1024);
}

// The first case would need 100,000 × 16,384 cells if rows were filled up to their last column.
// The second spreads 200,000 strings of 1000 over the shared table, and the third goes past
// MaxPartBytes with one cell.
INSTANTIATE_TEST_SUITE_P(
    SpreadsheetImport, HostileWorkbooks,
    ::testing::Values(HostileWorkbook {"CellInTheLastColumnOfEveryRow",
                                       [] { return TestWorkbook::cellInTheLastColumnOfEveryRow(100'000); }, QString()},
                      HostileWorkbook {"SharedStringsOfTwoHundredMegabytes",
                                       [] { return TestWorkbook::inflatingSharedStrings(200'000, 1000); }, TooMuchText},
                      HostileWorkbook {"OneCellInflatingPastTheReadersCap",
                                       [] { return TestWorkbook::oneCellInflatingPast(XlsxReader::MaxPartBytes); },
                                       TooMuchText}),
    CaseName());

/** Damaged copies of a valid workbook: each import succeeds or is refused with its message, never half. */
TEST_F(SpreadsheetImportTest, MutatedWorkbooksImportWholeOrNotAtAll)
{
    std::vector<QStringList> rows {FullHeader};
    for (int i = 0; i < 30; ++i)
        rows.push_back({QStringLiteral("75%1").arg(i), QStringLiteral("Producto %1").arg(i), QStringLiteral("1.00"),
                        QStringLiteral("2.00"), QString(), QStringLiteral("Depto %1").arg(i % 3), QStringLiteral("3")});
    const QByteArray valid = TestWorkbook::of(rows);
    // The only two refusals that damage may end in here; another message, or an exception that
    // isn't a KorvelError, fails the test.
    const QStringList known {Unreadable,
                             QStringLiteral("El archivo no tiene columnas \"Código\" y \"Producto\" — no "
                                            "parece un catálogo de Eleventa.")};
    // The seed is fixed and mt19937 is defined by the C++ standard, so each run draws the same
    // numbers and a failing round can be repeated.
    std::mt19937 random(15'122'026);
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = valid;
        // The rounds take turns: a shortened file, one to four bytes overwritten, or four bytes in
        // a row replaced.
        switch (round % 3) {
        case 0:
            // The remainder is less than the size, so at least one byte goes, and the file may end
            // up empty.
            bytes.truncate(int(random() % bytes.size()));
            break;
        case 1:
            // The new value may equal the old one, so such a round may leave the workbook intact
            // and import it.
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                bytes[int(random() % bytes.size())] = char(random() % 256);
            break;
        default: {
            // Rewrite one part's stated sizes or content.
            const int at = int(random() % (bytes.size() - 4));
            // The position is drawn below size - 4, so the four bytes lie within the file and its
            // length stays the same. The explicit length is needed because the third byte is zero,
            // where a plain string would end.
            bytes.replace(at, 4, QByteArray("\xff\xff\x00\x01", 4));
        }
        }
        // Taken anew each round, since a round that imports changes the catalogue for the ones
        // after it.
        const QString before = catalogueFingerprint();
        try {
            transfer().importSpreadsheetXlsx(writeFile(QStringLiteral("mutante.xlsx"), bytes), {});
        } catch (const KorvelError& error) {
            ++refused;
            EXPECT_TRUE(known.contains(error.message())) << error.message().toStdString();
            EXPECT_EQ(catalogueFingerprint(), before) << "round " << round;
        }
    }
    // Shows that the damage was real: if nearly all of the 200 rounds imported, the checks in the
    // handler would have tested little.
    EXPECT_GT(refused, 50);
}

} // namespace
} // namespace korvel::test
