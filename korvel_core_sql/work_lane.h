#pragma once

#include <atomic>
#include <memory>

namespace korvel {

/**
 * Whose work the writer and the read threads run, as they order what waits for them. A party that asks
 * for more than it is served at once (a device of the shop's network with requests waiting in its own
 * queue) is "pressing": its writes and reads wait behind every other party's of their kind, and while
 * others write its writes take only a share of the writer's time (WriterShare), so a flood from one device
 * never stands between another register and the database. Work of the same standing runs in
 * the order it came; work submitted with no lane (the application's own screens) is never pressing.
 *
 * A thread's lane is the one a Scope set for the task it runs; DatabaseWorker and ReadPool read it as work
 * is submitted. Thread-safe.
 */
class WorkLane
{
public:
    void setPressing(bool pressing) { _pressing.store(pressing, std::memory_order_relaxed); }
    bool pressing() const { return _pressing.load(std::memory_order_relaxed); }

    /** The lane of the work this thread runs now; null when none was set. */
    static std::shared_ptr<const WorkLane> current();

    /** Sets the thread's lane for its lifetime and puts the one before back after it. */
    class Scope
    {
    public:
        explicit Scope(std::shared_ptr<const WorkLane> lane);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<const WorkLane> _previous;
    };

private:
    std::atomic<bool> _pressing {false};
};

} // namespace korvel
