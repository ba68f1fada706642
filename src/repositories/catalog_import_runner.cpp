/*
 * Drives one import as a chain of worker tasks, where the callback of each task queues the next,
 * so the job is never used by two tasks at once. The chain goes from begin() through writeChunk()
 * and afterChunk(), which repeat while chunks remain, to finish(); an error in a task leads to
 * fail() instead. The object deletes itself at either end.
 */
#include "repositories/catalog_import_runner.h"

#include <QTimer>

namespace korvel {

CatalogImportRunner::CatalogImportRunner(RepositoryRunner& runner, QObject* receiver, OnDone onDone,
                                         OnError onError)
    : _runner(runner)
    , _receiver(receiver)
    , _onDone(std::move(onDone))
    , _onError(std::move(onError))
{ }

void CatalogImportRunner::start(RepositoryRunner& runner, QObject* receiver, Prepare prepare, OnDone onDone,
                                OnError onError)
{
    // Owns itself until the import ends, so closing the screen does not stop it halfway.
    auto* self = new CatalogImportRunner(runner, receiver, std::move(onDone), std::move(onError));
    self->begin(std::move(prepare));
}

void CatalogImportRunner::begin(Prepare prepare)
{
    _runner
        .run([prepare = std::move(prepare)](Repositories& repositories) {
            std::shared_ptr<CatalogImportJob> job = prepare(repositories);
            job->start();
            return job;
        })
        .then(this,
              [this](const std::shared_ptr<CatalogImportJob>& job) {
                  _job = job;
                  if (_job->hasNextChunk())
                      writeChunk();
                  else
                      finish();
              })
        .orElse(this, [this](const KorvelError& error) { fail(error); });
}

void CatalogImportRunner::writeChunk()
{
    _runner
        .run([job = _job](Repositories&) {
            // The task holds its own share of the job, and asks for the next chunk right after
            // writing, so the answer travels back as a plain bool.
            job->writeNextChunk();
            return job->hasNextChunk();
        })
        .then(this, [this](bool more) { afterChunk(more); })
        .orElse(this, [this](const KorvelError& error) { fail(error); });
}

void CatalogImportRunner::afterChunk(bool more)
{
    // The pause also follows the last chunk, before the closing step.
    QTimer::singleShot(_job->pause(), this, [this, more] {
        if (more)
            writeChunk();
        else
            finish();
    });
}

void CatalogImportRunner::finish()
{
    _runner.run([job = _job](Repositories&) { return job->finish(); })
        .then(this,
              [this](const CatalogImportResult& result) {
                  // The pointer is null once the receiver is destroyed; the callback is then
                  // skipped, but the runner must still be deleted.
                  if (_receiver && _onDone)
                      _onDone(result);
                  // Deletion waits for the event loop because this callback still belongs to the
                  // object.
                  deleteLater();
              })
        .orElse(this, [this](const KorvelError& error) { fail(error); });
}

void CatalogImportRunner::fail(const KorvelError& error)
{
    if (_receiver && _onError)
        _onError(error);
    deleteLater();
}

} // namespace korvel
