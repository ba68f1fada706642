#pragma once

#include "repositories/reports_repository.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace korvel {

/**
 * The CSV report of a date range: the profit, the best sellers and the cashiers, as the reports screen
 * has them loaded. UTF-8 without a byte-order mark, comma separated, every line ended by one line feed.
 * Every free text (names, dates) passes through cell(), which keeps a spreadsheet from reading it as a
 * formula.
 */
class ReportCsv
{
public:
    /** What goes into the file; @p to is the range's exclusive end, written as is. */
    struct Input
    {
        QDateTime from;
        QDateTime to;
        ProfitSummary profit;
        std::vector<TopSellingProduct> topProducts;
        std::vector<CashierPerformance> cashiers;
    };

    /**
     * A text as a cell: an apostrophe before a value whose first non-blank character is "=", "+", "-"
     * or "@"; then enclosed in double quotes (inner ones doubled) when it holds a comma, a double quote,
     * a line feed or a carriage return (a lone carriage return is a row break to spreadsheet programs).
     */
    static QString cell(const QString& text);
    /** Cents as pesos with two decimals and a point, no sign or grouping: 123456 gives 1234.56, −5 gives -0.05. */
    static QString pesos(qint64 cents);
    /** The local calendar date as year-MM-dd (2025-03-07). */
    static QString dateOnly(const QDateTime& value);

    /** The whole file text. */
    static QString content(const Input& input);

    /**
     * Writes the report to "reporte_<yyyyMMdd_HHmmss>.csv" (local time @p now) in "Korvel POS Reportes"
     * under @p documentsFolder (the user's Documents folder when empty), creating the folders and
     * replacing a file of the same name, and answers the path. The file appears whole or not at all.
     * Throws KorvelError when it cannot be written.
     */
    static QString write(const Input& input, const QDateTime& now = QDateTime::currentDateTime(),
                         const QString& documentsFolder = {});
};

} // namespace korvel
