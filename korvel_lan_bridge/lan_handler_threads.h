#pragma once

#include "korvel_lan_bridge/korvel_lan_client_policy.h"
#include "korvel_lan_bridge/lan_http_limits.h"

#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <functional>
#include <mutex>

namespace korvel {

/**
 * The host's request threads, shared by the kinds of work a request brings. The checks of a request and
 * its quick action take the next free thread. Each slow kind (LanActionKind) runs at most its share at
 * once; the rest of that kind waits in a queue of its own and holds no thread meanwhile, so the threads
 * beyond the slow shares are always there for quick requests, however many logins and downloads arrive.
 * Thread-safe.
 */
class LanHandlerThreads
{
public:
    explicit LanHandlerThreads(const LanHttpLimits& limits);
    /** Drops what waits and waits for what runs. */
    ~LanHandlerThreads();

    LanHandlerThreads(const LanHandlerThreads&) = delete;
    LanHandlerThreads& operator=(const LanHandlerThreads&) = delete;

    /** Runs @p task on the next free thread. */
    void post(std::function<void()> task);
    /** Runs @p task of @p kind: quick ones as post(), slow ones once their kind has a share free. */
    void post(LanActionKind kind, std::function<void()> task);
    /**
     * Drops the tasks that wait for a share and waits for the running ones; what they would start
     * afterwards is dropped too. Stop the host's I/O first.
     */
    void stop();

private:
    struct Share
    {
        int limit;
        int running = 0;
        std::deque<std::function<void()>> waiting;
    };

    Share* shareOf(LanActionKind kind);
    void start(Share& share, std::function<void()> task);
    void finished(Share& share);

    boost::asio::thread_pool _threads;
    std::mutex _mutex;
    bool _stopped = false;
    Share _keyDerivations;
    Share _bigAnswers;
};

} // namespace korvel
