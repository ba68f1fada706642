/*
 * Listens on a UDP socket for discovery probes and tells known applications where the host's HTTP
 * port is. start() binds a Socket, whose receive() waits for a datagram, has answer() deal with it
 * and then waits again. answer() filters by size and sender address, and answerFor() parses the
 * probe and builds the reply without touching the socket. The handlers run on the I/O context's
 * thread and read the policies and port callback of the owning LanDiscovery, which must therefore
 * outlive them.
 */
#include "korvel_lan_bridge/lan_discovery.h"

#include "korvel_lan_bridge/korvel_lan_records.h"
#include "korvel_lan_bridge/lan_peer_address.h"

#include <QStringDecoder>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <climits>

namespace korvel {

namespace {

using udp = boost::asio::ip::udp;

QHostAddress toQt(const boost::asio::ip::address& address)
{
    // The address goes through its text form, which both libraries read and write.
    return QHostAddress(QString::fromStdString(address.to_string()));
}

} // namespace

/** The bound socket and its receive loop; one datagram in flight at a time. */
class LanDiscovery::Socket
{
public:
    Socket(boost::asio::io_context& io, const LanDiscovery& owner)
        : socket(io)
        , _owner(owner)
    { }

    // The next read starts only after answer() has returned, since it reuses the same buffer and
    // sender endpoint.
    void receive()
    {
        // One byte more than a probe may have: a datagram that fills it is too long and is dropped
        // (the kernel discards the rest of it unread).
        socket.async_receive_from(boost::asio::buffer(_datagram), _sender,
                                  [this](const boost::system::error_code& error, std::size_t size) {
                                      // An aborted read means the socket was closed or cancelled,
                                      // which ends the loop. Any other error only skips the
                                      // answer, and reading goes on.
                                      if (error == boost::asio::error::operation_aborted)
                                          return;
                                      if (!error)
                                          answer(size);
                                      receive();
                                  });
    }

    udp::socket socket;
    quint16 boundPort = 0;

private:
    void answer(std::size_t size)
    {
        // A size of 513 means the buffer was filled. Both checks come before any parsing, so a
        // datagram refused here costs little.
        if (size > static_cast<std::size_t>(maxProbeBytes) || !isLanPeerAllowed(toQt(_sender.address())))
            return;
        const QByteArray datagram(_datagram.data(), static_cast<qsizetype>(size));
        // The HTTP port is asked for again with each datagram, so a reply carries the port as it
        // is at that moment.
        const std::optional<QByteArray> reply = answerFor(datagram, _owner._policies, _owner._httpPort());
        if (!reply)
            return;
        // A failed send loses only this reply. The overload without an error code would throw out
        // of the handler into the thread running the context.
        boost::system::error_code ignored;
        socket.send_to(boost::asio::buffer(reply->constData(), static_cast<std::size_t>(reply->size())), _sender, 0,
                       ignored);
    }

    const LanDiscovery& _owner;
    std::array<char, maxProbeBytes + 1> _datagram {};
    udp::endpoint _sender;
};

LanDiscovery::LanDiscovery(boost::asio::io_context& io, QHash<QString, KorvelLanClientPolicy> policies,
                           std::function<int()> httpPort)
    : _io(io)
    , _policies(std::move(policies))
    , _httpPort(std::move(httpPort))
{ }

LanDiscovery::~LanDiscovery() = default;

bool LanDiscovery::start(const QHostAddress& address, quint16 port)
{
    // The socket is prepared in a local object and becomes _socket only when every step has
    // worked; an early return destroys it and closes what it had opened.
    auto candidate = std::make_unique<Socket>(_io, *this);
    boost::system::error_code error;
    const auto bindAddress = boost::asio::ip::make_address(address.toString().toStdString(), error);
    if (error)
        return false;
    const udp::endpoint endpoint(bindAddress, port);
    candidate->socket.open(endpoint.protocol(), error);
    // Each step runs only if the one before succeeded, because a later success would overwrite the
    // earlier error in the same variable.
    if (!error)
        candidate->socket.set_option(boost::asio::socket_base::broadcast(true), error);
    if (!error)
        candidate->socket.bind(endpoint, error);
    if (error)
        return false;
    // The port is read back from the socket because a requested port of 0 lets the system choose
    // one.
    candidate->boundPort = candidate->socket.local_endpoint(error).port();
    if (error)
        return false;
    _socket = std::move(candidate);
    _socket->receive();
    return true;
}

quint16 LanDiscovery::port() const
{
    return _socket ? _socket->boundPort : 0;
}

std::optional<QByteArray> LanDiscovery::answerFor(const QByteArray& datagram,
                                                  const QHash<QString, KorvelLanClientPolicy>& policies, int httpPort)
{
    // Callers may use this static function without a Socket, so it checks the length itself.
    if (datagram.size() > maxProbeBytes)
        return std::nullopt;
    // Stateless decoding also reports a character cut off at the end of the datagram, which then
    // gets no answer.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(datagram);
    if (decoder.hasError())
        return std::nullopt;
    KorvelJsonObject probe;
    try {
        probe = decodeKorvelJson(text);
    } catch (const KorvelJsonFormatError&) {
        return std::nullopt;
    }
    const KorvelJsonValue type = probe.value(u"type");
    if (!type.isString() || type.text() != u"korvel_lan_discover")
        return std::nullopt;
    // The text form lets an appId sent as the number 7 match a policy stored under "7".
    const auto policy = policies.constFind(jsonTextForm(probe.value(u"appId")));
    if (policy == policies.constEnd())
        return std::nullopt;
    const std::optional<qint64> protocol = probe.value(u"protocol").toInt64();
    // The range is checked before narrowing to int: 4294967297 would otherwise typically become 1
    // and pass as protocol 1.
    if (!protocol || *protocol < INT_MIN || *protocol > INT_MAX
        || !policy->discoveryProtocols.contains(static_cast<int>(*protocol))) {
        return std::nullopt;
    }
    const KorvelLanIdentity host = KorvelLanIdentity::host();
    // The protocol is echoed from the probe, and the capabilities are those the policy grants the
    // asking application, since the host's own identity has none.
    const KorvelJsonObject answer {
        {QStringLiteral("type"), u"korvel_lan_host"},
        {QStringLiteral("protocol"), *protocol},
        {QStringLiteral("hostId"), host.appId},
        {QStringLiteral("hostName"), host.appName},
        {QStringLiteral("port"), httpPort},
        {QStringLiteral("capabilities"), sortedJsonList(policy->capabilities)},
    };
    return toCompactJson(answer).toUtf8();
}

} // namespace korvel
