#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "korvel_lan_bridge/korvel_lan_labels.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class QTcpSocket;

namespace korvel::test {

/** One HTTP reply as read off the wire; header names in lower case. */
struct LanHttpResponse
{
    int status = 0;
    QHash<QString, QString> headers;
    QByteArray body;
    /** The connection ended (or the time ran out) before a whole reply arrived. */
    bool incomplete = false;
};

/** What a companion app sends: who, under which secret, and the request record. */
struct LanCall
{
    QString appId;
    QString deviceId;
    QString secret;
    QString action = QStringLiteral("ping");
    QString capability;
    KorvelJsonObject payload;
    /** Generated when empty. */
    QString requestId;
    /** The current time in milliseconds when unset. */
    std::optional<QString> timestamp;
    bool sendEncryptionHeader = true;
    std::optional<QString> appName;
};

/** The signed, encrypted body of a call and the headers that go with it. */
struct LanSealedCall
{
    QString timestamp;
    QString body;
    QString signature;
};

/** A reply, checked and opened when it came encrypted. */
struct LanCallResult
{
    LanHttpResponse http;
    bool encrypted = false;
    /** An encrypted reply's signature matched the request's timestamp and its body. */
    bool signatureValid = false;
    /** The response record: decrypted, or the plain refusal. */
    KorvelJsonObject response;
    /** Why the reply's body could not be opened or read (empty response); empty when it could. */
    QString openFailure;

    bool ok() const { return response.value(u"ok").toBool(); }
    QString error() const { return response.value(u"error").text(); }
    KorvelJsonObject data() const { return response.value(u"data").toObject(); }
};

/**
 * A companion app for tests and benchmarks, written against the wire: HTTP/1.1 by hand over a
 * QTcpSocket to 127.0.0.1 only, so tests can also send what a real client never would (other
 * methods, missing headers, lengths that are never sent, chunks). One connection, kept alive between
 * calls; every wait is bounded. Use an instance from one thread.
 */
class LanTestClient
{
public:
    LanTestClient(quint16 port, KorvelLanLabels labels);
    ~LanTestClient();

    /** Encrypts and signs the request record of @p call. */
    LanSealedCall seal(const LanCall& call) const;
    /** The HTTP request text of a sealed call. */
    QByteArray httpRequest(const LanCall& call, const LanSealedCall& sealed) const;

    /** Sends a call and checks and opens its reply. */
    LanCallResult call(const LanCall& call);
    /** Sends the bytes of a sealed call (for replays) under the call's headers. */
    LanCallResult resend(const LanCall& call, const LanSealedCall& sealed);

    /** Writes raw bytes and reads one reply. */
    LanHttpResponse exchange(const QByteArray& bytes, int timeoutMs = 5000);
    /** Writes raw bytes only (to leave a request unfinished). */
    bool sendOnly(const QByteArray& bytes);
    /** Reads one reply of what was sent before. */
    LanHttpResponse readResponse(int timeoutMs = 5000);
    /** Drops the connection. */
    void disconnect();

    /**
     * Opens a reply of @p call under @p secret, its JSON read within @p limits: by default what the host
     * accepts from a peer, which a whole catalogue of a large shop exceeds.
     */
    LanCallResult open(const LanHttpResponse& http, const QString& secret, const QString& timestamp,
                       KorvelJsonLimits limits = KorvelJsonLimits::request()) const;

private:
    bool ensureConnected();

    quint16 _port;
    KorvelLanLabels _labels;
    std::unique_ptr<QTcpSocket> _socket;
    QByteArray _buffer;
};

} // namespace korvel::test
