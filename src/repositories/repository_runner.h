#pragma once

#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/watch_query.h"
#include "repositories/repositories.h"

namespace korvel {

/**
 * How screens and the LAN host reach the repositories: work is submitted to the database worker and
 * its result comes back on the UI thread (see deliver()).
 *
 *     deliver(services.db().run([](Repositories& r) { return r.sales().checkoutTicket(...); }), this,
 *             [this](const Sale& sale) { ... }, [this](const KorvelError& e) { showError(e.message()); });
 */
class RepositoryRunner
{
public:
    RepositoryRunner(DatabaseWorker& worker, Repositories& repositories)
        : _worker(worker)
        , _repositories(repositories)
    { }

    template <typename Fn> auto run(Fn fn)
    {
        return _worker.submit(
            [fn = std::move(fn), repositories = &_repositories]() mutable { return fn(*repositories); });
    }

    /** A watch query over tables whose results reach receiver until it is destroyed. */
    template <typename Result>
    WatchQuery<Result>* watch(
        QSet<QString> tables, QObject* receiver, std::function<Result(Repositories&)> query,
        std::function<void(const Result&)> onResult,
        std::function<void(const KorvelError&)> onError = [](const KorvelError&) {})
    {
        return korvel::watch<Result>(
            _worker, std::move(tables), receiver,
            [query = std::move(query), repositories = &_repositories] { return query(*repositories); },
            std::move(onResult), std::move(onError));
    }

    DatabaseWorker& worker() { return _worker; }

private:
    DatabaseWorker& _worker;
    Repositories& _repositories;
};

} // namespace korvel
