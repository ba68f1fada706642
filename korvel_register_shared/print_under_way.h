#pragma once

#include <chrono>
#include <optional>

namespace korvel {

/**
 * Marks the calls to the print system that this thread makes while it lives as one print, started when
 * it was made: the printer's lookup and then the job. A print system that keeps time (TimedPrintSystem)
 * gives them one deadline counted from that start, so a slow lookup leaves the job less time instead of
 * adding to the wait. An inner one stands for the print until it ends.
 */
class PrintUnderWay
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    PrintUnderWay();
    ~PrintUnderWay();
    PrintUnderWay(const PrintUnderWay&) = delete;
    PrintUnderWay& operator=(const PrintUnderWay&) = delete;

    /** When the print this thread is making started; nothing outside one. */
    static std::optional<TimePoint> startedAt();

private:
    std::optional<TimePoint> _outer;
};

} // namespace korvel
