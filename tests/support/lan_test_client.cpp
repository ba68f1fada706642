/*
 * Builds a call's HTTP request, carries it over one blocking loopback socket and opens the reply.
 * A call passes through seal(), httpRequest(), exchange() and open(): the record is encrypted and
 * signed, written out as text, and the reply is checked against the timestamp the request was
 * signed with. Sending and reading share the socket and the buffer of bytes not yet used, while
 * sealing and opening touch neither. sendOnly() has to come before readResponse(), which does not
 * connect by itself.
 */
#include "support/lan_test_client.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "korvel_lan_bridge/korvel_lan_records.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUuid>

namespace korvel::test {

LanTestClient::LanTestClient(quint16 port, KorvelLanLabels labels)
    : _port(port)
    , _labels(std::move(labels))
{ }

// Defined here, where QTcpSocket is a complete type: the header only declares it, and the
// unique_ptr needs the whole class to delete it.
LanTestClient::~LanTestClient() = default;

LanSealedCall LanTestClient::seal(const LanCall& call) const
{
    KorvelLanRequest request {call.requestId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                       : call.requestId,
                              call.action, call.capability, call.payload};
    LanSealedCall sealed;
    sealed.timestamp = call.timestamp.value_or(QString::number(QDateTime::currentMSecsSinceEpoch()));
    // Encrypted first, then signed: the signature covers the encrypted text exactly as it is sent,
    // so a change to the body or the timestamp afterwards no longer matches it.
    sealed.body = korvelLanEncrypt(_labels, call.secret, toCompactJson(request.toJson()));
    sealed.signature = korvelLanSignature(call.secret, sealed.timestamp, sealed.body);
    return sealed;
}

QByteArray LanTestClient::httpRequest(const LanCall& call, const LanSealedCall& sealed) const
{
    // Content-Length counts these UTF-8 bytes, not the characters of the QString.
    const QByteArray body = sealed.body.toUtf8();
    QByteArray text = "POST /korvel/v1/request HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const auto header = [&text](const char* name, const QString& value) {
        text += name;
        text += ": " + value.toUtf8() + "\r\n";
    };
    header("x-korvel-app-id", call.appId);
    if (!call.deviceId.isEmpty())
        header("x-korvel-device-id", call.deviceId);
    header("x-korvel-timestamp", sealed.timestamp);
    header("x-korvel-signature", sealed.signature);
    if (call.sendEncryptionHeader)
        header("x-korvel-encryption", QStringLiteral("aes-gcm-v1"));
    // An app name that is set but empty still sends its header, unlike an empty device id, which
    // leaves its header out.
    if (call.appName)
        header("x-korvel-app-name", *call.appName);
    header("Content-Type", QStringLiteral("text/plain; charset=utf-8"));
    header("Content-Length", QString::number(body.size()));
    return text + "\r\n" + body;
}

LanCallResult LanTestClient::call(const LanCall& call)
{
    return resend(call, seal(call));
}

LanCallResult LanTestClient::resend(const LanCall& call, const LanSealedCall& sealed)
{
    return open(exchange(httpRequest(call, sealed)), call.secret, sealed.timestamp);
}

// The reply's own header decides whether it is decrypted. A wrong signature does not stop the
// opening: signatureValid stays false and the record is still filled in, so a test can look at
// both. It stays false for a plain reply too, so read it together with encrypted.
LanCallResult LanTestClient::open(const LanHttpResponse& http, const QString& secret, const QString& timestamp,
                                  KorvelJsonLimits limits) const
{
    LanCallResult result;
    result.http = http;
    const QString body = QString::fromUtf8(http.body);
    result.encrypted = http.headers.value(QStringLiteral("x-korvel-encryption")) == u"aes-gcm-v1";
    try {
        if (result.encrypted) {
            result.signatureValid = http.headers.value(QStringLiteral("x-korvel-signature"))
                == korvelLanSignature(secret, timestamp, body);
            result.response = decodeKorvelJson(korvelLanDecrypt(_labels, secret, body), limits);
        } else {
            result.response = decodeKorvelJson(body, limits);
        }
    } catch (const KorvelError& failure) {
        // Left empty: the test sees no record, and the reason for when it asks.
        result.openFailure = failure.message();
    }
    return result;
}

bool LanTestClient::ensureConnected()
{
    if (_socket && _socket->state() == QAbstractSocket::ConnectedState)
        return true;
    _socket = std::make_unique<QTcpSocket>();
    // Bytes left from the old connection must not be read as the start of a reply on the new one.
    _buffer.clear();
    // Tests and benchmarks talk to this machine only.
    _socket->connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return _socket->waitForConnected(3000);
}

bool LanTestClient::sendOnly(const QByteArray& bytes)
{
    if (!ensureConnected())
        return false;
    _socket->write(bytes);
    // waitForBytesWritten() also returns false when nothing is waiting to be written, so an empty
    // write buffer counts as sent.
    return _socket->waitForBytesWritten(3000) || _socket->bytesToWrite() == 0;
}

void LanTestClient::disconnect()
{
    _socket.reset();
    _buffer.clear();
}

LanHttpResponse LanTestClient::exchange(const QByteArray& bytes, int timeoutMs)
{
    if (!sendOnly(bytes)) {
        LanHttpResponse failed;
        failed.incomplete = true;
        return failed;
    }
    return readResponse(timeoutMs);
}

// Collects bytes until the headers and the announced length are there. With the blank line found
// at 80 and a length of 20, the reply is whole at 80 + 4 + 20 = 104 bytes; what follows stays in
// the buffer for the next read. On failure the reply is marked incomplete but keeps the status and
// headers already read.
LanHttpResponse LanTestClient::readResponse(int timeoutMs)
{
    LanHttpResponse response;
    response.incomplete = true;
    if (!_socket)
        return response;
    QDeadlineTimer deadline(timeoutMs);
    qsizetype headerEnd = -1;
    qsizetype contentLength = -1;
    while (!deadline.hasExpired()) {
        if (headerEnd < 0 && (headerEnd = _buffer.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = _buffer.left(headerEnd).split('\n');
            const QList<QByteArray> statusParts = lines.value(0).trimmed().split(' ');
            // "HTTP/1.1 200 OK" gives 200; a line without a second part gives 0.
            response.status = statusParts.value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    response.headers.insert(QString::fromUtf8(lines[i].left(colon)).trimmed().toLower(),
                                            QString::fromUtf8(lines[i].mid(colon + 1)).trimmed());
            }
            // Without a length the body is taken as empty, and the reply is whole as soon as its
            // headers are.
            contentLength = response.headers.value(QStringLiteral("content-length"), QStringLiteral("0")).toLongLong();
        }
        if (headerEnd >= 0 && _buffer.size() >= headerEnd + 4 + contentLength) {
            response.body = _buffer.mid(headerEnd + 4, contentLength);
            _buffer.remove(0, headerEnd + 4 + contentLength);
            response.incomplete = false;
            if (response.headers.value(QStringLiteral("connection")).compare(u"close", Qt::CaseInsensitive) == 0)
                disconnect();
            return response;
        }
        // A closed connection may still hold received bytes, so the loop gives up only once those
        // are read too.
        if (_socket->state() != QAbstractSocket::ConnectedState && _socket->bytesAvailable() == 0)
            break;
        if (_socket->bytesAvailable() > 0
            || _socket->waitForReadyRead(
                static_cast<int>(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 200)))))
            _buffer += _socket->readAll();
    }
    // The connection goes as well, or the late rest of this reply would be taken for the answer to
    // the next call.
    disconnect();
    return response;
}

} // namespace korvel::test
