/*
 * Meters pressing work against other parties' writes: ran() books finished tasks into a credit
 * that pressingMayStart() checks, and both depend on when the others last ended.
 */
#include "korvel_core_sql/writer_share.h"

#include <algorithm>
#include <utility>

namespace korvel {

WriterShare::WriterShare()
    : WriterShare(Limits())
{ }

WriterShare::WriterShare(Limits limits, std::function<Clock::time_point()> now)
    : _limits(limits)
    , _now(std::move(now))
{ }

bool WriterShare::othersWriting(Clock::time_point at) const
{
    return _othersLastEnded && at - *_othersLastEnded < _limits.quiet;
}

bool WriterShare::pressingMayStart(Clock::time_point now) const
{
    // Zero is enough to start, so a task can overdraw: 4 ms run from zero leaves -4, repaid by
    // about 36 ms of others' writes at share 0.1.
    return !othersWriting(now) || _credit.count() >= 0;
}

WriterShare::Clock::time_point WriterShare::othersQuietAt() const
{
    return _othersLastEnded ? *_othersLastEnded + _limits.quiet : Clock::time_point();
}

void WriterShare::ran(bool pressing, Clock::time_point start, Clock::time_point end)
{
    const bool contended = othersWriting(start);
    // A contention that ended leaves no debt and no savings behind.
    if (!contended)
        _credit = {};
    const auto took = std::chrono::duration<double, std::milli>(end - start);
    if (pressing) {
        if (contended)
            _credit -= took;
        return;
    }
    // The share must stay below 1, or this divides by zero; at 0.1, 9 ms of others' writing earns
    // about 1 ms.
    const double earnedPerMs = _limits.share / (1 - _limits.share);
    _credit = std::min<std::chrono::duration<double, std::milli>>(_credit + took * earnedPerMs, _limits.savedAtMost);
    _othersLastEnded = end;
}

} // namespace korvel
