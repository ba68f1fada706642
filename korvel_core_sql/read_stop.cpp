/*
 * Links the scopes open on a thread into a chain, innermost first, and finds out whether a read
 * was stopped by walking it outwards.
 */
#include "korvel_core_sql/read_stop.h"

namespace korvel {

namespace {

thread_local const ReadStop::Scope* innermostScope = nullptr;

} // namespace

ReadStop::Scope::Scope(std::shared_ptr<const ReadStop> stop, quint64 count)
    : _stop(std::move(stop))
    , _count(count)
    , _outer(innermostScope)
{
    innermostScope = this;
}

ReadStop::Scope::~Scope()
{
    // Right only if scopes end in reverse order on the thread that opened them.
    innermostScope = _outer;
}

bool ReadStop::Scope::stopped()
{
    return innermostScope != nullptr && innermostScope->isStopped();
}

const ReadStop::Scope* ReadStop::Scope::current()
{
    return innermostScope;
}

bool ReadStop::Scope::isStopped() const
{
    for (const Scope* scope = this; scope != nullptr; scope = scope->_outer) {
        // What an unstoppable scope holds runs to its end, whatever stops around it.
        if (scope->_stop == nullptr)
            return false;
        // Opened with count 4, the scope is stopped once stop() makes it 5.
        if (scope->_stop->count() != scope->_count)
            return true;
    }
    return false;
}

} // namespace korvel
