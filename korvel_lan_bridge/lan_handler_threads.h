#pragma once

#include "korvel_lan_bridge/korvel_lan_client_policy.h"
#include "korvel_core_sql/work_lane.h"
#include "korvel_lan_bridge/lan_http_limits.h"

#include <QHash>
#include <QString>
#include <array>
#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace korvel {

/**
 * The host's request threads, shared by the devices that send requests and by the kinds of work a request
 * brings. Every task belongs to a sender (the device that asked) and has a kind (LanActionKind). A task
 * starts only when a thread is free and both shares allow it:
 * - the sender's share: at most LanHttpLimits::threadsPerDevice threads at once, of which at most
 *   slowActionsPerDevice of each slow kind;
 * - the kind's share: at most keyDerivations logins and bigAnswers big answers at once across the host.
 * What may not start waits in its sender's queue holding no thread. Each thread that frees serves the
 * waiting senders in turn, the one holding the fewest threads first: a sender with fifty requests waiting
 * is served once before it is served again, and one that holds none goes first. The last free thread goes
 * only to a sender that holds none, so fewer flooding devices than threads never take every thread, and
 * the senders with requests waiting hold at most LanHttpLimits::pressingThreads threads together, and
 * at most pressingSlowActions of each slow kind, so however many devices flood, they leave the processor to
 * the rest of the shop too.
 * A sender with requests waiting in its queue is pressing at the writer too (WorkLane): the writes its
 * running tasks submit wait behind those of the other devices and of the host's own screens.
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

    /** Runs @p task of @p kind for @p sender once its turn, its share and its kind's share allow. */
    void post(const QString& sender, LanActionKind kind, std::function<void()> task);
    /**
     * Drops the tasks that wait and waits for the running ones; what they would start afterwards is dropped
     * too. Stop the host's I/O first.
     */
    void stop();

private:
    static constexpr std::size_t kinds = 3;

    struct Task
    {
        LanActionKind kind;
        std::function<void()> task;
    };

    struct Sender
    {
        int running = 0;
        std::array<int, kinds> runningOfKind {};
        std::deque<Task> waiting;
        /** The sender's standing at the writer: pressing while requests of it wait. */
        std::shared_ptr<WorkLane> lane = std::make_shared<WorkLane>();
    };

    static std::size_t indexOf(LanActionKind kind) { return static_cast<std::size_t>(kind); }
    /** Threads held, in all and by kind. */
    struct Held
    {
        int total = 0;
        std::array<int, kinds> ofKind {};
    };

    bool mayStart(const Sender& sender, LanActionKind kind, const Held& pressing) const;
    /** Under the lock: the threads held by the senders with requests waiting. */
    Held pressingHeld() const;
    /** Under the lock: starts waiting tasks, senders in turn, while threads and shares allow. */
    void startWhatMay();
    /** Under the lock: the next task of the sender first in turn that may start one; false when none may. */
    bool startNext();
    void start(const QString& senderKey, Sender& sender, Task task);
    static void updateLane(Sender& sender) { sender.lane->setPressing(!sender.waiting.empty()); }
    void finished(const QString& senderKey, LanActionKind kind);

    boost::asio::thread_pool _threads;
    const int _threadCount;
    /** False when the share per device is off: every request is then one sender's, first come first served. */
    const bool _sharedByDevice;
    const int _threadsPerSender;
    const int _pressingThreads;
    const std::array<int, kinds> _pressingKindLimits;
    const std::array<int, kinds> _kindLimits;
    const std::array<int, kinds> _kindLimitsPerSender;

    std::mutex _mutex;
    bool _stopped = false;
    int _running = 0;
    std::array<int, kinds> _runningOfKind {};
    QHash<QString, Sender> _senders;
    /** The senders with tasks waiting, the next to be served first. */
    std::deque<QString> _turns;
};

} // namespace korvel
