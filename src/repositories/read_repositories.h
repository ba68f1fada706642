#pragma once

#include "repositories/repositories.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace korvel {

/**
 * One Repositories object per read thread, built on the thread's first read from the writer's context.
 * Repositories keep per-call state (the acting party) and caches tied to one connection, so the read
 * threads cannot share the writer's.
 */
class ReadRepositories
{
public:
    explicit ReadRepositories(RepositoryContext context)
        : _context(std::move(context))
    { }

    /** The calling read thread's repositories. */
    Repositories& forThisThread()
    {
        const std::lock_guard lock(_mutex);
        std::unique_ptr<Repositories>& own = _byThread[std::this_thread::get_id()];
        if (!own)
            own = std::make_unique<Repositories>(_context);
        return *own;
    }

private:
    const RepositoryContext _context;
    std::mutex _mutex;
    std::map<std::thread::id, std::unique_ptr<Repositories>> _byThread;
};

} // namespace korvel
