#pragma once

#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/watch_query.h"
#include "repositories/acting_party.h"
#include "repositories/repositories.h"

#include <functional>

namespace korvel {

/**
 * How screens and the LAN host reach the repositories: work is submitted to the database worker and
 * its result comes back on the UI thread.
 *
 *     services.db()
 *         .run([folio](Repositories& r) { return r.sales().checkoutTicket(folio); })
 *         .then(this, [this](const Sale& sale) { showSale(sale); })
 *         .orElse(this, [this](const KorvelError& error) { showError(error.message()); });
 *
 * The submitted function captures values (ids, texts, copies), never widgets: it runs later on the
 * worker. Without orElse() a failure reaches failures(), which the main window shows. See AsyncTask.
 *
 * Each call carries its acting party: the one the provider gives at the moment of submitting (on the
 * UI thread), or the one given to runAs(). The repositories see it for the whole call and only then.
 */
class RepositoryRunner
{
public:
    /** Gives who is acting now and on which register; called on the submitting thread. */
    using ActingProvider = std::function<ActingParty()>;

    RepositoryRunner(DatabaseWorker& worker, Repositories& repositories)
        : _worker(worker)
        , _repositories(repositories)
    { }

    void setActingProvider(ActingProvider provider) { _actingProvider = std::move(provider); }
    /** The party the provider gives now (nobody without a provider). */
    ActingParty currentActing() const { return _actingProvider ? _actingProvider() : ActingParty {}; }

    /** Runs fn(Repositories&) on the worker as the current acting party. */
    template <typename Fn> auto run(Fn fn) { return runAs(currentActing(), std::move(fn)); }

    /** Runs fn(Repositories&) on the worker as @p acting (for instance a request of another register). */
    template <typename Fn> auto runAs(ActingParty acting, Fn fn) -> AsyncTask<std::invoke_result_t<Fn&, Repositories&>>
    {
        return {_worker.submit(actingAs(std::move(acting), std::move(fn)), _priority), &_worker.failures()};
    }

    /**
     * This runner for the till's work, this register's or a remote one's: a sale, its ticket and its
     * lines, and the screens that show them. What it submits, its watches included, runs at
     * DatabaseWorker::Priority::Sale: a report being read steps aside for it however often it comes.
     */
    RepositoryRunner forTheTill() const
    {
        RepositoryRunner till(*this);
        till._priority = DatabaseWorker::Priority::Sale;
        return till;
    }

    /**
     * Runs the read fn(Repositories&) as run() does, stepping aside for work asked for while it runs
     * (DatabaseWorker::submitYielding): for a long report, so that a sale never waits for it.
     */
    template <typename Fn> auto runYielding(Fn fn) -> AsyncTask<std::invoke_result_t<Fn&, Repositories&>>
    {
        return {_worker.submitYielding(actingAs(currentActing(), std::move(fn))), &_worker.failures()};
    }

    /**
     * A watch query whose results reach receiver until it is destroyed. tables come from the ...Tables()
     * function that the repository declares beside the read the query calls. Without onError, failures
     * reach failures().
     */
    template <typename Result>
    WatchQuery<Result>* watch(QSet<QString> tables, QObject* receiver, std::function<Result(Repositories&)> query,
                              std::function<void(const Result&)> onResult,
                              std::function<void(const KorvelError&)> onError = {})
    {
        return korvel::watch<Result>(_worker, std::move(tables), receiver, bind(std::move(query)), std::move(onResult),
                                     std::move(onError), _priority);
    }

    /** As watch(), run only while @p widget (the receiver) is shown: nothing before it is first seen. */
    template <typename Result>
    WatchQuery<Result>* watchWhileShown(QSet<QString> tables, QObject* widget,
                                        std::function<Result(Repositories&)> query,
                                        std::function<void(const Result&)> onResult,
                                        std::function<void(const KorvelError&)> onError = {})
    {
        return korvel::watchWhileShown<Result>(_worker, std::move(tables), widget, bind(std::move(query)),
                                               std::move(onResult), std::move(onError), _priority);
    }

    /** Gives a watch a new query (a new search text, another user) without re-creating it. */
    template <typename Result>
    void rewatch(WatchQuery<Result>& watch, QSet<QString> tables, std::function<Result(Repositories&)> query)
    {
        watch.setQuery(std::move(tables), bind(std::move(query)));
    }

    DatabaseWorker& worker() { return _worker; }
    /** The application-wide sink of failures that had no error handler. */
    FailureSink& failures() { return _worker.failures(); }

private:
    template <typename Fn> auto actingAs(ActingParty acting, Fn fn)
    {
        return [fn = std::move(fn), acting = std::move(acting), repositories = &_repositories]() mutable {
            ActingScope scope(*repositories, acting);
            return fn(*repositories);
        };
    }

    template <typename Result> std::function<Result()> bind(std::function<Result(Repositories&)> query)
    {
        return [query = std::move(query), repositories = &_repositories] { return query(*repositories); };
    }

    /** Sets the acting party for one call and puts the previous one back after it, thrown or not. */
    class ActingScope
    {
    public:
        ActingScope(Repositories& repositories, ActingParty acting)
            : _repositories(repositories)
            , _previous(repositories.acting())
        {
            _repositories.setActing(std::move(acting));
        }
        ~ActingScope() { _repositories.setActing(std::move(_previous)); }
        ActingScope(const ActingScope&) = delete;
        ActingScope& operator=(const ActingScope&) = delete;

    private:
        Repositories& _repositories;
        ActingParty _previous;
    };

    DatabaseWorker& _worker;
    Repositories& _repositories;
    ActingProvider _actingProvider;
    DatabaseWorker::Priority _priority = DatabaseWorker::Priority::Normal;
};

} // namespace korvel
