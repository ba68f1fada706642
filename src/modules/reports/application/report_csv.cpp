/*
 * Turns report figures already loaded into CSV text and saves it as a file. content() builds the
 * text line by line, passing names and dates through cell() and money through pesos(), and write()
 * encodes that text and stores it under a name taken from the given time. Nothing here queries
 * data or keeps state between calls, so the caller must hand over a complete Input.
 */
#include "modules/reports/application/report_csv.h"

#include "core/catalog/decimal_text.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_errors/korvel_error.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace korvel {

namespace {

// U+FEFF is not a space to QChar::isSpace(), so it is named here; otherwise a name starting with
// it and then "=" would pass as plain text.
bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

QString lineOf(const QStringList& cells)
{
    return cells.join(QLatin1Char(',')) + QLatin1Char('\n');
}

} // namespace

QString ReportCsv::cell(const QString& text)
{
    QString value = text;
    // A text that is empty or all blanks has no first visible character and gets no apostrophe.
    const auto firstVisible = std::find_if_not(text.cbegin(), text.cend(), isBlank);
    if (firstVisible != text.cend()) {
        const QChar first = *firstVisible;
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@')
            value.prepend(QLatin1Char('\''));
    }
    // The apostrophe is already in place, so it lands inside the quotes: =A,B becomes "'=A,B".
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too.
    if (value.contains(u',') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r')) {
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

QString ReportCsv::pesos(qint64 cents)
{
    // Integer arithmetic, so every 64-bit amount is exact; the magnitude is taken unsigned.
    const quint64 magnitude = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    // The sign is written apart because the whole part of −5 cents is 0, which carries no minus.
    // The remainder is padded to two digits, so 5 reads 05.
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString ReportCsv::dateOnly(const QDateTime& value)
{
    const QDate date = value.toLocalTime().date();
    return QString::number(date.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
        + QLatin1Char('-') + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString ReportCsv::content(const Input& input)
{
    const ProfitSummary& profit = input.profit;
    const std::optional<double> margin = profit.marginPercent();
    QString text;
    text += lineOf({QStringLiteral("Reporte detallado Korvel POS")});
    text += lineOf({QStringLiteral("Del"), cell(dateOnly(input.from))});
    text += lineOf({QStringLiteral("Al"), cell(dateOnly(input.to))});
    text += QLatin1Char('\n');
    text += lineOf({QStringLiteral("Ganancia")});
    // The commas are already in the text: a list of one cell is joined unchanged, so this still
    // gives five columns.
    text += lineOf({QStringLiteral("Ingresos,Costo,Ganancia,Margen %,Renglones sin costo capturado")});
    // QString::number writes a decimal point whatever the system locale, so a margin cannot split
    // into two cells. A margin without a value is written as N/D.
    text += lineOf({pesos(profit.revenueCents), pesos(profit.costCents), pesos(profit.revenueCents - profit.costCents),
                    margin ? QString::number(*margin, 'f', 1) : QStringLiteral("N/D"),
                    QString::number(profit.itemsWithoutCost)});
    text += QLatin1Char('\n');
    text += lineOf({QStringLiteral("Productos más vendidos")});
    text += lineOf({QStringLiteral("Producto,Cantidad,Ingresos")});
    for (const TopSellingProduct& product : input.topProducts)
        text += lineOf({cell(product.productName), decimalText(product.quantitySold), pesos(product.revenueCents)});
    text += QLatin1Char('\n');
    text += lineOf({QStringLiteral("Desempeño por cajero")});
    text += lineOf({QStringLiteral("Cajero,Ventas,Ingresos")});
    for (const CashierPerformance& cashier : input.cashiers)
        text += lineOf({cell(cashier.cashierName), QString::number(cashier.salesCount), pesos(cashier.revenueCents)});
    return text;
}

QString ReportCsv::write(const Input& input, const QDateTime& now, const QString& documentsFolder)
{
    const QString documents = documentsFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : documentsFolder;
    if (documents.isEmpty())
        throw KorvelError(QStringLiteral("No se encontró la carpeta Documentos."));
    const QByteArray bytes = content(input).toUtf8(); // QString::toUtf8 writes no byte-order mark
    const QString folder = documents + QStringLiteral("/Korvel POS Reportes");
    if (!QDir().mkpath(folder))
        throw KorvelError(QStringLiteral("No se pudo crear la carpeta ") + folder);
    const QString path = folder + QStringLiteral("/reporte_")
        + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".csv");
    // Runs before the file is opened, so an exception from it leaves nothing written at this path.
    DatabaseFileGuard::check(path);
    QSaveFile file(path);
    // The bytes go to a temporary file that commit() renames into place. A short write counts as a
    // failure; without a commit the temporary file is discarded and an earlier report of that name
    // stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw KorvelError(QStringLiteral("No se pudo guardar el archivo: ") + file.errorString());
    return path;
}

} // namespace korvel
