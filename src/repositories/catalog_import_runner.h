#pragma once

#include "repositories/catalog_import_job.h"
#include "repositories/repository_runner.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace korvel {

/**
 * Runs a catalogue import the way the screens do: the job is prepared and started in one worker task,
 * then each chunk is its own task, with the job's pause on the event loop after each, so a sale or a
 * network request runs between chunks; then the closing step.
 *
 *     CatalogImportRunner::start(services.db(), this,
 *         [path, options](Repositories& r) { return r.catalogTransfer().prepareConfigurationCsv(path, options); },
 *         [this](const CatalogImportResult& result) { showSummary(result); },
 *         [this](const KorvelError& error) { showError(error.message()); });
 *
 * The import goes on to its end when @p receiver is destroyed meanwhile; only the answer is dropped.
 * A failure (of the file check or of a chunk) ends the import; chunks already written stay.
 */
class CatalogImportRunner : public QObject
{
    Q_OBJECT

public:
    using Prepare = std::function<std::unique_ptr<CatalogImportJob>(Repositories&)>;
    using OnDone = std::function<void(const CatalogImportResult&)>;
    using OnError = std::function<void(const KorvelError&)>;

    /** Starts the import; the answer reaches @p receiver's thread through one of the two callbacks. */
    static void start(RepositoryRunner& runner, QObject* receiver, Prepare prepare, OnDone onDone, OnError onError);

private:
    CatalogImportRunner(RepositoryRunner& runner, QObject* receiver, OnDone onDone, OnError onError);

    void begin(Prepare prepare);
    void writeChunk();
    void afterChunk(bool more);
    void finish();
    void fail(const KorvelError& error);

    RepositoryRunner& _runner;
    QPointer<QObject> _receiver;
    OnDone _onDone;
    OnError _onError;
    std::shared_ptr<CatalogImportJob> _job;
};

} // namespace korvel
