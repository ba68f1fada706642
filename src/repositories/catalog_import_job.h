#pragma once

#include "korvel_core_sql/bulk_write_tuning.h"
#include "repositories/catalog_import_result.h"

#include <chrono>
#include <functional>

namespace korvel {

class SqlDatabase;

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
 * From start() until finish() or a failed chunk the connection writes with BulkWriteTuning.
 *
 * A chunk that fails is rolled back and ends the import; chunks already written stay. CatalogImportRunner
 * (application services) drives a job with the pause on the event loop, as the screens do; runAll() runs
 * it at once on the calling thread.
 */
class CatalogImportJob
{
public:
    explicit CatalogImportJob(SqlDatabase& database)
        : _database(database)
    { }
    virtual ~CatalogImportJob() = default;

    /** Loads the working state from the database. */
    void start();
    /** Whether a chunk is left to write. */
    virtual bool hasNextChunk() const = 0;
    /** Writes the next chunk in one transaction. */
    void writeNextChunk();
    /** Writes the closing audit row (its failure is ignored) and answers the counts with the time taken. */
    CatalogImportResult finish();
    /** How long to give other work after each chunk. */
    virtual std::chrono::milliseconds pause() const = 0;

    /** Runs every step now, calling @p betweenChunks after each chunk when given. */
    CatalogImportResult runAll(const std::function<void()>& betweenChunks = {});

protected:
    virtual void loadWorkingState() = 0;
    virtual void writeChunk() = 0;
    virtual CatalogImportResult summarize() = 0;

private:
    SqlDatabase& _database;
    BulkWriteTuning _tuning;
};

} // namespace korvel
