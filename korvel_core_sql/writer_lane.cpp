/*
 * Holds a thread-local WriterLane that a Scope replaces while it lives; the Scope must end on the
 * thread that made it, whose lane it restores.
 */
#include "korvel_core_sql/writer_lane.h"

#include <utility>

namespace korvel {

namespace {

thread_local std::shared_ptr<const WriterLane> threadLane;

} // namespace

std::shared_ptr<const WriterLane> WriterLane::current()
{
    return threadLane;
}

WriterLane::Scope::Scope(std::shared_ptr<const WriterLane> lane)
    : _previous(std::exchange(threadLane, std::move(lane)))
{ }

WriterLane::Scope::~Scope()
{
    threadLane = std::move(_previous);
}

} // namespace korvel
