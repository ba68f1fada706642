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
    innermostScope = _outer;
}

bool ReadStop::Scope::stopped()
{
    const Scope* scope = innermostScope;
    return scope != nullptr && scope->_stop != nullptr && scope->_stop->count() != scope->_count;
}

} // namespace korvel
