#pragma once

#include "services/app_services.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace korvel::test {

/**
 * Counts the statements of the container's connections (the writer's and every read thread's) whose text
 * holds one of the fragments, and how many of them ran on the window's thread, from its creation to its
 * end. Each trace is set and removed on the thread that owns its connection.
 */
class StatementProbe
{
public:
    StatementProbe(AppServices& services, std::initializer_list<const char*> fragments)
        : _services(services)
        , _fragments(fragments)
    {
        onEveryConnection(
            [this](sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementProbe::onStatement, this); });
    }
    ~StatementProbe()
    {
        onEveryConnection([](sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); });
    }
    StatementProbe(const StatementProbe&) = delete;
    StatementProbe& operator=(const StatementProbe&) = delete;

    int count() const { return _count; }
    int onWindowThread() const { return _onWindowThread; }

private:
    /** Runs fn with the handle of the writer's connection and of every read thread's, on its thread. */
    template <typename Fn> void onEveryConnection(Fn fn)
    {
        _services.db()
            .run([fn](Repositories& r) { fn(r.database().connection().handle()); })
            .future()
            .waitForFinished();
        _services.db().reads().onEveryConnection([fn](SqlConnection& connection) { fn(connection.handle()); });
    }

    static int onStatement(unsigned, void* self, void*, void* sql)
    {
        auto* probe = static_cast<StatementProbe*>(self);
        const auto holds
            = [&](const char* fragment) { return std::strstr(static_cast<const char*>(sql), fragment) != nullptr; };
        if (std::ranges::any_of(probe->_fragments, holds)) {
            ++probe->_count;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++probe->_onWindowThread;
        }
        return 0;
    }

    AppServices& _services;
    std::vector<const char*> _fragments;
    std::atomic<int> _count = 0;
    std::atomic<int> _onWindowThread = 0;
};

/**
 * Holds the database writer and every read thread busy from its creation until release() (or its end):
 * what is submitted meanwhile queues behind it, as it would behind long work.
 */
class WorkerHold
{
public:
    explicit WorkerHold(AppServices& services)
        : _gate(std::make_shared<QSemaphore>())
        , _holders(1 + services.db().reads().threadCount())
    {
        services.db().worker().post([gate = _gate] { gate->acquire(); });
        // Held as interactive reads: bulk reads never take the pool's last thread, so holds of that kind
        // would leave one thread free for what the test means to queue.
        for (int i = 1; i < _holders; ++i)
            (void)services.db().reads().submit([gate = _gate] { gate->acquire(); }, ReadKind::Interactive);
    }
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    void release()
    {
        if (!_released) {
            _released = true;
            _gate->release(_holders);
        }
    }

private:
    std::shared_ptr<QSemaphore> _gate;
    /** The writer and each read thread. */
    int _holders;
    bool _released = false;
};

} // namespace korvel::test
