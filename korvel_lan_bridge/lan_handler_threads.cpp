#include "korvel_lan_bridge/lan_handler_threads.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <iterator>

namespace korvel {

LanHandlerThreads::LanHandlerThreads(const LanHttpLimits& limits)
    : _threads(static_cast<std::size_t>(std::max(1, limits.handlerThreads)))
    , _keyDerivations {std::max(1, limits.keyDerivations)}
    , _bigAnswers {std::max(1, limits.bigAnswers)}
{ }

LanHandlerThreads::~LanHandlerThreads()
{
    stop();
}

void LanHandlerThreads::post(std::function<void()> task)
{
    boost::asio::post(_threads, std::move(task));
}

void LanHandlerThreads::post(LanActionKind kind, std::function<void()> task)
{
    Share* share = shareOf(kind);
    if (share == nullptr)
        return post(std::move(task));
    std::lock_guard lock(_mutex);
    if (_stopped)
        return;
    if (share->running < share->limit)
        return start(*share, std::move(task));
    share->waiting.push_back(std::move(task));
}

void LanHandlerThreads::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
        for (Share* share : {&_keyDerivations, &_bigAnswers}) {
            std::move(share->waiting.begin(), share->waiting.end(), std::back_inserter(dropped));
            share->waiting.clear();
        }
    }
    // Destroyed outside the lock: a dropped task may own what its destruction releases.
    dropped.clear();
    _threads.join();
}

LanHandlerThreads::Share* LanHandlerThreads::shareOf(LanActionKind kind)
{
    switch (kind) {
    case LanActionKind::quick:
        return nullptr;
    case LanActionKind::keyDerivation:
        return &_keyDerivations;
    case LanActionKind::bigAnswer:
        return &_bigAnswers;
    }
    return nullptr;
}

void LanHandlerThreads::start(Share& share, std::function<void()> task)
{
    ++share.running;
    boost::asio::post(_threads, [this, &share, task = std::move(task)] {
        // Tasks answer their failures themselves; the share is given back whatever happens.
        struct GiveBack
        {
            LanHandlerThreads& threads;
            Share& share;
            ~GiveBack() { threads.finished(share); }
        } giveBack {*this, share};
        task();
    });
}

void LanHandlerThreads::finished(Share& share)
{
    std::lock_guard lock(_mutex);
    --share.running;
    if (_stopped || share.waiting.empty())
        return;
    std::function<void()> next = std::move(share.waiting.front());
    share.waiting.pop_front();
    start(share, std::move(next));
}

} // namespace korvel
