#include "korvel_lan_bridge/lan_discovery.h"

#include "korvel_lan_bridge/korvel_lan_records.h"
#include "korvel_lan_bridge/lan_peer_address.h"

#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QUdpSocket>
#include <climits>

namespace korvel {

LanDiscovery::LanDiscovery(QHash<QString, KorvelLanClientPolicy> policies, std::function<int()> httpPort,
                           QObject* parent)
    : QObject(parent)
    , _policies(std::move(policies))
    , _httpPort(std::move(httpPort))
{ }

LanDiscovery::~LanDiscovery() = default;

bool LanDiscovery::start(const QHostAddress& address, quint16 port)
{
    stop();
    auto* socket = new QUdpSocket(this);
    if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        delete socket;
        return false;
    }
    _socket = socket;
    connect(_socket, &QUdpSocket::readyRead, this, &LanDiscovery::readPending);
    return true;
}

void LanDiscovery::stop()
{
    if (_socket == nullptr)
        return;
    _socket->close();
    delete _socket;
    _socket = nullptr;
}

quint16 LanDiscovery::port() const
{
    return _socket != nullptr ? _socket->localPort() : 0;
}

void LanDiscovery::readPending()
{
    while (_socket != nullptr && _socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        if (!datagram.isValid() || !isLanPeerAllowed(datagram.senderAddress()))
            continue;
        if (std::optional<QByteArray> answer = answerFor(datagram.data(), _policies, _httpPort()))
            _socket->writeDatagram(*answer, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

std::optional<QByteArray> LanDiscovery::answerFor(const QByteArray& datagram,
                                                  const QHash<QString, KorvelLanClientPolicy>& policies, int httpPort)
{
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
    const auto policy = policies.constFind(jsonTextForm(probe.value(u"appId")));
    if (policy == policies.constEnd())
        return std::nullopt;
    const std::optional<qint64> protocol = probe.value(u"protocol").toInt64();
    if (!protocol || *protocol < INT_MIN || *protocol > INT_MAX
        || !policy->discoveryProtocols.contains(static_cast<int>(*protocol))) {
        return std::nullopt;
    }
    const KorvelLanIdentity host = KorvelLanIdentity::host();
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
