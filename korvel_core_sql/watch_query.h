#pragma once

#include "korvel_core_sql/async_task.h"
#include "korvel_core_sql/read_pool.h"
#include "korvel_core_sql/read_stop.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

namespace korvel {

/** Where a watch runs its query. */
enum class WatchOn
{
    /** A read thread: one snapshot, never holding a write. */
    ReadPool,
    /**
     * The writer, between writes: only for a read served from memory that the writer's connection keeps
     * fresh as it writes (the product search's index), which a read connection would build anew after
     * every commit.
     */
    Writer,
};

/**
 * A query that runs on the read pool and runs again whenever a committed write touched one of its
 * tables; each result reaches the receiver on the UI thread. A run begins after the commit that called for
 * it was announced, so it reads that commit. Lives as a child of the receiver, so it
 * stops with it. Writes that arrive while a run is in flight cause exactly one more run.
 *
 * The receiver may delete the watch, or give it a new query, from inside its own callback: the watch
 * touches nothing of itself once it is gone, and the answer of a replaced query is never delivered.
 */
class WatchQueryBase : public QObject
{
    Q_OBJECT

public:
    WatchQueryBase(ReadPool& reads, QSet<QString> tables, QObject* receiver, WatchOn on = WatchOn::ReadPool);
    /** A run still in flight is stopped: nobody takes its answer. */
    ~WatchQueryBase() override;

    /** Runs the query now, and again after every relevant change. */
    void start();
    /** The tables whose changes run the query again. */
    const QSet<QString>& tables() const { return _tables; }
    /** Where its query runs. */
    WatchOn on() const { return _on; }

    /**
     * From now on changes run the query only while @p widget is shown: while it is hidden (its page
     * behind another, its tab not selected) a change only marks the answer out of date, and the query
     * runs once when the widget is shown again. A screen kept alive behind the till so never keeps the
     * read threads busy with reads nobody sees. @p widget is a QWidget (its "visible" property and its
     * Show and Hide events are read), usually the receiver.
     */
    void pauseWhileHidden(QObject* widget);
    /**
     * Runs the query now when @p widget is shown, else the first time it is shown; from then on as
     * pauseWhileHidden(). A page built behind others reads nothing until it is seen.
     */
    void startWhenShown(QObject* widget);

    /**
     * Stops the run in flight, if any (ReadStop): its statements fail and its read thread moves on. For
     * a caller about to replace the query, whose old answer it no longer wants.
     */
    void stopRun() { _stop->stop(); }

protected:
    virtual void runQuery(quint64 generation) = 0;
    /** Starts using new tables (with a new query): answers of the previous one are dropped. */
    void replaceTables(QSet<QString> tables);
    /**
     * Bookkeeping for an answer of run @p generation; true when it is to be handed to the receiver,
     * false for the answer of a replaced query (the current one then runs).
     */
    bool answerArrived(quint64 generation);
    /** After the receiver had the answer, with the watch still alive: one more run if changes came. */
    void answerDelivered();
    FailureSink& failures() { return _reads.failures(); }
    /** Runs @p query where the watch runs, stopped by stopRun() or by a new query. */
    template <typename Result> QFuture<Result> submitStoppable(std::function<Result()> query)
    {
        auto stoppable = [query = std::move(query), stop = _stop, count = _stop->count()] {
            ReadStop::Scope scope(stop, count);
            return query();
        };
        return _on == WatchOn::Writer ? _reads.writer().submit(std::move(stoppable))
                                      : _reads.submit(std::move(stoppable));
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTablesChanged(const TableChanges& changes);

    ReadPool& _reads;
    const WatchOn _on;
    QSet<QString> _tables;
    quint64 _generation = 0;
    std::shared_ptr<ReadStop> _stop = std::make_shared<ReadStop>();
    bool _running = false;
    bool _stale = false;
    QObject* _shownWidget = nullptr;
    bool _hidden = false;
    /** A change arrived while the widget was hidden: run once it is shown. */
    bool _changedWhileHidden = false;
};

template <typename Result> class WatchQuery : public WatchQueryBase
{
public:
    /** Without onError, failures go to the worker's FailureSink. */
    WatchQuery(ReadPool& reads, QSet<QString> tables, QObject* receiver, std::function<Result()> query,
               std::function<void(const Result&)> onResult, std::function<void(const KorvelError&)> onError,
               WatchOn on = WatchOn::ReadPool)
        : WatchQueryBase(reads, std::move(tables), receiver, on)
        , _query(std::move(query))
        , _onResult(std::move(onResult))
        , _onError(std::move(onError))
    { }

    /**
     * Watches another query (a new search text, another user) without re-creating the watch: it runs at
     * once (or as soon as the run in flight ends), and the answer of the old query is not delivered.
     */
    void setQuery(QSet<QString> tables, std::function<Result()> query)
    {
        _query = std::move(query);
        replaceTables(std::move(tables));
        start();
    }

protected:
    void runQuery(quint64 generation) override
    {
        AsyncTask<Result>(submitStoppable(_query), &failures())
            .then(this,
                  [this, generation](const Result& result) {
                      if (!answerArrived(generation))
                          return;
                      const QPointer<WatchQueryBase> self(this);
                      // A copy, so the callback survives the receiver deleting or replacing this watch.
                      const auto onResult = _onResult;
                      onResult(result);
                      if (self)
                          answerDelivered();
                  })
            .orElse(this, [this, generation](const KorvelError& error) {
                if (!answerArrived(generation))
                    return;
                const QPointer<WatchQueryBase> self(this);
                if (!_onError) {
                    failures().report(error);
                } else {
                    const auto onError = _onError;
                    onError(error);
                }
                if (self)
                    answerDelivered();
            });
    }

private:
    std::function<Result()> _query;
    std::function<void(const Result&)> _onResult;
    std::function<void(const KorvelError&)> _onError;
};

/**
 * Starts a watch of query over tables for receiver; returns it (owned by receiver). tables come from the
 * ...Tables() function that the repository declares beside the read the query calls.
 */
template <typename Result>
WatchQuery<Result>* watch(ReadPool& reads, QSet<QString> tables, QObject* receiver, std::function<Result()> query,
                          std::function<void(const Result&)> onResult,
                          std::function<void(const KorvelError&)> onError = {}, WatchOn on = WatchOn::ReadPool)
{
    auto* watcher = new WatchQuery<Result>(reads, std::move(tables), receiver, std::move(query), std::move(onResult),
                                           std::move(onError), on);
    watcher->start();
    return watcher;
}

/** As watch(), with the query run only while @p widget is shown (WatchQueryBase::startWhenShown). */
template <typename Result>
WatchQuery<Result>* watchWhileShown(ReadPool& reads, QSet<QString> tables, QObject* widget,
                                    std::function<Result()> query, std::function<void(const Result&)> onResult,
                                    std::function<void(const KorvelError&)> onError = {})
{
    auto* watcher = new WatchQuery<Result>(reads, std::move(tables), widget, std::move(query), std::move(onResult),
                                           std::move(onError));
    watcher->startWhenShown(widget);
    return watcher;
}

} // namespace korvel
