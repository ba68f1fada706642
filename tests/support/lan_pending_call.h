#pragma once

#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"

namespace korvel::test {

/**
 * A call sent on a connection of its own, its reply read only when the test asks: many can wait on one
 * thread while the host holds them. Use from the thread that made it.
 */
class LanPendingCall
{
public:
    LanPendingCall(quint16 port, LanCall call)
        : _client(port, lanLabelsForTests())
        , _call(std::move(call))
        , _sealed(_client.seal(_call))
    {
        _sent = _client.sendOnly(_client.httpRequest(_call, _sealed));
    }

    bool sent() const { return _sent; }

    /** Waits for the reply, at most @p boundMs (a bound, not a pause), and opens it. */
    LanCallResult reply(int boundMs = 60'000)
    {
        return _client.open(_client.readResponse(boundMs), _call.secret, _sealed.timestamp);
    }

private:
    LanTestClient _client;
    LanCall _call;
    LanSealedCall _sealed;
    bool _sent = false;
};

} // namespace korvel::test
