/*
 * Tests the register report at three levels: the text stored as a movement's reason, the rows
 * built from a shift's figures, and the PDF made from the same input. The shared fixture starts
 * each test with an open shift holding a $1,000.00 float; tests edit that input, close the shift
 * when they need a count, and pass it to RegisterReport or RegisterReportPdf. Rows are looked up
 * by their Spanish labels, so rewording a row breaks tests here. The last group reads the rendered
 * PDF back through the external pdftotext program and checks where the words landed.
 */
#include "modules/cash_register/application/cash_movement_reason.h"
#include "modules/cash_register/application/register_report.h"
#include "modules/cash_register/application/register_report_pdf.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;

namespace {

// Reasons of a cash movement

struct ReasonCase
{
    // CaseName() is the suite's name generator. Googletest accepts letters, digits and underscores
    // in such names and refuses duplicates, so a new row needs a unique name of that kind.
    const char* name;
    QString selected;
    // Matters for "Pago a proveedor"; the last row of the table shows that it is ignored for
    // "Otro".
    QString supplier;
    // Replaces the reason when "Otro" is selected and the text is not blank.
    QString freeReason;
    QString stored;
};

class CashMovementReasonTest : public ::testing::TestWithParam<ReasonCase>
{
};

// Runs the three inputs of the form through one function call. Null, empty and all-space extras
// must count as "nothing written".
TEST_P(CashMovementReasonTest, StoresTheReasonAsTheCashierMeantIt)
{
    const ReasonCase& c = GetParam();
    EXPECT_EQ(cashMovementReason(c.selected, c.supplier, c.freeReason), c.stored);
}

// "Pago a proveedor" with a padded supplier gives the trimmed name after a colon; with three
// spaces it stays bare, with no trailing colon. For "Otro" the free text takes the place of the
// reason: " Propina " is stored as "Propina", while two spaces leave "Otro".
INSTANTIATE_TEST_SUITE_P(
    Reasons, CashMovementReasonTest,
    ::testing::Values(
        ReasonCase {"Listed", QStringLiteral("Ajuste de caja"), {}, {}, QStringLiteral("Ajuste de caja")},
        ReasonCase {"SupplierTrimmed",
                    QStringLiteral("Pago a proveedor"),
                    QStringLiteral("  Bimbo "),
                    {},
                    QStringLiteral("Pago a proveedor: Bimbo")},
        ReasonCase {"SupplierEmpty",
                    QStringLiteral("Pago a proveedor"),
                    QStringLiteral("   "),
                    {},
                    QStringLiteral("Pago a proveedor")},
        ReasonCase {"OtherEmpty", QStringLiteral("Otro"), {}, QStringLiteral("  "), QStringLiteral("Otro")},
        ReasonCase {"OtherText", QStringLiteral("Otro"), {}, QStringLiteral(" Propina "), QStringLiteral("Propina")},
        ReasonCase {
            "SupplierIgnoredForOther", QStringLiteral("Otro"), QStringLiteral("Bimbo"), {}, QStringLiteral("Otro")}),
    CaseName());

// "refund" stands for the types that have no title of their own: it must fall through to the
// cash-out title.
TEST(CashMovementKindTest, EveryTypeButCashInIsACashOut)
{
    EXPECT_EQ(CashMovementKind::of(QStringLiteral("cash_in")).title, QStringLiteral("Entrada de dinero"));
    EXPECT_EQ(CashMovementKind::of(QStringLiteral("cash_in")).reasons.first(), QStringLiteral("Abono de cliente"));
    EXPECT_EQ(CashMovementKind::of(QStringLiteral("refund")).title, QStringLiteral("Salida de dinero"));
    // The list is compared in order. The extra parentheses around it keep the macro from splitting
    // the braces at their commas.
    EXPECT_EQ(
        CashMovementKind::of(QStringLiteral("cash_out")).reasons,
        (QStringList {QStringLiteral("Pago a proveedor"), QStringLiteral("Retiro del dueño"), QStringLiteral("Otro")}));
}

// Report rows

/** One product of sale @p folio returned for @p refundCents, with its reason, who and when. */
RegisterReturnDetail returnedProduct(const QString& product, qint64 refundCents, const QString& folio)
{
    RegisterReturnDetail detail;
    detail.saleReturn.productNameSnapshot = product;
    // Shows in the report as "x1" after the product name.
    detail.saleReturn.quantityReturned = 1;
    detail.saleReturn.refundCents = refundCents;
    detail.saleReturn.reason = QStringLiteral("Cliente se arrepintió");
    // Far from the shift's own date on purpose or not, the report still lists the row: it shows
    // the returns it is handed without matching their time against the shift.
    detail.saleReturn.createdAt = QDateTime(QDate(2026, 12, 16), QTime(4, 23));
    detail.saleFolio = folio;
    detail.userName = QStringLiteral("José Peña");
    return detail;
}

// Base input and lookup helpers for the report tests. A new object is made for each test, so
// changes to input do not leak from one to the next.
class RegisterReportTest : public ::testing::Test
{
protected:
    // The starting point is an open shift with no sales, movements, returns or count, so whatever
    // section a test finds comes from what that test added.
    RegisterReportTest()
    {
        input.shift.id = QStringLiteral("shift-1");
        input.shift.deviceId = QStringLiteral("KV-0123456789");
        input.shift.openedAt = QDateTime(QDate(2025, 3, 4), QTime(8, 0));
        input.shift.openedBy = QStringLiteral("ana");
        // Cents, as in the other amounts here: 100000 is $1,000.00.
        input.shift.initialAmountCents = 100000;
        input.shift.status = QStringLiteral("open");
        // The display name travels beside the shift, which holds just the user's id in openedBy.
        input.openerName = QStringLiteral("Ana");
    }

    // Turns the shift into a closed one whose figures agree with each other. It overwrites the
    // previous values, so one test may call it several times to try different counts.
    void close(qint64 expected, qint64 counted)
    {
        input.shift.status = QStringLiteral("closed");
        input.shift.closedAt = QDateTime(QDate(2025, 3, 4), QTime(20, 0));
        input.shift.closedBy = QStringLiteral("ana");
        input.shift.expectedCashCents = expected;
        input.shift.countedCashCents = counted;
        // Counted minus expected: negative is a shortage. close(100000, 99950) stores -50, fifty
        // cents short.
        input.shift.differenceCents = counted - expected;
        // The input carries the expected cash apart from the shift's stored figure, so both are
        // set to the same amount.
        input.expectedCash = expected;
    }

    // Returns the first line with exactly this label, or null, which is how tests assert that a
    // row is absent. The pointer goes into the given vector and is valid while that vector lives.
    static const ReportLine* find(const std::vector<ReportLine>& lines, const QString& label)
    {
        for (const ReportLine& line : lines) {
            if (line.label == label)
                return &line;
        }
        return nullptr;
    }

    // Searches the detail sections; the heading, sales and cash blocks are separate members and
    // are not looked at. Null means the section was left out, and the pointer lives as long as the
    // report.
    static const ReportSection* section(const RegisterReport& report, const QString& title)
    {
        for (const ReportSection& section : report.details) {
            if (section.title == title)
                return &section;
        }
        return nullptr;
    }

    // A movement at 9:30, inside the shift. With no reason given, the field stays unset instead of
    // becoming an empty string, and the PDF test relies on that to get a bare "Entrada".
    static CashMovement movement(const QString& type, qint64 cents, std::optional<QString> reason = std::nullopt)
    {
        CashMovement row;
        row.type = type;
        row.amountCents = cents;
        row.reason = std::move(reason);
        row.createdAt = QDateTime(QDate(2025, 3, 4), QTime(9, 30));
        return row;
    }

    RegisterReportInput input;
};

// Without a closing there is nothing to compare, so the counted cash and the difference rows must
// be missing, not shown as zero.
TEST_F(RegisterReportTest, AnOpenShiftShowsNoClosingCountOrDifference)
{
    // With no sales or movements the expected cash is the float itself, 100000 cents, shown as
    // $1,000.00.
    input.expectedCash = 100000;
    const RegisterReport report = RegisterReport::build(input);
    EXPECT_EQ(find(report.heading, QStringLiteral("Cierre"))->value, QStringLiteral("Turno en curso"));
    EXPECT_FALSE(find(report.heading, QStringLiteral("Cerrado por")));
    EXPECT_FALSE(find(report.cash.lines, QStringLiteral("Efectivo contado")));
    EXPECT_FALSE(find(report.cash.lines, QStringLiteral("Cuadra exacto")));
    // The base input has no movements, returns, cashiers or count, and an empty section is not
    // listed.
    EXPECT_TRUE(report.details.empty());
    EXPECT_EQ(find(report.cash.lines, QStringLiteral("= Efectivo esperado"))->value, QStringLiteral("$1,000.00"));
}

// The sign of the stored difference picks the label and the tone. The amount is printed without a
// minus, since the label already tells the direction.
TEST_F(RegisterReportTest, DifferenceIsLabelledAndColouredBySign)
{
    close(100000, 99950);
    // Kept in a variable because shortage points into it and is read over several statements.
    const RegisterReport shortReport = RegisterReport::build(input);
    const ReportLine* shortage = find(shortReport.cash.lines, QStringLiteral("Faltante"));
    ASSERT_TRUE(shortage);
    EXPECT_EQ(shortage->value, QStringLiteral("$0.50"));
    EXPECT_EQ(shortage->tone, ReportTone::warning);
    // The same shift again with a difference of 0, which has its own label and the positive tone.
    close(100000, 100000);
    // The temporary report lives to the end of the full expression, long enough for the pointer
    // from find() to be read.
    EXPECT_EQ(find(RegisterReport::build(input).cash.lines, QStringLiteral("Cuadra exacto"))->tone,
              ReportTone::positive);
    // close() sets the closer's id but no name, and the report shows a dash in place of the raw
    // id.
    EXPECT_EQ(find(RegisterReport::build(input).heading, QStringLiteral("Cerrado por"))->value, QStringLiteral("—"));
}

TEST_F(RegisterReportTest, CashiersShowOnlyWhenMoreThanOneSold)
{
    // Name, number of sales and cents sold. A single cashier gets no breakdown, as it would repeat
    // the shift's totals.
    input.cashiers = {{QStringLiteral("Ana"), 3, 30000}};
    EXPECT_FALSE(section(RegisterReport::build(input), QStringLiteral("Ventas por cajero (este turno)")));
    input.cashiers.push_back({QStringLiteral("Luis"), 1, 5000});
    const RegisterReport report = RegisterReport::build(input);
    const ReportSection* cashiers = section(report, QStringLiteral("Ventas por cajero (este turno)"));
    ASSERT_TRUE(cashiers);
    // Luis comes second, as in the input, with his count of one sale in the label.
    EXPECT_EQ(cashiers->lines[1].label, QStringLiteral("Luis (1 venta(s))"));
}

// A refund reaches the input twice, as a movement of type "refund" and as a returned product. The
// report lists it under the returns and leaves it out of the cash movements.
TEST_F(RegisterReportTest, RefundsOnlyAppearWithTheReturns)
{
    input.movements = {movement(QStringLiteral("refund"), 3000, QStringLiteral("Devolución"))};
    // $100.00 sold in cash less $30.00 returned leaves 7000 cents. The rows below must read
    // $100.00 gross, $70.00 net and $30.00 refunded. Designated initializers have to follow the
    // order in which the members are declared.
    input.totals = {.cashSalesCents = 10000,
                    .totalSoldCents = 7000,
                    .returnedSalesCents = 3000,
                    .refundCashCents = 3000,
                    .salesCount = 1};
    input.returns = {returnedProduct(QStringLiteral("Leche"), 3000, QStringLiteral("V000001"))};
    const RegisterReport report = RegisterReport::build(input);
    EXPECT_FALSE(section(report, QStringLiteral("Movimientos de caja de este turno")));
    const ReportSection* returns = section(report, QStringLiteral("Devoluciones y cancelaciones de este turno"));
    ASSERT_TRUE(returns);
    // A return takes more than one line: the folio and product come first, the refund on the next.
    EXPECT_EQ(returns->lines[0].label, QStringLiteral("V000001 · Leche x1"));
    // The minus is in the value here, while the cash line for refunds carries it in its label and
    // shows a plain $30.00.
    EXPECT_EQ(returns->lines[1].value, QStringLiteral("-$30.00"));
    EXPECT_EQ(find(report.sales.lines, QStringLiteral("= Venta bruta"))->value, QStringLiteral("$100.00"));
    EXPECT_EQ(find(report.sales.lines, QStringLiteral("= Resultado neto"))->value, QStringLiteral("$70.00"));
    EXPECT_EQ(find(report.cash.lines, QStringLiteral("- Reembolsos en efectivo"))->value, QStringLiteral("$30.00"));

    // The PDF builds its own sections with shorter titles, so the rule is checked again under the
    // title used there.
    const RegisterReportPdf::Content pdf = RegisterReportPdf::content(input);
    for (const ReportSection& s : pdf.sections)
        EXPECT_NE(s.title, QStringLiteral("Movimientos de caja"));
}

TEST_F(RegisterReportTest, TheDollarChangeIsShownSoTheCashLinesAddUp)
{
    // 20 dollars for a 300-peso sale at 17.50: 50 pesos of change leave the drawer.
    input.totals = {.dollarSalesCents = 35000, .totalSoldCents = 30000, .salesCount = 1, .dollarChangeCents = 5000};
    // The float of 100000 cents less 5000 of change. The $350.00 received in dollars is not part
    // of the peso cash.
    input.expectedCash = 95000;
    const RegisterReport report = RegisterReport::build(input);
    EXPECT_EQ(find(report.cash.lines, QStringLiteral("- Cambio de ventas en dólares"))->value,
              QStringLiteral("$50.00"));
    EXPECT_EQ(find(report.sales.lines, QStringLiteral("Ventas en dólares"))->value, QStringLiteral("$350.00"));
    const RegisterReportPdf::Content pdf = RegisterReportPdf::content(input);
    // Section 1 of the PDF is the cash block; its labels go without the leading "- " of the
    // on-screen report.
    EXPECT_EQ(find(pdf.sections[1].lines, QStringLiteral("Cambio de ventas en dólares"))->value,
              QStringLiteral("$50.00"));

    // Without change the row disappears instead of showing $0.00.
    input.totals.dollarChangeCents = 0;
    EXPECT_FALSE(find(RegisterReport::build(input).cash.lines, QStringLiteral("- Cambio de ventas en dólares")));
}

// The detail is read from the stored JSON, whose "mode" decides the layout. The shift stays open
// here, so the section depends on the JSON and not on the status.
TEST_F(RegisterReportTest, CountDetailFollowsTheCountMode)
{
    input.shift.countBreakdownJson = QStringLiteral(R"({"mode":"simple","simpleTotalCents":123450})");
    const RegisterReport simpleReport = RegisterReport::build(input);
    const ReportSection* simple = section(simpleReport, QStringLiteral("Detalle del conteo físico"));
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->lines.at(0).label, QStringLiteral("Total contado (modo simple)"));

    // Adjacent raw literals are joined into one JSON text, so the split may fall anywhere in it.
    input.shift.countBreakdownJson = QStringLiteral(
        R"({"mode":"advanced","denominations":[{"valueCents":50000,"quantity":2}],"bags":[{"label":"Bolsa","amountCents":150000}],)"
        R"("secondaryCurrencyLabel":"Dólares","secondaryAmount":20,"secondaryExchangeRate":17.5})");
    const RegisterReport advancedReport = RegisterReport::build(input);
    const ReportSection* advanced = section(advancedReport, QStringLiteral("Detalle del conteo físico"));
    ASSERT_TRUE(advanced);
    // One line for the denomination, one for the bag and one for the foreign currency, in that
    // order. The size is asserted first because the lines are then read by index.
    ASSERT_EQ(advanced->lines.size(), 3u);
    EXPECT_EQ(advanced->lines[0].label, QStringLiteral("$500.00 × 2"));
    // Two notes of 50000 cents make 100000.
    EXPECT_EQ(advanced->lines[0].value, QStringLiteral("$1,000.00"));
    EXPECT_EQ(advanced->lines[2].label, QStringLiteral("Dólares (20.0 @ 17.5)"));
    // 20 × 17.5 = 350.00 pesos.
    EXPECT_EQ(advanced->lines[2].value, QStringLiteral("$350.00"));

    // A count that does not decode (a remote register's, say) leaves its detail out.
    input.shift.countBreakdownJson = QStringLiteral("{not json");
    EXPECT_FALSE(section(RegisterReport::build(input), QStringLiteral("Detalle del conteo físico")));
}

// Headings capitalize the weekday, keep the month in lower case and leave the year out. A short
// device id is the last eight characters: thirteen-character "KV-0123456789" gives "23456789", and
// "KV-12345", with exactly eight, stays whole.
TEST_F(RegisterReportTest, HistoryHeadingsAndShortDeviceIds)
{
    EXPECT_EQ(spanishDayHeading(QDate(2025, 3, 4)), QStringLiteral("Martes 4 de marzo"));
    EXPECT_EQ(spanishDayHeading(QDate(2025, 3, 3)), QStringLiteral("Lunes 3 de marzo"));
    EXPECT_EQ(shortDeviceId(QStringLiteral("KV-0123456789")), QStringLiteral("23456789"));
    EXPECT_EQ(shortDeviceId(QStringLiteral("KV-12345")), QStringLiteral("KV-12345"));
}

// The PDF

TEST_F(RegisterReportTest, PdfRowsTakeTheStoredDifferenceAndUnsignedMovements)
{
    // 102000 counted against 100000 expected is 2000 cents over, the $20.00 read below.
    close(100000, 102000);
    input.movements = {movement(QStringLiteral("cash_in"), 500),
                       movement(QStringLiteral("cash_out"), 200, QStringLiteral("Pago a proveedor"))};
    const RegisterReportPdf::Content pdf = RegisterReportPdf::content(input);
    EXPECT_EQ(pdf.title, QStringLiteral("Corte de caja — Korvel POS"));
    // Sales, cash and movements, in this order. The indexes that follow depend on it.
    ASSERT_EQ(pdf.sections.size(), 3u);
    // The PDF keeps this sales row at zero instead of dropping it.
    EXPECT_EQ(find(pdf.sections[0].lines, QStringLiteral("Otro"))->value, QStringLiteral("$0.00"));
    EXPECT_EQ(find(pdf.sections[1].lines, QStringLiteral("Sobrante"))->value, QStringLiteral("$20.00"));
    // A movement with no reason shows its direction alone, with no separator after it.
    EXPECT_EQ(pdf.sections[2].lines[0].label, QStringLiteral("Entrada"));
    EXPECT_EQ(pdf.sections[2].lines[1].label, QStringLiteral("Salida · Pago a proveedor"));
    // Unsigned: "Salida" in the label already says that the money went out.
    EXPECT_EQ(pdf.sections[2].lines[1].value, QStringLiteral("$2.00"));
}

TEST_F(RegisterReportTest, PdfIsOneA4PageInItsOwnFolder)
{
    close(100000, 100000);
    // Far more movements than a page holds: the page is scaled, not split.
    for (int i = 0; i < 120; ++i)
        input.movements.push_back(movement(QStringLiteral("cash_in"), 100 + i, QStringLiteral("Ajuste de caja")));
    TempFolder documents;
    // A fixed time, seconds included, because the file name is made from it: 14 March 2025 at
    // 18:30:05 becomes 20250314_183005.
    const QDateTime when(QDate(2025, 3, 14), QTime(18, 30, 5));
    const QString path = RegisterReportPdf::build(input, when, documents.path());
    EXPECT_EQ(path, documents.path() + QStringLiteral("/Korvel POS Cortes/corte_20250314_183005.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts page objects in the raw bytes. The \b after "Page" keeps the "/Pages" tree node out
    // of the count, and Latin-1 maps each byte to one character, so binary data cannot upset the
    // conversion.
    EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))), 1);
    // A second report within the same second replaces the first.
    EXPECT_EQ(RegisterReportPdf::build(input, when, documents.path()), path);
    EXPECT_EQ(QDir(documents.path() + QStringLiteral("/Korvel POS Cortes")).entryList(QDir::Files).size(), 1);
}

// Long rows in the PDF, read back from the written file: where each word landed on the page.

struct PdfWord
{
    QString text;
    // In points, measured from the top left corner of the page, with y growing downwards.
    QRectF box;
};

/** The words of @p pdf with their boxes in points, as poppler's pdftotext finds them. */
std::vector<PdfWord> pdfWords(const QByteArray& pdf)
{
    // Saves the bytes to a file, has pdftotext print its word boxes to standard output ("-") and
    // picks them out with a pattern. An empty result covers each failure: the file, the program or
    // its exit code.
    TempFolder folder;
    QFile file(folder.filePath(QStringLiteral("corte.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    // Flushes the data to disk before another process opens the file.
    file.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file.fileName(), QStringLiteral("-")});
    // False when the program could not be started, as when it is not installed, or did not end
    // within 30 seconds.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    // Compiled once and reused between calls. The "re" delimiter is needed because the pattern
    // itself contains )" which would end a plain raw string.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.push_back({m.captured(5), QRectF(topLeft, bottomRight)});
    }
    return words;
}

// One long text and the place in the report where it goes.
struct LongRowCase
{
    const char* name;
    QString longText; // Must show whole on the page.
    // Receives longText and writes it into the input, so the text inserted and the text searched
    // for on the page are the same.
    std::function<void(RegisterReportInput&, const QString&)> put;
};

/** The sale the cashier cancelled: one product, its reason, who and when. */
RegisterReturnDetail cancelledSale(const QString& product)
{
    // 1850 cents matches the returned and refunded totals that the long-row test sets.
    return returnedProduct(product, 1850, QStringLiteral("V000187"));
}

// Googletest finds this overload by argument type and prints the case by name; without it the
// struct would appear as raw bytes in failure messages.
void PrintTo(const LongRowCase& row, std::ostream* out)
{
    *out << row.name;
}

// The report fixture with a parameter. movement() is made public again because the lambdas in the
// case table call it from outside the class.
class PdfLongRowTest : public RegisterReportTest, public ::testing::WithParamInterface<LongRowCase>
{
public:
    using RegisterReportTest::movement;
};

TEST_P(PdfLongRowTest, EveryWordStaysOnThePageClearOfTheOthers)
{
    const LongRowCase& c = GetParam();
    close(100000, 100000);
    input.totals = {.cashSalesCents = 1850, .returnedSalesCents = 1850, .refundCashCents = 1850};
    c.put(input, c.longText);
    // The path the application's PDF takes, minus the saving: input to content, content to bytes,
    // and the bytes back into words with positions.
    const std::vector<PdfWord> words = pdfWords(RegisterReportPdf::render(RegisterReportPdf::content(input)));
    // Stops here with a hint about the tool, since with no words the loops below would check
    // nothing.
    ASSERT_FALSE(words.empty()) << "pdftotext (poppler-utils) did not read the PDF";

    // 20 mm in points: 20 / 25.4 × 72 = 56.69.
    constexpr double margin = 56.69;
    constexpr double slack = 0.5; // pdftotext rounds the glyph boxes
    // An A4 page in points, reduced by the margin on its four sides.
    const QRectF page = QRectF(0, 0, 595.28, 841.89).adjusted(margin, margin, -margin, -margin);
    // The words joined without spaces, in the order pdftotext gives them. A text wrapped over
    // several lines can then be found whole by removing its spaces too.
    QString drawn;
    for (const PdfWord& word : words) {
        drawn += word.text;
        EXPECT_TRUE(page.adjusted(-slack, -slack, slack, slack).contains(word.box)) << word.text.toStdString();
    }
    // Starting j after i compares each pair once and no word with itself.
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
            const QRectF common = words[i].box.intersected(words[j].box);
            // Counts as drawn over when the shared area is wider and taller than the slack. Boxes
            // that touch, or overlap by 0.3 points through rounding, pass.
            EXPECT_FALSE(common.width() > slack && common.height() > slack)
                << words[i].text.toStdString() << " is drawn over " << words[j].text.toStdString();
        }
    }
    // Wrapped, not cut: every letter of the long text is on the page.
    EXPECT_TRUE(drawn.contains(QString(c.longText).remove(QLatin1Char(' ')))) << drawn.toStdString();
}

// The long text is put in turn in the product name, the return reason, the movement reason and the
// opener's name. One name has no spaces, so it can wrap only inside the word, and sixty cancelled
// sales make the page scale down while the same checks hold.
INSTANTIATE_TEST_SUITE_P(
    Rows, PdfLongRowTest,
    ::testing::Values(
        LongRowCase {"CancelledProduct", QStringLiteral("Galletas María con chispas de chocolate 500 g"),
                     [](RegisterReportInput& in, const QString& text) { in.returns = {cancelledSale(text)}; }},
        LongRowCase {"ProductNameWithoutSpaces",
                     QStringLiteral("GalletasMaríaConChispasDeChocolateYVainillaPaqueteFamiliarDe500GramosEdición"
                                    "EspecialDeTemporadaNavideña"),
                     [](RegisterReportInput& in, const QString& text) { in.returns = {cancelledSale(text)}; }},
        LongRowCase {"ReturnReasonAndUser",
                     QStringLiteral("El cliente pagó dos veces la misma compra y pidió que se le devolviera el dinero"),
                     [](RegisterReportInput& in, const QString& text) {
                         // A long user name sits next to the long reason. The reason is searched
                         // for whole; the name is covered by the margin and overlap checks.
                         RegisterReturnDetail detail = cancelledSale(QStringLiteral("Leche"));
                         detail.saleReturn.reason = text;
                         detail.userName = QStringLiteral("María Guadalupe Hernández de la Concepción");
                         in.returns = {detail};
                     }},
        LongRowCase {"MovementReason",
                     QStringLiteral("Pago a proveedor: Distribuidora de Abarrotes y Productos Lácteos del Norte de "
                                    "Jalisco, factura 4471 de noviembre"),
                     [](RegisterReportInput& in, const QString& text) {
                         in.movements = {PdfLongRowTest::movement(QStringLiteral("cash_out"), 1850, text)};
                     }},
        LongRowCase {"CashierName",
                     QStringLiteral("María Guadalupe Fernández de la Concepción Hernández Villaseñor y Castañeda "
                                    "de los Santos Ramírez"),
                     [](RegisterReportInput& in, const QString& text) { in.openerName = text; }},
        LongRowCase {"ScaledToOnePage", QStringLiteral("Galletas María con chispas de chocolate 500 g"),
                     [](RegisterReportInput& in, const QString& text) { in.returns.assign(60, cancelledSale(text)); }}),
    CaseName());

} // namespace
