#pragma once

#include "modules/cash_register/application/register_report.h"

#include <QDateTime>
#include <QString>

namespace korvel {

/**
 * The closing report of one shift as a one-page A4 PDF: heading, sales of the shift, cash, returns and
 * cash movements. Unlike the screen it takes the difference as stored at closing and writes movement
 * amounts without a sign.
 */
class RegisterReportPdf
{
public:
    /** The title and then the sections of the PDF, as rows (what build() draws). */
    struct Content
    {
        QString title;
        std::vector<ReportLine> heading;
        std::vector<ReportSection> sections;
    };

    /** The rows of the report of @p input; its expectedCash is the caller's (0 when absent). */
    static Content content(const RegisterReportInput& input);

    /** The PDF bytes of @p content: one A4 page, 2 cm margins; long content is scaled down to fit. */
    static QByteArray render(const Content& content);

    /**
     * Writes the report to "corte_<yyyyMMdd_HHmmss>.pdf" (local time @p now) in "Korvel POS Cortes"
     * under @p documentsFolder (the user's Documents folder when empty), creating the folder, replacing
     * a file of the same name, and answers the path. Throws KorvelError when it cannot be written.
     */
    static QString build(const RegisterReportInput& input, const QDateTime& now = QDateTime::currentDateTime(),
                         const QString& documentsFolder = {});
};

} // namespace korvel
