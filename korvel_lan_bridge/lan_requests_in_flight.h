#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace korvel {

/**
 * The requests of each device that the host is checking, answering or writing back, so that a revoke
 * stops what the device has in flight: a slow action's reply is the refusal "Dispositivo no vinculado"
 * whatever the handler answers, or is cut off while being written, and one still waiting for its share
 * never runs; a quick action that ran (a sale stored) is answered as it ran. A request counts from the moment it is read whole, before its device's key is looked up: one
 * read after a drop finds the device revoked, one read before is stopped. Thread-safe.
 */
class LanRequestsInFlight
{
public:
    /** One request of a device, stopped once its device is dropped. */
    class Request
    {
    public:
        bool isStopped() const { return _stopped.load(); }

    private:
        friend class LanRequestsInFlight;
        QString _deviceId;
        std::function<void()> _onStop;
        std::atomic<bool> _stopped {false};
    };

    /**
     * Counts a request of @p deviceId until end(). @p onStop is called when the device is dropped
     * meanwhile, on the dropping thread and under a lock: it may post, never wait.
     */
    std::shared_ptr<Request> begin(const QString& deviceId, std::function<void()> onStop);
    void end(const std::shared_ptr<Request>& request);
    /** Stops every request of @p deviceId in flight now. */
    void drop(const QString& deviceId);

    /** Starts counting (the host started). */
    void open();
    /** Forgets every request and calls no onStop from now on (the host is stopping; call it first). */
    void close();

private:
    std::mutex _mutex;
    bool _open = false;
    std::vector<std::shared_ptr<Request>> _requests;
};

} // namespace korvel
