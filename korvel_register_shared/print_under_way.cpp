/*
 * Keeps the current print's start time in a thread-local slot, which each guard saves when made,
 * overwrites, and puts back when destroyed.
 */
#include "korvel_register_shared/print_under_way.h"

namespace korvel {

namespace {

// Per thread, so prints running on different threads never see each other's start.
thread_local std::optional<PrintUnderWay::TimePoint> printStart;

} // namespace

PrintUnderWay::PrintUnderWay()
    : _outer(printStart)
{
    printStart = std::chrono::steady_clock::now();
}

PrintUnderWay::~PrintUnderWay()
{
    printStart = _outer;
}

std::optional<PrintUnderWay::TimePoint> PrintUnderWay::startedAt()
{
    return printStart;
}

} // namespace korvel
