/*
 * Runs the network side of the LAN server on one thread of its own. start() binds the TCP port,
 * builds what the sessions need and starts that thread, which accepts connections, hands each
 * admitted one to a session and shares its event loop with discovery. A non-null event loop marks
 * the host as running. stop() ends the thread before it takes the rest apart. Neither takes a
 * lock, so callers must not run them at the same time.
 */
#include "korvel_lan_bridge/korvel_lan_host.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_connection_slots.h"
#include "korvel_lan_bridge/lan_discovery.h"
#include "korvel_lan_bridge/lan_handler_threads.h"
#include "korvel_lan_bridge/lan_http_session.h"
#include "korvel_lan_bridge/lan_peer_address.h"
#include "korvel_lan_bridge/lan_request_pipeline.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <thread>

namespace korvel {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

QHostAddress toQt(const asio::ip::address& address)
{
    return QHostAddress(QString::fromStdString(address.to_string()));
}

} // namespace

class KorvelLanHost::Server
{
public:
    Server(const QList<KorvelLanClientPolicy>& policies, KorvelLanHandler handler, KorvelLanLabels labels,
           KorvelLanEndpoint listenAt, Clock clock, std::shared_ptr<LanSignatureLedger> ledger)
        : pipeline(policies, std::move(handler), std::move(labels), std::move(clock), std::move(ledger))
        , endpoint(std::move(listenAt))
    { }

    // Needed even when nobody called stop(): destroying a std::thread that is still joinable ends
    // the process.
    ~Server() { stop(); }

    void start()
    {
        if (io)
            return;
        // Both stay local until the bind has succeeded, so a throw leaves the host stopped and
        // start() can be tried again.
        auto context = std::make_unique<asio::io_context>();
        auto candidate = std::make_unique<tcp::acceptor>(*context);
        const int port = bind(*candidate);
        if (port <= 0)
            throw KorvelLanException(
                QStringLiteral("No se pudo abrir el puerto %1 de la red local.").arg(endpoint.httpPort));
        io = std::move(context);
        acceptor = std::move(candidate);
        boundHttpPort = port;
        slots = std::make_unique<LanConnectionSlots>(endpoint.limits.maxConnections,
                                                     endpoint.limits.maxConnectionsPerPeer);
        handlers = std::make_unique<LanHandlerThreads>(endpoint.limits);
        inFlight.open();
        // Only queues the first accept; its handler cannot run before the thread below runs the
        // context, after startDiscovery() has finished.
        accept();
        startDiscovery();
        // The work guard keeps run() from returning when nothing is pending, so it lasts until
        // io->stop(). The raw pointer stays valid because stop() joins the thread before it resets
        // io.
        ioThread = std::thread([context = io.get()] {
            auto work = asio::make_work_guard(*context);
            context->run();
        });
    }

    // Does nothing when already stopped. Must not be called on the I/O thread, which would then
    // try to join itself.
    void stop()
    {
        if (!io)
            return;
        // Open connections are dropped: nothing is posted to the I/O thread once it stops, handlers
        // already running finish (slow actions still waiting for their share never start), and destroying
        // the context closes every socket and the sessions that held them.
        inFlight.close();
        io->stop();
        if (ioThread.joinable())
            ioThread.join();
        handlers->stop();
        discovery.reset();
        acceptor.reset();
        // The acceptor and discovery are built on the context and go before it; handlers and slots
        // go after it, since the sessions it destroys were built with them.
        io.reset();
        handlers.reset();
        slots.reset();
        boundHttpPort = 0;
    }

    /** Binds and listens; the bound port, or 0 when the address or port cannot be had. */
    int bind(tcp::acceptor& candidate) const
    {
        boost::system::error_code error;
        const auto address = asio::ip::make_address(endpoint.address.toString().toStdString(), error);
        if (error)
            return 0;
        const tcp::endpoint at(address, endpoint.httpPort);
        candidate.open(at.protocol(), error);
        // Each step runs only while error is clear, so the first failure skips the rest. Address
        // reuse has to be set before bind() to count.
        if (!error)
            candidate.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            candidate.bind(at, error);
        if (!error)
            candidate.listen(endpoint.limits.backlog, error);
        if (error)
            return 0;
        restrictListenerToLanPeers(candidate.native_handle());
        // Asks the socket rather than the configuration: with port 0 the system picks the number.
        const tcp::endpoint bound = candidate.local_endpoint(error);
        return error ? 0 : bound.port();
    }

    void accept()
    {
        acceptor->async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            // Closing the acceptor ends the chain here; after another error the next accept is
            // still queued.
            if (error == asio::error::operation_aborted)
                return;
            if (!error)
                serve(std::move(socket));
            accept();
        });
    }

    void serve(tcp::socket socket)
    {
        boost::system::error_code error;
        // Fails when the peer has already gone. Each early return in this method destroys the
        // socket and so closes it.
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error)
            return;
        const QHostAddress address = toQt(peer.address());
        // Strangers outside the local network are neither served nor answered; a device over its
        // share of connections is closed on arrival.
        if (!isLanPeerAllowed(address))
            return;
        // Keyed by the address without its port, so all connections from one address count
        // together. The slot then moves into the session.
        std::optional<LanConnectionSlots::Slot> slot = slots->take(address.toString());
        if (!slot)
            return;
        std::make_shared<LanHttpSession>(
            std::move(socket),
            LanHttpContext {pipeline, *handlers, inFlight, endpoint.limits, endpoint.beforeReplyHanded},
            std::move(*slot))
            ->start();
    }

    // Of two policies with the same app id the later replaces the earlier. If the socket cannot
    // start, discovery stays null and discoveryPort() gives 0.
    void startDiscovery()
    {
        QHash<QString, KorvelLanClientPolicy> policies;
        for (const KorvelLanClientPolicy& policy : pipeline.policies())
            policies.insert(policy.appId, policy);
        auto candidate = std::make_unique<LanDiscovery>(*io, policies, [this] { return boundHttpPort; });
        // Without discovery the apps can still be pointed at the host; HTTP is unaffected.
        if (candidate->start(endpoint.address, endpoint.discoveryPort))
            discovery = std::move(candidate);
    }

    LanRequestPipeline pipeline;
    KorvelLanEndpoint endpoint;
    std::unique_ptr<LanConnectionSlots> slots;
    std::unique_ptr<LanHandlerThreads> handlers;
    LanRequestsInFlight inFlight;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<LanDiscovery> discovery;
    std::thread ioThread;
    int boundHttpPort = 0;
};

KorvelLanHost::KorvelLanHost(const QList<KorvelLanClientPolicy>& policies, KorvelLanHandler handler,
                             KorvelLanLabels labels, KorvelLanEndpoint endpoint, Clock clock,
                             std::shared_ptr<LanSignatureLedger> ledger, QObject* parent)
    : QObject(parent)
    , _server(std::make_unique<Server>(policies, std::move(handler), std::move(labels), std::move(endpoint),
                                       std::move(clock), std::move(ledger)))
{ }

// Defined here, where Server is a complete type, as unique_ptr needs; it runs ~Server() and so
// stop().
KorvelLanHost::~KorvelLanHost() = default;

void KorvelLanHost::start()
{
    _server->start();
}

void KorvelLanHost::stop()
{
    _server->stop();
}

bool KorvelLanHost::isRunning() const
{
    return _server->io != nullptr;
}

int KorvelLanHost::boundPort() const
{
    return _server->io ? _server->boundHttpPort : _server->endpoint.httpPort;
}

// inFlight lives as long as Server, also between stop() and start(), so this needs no check for
// running.
void KorvelLanHost::dropDevice(const QString& deviceId)
{
    _server->inFlight.drop(deviceId);
}

quint16 KorvelLanHost::discoveryPort() const
{
    return _server->discovery ? _server->discovery->port() : 0;
}

} // namespace korvel
