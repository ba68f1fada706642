/*
 * Turns the counters of a finished catalog import into the ordered lines shown to the owner, and
 * builds the export file name. catalogImportSummaryLines() appends one line per outcome and leaves
 * out those with nothing to tell, using timeText() for the duration and appendNamedFailures() for
 * individual rows. The order of the appends is the order on screen. The result is only read, and
 * nothing is kept between calls.
 */
#include "modules/management/application/catalog_import_summary.h"

#include "core/utils/counted_text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvel {

using Kind = CatalogImportSummaryLine::Kind;

namespace {

/** The first failed lines by number and reason, and how many more failed, so the owner can mend the file. */
void appendNamedFailures(const CatalogImportResult& result, std::vector<CatalogImportSummaryLine>& lines)
{
    constexpr int Shown = 5;
    const int shown = std::min(Shown, int(result.failures.size()));
    for (int i = 0; i < shown; ++i) {
        const CatalogImportFailure& failure = result.failures[size_t(i)];
        lines.push_back({Kind::Failed, QStringLiteral("Línea %1: %2").arg(failure.line).arg(failure.reason)});
    }
    // Counts from result.failed, not from the list, so failures without a stored reason are
    // included too. With 12 failed and 12 listed, 5 are named and the last line speaks of 7 more.
    // If none is listed, that line is dropped because it would continue nothing.
    const int more = result.failed - shown;
    if (shown > 0 && more > 0) {
        lines.push_back(
            {Kind::Failed,
             QStringLiteral("y ")
                 + CountedText::of(more, QStringLiteral("renglón más."), QStringLiteral("renglones más."))});
    }
}

/** The time line, or nothing when the time would read as zero: a rate beside "0.0 segs" means nothing. */
std::optional<QString> timeText(const CatalogImportResult& result)
{
    const double seconds = result.durationSeconds();
    const QString time = seconds < 60 ? QString::number(seconds, 'f', 1) + QStringLiteral(" segs")
                                      : QString::number(seconds / 60.0, 'f', 1) + QStringLiteral(" min");
    // One decimal is shown, so 0.04 seconds would print as "0.0". From 60 seconds on the value is
    // divided: 90 seconds reads "1.5 min".
    if (seconds < 0.05)
        return std::nullopt;
    QString text = QStringLiteral("Tiempo exacto: ") + time;
    // A rate below one product per second would read "0 prod/seg": leave it out.
    const double rate = std::round(result.itemsPerSecond());
    // The test uses the rounded rate, the same number that is printed: 0.6 rounds to 1 and is
    // shown, 0.4 rounds to 0 and is left out.
    if (rate >= 1)
        text += QStringLiteral(" (") + QString::number(rate, 'f', 0) + QStringLiteral(" prod/seg)");
    return text;
}

} // namespace

std::vector<CatalogImportSummaryLine> catalogImportSummaryLines(const CatalogImportResult& result)
{
    std::vector<CatalogImportSummaryLine> lines;
    if (const std::optional<QString> time = timeText(result))
        lines.push_back({Kind::Time, *time});
    // Added even for zero, so the summary always has at least one line.
    lines.push_back({Kind::Created,
                     CountedText::of(result.created, QStringLiteral("producto nuevo creado"),
                                     QStringLiteral("productos nuevos creados"))});
    if (result.updated > 0) {
        lines.push_back({Kind::Updated,
                         CountedText::of(result.updated, QStringLiteral("producto actualizado"),
                                         QStringLiteral("productos actualizados"))});
    }
    if (result.skippedExisting > 0) {
        lines.push_back({Kind::Skipped,
                         CountedText::of(result.skippedExisting, QStringLiteral("omitido"), QStringLiteral("omitidos"))
                             + QStringLiteral(": ya tenías un producto con el mismo código "
                                              "(no se tocó nada suyo)")});
    }
    if (result.failed > 0) {
        lines.push_back({Kind::Failed,
                         CountedText::of(result.failed, QStringLiteral("renglón no se pudo"),
                                         QStringLiteral("renglones no se pudieron"))
                             + QStringLiteral(" importar (sin código, nombre o precio)")});
        // Must follow the total directly, as the named rows are its details and share its kind.
        appendNamedFailures(result, lines);
    }
    if (result.sentToReview > 0) {
        lines.push_back({Kind::Review,
                         QString::number(result.sentToReview)
                             + CountedText::choose(result.sentToReview,
                                                   QStringLiteral(" se parece a productos que ya "
                                                                  "tenías: quedó"),
                                                   QStringLiteral(" se parecen a productos que ya "
                                                                  "tenías: quedaron"))
                             + QStringLiteral(" en \"Artículos por revisar\" (Configuración) para "
                                              "que decidas si son duplicados")});
    }
    return lines;
}

// The time goes down to the second, so exports made in different seconds get different names:
// 14:07:09 local time ends in "_140709.kvc".
QString catalogFileName(const QDateTime& now)
{
    return QStringLiteral("catalogo_config_") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".kvc");
}

} // namespace korvel
