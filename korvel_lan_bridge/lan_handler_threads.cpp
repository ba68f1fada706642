#include "korvel_lan_bridge/lan_handler_threads.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <vector>

namespace korvel {

namespace {

int atLeastOne(int value)
{
    return std::max(1, value);
}

} // namespace

LanHandlerThreads::LanHandlerThreads(const LanHttpLimits& limits)
    : _threads(static_cast<std::size_t>(atLeastOne(limits.handlerThreads)))
    , _threadCount(atLeastOne(limits.handlerThreads))
    , _sharedByDevice(limits.threadsPerDevice > 0)
    , _threadsPerSender(_sharedByDevice ? std::min(limits.threadsPerDevice, _threadCount) : _threadCount)
    , _pressingThreads(_sharedByDevice ? atLeastOne(limits.pressingThreads) : _threadCount)
    , _pressingKindLimits {_pressingThreads,
                           atLeastOne(_sharedByDevice ? limits.pressingSlowActions : limits.keyDerivations),
                           atLeastOne(_sharedByDevice ? limits.pressingSlowActions : limits.bigAnswers)}
    , _kindLimits {_threadCount, atLeastOne(limits.keyDerivations), atLeastOne(limits.bigAnswers)}
    , _kindLimitsPerSender {_threadCount,
                            _sharedByDevice ? atLeastOne(limits.slowActionsPerDevice) : _kindLimits[1],
                            _sharedByDevice ? atLeastOne(limits.slowActionsPerDevice) : _kindLimits[2]}
{
    static_assert(static_cast<int>(LanActionKind::quick) == 0 && static_cast<int>(LanActionKind::keyDerivation) == 1
                  && static_cast<int>(LanActionKind::bigAnswer) == 2);
}

LanHandlerThreads::~LanHandlerThreads()
{
    stop();
}

void LanHandlerThreads::post(const QString& sender, LanActionKind kind, std::function<void()> task)
{
    std::lock_guard lock(_mutex);
    if (_stopped)
        return;
    const QString key = _sharedByDevice ? sender : QString();
    Sender& waiting = _senders[key];
    if (waiting.waiting.empty())
        _turns.push_back(key);
    waiting.waiting.push_back({kind, std::move(task)});
    updateLane(waiting);
    startWhatMay();
}

void LanHandlerThreads::stop()
{
    std::vector<Task> dropped;
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
        for (Sender& sender : _senders) {
            std::move(sender.waiting.begin(), sender.waiting.end(), std::back_inserter(dropped));
            sender.waiting.clear();
        }
        _turns.clear();
    }
    // Destroyed outside the lock: a dropped task may own what its destruction releases.
    dropped.clear();
    _threads.join();
}

bool LanHandlerThreads::mayStart(const Sender& sender, LanActionKind kind, const Held& pressing) const
{
    const std::size_t index = indexOf(kind);
    // A sender that would still have requests waiting after this one is pressing: once the pressing senders
    // hold their threads, or their share of this kind, it waits for one of theirs to free.
    const bool wouldPress = sender.waiting.size() > 1;
    if (wouldPress && (pressing.total >= _pressingThreads || pressing.ofKind[index] >= _pressingKindLimits[index]))
        return false;
    return sender.running < _threadsPerSender && sender.runningOfKind[index] < _kindLimitsPerSender[index]
        && _runningOfKind[index] < _kindLimits[index];
}

LanHandlerThreads::Held LanHandlerThreads::pressingHeld() const
{
    Held held;
    for (const Sender& sender : _senders) {
        if (sender.waiting.empty())
            continue;
        held.total += sender.running;
        for (std::size_t kind = 0; kind < kinds; ++kind)
            held.ofKind[kind] += sender.runningOfKind[kind];
    }
    return held;
}

void LanHandlerThreads::startWhatMay()
{
    while (!_stopped && _running < _threadCount && startNext()) { }
}

bool LanHandlerThreads::startNext()
{
    // Of the senders that may start a task, the one holding the fewest threads, the first in turn among
    // equals: a device that just sent its one sale goes before the next request of a device with fifty.
    // The last free thread is kept for a sender that holds none: while fewer devices than threads flood
    // the host, a register that sends its one sale finds a thread at once.
    const bool lastThread = _sharedByDevice && _running == _threadCount - 1 && _threadCount > 1;
    const Held pressing = pressingHeld();
    auto chosen = _turns.end();
    std::deque<Task>::iterator chosenTask;
    for (auto turn = _turns.begin(); turn != _turns.end(); ++turn) {
        Sender& sender = _senders[*turn];
        if (chosen != _turns.end() && sender.running >= _senders[*chosen].running)
            continue;
        if (lastThread && sender.running > 0)
            continue;
        const auto next = std::find_if(sender.waiting.begin(), sender.waiting.end(),
                                       [&](const Task& task) { return mayStart(sender, task.kind, pressing); });
        if (next != sender.waiting.end()) {
            chosen = turn;
            chosenTask = next;
        }
    }
    if (chosen == _turns.end())
        return false;
    // Served, it goes to the back of the turns; the others keep their place.
    const QString key = *chosen;
    _turns.erase(chosen);
    Sender& sender = _senders[key];
    Task task = std::move(*chosenTask);
    sender.waiting.erase(chosenTask);
    updateLane(sender);
    if (!sender.waiting.empty())
        _turns.push_back(key);
    start(key, sender, std::move(task));
    return true;
}

void LanHandlerThreads::start(const QString& senderKey, Sender& sender, Task task)
{
    const std::size_t index = indexOf(task.kind);
    ++_running;
    ++_runningOfKind[index];
    ++sender.running;
    ++sender.runningOfKind[index];
    boost::asio::post(_threads, [this, senderKey, kind = task.kind, lane = sender.lane, run = std::move(task.task)] {
        const WorkLane::Scope writingIn(lane);
        // Tasks answer their failures themselves; the thread and the shares are given back whatever happens.
        struct GiveBack
        {
            LanHandlerThreads& threads;
            const QString& senderKey;
            LanActionKind kind;
            ~GiveBack() { threads.finished(senderKey, kind); }
        } giveBack {*this, senderKey, kind};
        run();
    });
}

void LanHandlerThreads::finished(const QString& senderKey, LanActionKind kind)
{
    std::lock_guard lock(_mutex);
    const std::size_t index = indexOf(kind);
    --_running;
    --_runningOfKind[index];
    const auto sender = _senders.find(senderKey);
    --sender->running;
    --sender->runningOfKind[index];
    if (sender->running == 0 && sender->waiting.empty())
        _senders.erase(sender);
    startWhatMay();
}

} // namespace korvel
