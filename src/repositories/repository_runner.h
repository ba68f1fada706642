#pragma once

#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/read_pool.h"
#include "korvel_core_sql/watch_query.h"
#include "repositories/acting_party.h"
#include "repositories/read_repositories.h"
#include "repositories/repositories.h"

#include <functional>
#include <memory>

namespace korvel {

/**
 * How screens and the LAN host reach the repositories: a write is submitted to the writer (the database
 * worker), a read that is not part of a write to the read pool, and the result comes back on the UI
 * thread.
 *
 *     services.db()
 *         .run([folio](Repositories& r) { return r.sales().checkoutTicket(folio); })
 *         .then(this, [this](const Sale& sale) { showSale(sale); })
 *         .orElse(this, [this](const KorvelError& error) { showError(error.message()); });
 *
 *     services.db()
 *         .read([from, to](Repositories& r) { return r.reports().profitSummary(from, to); })
 *         .then(this, [this](const ProfitSummary& summary) { show(summary); });
 *
 * run() is for writes, and for the reads that decide a write (they go inside it); read() and the
 * watches run on a read thread's read-only connection, one snapshot each, and never hold a write: what
 * they try to write fails. read() and the watches are for what a person at the screen waits for; a read
 * that takes seconds and that nobody watches line by line (a backup, an export, what a peer downloads,
 * a report or a history over a year) is a readBulk(), which never keeps the others waiting (ReadKind).
 * The submitted function captures values (ids, texts, copies), never widgets: it runs later on another
 * thread. Without orElse() a failure reaches failures(), which the main window shows. See AsyncTask.
 *
 * Each call carries its acting party: the one the provider gives at the moment of submitting (on the
 * UI thread), or the one given to runAs() or readAs(). The repositories see it for the whole call and
 * only then.
 */
class RepositoryRunner
{
public:
    /** Gives who is acting now and on which register; called on the submitting thread. */
    using ActingProvider = std::function<ActingParty()>;

    RepositoryRunner(DatabaseWorker& worker, ReadPool& reads, Repositories& repositories)
        : _worker(worker)
        , _reads(reads)
        , _repositories(repositories)
        , _readRepositories(std::make_shared<ReadRepositories>(repositories.context()))
    { }

    void setActingProvider(ActingProvider provider) { _actingProvider = std::move(provider); }
    /** The party the provider gives now (nobody without a provider). */
    ActingParty currentActing() const { return _actingProvider ? _actingProvider() : ActingParty {}; }

    /** Runs fn(Repositories&) on the writer as the current acting party. */
    template <typename Fn> auto run(Fn fn) { return runAs(currentActing(), std::move(fn)); }

    /** Runs fn(Repositories&) on the writer as @p acting (for instance a request of another register). */
    template <typename Fn> auto runAs(ActingParty acting, Fn fn) -> AsyncTask<std::invoke_result_t<Fn&, Repositories&>>
    {
        return {_worker.submit(actingAs(_repositories, std::move(acting), std::move(fn))), &_worker.failures()};
    }

    /** Runs the read fn(Repositories&) on the read pool, in one snapshot, as the current acting party. */
    template <typename Fn> auto read(Fn fn) { return readAs(currentActing(), std::move(fn)); }

    /** As read(), as @p acting. */
    template <typename Fn> auto readAs(ActingParty acting, Fn fn) -> AsyncTask<std::invoke_result_t<Fn&, Repositories&>>
    {
        return {_reads.submit(onReadThread(std::move(acting), std::move(fn))), &_worker.failures()};
    }

    /** As read(), for a bulk read (ReadKind::Bulk): it runs after the interactive reads queued with it. */
    template <typename Fn> auto readBulk(Fn fn) { return readBulkAs(currentActing(), std::move(fn)); }

    /** As readBulk(), as @p acting. */
    template <typename Fn>
    auto readBulkAs(ActingParty acting, Fn fn) -> AsyncTask<std::invoke_result_t<Fn&, Repositories&>>
    {
        return {_reads.submit(onReadThread(std::move(acting), std::move(fn)), ReadKind::Bulk), &_worker.failures()};
    }

    /**
     * A write that needs slow work first (a PIN's key derivation): derive(Repositories&) runs on a read
     * thread, then write(Repositories&, const Derived&) on the writer with what derive answered, both as
     * @p acting. The writer only stores, so no other register's sale waits for the derivation. What derive
     * read may be outdated by then: write decides again on the rows as they are. A failure of derive is the
     * task's failure and write does not run.
     */
    template <typename Derive, typename Write> auto deriveThenRunAs(ActingParty acting, Derive derive, Write write)
    {
        using Derived = std::invoke_result_t<Derive&, Repositories&>;
        using Result = std::invoke_result_t<Write&, Repositories&, const Derived&>;
        QFuture<Result> written
            = _reads.submit(onReadThread(acting, std::move(derive)))
                  .then(QtFuture::Launch::Sync,
                        [worker = &_worker, repositories = &_repositories, acting, write,
                         lane = WorkLane::current()](const Derived& derived) {
                            return worker->submit(actingAs(*repositories, acting,
                                                           [write, derived](Repositories& r) { return write(r, derived); }),
                                                  lane);
                        })
                  .unwrap();
        return AsyncTask<Result>(std::move(written), &_worker.failures());
    }

    /** As deriveThenRunAs(), as the current acting party. */
    template <typename Derive, typename Write> auto deriveThenRun(Derive derive, Write write)
    {
        return deriveThenRunAs(currentActing(), std::move(derive), std::move(write));
    }

    /**
     * As readBulk(), for a read that is one statement which must run outside a transaction (ReadPool::
     * submitStatement): the copy of the file that a backup makes.
     */
    template <typename Fn> auto readStatement(Fn fn) -> AsyncTask<std::invoke_result_t<Fn&, Repositories&>>
    {
        return {_reads.submitStatement(onReadThread(currentActing(), std::move(fn))), &_worker.failures()};
    }

    /**
     * A watch query whose results reach receiver until it is destroyed; it runs on the read pool. tables
     * come from the ...Tables() function that the repository declares beside the read the query calls.
     * Without onError, failures reach failures(). WatchOn::Writer only for the product search (see
     * WatchOn).
     */
    template <typename Result>
    WatchQuery<Result>* watch(QSet<QString> tables, QObject* receiver, std::function<Result(Repositories&)> query,
                              std::function<void(const Result&)> onResult,
                              std::function<void(const KorvelError&)> onError = {}, WatchOn on = WatchOn::ReadPool)
    {
        return korvel::watch<Result>(_reads, std::move(tables), receiver,
                                     on == WatchOn::Writer ? onWriter(std::move(query)) : bind(std::move(query)),
                                     std::move(onResult), std::move(onError), on);
    }

    /** As watch(), run only while @p widget (the receiver) is shown: nothing before it is first seen. */
    template <typename Result>
    WatchQuery<Result>* watchWhileShown(QSet<QString> tables, QObject* widget,
                                        std::function<Result(Repositories&)> query,
                                        std::function<void(const Result&)> onResult,
                                        std::function<void(const KorvelError&)> onError = {})
    {
        return korvel::watchWhileShown<Result>(_reads, std::move(tables), widget, bind(std::move(query)),
                                               std::move(onResult), std::move(onError));
    }

    /** Gives a watch a new query (a new search text, another user) without re-creating it. */
    template <typename Result>
    void rewatch(WatchQuery<Result>& watch, QSet<QString> tables, std::function<Result(Repositories&)> query)
    {
        watch.setQuery(std::move(tables),
                       watch.on() == WatchOn::Writer ? onWriter(std::move(query)) : bind(std::move(query)));
    }

    DatabaseWorker& worker() { return _worker; }
    ReadPool& reads() { return _reads; }
    /** The application-wide sink of failures that had no error handler. */
    FailureSink& failures() { return _worker.failures(); }

private:
    template <typename Fn> static auto actingAs(Repositories& repositories, ActingParty acting, Fn fn)
    {
        return [fn = std::move(fn), acting = std::move(acting), repositories = &repositories]() mutable {
            ActingScope scope(*repositories, acting);
            return fn(*repositories);
        };
    }

    /** fn(Repositories&) on the calling read thread's own repositories, as @p acting. */
    template <typename Fn> auto onReadThread(ActingParty acting, Fn fn)
    {
        return [fn = std::move(fn), acting = std::move(acting), readRepositories = _readRepositories]() mutable {
            Repositories& repositories = readRepositories->forThisThread();
            ActingScope scope(repositories, acting);
            return fn(repositories);
        };
    }

    /** A watch's query run on the writer, on the writer's repositories. */
    template <typename Result> std::function<Result()> onWriter(std::function<Result(Repositories&)> query)
    {
        return [query = std::move(query), repositories = &_repositories] { return query(*repositories); };
    }

    /** A watch's query, on the repositories of the read thread that runs it. */
    template <typename Result> std::function<Result()> bind(std::function<Result(Repositories&)> query)
    {
        return [query = std::move(query), readRepositories = _readRepositories] {
            return query(readRepositories->forThisThread());
        };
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
    ReadPool& _reads;
    Repositories& _repositories;
    std::shared_ptr<ReadRepositories> _readRepositories;
    ActingProvider _actingProvider;
};

} // namespace korvel
