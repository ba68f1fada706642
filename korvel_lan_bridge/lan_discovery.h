#pragma once

#include "korvel_lan_bridge/korvel_lan_client_policy.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <optional>

class QUdpSocket;

namespace korvel {

/**
 * Answers discovery probes on UDP so the companion apps find the host: a probe
 * {"type": "korvel_lan_discover", "appId", "protocol"} of a known application and protocol gets
 * {"type": "korvel_lan_host", "protocol", "hostId", "hostName", "port", "capabilities"} by unicast.
 * Anything else, and any probe from outside the local network, is dropped silently. Lives on the
 * thread whose event loop reads the socket.
 */
class LanDiscovery : public QObject
{
    Q_OBJECT

public:
    LanDiscovery(QHash<QString, KorvelLanClientPolicy> policies, std::function<int()> httpPort,
                 QObject* parent = nullptr);
    ~LanDiscovery() override;

    /** Binds the socket; false (and no socket) when binding fails. */
    bool start(const QHostAddress& address, quint16 port);
    void stop();
    /** The bound port, or 0 while not bound. */
    quint16 port() const;

    /** The answer to one datagram, or nothing when it must be dropped. */
    static std::optional<QByteArray> answerFor(const QByteArray& datagram,
                                               const QHash<QString, KorvelLanClientPolicy>& policies, int httpPort);

private:
    void readPending();

    QHash<QString, KorvelLanClientPolicy> _policies;
    std::function<int()> _httpPort;
    QUdpSocket* _socket = nullptr;
};

} // namespace korvel
