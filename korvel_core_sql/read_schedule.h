#pragma once

#include "korvel_core_sql/work_lane.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace korvel {

/** What a read is for, which decides when it may begin (ReadSchedule). */
enum class ReadKind
{
    /**
     * What a person at the screen waits for: the till's ticket and the payment page, a list being typed
     * into, a dialog's figures, the watches of what is shown. Short, and never queued behind a bulk read.
     */
    Interactive,
    /**
     * A read that takes seconds and that nobody watches line by line: a backup, an export, the catalogue
     * or the snapshot a peer downloads, a report or a sales history over a year.
     */
    Bulk,
};

/** How long a read waits at most for the writer's log to start afresh, once it is past its bound. */
struct ReadWaits
{
    std::chrono::milliseconds interactive {250};
    std::chrono::milliseconds bulk {2000};
};

/**
 * Which queued read a free read thread of a ReadPool runs next, and when. A scheduler, not one queue:
 *
 * - Interactive reads are taken before bulk ones, and bulk reads hold at most all but one of the threads.
 *   Of each kind, reads of a pressing lane (WorkLane) are taken after the others, in order.
 *   So a thread is always free for the person at the screen, or busy with a read as short as theirs,
 *   however many backups, downloads and year-long reports run; while no bulk read runs, every thread serves
 *   interactive reads. (A thread set aside for interactive reads alone would stay idle beside queued bulk
 *   reads just the same, and would serve no more of them when the screen is busy.)
 * - The write-ahead log is bounded by pausing reads, never the writer. A read holds the log from its
 *   snapshot on, and SQLite can start the log afresh only once no read holds it; reads that overlap without
 *   a pause keep it from ever doing so. Once the writer's log holds LogBoundCheckpoints times the pages of
 *   its checkpoint (logWritten()), reads wait to begin until the writer has started it afresh: the reads
 *   that hold it end, the writer copies and restarts it, and the waiting reads begin on a short log. An
 *   interactive read still begins at once while a bulk read runs (the bulk read holds the log anyway,
 *   however long it runs, and the interactive one ends first), and a read waits at most Waits for the log
 *   to start afresh (a log made long by a long read takes long to copy; a reader outside the program may
 *   keep the log from starting afresh at all).
 * - stop() refuses new reads and hands back the queued ones; the threads end once their reads ended.
 *
 * Thread-safe.
 */
class ReadSchedule
{
public:
    /** The log's bound, in checkpoints of the writer: about 12 MB with SQLite's 1,000 pages of 4 KiB. */
    static constexpr int LogBoundCheckpoints = 3;

    using Waits = ReadWaits;

    struct Read
    {
        ReadKind kind = ReadKind::Interactive;
        std::function<void()> task;
        /** Settles the read's answer as never run (the program is ending); may be empty. */
        std::function<void()> drop;
        /** Whose read it is; none for the application's own. */
        std::shared_ptr<const WorkLane> lane = {};
    };

    explicit ReadSchedule(int threads, Waits waits = {});

    /** Queues @p read; false (@p read left as it was) once stop() was called. */
    bool post(Read& read);
    /** Queues every one of @p reads, or none of them once stop() was called. */
    bool postAll(std::vector<Read>& reads);
    /**
     * For a read thread: waits until a queued read may begin on it and answers it, counted as running until
     * ended(); nothing once stop() was called, and the thread then ends.
     */
    std::optional<Read> next();
    /** The read of @p kind that next() gave ended. */
    void ended(ReadKind kind);

    /**
     * The writer's log holds @p pages after a commit (fewer than before: it started afresh), and its
     * checkpoint runs every @p checkpointPages. Called on the writer's thread.
     */
    void logWritten(int pages, int checkpointPages);
    /** Whether reads now wait for the log to start afresh. */
    bool logPastBound() const;

    /** Refuses new reads from now on and hands back the queued ones, which never run. */
    std::deque<Read> stop();
    /** Accepts reads again after stop(), for threads started anew. */
    void resume();

private:
    using Clock = std::chrono::steady_clock;

    struct Queued
    {
        Read read;
        Clock::time_point queuedAt;
    };

    /** Queues every one of @p reads, or none of them (each left as it was) once stop() was called. */
    bool queue(std::span<Read> reads);
    /** When the read at the front of @p queue may begin past the log's bound. */
    Clock::time_point gateDeadline(const Queued& queued) const;
    /** The read of @p queue to take next: the first of a lane that is not pressing, else the first. */
    static std::deque<Queued>::iterator nextOf(std::deque<Queued>& queue);
    /** Takes the first read that may begin now; else sets @p wakeAt to when one may, if it waits for a time. */
    std::optional<Read> takeReady(std::optional<Clock::time_point>& wakeAt);

    const int _bulkThreads;
    const Waits _waits;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Queued> _interactive;
    std::deque<Queued> _bulk;
    int _runningBulk = 0;
    bool _stopped = false;
    bool _logPastBound = false;
    Clock::time_point _logPastBoundSince;
};

} // namespace korvel
