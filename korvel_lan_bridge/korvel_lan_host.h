#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_lan_client_policy.h"
#include "korvel_lan_bridge/korvel_lan_labels.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <memory>

namespace korvel {

class LanSignatureLedger;

/** Where the host listens. The shop's host uses every IPv4 interface; tests use loopback and port 0. */
struct KorvelLanEndpoint
{
    QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
    quint16 httpPort = 8093;
    quint16 discoveryPort = 8092;
};

/**
 * The server side of the LAN protocol: one HTTP endpoint, POST "/korvel/v1/request", whose requests
 * run through LanRequestPipeline on the HTTP server's worker threads, and the UDP discovery socket
 * beside it (on the thread that calls start()). Bodies over 4,194,304 bytes are refused with 413;
 * peers outside the local network are not served. Header limits, time-outs, the keep-alive cap and the
 * worker pool are the HTTP library's.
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

private:
    class Server;
    std::unique_ptr<Server> _server;
};

} // namespace korvel
