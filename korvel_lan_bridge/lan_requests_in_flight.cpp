/*
 * Keeps the list of requests being served so that drop() can stop those of one device, with one
 * mutex guarding the list and the open flag.
 */
#include "korvel_lan_bridge/lan_requests_in_flight.h"

#include <algorithm>

namespace korvel {

std::shared_ptr<LanRequestsInFlight::Request> LanRequestsInFlight::begin(const QString& deviceId,
                                                                         std::function<void()> onStop)
{
    auto request = std::make_shared<Request>();
    request->_deviceId = deviceId;
    request->_onStop = std::move(onStop);
    std::lock_guard lock(_mutex);
    // While closed, the request is returned but not tracked, so drop() cannot reach it.
    if (_open)
        _requests.push_back(request);
    return request;
}

void LanRequestsInFlight::end(const std::shared_ptr<Request>& request)
{
    std::lock_guard lock(_mutex);
    std::erase(_requests, request);
}

void LanRequestsInFlight::drop(const QString& deviceId)
{
    std::lock_guard lock(_mutex);
    for (const std::shared_ptr<Request>& request : _requests) {
        // exchange() lets onStop run once per request even when drop() is repeated before end().
        if (request->_deviceId != deviceId || request->_stopped.exchange(true))
            continue;
        if (request->_onStop)
            request->_onStop();
    }
}

void LanRequestsInFlight::open()
{
    std::lock_guard lock(_mutex);
    _open = true;
}

void LanRequestsInFlight::close()
{
    // Outlives the lock below, so requests and what their callbacks capture are released with the
    // mutex free.
    std::vector<std::shared_ptr<Request>> forgotten;
    {
        std::lock_guard lock(_mutex);
        _open = false;
        forgotten.swap(_requests);
    }
}

} // namespace korvel
