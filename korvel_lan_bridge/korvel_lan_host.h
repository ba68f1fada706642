#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_lan_client_policy.h"
#include "korvel_lan_bridge/korvel_lan_labels.h"
#include "korvel_lan_bridge/lan_http_limits.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace korvel {

class LanSignatureLedger;

/**
 * Where the host listens, and the bounds it keeps there. The shop's host uses every IPv4 interface;
 * tests use loopback and port 0.
 */
struct KorvelLanEndpoint
{
    QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
    quint16 httpPort = 8093;
    quint16 discoveryPort = 8092;
    LanHttpLimits limits = {};
    /**
     * Runs on the host's I/O thread just before each reply's first bytes are handed to its connection; empty
     * in the shop. Tests hold the host there to land a revoke at the moment a reply goes out.
     */
    std::function<void()> beforeReplyHanded;
};

/**
 * The server side of the LAN protocol: one HTTP endpoint, POST "/korvel/v1/request", and the UDP
 * discovery socket beside it. Both sockets are read on the host's own I/O thread, never the caller's;
 * accepted requests run through LanRequestPipeline on a small pool of handler threads. Every request is
 * bounded as LanHttpLimits says (connections per peer, deadlines, head size); bodies over 4,194,304
 * bytes, declared or chunked, are refused with 413 and a body needs a length or chunks. Peers outside
 * the local network are not served. Each device takes at most its share of the handler threads, and PIN
 * key derivations and big answers at most theirs (see LanHandlerThreads), so a register's sale is served
 * whatever logins, downloads or floods of another device run.
 */
class KorvelLanHost : public QObject
{
    Q_OBJECT

public:
    /**
     * Binds nothing yet. @p ledger, when given, remembers accepted signatures beyond this host's life.
     * The labels must be valid (see KorvelLanLabels::isValid).
     */
    KorvelLanHost(const QList<KorvelLanClientPolicy>& policies, KorvelLanHandler handler, KorvelLanLabels labels,
                  KorvelLanEndpoint endpoint = {}, Clock clock = {}, std::shared_ptr<LanSignatureLedger> ledger = {},
                  QObject* parent = nullptr);
    /** Stops the host. */
    ~KorvelLanHost() override;

    /**
     * Binds the HTTP server and serves it, then binds discovery (whose failure is swallowed). Does
     * nothing while running. Throws KorvelLanException when the HTTP port cannot be bound.
     */
    void start();
    /** Closes discovery, then the HTTP server (open connections are dropped). */
    void stop();

    bool isRunning() const;
    /** The bound HTTP port, or the configured one while stopped. */
    int boundPort() const;
    /** The bound discovery port, or 0 when discovery is not running. */
    quint16 discoveryPort() const;

    /**
     * Stops what the device @p deviceId has in flight, once it was revoked: each slow action (a login, a
     * big answer) of it read before gets "Dispositivo no vinculado" instead of its answer, is not run if it
     * still waits, and is cut off if being written; a quick action that ran (a sale stored) is answered as
     * it ran; requests read after find the device's key gone. A reply already handed whole to its connection
     * is left alone, and so is the connection: the device may be sending its next request on it.
     * Any thread, while this host exists.
     */
    void dropDevice(const QString& deviceId);

private:
    class Server;
    std::unique_ptr<Server> _server;
};

} // namespace korvel
