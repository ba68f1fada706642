/*
 * Turns the data of one shift into a one-page A4 PDF and saves it in a folder of reports.
 * RegisterReportPdf::build runs the whole path: content makes the rows, render draws them into
 * bytes in memory, and only then are the folder and file created. The same paint function measures
 * and draws, so the scale found by measuring holds for the drawing. Failures while rendering or
 * saving are thrown as KorvelError with a Spanish message.
 */
#include "modules/cash_register/application/register_report_pdf.h"

#include "core/catalog/product_display.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/application/report_pdf_row.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <cmath>

namespace korvel {

namespace {

// The PDF has its own sales rows, apart from those of RegisterReport, so a change to one is not
// carried to the other. Cash, card and other methods are printed even at zero; returns and dollars
// only when above it.
ReportSection salesSection(const RegisterTotals& totals)
{
    ReportSection section {QStringLiteral("Ventas del turno"), ReportAccent::blue, {}};
    auto& lines = section.lines;
    lines.push_back({QStringLiteral("Venta bruta"), Money::format(totals.totalSoldCents + totals.returnedSalesCents)});
    if (totals.returnedSalesCents > 0)
        lines.push_back({QStringLiteral("Devoluciones y cancelaciones"),
                         QLatin1Char('-') + Money::format(totals.returnedSalesCents)});
    lines.push_back({QStringLiteral("Resultado neto"), Money::format(totals.totalSoldCents)});
    lines.push_back({QStringLiteral("Número de ventas"), QString::number(totals.salesCount)});
    lines.push_back({QStringLiteral("Efectivo"), Money::format(totals.cashSalesCents)});
    lines.push_back({QStringLiteral("Tarjeta"), Money::format(totals.cardSalesCents)});
    lines.push_back({QStringLiteral("Otro"), Money::format(totals.otherSalesCents)});
    if (totals.dollarSalesCents > 0)
        lines.push_back({QStringLiteral("Dólares"), Money::format(totals.dollarSalesCents)});
    return section;
}

// Signs are left out of these labels, so the words alone tell money in from money out. The
// difference is printed without its sign because differenceLabel says whether it is missing or
// left over.
ReportSection cashSection(const RegisterReportInput& input)
{
    const RegisterTotals& totals = input.totals;
    const CashRegister& shift = input.shift;
    ReportSection section {QStringLiteral("Efectivo"), ReportAccent::blue, {}};
    auto& lines = section.lines;
    lines.push_back({QStringLiteral("Fondo inicial"), Money::format(shift.initialAmountCents)});
    lines.push_back({QStringLiteral("Entradas de dinero"), Money::format(totals.cashInCents)});
    lines.push_back({QStringLiteral("Salidas de dinero"), Money::format(totals.cashOutCents)});
    if (totals.refundCashCents > 0)
        lines.push_back({QStringLiteral("Reembolsos en efectivo"), Money::format(totals.refundCashCents)});
    if (totals.dollarChangeCents > 0)
        lines.push_back({QStringLiteral("Cambio de ventas en dólares"), Money::format(totals.dollarChangeCents)});
    lines.push_back({QStringLiteral("Efectivo esperado"), Money::format(input.expectedCash.value_or(0))});
    if (shift.countedCashCents)
        lines.push_back({QStringLiteral("Efectivo contado"), Money::format(*shift.countedCashCents)});
    if (shift.differenceCents)
        lines.push_back({differenceLabel(*shift.differenceCents), Money::format(std::abs(*shift.differenceCents))});
    return section;
}

// An empty folder means the user's own Documents folder; any other value is used as given.
QString documentsFolderOr(const QString& folder)
{
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : folder;
}

/** The font of the report: one that has "ñ", accented vowels and "—" (Manrope, else the default). */
QFont reportFont(double pointSize, bool bold)
{
    QFont font
        = QFontDatabase::families().contains(QStringLiteral("Manrope")) ? QFont(QStringLiteral("Manrope")) : QFont();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

constexpr double RowPoints = 10;
// Added both above and below a line, so each one takes its text height plus 4 points.
constexpr double RowSpacing = 2;

/**
 * Lays the content out from the top for a line of @p width points as @p device measures text, and draws
 * it when there is a @p painter; answers the height used, in points.
 */
double paint(QPainter* painter, const QPaintDevice* device, const RegisterReportPdf::Content& content, double width)
{
    // Runs down the page as rows are placed. It moves on the same way with or without a painter,
    // which is what makes a measuring pass agree with the drawing pass.
    double y = 0;
    auto text = [&](const QString& label, const QString& value, const QFont& font) {
        const ReportPdfRow row(label, value, font, device, width);
        if (painter)
            row.draw(*painter, y);
        y += row.height();
    };
    // Only the label and value reach the page: emphasis, tone and the detail text of a line are
    // not drawn, so whatever must be printed has to be in those two.
    auto row = [&](const ReportLine& line) {
        y += RowSpacing;
        text(line.label, line.value, reportFont(RowPoints, false));
        y += RowSpacing;
    };
    text(content.title, {}, reportFont(20, true));
    y += 12;
    for (const ReportLine& line : content.heading)
        row(line);
    for (const ReportSection& section : content.sections) {
        y += 16;
        text(section.title, {}, reportFont(14, true));
        y += 6;
        for (const ReportLine& line : section.lines)
            row(line);
    }
    return y;
}

/**
 * The scale at which the content fits on one page of @p page points: 1 when it fits as it is, else as
 * large as fits. Scaled down, the content is laid out on a wider line where long rows wrap into fewer
 * lines, so the page's height alone does not tell the scale: it is narrowed down between one that
 * surely fits and one that does not.
 */
double fittingScale(const QPaintDevice* device, const RegisterReportPdf::Content& content, QSizeF page)
{
    // Height on paper at a given scale: at 0.5 the rows are laid out on a line twice as wide, and
    // a layout 1200 points high then takes 600.
    auto heightAt = [&](double scale) { return scale * paint(nullptr, device, content, page.width() / scale); };
    const double needed = heightAt(1);
    if (needed <= page.height())
        return 1;
    double fits = page.height() / needed; // Laid out wider it needs no more lines than at full size.
    double tooLarge = 1;
    // Halves the gap between the two bounds eight times, leaving 1/256 of it: from 0.5 and 1 the
    // first try is 0.75 and the final gap is about 0.002. The lower bound is returned, not the
    // middle, because it is the one known to fit.
    for (int step = 0; step < 8; ++step) {
        const double scale = (fits + tooLarge) / 2;
        if (heightAt(scale) <= page.height())
            fits = scale;
        else
            tooLarge = scale;
    }
    return fits;
}

} // namespace

// Collects the printed rows without touching a device or the disk, so they can be checked without
// making a PDF. Sales and cash are always there; returns and movements only when they have rows.
RegisterReportPdf::Content RegisterReportPdf::content(const RegisterReportInput& input)
{
    Content content;
    content.title = QStringLiteral("Corte de caja — Korvel POS");
    const CashRegister& shift = input.shift;
    content.heading = {
        {QStringLiteral("Cajero"), input.openerName},
        {QStringLiteral("Caja/equipo"), shift.deviceId},
        {QStringLiteral("Apertura"), reportDateTime(shift.openedAt)},
        {QStringLiteral("Cierre"), shift.closedAt ? reportDateTime(*shift.closedAt) : QStringLiteral("Turno en curso")},
    };
    content.sections.push_back(salesSection(input.totals));
    content.sections.push_back(cashSection(input));
    if (!input.returns.empty()) {
        ReportSection returns {QStringLiteral("Devoluciones y cancelaciones"), ReportAccent::pink, {}};
        for (const RegisterReturnDetail& detail : input.returns) {
            const SaleReturn& row = detail.saleReturn;
            const QString dot = QStringLiteral(" · ");
            // Everything about the return is joined into one label, since paint does not draw the
            // detail text; a long label wraps.
            returns.lines.push_back({detail.saleFolio + dot + row.productNameSnapshot + QStringLiteral(" x")
                                         + formatQuantityValue(row.quantityReturned) + dot + row.reason + dot
                                         + detail.userName + dot + reportDateTime(row.createdAt),
                                     QLatin1Char('-') + Money::format(row.refundCents)});
        }
        content.sections.push_back(std::move(returns));
    }
    ReportSection movements {QStringLiteral("Movimientos de caja"), ReportAccent::purple, {}};
    for (const CashMovement& movement : input.movements) {
        // Refunds paid in cash are already a row of the cash section, so they are skipped here.
        if (movement.type == u"refund")
            continue;
        QString label = movement.type == u"cash_in" ? QStringLiteral("Entrada") : QStringLiteral("Salida");
        if (movement.reason && !movement.reason->isEmpty())
            label += QStringLiteral(" · ") + *movement.reason;
        movements.lines.push_back({label, Money::format(movement.amountCents)});
    }
    // Tested after the loop rather than on the input, because the input may hold nothing but
    // refunds.
    if (!movements.lines.empty())
        content.sections.push_back(std::move(movements));
    return content;
}

// Draws the content into memory and returns the finished file as bytes. The buffer is declared
// outside the inner block so that it outlives the writer, which is destroyed before the bytes are
// returned.
QByteArray RegisterReportPdf::render(const Content& content)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Korvel POS"));
        writer.setTitle(content.title);
        // The margins are in points, about 20 mm on each side, which leaves roughly 482 by 729
        // points to draw on.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(56.69, 56.69, 56.69, 56.69), QPageLayout::Point));
        // Set before anything is measured, since font heights and widths depend on the device's
        // resolution.
        writer.setResolution(72); // One device pixel per point.
        QPainter painter;
        if (!painter.begin(&writer))
            throw KorvelError(QStringLiteral("No se pudo generar el PDF."));
        // Only the size is used: the painter's origin is already at the corner inside the margins,
        // so drawing starts at 0.
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        const double scale = fittingScale(&writer, content, page.size());
        // The scale and the wider line belong together: at 0.8 the rows are laid out 602 units
        // wide and shrink back to the 482 points of the page.
        painter.scale(scale, scale);
        paint(&painter, &writer, content, page.width() / scale);
        painter.end();
    }
    return bytes;
}

// Saves the report of a shift and returns the path of the new file. The time is passed in by the
// caller and only names the file; it is not printed.
QString RegisterReportPdf::build(const RegisterReportInput& input, const QDateTime& now, const QString& documentsFolder)
{
    const QString folder = documentsFolderOr(documentsFolder) + QStringLiteral("/Korvel POS Cortes");
    // Rendered before the folder or file is touched, so a failure here leaves nothing behind on
    // disk.
    const QByteArray bytes = render(content(input));
    if (!QDir().mkpath(folder))
        throw KorvelError(QStringLiteral("No se pudo crear la carpeta ") + folder);
    // Named by local time to the second, for example corte_20250304_183005.pdf. A second report
    // within the same second gets the same name and replaces the first.
    const QString path = folder + QStringLiteral("/corte_")
        + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".pdf");
    // Must come before the open below, which empties whatever file is already at that path.
    DatabaseFileGuard::check(path);
    QFile file(path);
    // A short write counts as a failure too, as on a full disk, so the path is returned only when
    // all the bytes were accepted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw KorvelError(QStringLiteral("No se pudo guardar el PDF: ") + file.errorString());
    return path;
}

} // namespace korvel
