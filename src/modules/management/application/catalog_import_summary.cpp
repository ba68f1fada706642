#include "modules/management/application/catalog_import_summary.h"

#include <algorithm>
#include <cmath>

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
    const int more = result.failed - shown;
    if (shown > 0 && more > 0) {
        lines.push_back(
            {Kind::Failed,
             more == 1 ? QStringLiteral("y 1 renglón más.") : QStringLiteral("y %1 renglones más.").arg(more)});
    }
}

} // namespace

std::vector<CatalogImportSummaryLine> catalogImportSummaryLines(const CatalogImportResult& result)
{
    std::vector<CatalogImportSummaryLine> lines;
    const double seconds = result.durationSeconds();
    if (seconds > 0) {
        const QString time = seconds < 60 ? QString::number(seconds, 'f', 1) + QStringLiteral(" segs")
                                          : QString::number(seconds / 60.0, 'f', 1) + QStringLiteral(" min");
        lines.push_back({Kind::Time,
                         QStringLiteral("Tiempo exacto: ") + time + QStringLiteral(" (")
                             + QString::number(result.itemsPerSecond(), 'f', 0) + QStringLiteral(" prod/seg)")});
    }
    lines.push_back({Kind::Created, QString::number(result.created) + QStringLiteral(" productos nuevos creados")});
    if (result.updated > 0)
        lines.push_back({Kind::Updated, QString::number(result.updated) + QStringLiteral(" productos actualizados")});
    if (result.skippedExisting > 0) {
        lines.push_back({Kind::Skipped,
                         QString::number(result.skippedExisting)
                             + QStringLiteral(" omitidos: ya tenías un producto con el mismo código "
                                              "(no se tocó nada suyo)")});
    }
    if (result.failed > 0) {
        lines.push_back({Kind::Failed,
                         QString::number(result.failed)
                             + QStringLiteral(" renglones no se pudieron importar (sin código, nombre o "
                                              "precio)")});
        appendNamedFailures(result, lines);
    }
    if (result.sentToReview > 0) {
        lines.push_back({Kind::Review,
                         QString::number(result.sentToReview)
                             + QStringLiteral(" se parecen a productos que ya tenías: quedaron en "
                                              "\"Artículos por revisar\" (Configuración) para que "
                                              "decidas si son duplicados")});
    }
    return lines;
}

QString catalogFileName(const QDateTime& now)
{
    return QStringLiteral("catalogo_config_") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".kvc");
}

} // namespace korvel
