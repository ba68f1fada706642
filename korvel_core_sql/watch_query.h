#pragma once

#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_worker.h"

#include <QObject>
#include <QSet>
#include <functional>

namespace korvel {

/**
 * A query that runs on the worker and runs again whenever a committed write touched one of its
 * tables; each result reaches the receiver on the UI thread. Lives as a child of the receiver, so it
 * stops with it. Writes that arrive while a run is in flight cause exactly one more run.
 */
class WatchQueryBase : public QObject
{
    Q_OBJECT

public:
    WatchQueryBase(DatabaseWorker& worker, QSet<QString> tables, QObject* receiver);

    /** Runs the query now, and again after every relevant change. */
    void start();

protected:
    virtual void runQuery() = 0;
    void queryFinished();
    DatabaseWorker& worker() { return _worker; }

private:
    void onTablesChanged(const TableChanges& changes);

    DatabaseWorker& _worker;
    QSet<QString> _tables;
    bool _running = false;
    bool _stale = false;
};

template <typename Result> class WatchQuery : public WatchQueryBase
{
public:
    WatchQuery(DatabaseWorker& worker, QSet<QString> tables, QObject* receiver, std::function<Result()> query,
               std::function<void(const Result&)> onResult, std::function<void(const KorvelError&)> onError)
        : WatchQueryBase(worker, std::move(tables), receiver)
        , _query(std::move(query))
        , _onResult(std::move(onResult))
        , _onError(std::move(onError))
    { }

protected:
    void runQuery() override
    {
        deliver(
            worker().submit(_query), this,
            [this](const Result& result) {
                _onResult(result);
                queryFinished();
            },
            [this](const KorvelError& error) {
                _onError(error);
                queryFinished();
            });
    }

private:
    std::function<Result()> _query;
    std::function<void(const Result&)> _onResult;
    std::function<void(const KorvelError&)> _onError;
};

/** Starts a watch of query over tables for receiver; returns it (owned by receiver). */
template <typename Result>
WatchQuery<Result>* watch(
    DatabaseWorker& worker, QSet<QString> tables, QObject* receiver, std::function<Result()> query,
    std::function<void(const Result&)> onResult,
    std::function<void(const KorvelError&)> onError = [](const KorvelError&) {})
{
    auto* watcher = new WatchQuery<Result>(worker, std::move(tables), receiver, std::move(query), std::move(onResult),
                                           std::move(onError));
    watcher->start();
    return watcher;
}

} // namespace korvel
