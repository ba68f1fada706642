/*
 * Keeps one lane pointer per thread; a Scope swaps its own in and puts the previous one back, so
 * nested scopes must end in reverse order.
 */
#include "korvel_core_sql/work_lane.h"

#include <utility>

namespace korvel {

namespace {

thread_local std::shared_ptr<const WorkLane> threadLane;

} // namespace

std::shared_ptr<const WorkLane> WorkLane::current()
{
    return threadLane;
}

WorkLane::Scope::Scope(std::shared_ptr<const WorkLane> lane)
    : _previous(std::exchange(threadLane, std::move(lane)))
{ }

WorkLane::Scope::~Scope()
{
    threadLane = std::move(_previous);
}

} // namespace korvel
