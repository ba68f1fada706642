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
 * Scopes nest: a read is stopped when the stop of its own scope or of any scope around it moved (a watch's
 * run inside the pool's scope is stopped by the watch and by the pool stopping), up to an unstoppable()
 * scope, which shields what runs inside it.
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

        /** Whether the read of the innermost scope on this thread, or of a scope around it, was stopped. */
        static bool stopped();
        /**
         * The innermost scope on this thread, null when there is none: for work of the read that runs on
         * another thread meanwhile (isStopped() there), while the scope lives.
         */
        static const Scope* current();
        /** Whether this scope's read, or that of a scope around it, was stopped. Thread-safe. */
        bool isStopped() const;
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
