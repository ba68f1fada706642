#pragma once

#include "repositories/catalog_import_result.h"

#include <chrono>
#include <functional>

namespace korvel {

/**
 * One checked import waiting to be written, chunk by chunk. The file or text was read and checked as a
 * whole when the job was made, so a malformed file fails before anything is written. Every step runs on
 * the database worker, one after the other:
 *
 *     start();                  // loads what the lines are matched against
 *     while (hasNextChunk())
 *         writeNextChunk();     // one transaction each; pause() after each lets other work run
 *     finish();                 // the summary audit row and the counts
 *
 * A chunk that fails is rolled back and ends the import; chunks already written stay. CatalogImportRunner
 * (application services) drives a job with the pause on the event loop, as the screens do; runAll() runs
 * it at once on the calling thread.
 */
class CatalogImportJob
{
public:
    virtual ~CatalogImportJob() = default;

    /** Loads the working state from the database. */
    virtual void start() = 0;
    /** Whether a chunk is left to write. */
    virtual bool hasNextChunk() const = 0;
    /** Writes the next chunk in one transaction. */
    virtual void writeNextChunk() = 0;
    /** Writes the closing audit row (its failure is ignored) and answers the counts with the time taken. */
    virtual CatalogImportResult finish() = 0;
    /** How long to give other work after each chunk. */
    virtual std::chrono::milliseconds pause() const = 0;

    /** Runs every step now, calling @p betweenChunks after each chunk when given. */
    CatalogImportResult runAll(const std::function<void()>& betweenChunks = {})
    {
        start();
        while (hasNextChunk()) {
            writeNextChunk();
            if (betweenChunks)
                betweenChunks();
        }
        return finish();
    }
};

} // namespace korvel
