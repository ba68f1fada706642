#pragma once

#include <QtGlobal>

namespace korvel {

/** The outcome of one catalogue import (configuration file or spreadsheet). */
struct CatalogImportResult
{
    int created = 0;
    int updated = 0;
    /** Lines left out because their product already existed (spreadsheet import only). */
    int skippedExisting = 0;
    /** Lines that could not be imported (no name, or no code in a spreadsheet). */
    int failed = 0;
    /** Products created as pending review because they look like one already there. */
    int sentToReview = 0;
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
