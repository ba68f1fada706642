#include "korvel_lan_bridge/korvel_lan_host.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_discovery.h"
#include "korvel_lan_bridge/lan_peer_address.h"
#include "korvel_lan_bridge/lan_request_pipeline.h"

#include <httplib.h>
#include <thread>

namespace korvel {

namespace {

const std::string contentType = "text/plain; charset=utf-8";

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void write(httplib::Response& response, const LanHttpReply& reply)
{
    response.status = reply.status;
    if (reply.isEncrypted()) {
        response.set_header("x-korvel-encryption", "aes-gcm-v1");
        response.set_header("x-korvel-signature", reply.signature.toStdString());
    }
    response.set_content(reply.body.toStdString(), contentType);
}

/** A declared length over the limit is refused before any byte of the body is read. */
bool declaredLengthTooLarge(const httplib::Request& request)
{
    if (!request.has_header("Content-Length"))
        return false;
    bool valid = false;
    const qint64 length = fromStd(request.get_header_value("Content-Length")).toLongLong(&valid);
    return !valid || length > LanRequestPipeline::maxBodyBytes;
}

LanHttpRequest toLanRequest(const httplib::Request& request)
{
    LanHttpRequest lan {fromStd(request.method), fromStd(request.path), {}, {}};
    for (const auto& [name, value] : request.headers)
        lan.headers.insert(fromStd(name).toLower(), fromStd(value));
    lan.body = QByteArray(request.body.data(), static_cast<qsizetype>(request.body.size()));
    return lan;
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

    ~Server() { stop(); }

    void start()
    {
        if (http)
            return;
        auto server = std::make_unique<httplib::Server>();
        configure(*server);
        const std::string host = endpoint.address.toString().toStdString();
        int port = endpoint.httpPort;
        if (port == 0)
            port = server->bind_to_any_port(host);
        else if (!server->bind_to_port(host, port))
            port = -1;
        if (port <= 0)
            throw KorvelLanException(
                QStringLiteral("No se pudo abrir el puerto %1 de la red local.").arg(endpoint.httpPort));
        boundHttpPort = port;
        http = std::move(server);
        listener = std::thread([server = http.get()] { server->listen_after_bind(); });
        // The library's stop() only reaches a server that is already listening: wait for it, so a
        // stop right after start cannot leave the listener running.
        for (int waited = 0; !http->is_running() && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        startDiscovery();
    }

    void stop()
    {
        discovery.reset();
        if (!http)
            return;
        http->stop();
        if (listener.joinable())
            listener.join();
        http.reset();
        boundHttpPort = 0;
    }

    void configure(httplib::Server& server)
    {
        server.set_payload_max_length(LanRequestPipeline::maxBodyBytes);
        // Replies go out as headers and body in two writes: without this, delayed acknowledgements
        // hold each reply back for tens of milliseconds.
        server.set_tcp_nodelay(true);
        // stop() waits for idle kept-alive connections to time out: keep that wait short, since a restart
        // of the host (saving the modules) waits for it. Clients simply reconnect.
        server.set_keep_alive_timeout(1);
        server.set_socket_options([](socket_t socket) {
            httplib::default_socket_options(socket);
            restrictListenerToLanPeers(socket);
        });
        // Route and application are settled from the headers, before any byte of the body is read.
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            if (!isLanPeerAllowed(QHostAddress(fromStd(request.remote_addr)))) {
                response.status = 403;
                response.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
            std::optional<LanHttpReply> refusal = pipeline.screen(fromStd(request.method), fromStd(request.path),
                                                                  fromStd(request.get_header_value("x-korvel-app-id")));
            if (!refusal && declaredLengthTooLarge(request))
                refusal = LanHttpReply {
                    413, LanRequestPipeline::failureRecord(QStringLiteral("Solicitud demasiado grande")), {}};
            if (!refusal)
                return httplib::Server::HandlerResponse::Unhandled;
            write(response, *refusal);
            // The body was not read: closing keeps its bytes from being taken for the next request.
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        });
        server.Post(LanRequestPipeline::path.toString().toStdString(),
                    [this](const httplib::Request& request, httplib::Response& response) {
                        write(response, pipeline.handle(toLanRequest(request)));
                    });
        server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.status == 413)
                response.set_content(
                    LanRequestPipeline::failureRecord(QStringLiteral("Solicitud demasiado grande")).toStdString(),
                    contentType);
        });
    }

    void startDiscovery()
    {
        QHash<QString, KorvelLanClientPolicy> policies;
        for (const KorvelLanClientPolicy& policy : pipeline.policies())
            policies.insert(policy.appId, policy);
        auto candidate = std::make_unique<LanDiscovery>(policies, [this] { return boundHttpPort; });
        // Without discovery the apps can still be pointed at the host; HTTP is unaffected.
        if (candidate->start(endpoint.address, endpoint.discoveryPort))
            discovery = std::move(candidate);
    }

    LanRequestPipeline pipeline;
    KorvelLanEndpoint endpoint;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    std::unique_ptr<LanDiscovery> discovery;
    int boundHttpPort = 0;
};

KorvelLanHost::KorvelLanHost(const QList<KorvelLanClientPolicy>& policies, KorvelLanHandler handler,
                             KorvelLanLabels labels, KorvelLanEndpoint endpoint, Clock clock,
                             std::shared_ptr<LanSignatureLedger> ledger, QObject* parent)
    : QObject(parent)
    , _server(std::make_unique<Server>(policies, std::move(handler), std::move(labels), std::move(endpoint),
                                       std::move(clock), std::move(ledger)))
{ }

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
    return _server->http != nullptr;
}

int KorvelLanHost::boundPort() const
{
    return _server->http ? _server->boundHttpPort : _server->endpoint.httpPort;
}

quint16 KorvelLanHost::discoveryPort() const
{
    return _server->discovery ? _server->discovery->port() : 0;
}

} // namespace korvel
