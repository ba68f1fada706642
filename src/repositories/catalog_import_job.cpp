#include "repositories/catalog_import_job.h"

#include "korvel_core_sql/sql_database.h"

namespace korvel {

void CatalogImportJob::start()
{
    loadWorkingState();
    if (hasNextChunk())
        _tuning.begin(_database.connection());
}

void CatalogImportJob::writeNextChunk()
{
    try {
        writeChunk();
    } catch (...) {
        // A failed chunk ends the import: nothing more will be written in bulk.
        _tuning.end();
        throw;
    }
}

CatalogImportResult CatalogImportJob::finish()
{
    _tuning.end();
    return summarize();
}

CatalogImportResult CatalogImportJob::runAll(const std::function<void()>& betweenChunks)
{
    start();
    while (hasNextChunk()) {
        writeNextChunk();
        if (betweenChunks)
            betweenChunks();
    }
    return finish();
}

} // namespace korvel
