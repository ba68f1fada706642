#pragma once

#include <cstring>
#include <functional>
#include <sqlite3.h>

namespace korvel::test {

/**
 * Runs a function, on the connection's own thread, each time a statement whose text holds a fragment
 * starts ("" for every statement), while it lives: to do something exactly while a read is under way.
 */
class StatementHook
{
public:
    StatementHook(sqlite3* handle, const char* fragment, std::function<void()> onStart)
        : _handle(handle)
        , _fragment(fragment)
        , _onStart(std::move(onStart))
    {
        sqlite3_trace_v2(_handle, SQLITE_TRACE_STMT, &StatementHook::onStatement, this);
    }
    ~StatementHook() { sqlite3_trace_v2(_handle, 0, nullptr, nullptr); }
    StatementHook(const StatementHook&) = delete;
    sqlite3* handle() const { return _handle; }
    StatementHook& operator=(const StatementHook&) = delete;

private:
    static int onStatement(unsigned, void* self, void*, void* sql)
    {
        auto* hook = static_cast<StatementHook*>(self);
        if (std::strstr(static_cast<const char*>(sql), hook->_fragment) != nullptr)
            hook->_onStart();
        return 0;
    }

    sqlite3* _handle;
    const char* _fragment;
    std::function<void()> _onStart;
};

} // namespace korvel::test
