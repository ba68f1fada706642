#pragma once

#include "repositories/catalog_import_result.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace korvel {

/** One line of the import summary: what its icon stands for and its text. */
struct CatalogImportSummaryLine
{
    enum class Kind
    {
        Time,
        Created,
        Updated,
        Skipped,
        Failed,
        Review
    };
    Kind kind;
    QString text;

    bool operator==(const CatalogImportSummaryLine&) const = default;
};

/**
 * The lines of "Importación terminada" in order: the time (only when it reads as more than zero, seconds
 * below a minute, minutes from then on, with the products per second when at least one), the created count
 * always, then updated, skipped, failed and sent-to-review counts when above 0, each in singular or plural.
 */
std::vector<CatalogImportSummaryLine> catalogImportSummaryLines(const CatalogImportResult& result);

/** The suggested export name: catalogo_config_yyyyMMdd_HHmmss.kvc in local time. */
QString catalogFileName(const QDateTime& now);

} // namespace korvel
