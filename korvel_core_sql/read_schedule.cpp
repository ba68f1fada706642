/*
 * Holds reads in an interactive and a bulk queue under one mutex, with one condition variable that
 * read threads sleep on. A read enters through post() or postAll() and leaves through next(); its
 * thread then calls ended(), which frees the slot a bulk read took. logWritten() switches a gate
 * that delays the start of reads, and stop() empties both queues and sends the threads home.
 */
#include "korvel_core_sql/read_schedule.h"

#include <algorithm>

namespace korvel {

// With 3 threads, 2 may run bulk reads. With 1 thread the limit stays 1, or bulk reads would never
// run.
ReadSchedule::ReadSchedule(int threads, Waits waits)
    : _bulkThreads(std::max(1, threads - 1))
    , _waits(waits)
{ }

bool ReadSchedule::post(Read& read)
{
    return queue(std::span<Read>(&read, 1));
}

bool ReadSchedule::postAll(std::vector<Read>& reads)
{
    return queue(reads);
}

bool ReadSchedule::queue(std::span<Read> reads)
{
    {
        const std::lock_guard lock(_mutex);
        // Checked before anything is moved, so a refused caller still holds its read and can
        // settle it through drop.
        if (_stopped)
            return false;
        for (Read& read : reads)
            (read.kind == ReadKind::Bulk ? _bulk : _interactive).push_back({std::move(read), Clock::now()});
    }
    // Every thread looks: the one woken may not be allowed to take a bulk read that another could.
    _changed.notify_all();
    return true;
}

std::optional<ReadSchedule::Read> ReadSchedule::next()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        if (_stopped)
            return std::nullopt;
        // Fresh on each pass, so a deadline from an earlier look is not waited for again.
        std::optional<Clock::time_point> wakeAt;
        if (std::optional<Read> read = takeReady(wakeAt))
            return read;
        if (wakeAt)
            _changed.wait_until(lock, *wakeAt);
        else
            _changed.wait(lock);
    }
}

std::optional<ReadSchedule::Read> ReadSchedule::takeReady(std::optional<Clock::time_point>& wakeAt)
{
    const Clock::time_point now = Clock::now();
    const auto mayBegin = [&](const Queued& queued) {
        if (!_logPastBound)
            return true;
        const Clock::time_point deadline = gateDeadline(queued);
        if (now >= deadline)
            return true;
        // The earlier of the two queues' deadlines wins, so the thread wakes for whichever front
        // read may begin first.
        wakeAt = wakeAt ? std::min(*wakeAt, deadline) : deadline;
        return false;
    };
    if (!_interactive.empty() && (_runningBulk > 0 || mayBegin(_interactive.front()))) {
        const auto next = nextOf(_interactive);
        Read read = std::move(next->read);
        _interactive.erase(next);
        return read;
    }
    // At the bulk limit no wake time is set; the thread sleeps until ended() notifies it.
    if (!_bulk.empty() && _runningBulk < _bulkThreads && mayBegin(_bulk.front())) {
        const auto next = nextOf(_bulk);
        Read read = std::move(next->read);
        _bulk.erase(next);
        ++_runningBulk;
        return read;
    }
    return std::nullopt;
}

std::deque<ReadSchedule::Queued>::iterator ReadSchedule::nextOf(std::deque<Queued>& queue)
{
    // Reads of lanes wait on their requests' threads, a few at most: the scan is short.
    const auto open = std::find_if(queue.begin(), queue.end(),
                                   [](const Queued& queued) { return !queued.read.lane || !queued.read.lane->pressing(); });
    return open == queue.end() ? queue.begin() : open;
}

ReadSchedule::Clock::time_point ReadSchedule::gateDeadline(const Queued& queued) const
{
    const auto wait = queued.read.kind == ReadKind::Bulk ? _waits.bulk : _waits.interactive;
    // If the bound was passed at 1000 ms, an interactive read queued at 400 may begin at 1250, one
    // queued at 1100 at 1350.
    return std::max(queued.queuedAt, _logPastBoundSince) + wait;
}

void ReadSchedule::ended(ReadKind kind)
{
    {
        const std::lock_guard lock(_mutex);
        if (kind == ReadKind::Bulk)
            --_runningBulk;
    }
    _changed.notify_all();
}

void ReadSchedule::logWritten(int pages, int checkpointPages)
{
    // With a checkpoint of 1000 pages, 2999 is within the bound and 3000 past it. A checkpoint of
    // 0 counts as 1, or even an empty log would be past.
    const bool past = pages >= LogBoundCheckpoints * std::max(1, checkpointPages);
    {
        const std::lock_guard lock(_mutex);
        // Later commits past the bound leave the start time alone, so they cannot push the
        // deadlines back.
        if (past == _logPastBound)
            return;
        _logPastBound = past;
        if (past)
            _logPastBoundSince = Clock::now();
    }
    if (!past)
        _changed.notify_all();
}

bool ReadSchedule::logPastBound() const
{
    const std::lock_guard lock(_mutex);
    return _logPastBound;
}

std::deque<ReadSchedule::Read> ReadSchedule::stop()
{
    std::deque<Read> dropped;
    {
        const std::lock_guard lock(_mutex);
        _stopped = true;
        for (std::deque<Queued>* queue : {&_interactive, &_bulk}) {
            for (Queued& queued : *queue)
                dropped.push_back(std::move(queued.read));
            queue->clear();
        }
    }
    _changed.notify_all();
    return dropped;
}

void ReadSchedule::resume()
{
    const std::lock_guard lock(_mutex);
    _stopped = false;
}

} // namespace korvel
