#pragma once

#include <QtGlobal>
#include <atomic>
#include <memory>

namespace korvel {

/**
 * Stops reads that nobody waits for any more. The thread that asked for a read (the UI thread) holds a
 * ReadStop; the read runs on a read thread (ReadPool) inside a ReadStop::Scope opened with the stop's
 * count at the time it was asked for. Once stop() moved the count on, every statement the read runs fails
 * with SQLITE_INTERRUPT (a SqlException), so the read thread is free for the reads queued behind it.
 *
 * Only statements that cannot write are stopped: those outside a transaction, and every statement of a
 * read-only connection. A write is never cut short.
 */
class ReadStop
{
public:
    /** Stops the reads asked for until now. Thread-safe. */
    void stop() { ++_count; }
    /** The count a read asked for now is opened with. */
    quint64 count() const { return _count; }

    /** While it lives on a thread, the statements run there are stopped once @p stop moves past @p count. */
    class Scope
    {
    public:
        Scope(std::shared_ptr<const ReadStop> stop, quint64 count);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        /** Whether the read of the innermost scope on this thread was stopped. */
        static bool stopped();
        /**
         * A scope that nothing stops, for work a stopped read must not cut short although it runs inside
         * one: opening the database file and bringing its schema up to date.
         */
        static Scope unstoppable() { return Scope(nullptr, 0); }

    private:
        std::shared_ptr<const ReadStop> _stop;
        quint64 _count;
        const Scope* _outer;
    };

private:
    std::atomic<quint64> _count = 0;
};

} // namespace korvel
