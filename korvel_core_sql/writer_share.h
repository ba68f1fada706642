#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace korvel {

/**
 * How much of the one writer's time pressing lanes (see WorkLane) may take while another party writes.
 *
 * The writer never interrupts a write, so a party that keeps it busy makes every other party's write
 * wait for the one running; ordering the queue alone cannot help a register that sells one sale after
 * another, since between two of its sales the flood's next write has already started. So while other
 * parties write (their last write ended less than Limits::quiet ago), pressing lanes earn writer time as a
 * share of what the others use, and a pressing task starts only while that credit is not spent. Once the
 * others have been quiet that long, pressing work runs freely again and the credit starts anew: a flood
 * alone on the host is never slowed, and beside other writers it still gets its share, never nothing.
 *
 * Not thread-safe: the writer keeps it under its own lock.
 */
class WriterShare
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        /** The part of the writer's time pressing lanes may take while others write. */
        double share = 0.1;
        /** How long after another party's write the writer still counts that party as writing. */
        Clock::duration quiet = std::chrono::milliseconds(50);
        /** The most credit pressing lanes may save up while they have nothing to write. */
        Clock::duration savedAtMost = std::chrono::milliseconds(5);
    };

    /** The share the host runs with. */
    WriterShare();
    explicit WriterShare(Limits limits, std::function<Clock::time_point()> now = &Clock::now);

    Clock::time_point now() const { return _now(); }

    /** Whether a pressing lane's task may start at @p now. */
    bool pressingMayStart(Clock::time_point now) const;
    /** When pressing work refused now may start if nobody else writes meanwhile. */
    Clock::time_point othersQuietAt() const;

    /** Notes a task that ran from @p start to @p end, and whether its lane was pressing when it started. */
    void ran(bool pressing, Clock::time_point start, Clock::time_point end);

private:
    bool othersWriting(Clock::time_point at) const;

    Limits _limits;
    std::function<Clock::time_point()> _now;
    std::optional<Clock::time_point> _othersLastEnded;
    /** Writer time pressing lanes may still take while others write; negative once overdrawn. */
    std::chrono::duration<double, std::milli> _credit {0};
};

} // namespace korvel
