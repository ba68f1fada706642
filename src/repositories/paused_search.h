#pragma once

#include "repositories/repository_runner.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

namespace korvel {

/**
 * The live query of a screen that searches as the person types. A typed text waits for a pause in typing
 * before its query goes to the database, so a burst of keys runs one search and no key waits on
 * the database; a filter chosen by other means (a day, a list choice, a cleared field) searches at once.
 * Only the newest query's answers reach the receiver: an answer of a replaced query, or one that arrives
 * while a newer text waits for its pause, is dropped, and the run of such a query is stopped (ReadStop),
 * so the reads queued behind it do not wait for it. It runs on the read pool unless @p on says otherwise
 * (the product search, WatchOn::Writer). Results follow later writes to the watched tables.
 * Lives as a child of its receiver.
 */
template <typename Result> class PausedSearch : public QObject
{
public:
    using Query = std::function<Result(Repositories&)>;

    /** How long typing must rest before the newest text is searched, unless the caller says otherwise. */
    static constexpr int PauseMilliseconds = 150;

    PausedSearch(RepositoryRunner& runner, QObject* receiver, std::function<void(const Result&)> onResult,
                 std::function<void(const KorvelError&)> onError = {}, int pauseMilliseconds = PauseMilliseconds,
                 WatchOn on = WatchOn::ReadPool)
        : QObject(receiver)
        , _runner(runner)
        , _on(on)
        , _onResult(std::move(onResult))
        , _onError(std::move(onError))
        , _pause(this)
    {
        _pause.setObjectName(QStringLiteral("searchPauseTimer"));
        _pause.setSingleShot(true);
        _pause.setInterval(pauseMilliseconds);
        QObject::connect(&_pause, &QTimer::timeout, this, [this] { start(); });
    }

    /** Searches @p query now; a text still waiting for its pause is replaced by it. */
    void searchNow(QSet<QString> tables, Query query)
    {
        _pause.stop();
        keep(std::move(tables), std::move(query));
        start();
    }

    /** Searches @p query once typing rests; each newer call starts the wait again. */
    void searchAfterPause(QSet<QString> tables, Query query)
    {
        keep(std::move(tables), std::move(query));
        _pause.start();
        // The answer of the older text would be dropped: the worker need not finish it.
        if (_watch)
            _watch->stopRun();
    }

    /** A typed text waits for its pause: nothing of it has reached the worker yet. */
    bool isWaiting() const { return _pause.isActive(); }

    /** While @p widget is hidden, later writes only mark the results out of date (WatchQueryBase). */
    void pauseWhileHidden(QObject* widget)
    {
        _pausedWidget = widget;
        if (_watch)
            _watch->pauseWhileHidden(widget);
    }

private:
    void keep(QSet<QString> tables, Query query)
    {
        _tables = std::move(tables);
        _query = std::move(query);
    }

    void start()
    {
        if (_watch) {
            // The watch drops every answer of the query it replaces.
            _runner.rewatch(*_watch, _tables, _query);
            return;
        }
        _watch = _runner.watch<Result>(
            _tables, this, _query,
            [this](const Result& result) {
                if (!isWaiting())
                    _onResult(result);
            },
            [this](const KorvelError& error) {
                if (isWaiting())
                    return;
                if (_onError)
                    _onError(error);
                else
                    _runner.failures().report(error);
            },
            _on);
        if (_pausedWidget)
            _watch->pauseWhileHidden(_pausedWidget);
    }

    RepositoryRunner& _runner;
    const WatchOn _on;
    std::function<void(const Result&)> _onResult;
    std::function<void(const KorvelError&)> _onError;
    QTimer _pause;
    QSet<QString> _tables;
    Query _query;
    WatchQuery<Result>* _watch = nullptr;
    QObject* _pausedWidget = nullptr;
};

} // namespace korvel
