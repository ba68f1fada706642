#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace korvel {

/** A line of the file that could not be imported, and why, in Spanish. */
struct CatalogImportFailure
{
    /** The line of the file, counted from 1 (the header is line 1). */
    int line = 0;
    QString reason;

    bool operator==(const CatalogImportFailure&) const = default;
};

/** The outcome of one catalogue import (configuration file or spreadsheet). */
struct CatalogImportResult
{
    static constexpr int MaxNamedFailures = 50;

    int created = 0;
    int updated = 0;
    /** Lines left out because their product already existed (spreadsheet import only). */
    int skippedExisting = 0;
    /** Lines that could not be imported (no name, or no code in a spreadsheet). */
    int failed = 0;
    /** Products created as pending review because they look like one already there. */
    int sentToReview = 0;
    /**
     * The first MaxNamedFailures failed lines with their reasons, in file order (of a spreadsheet, only the
     * rows refused for their stock).
     */
    std::vector<CatalogImportFailure> failures;
    /** Time taken, in microseconds. */
    qint64 durationMicroseconds = 0;

    /** The duration's whole milliseconds divided by 1,000. */
    double durationSeconds() const { return double(durationMicroseconds / 1000) / 1000.0; }
    /** (created + updated + skipped) per second; 0 when no time was measured. */
    double itemsPerSecond() const
    {
        const double seconds = durationSeconds();
        return seconds > 0 ? double(created + updated + skippedExisting) / seconds : 0.0;
    }

    bool operator==(const CatalogImportResult&) const = default;
};

} // namespace korvel
