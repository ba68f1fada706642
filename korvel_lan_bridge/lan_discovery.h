#pragma once

#include "korvel_lan_bridge/korvel_lan_client_policy.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <functional>
#include <memory>
#include <optional>

namespace boost::asio {
class io_context;
}

namespace korvel {

/**
 * Answers discovery probes on UDP so the companion apps find the host: a probe
 * {"type": "korvel_lan_discover", "appId", "protocol"} of a known application and protocol gets
 * {"type": "korvel_lan_host", "protocol", "hostId", "hostName", "port", "capabilities"} by unicast.
 * Anything else, any datagram longer than a probe needs and any probe from outside the local network
 * is dropped silently. Reads its socket on the thread that runs the given I/O context, never the
 * window's; destroy it only once that context has stopped running.
 */
class LanDiscovery
{
public:
    /** A real probe is well under 100 bytes; longer datagrams are dropped without being parsed. */
    static constexpr qsizetype maxProbeBytes = 512;

    LanDiscovery(boost::asio::io_context& io, QHash<QString, KorvelLanClientPolicy> policies,
                 std::function<int()> httpPort);
    ~LanDiscovery();

    /** Binds the socket (broadcast enabled) and starts reading; false (and no socket) when binding fails. */
    bool start(const QHostAddress& address, quint16 port);
    /** The bound port, or 0 while not bound. */
    quint16 port() const;

    /** The answer to one datagram, or nothing when it must be dropped. */
    static std::optional<QByteArray> answerFor(const QByteArray& datagram,
                                               const QHash<QString, KorvelLanClientPolicy>& policies, int httpPort);

private:
    class Socket;
    boost::asio::io_context& _io;
    QHash<QString, KorvelLanClientPolicy> _policies;
    std::function<int()> _httpPort;
    std::unique_ptr<Socket> _socket;
};

} // namespace korvel
