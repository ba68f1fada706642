/*
 * Takes one LAN request from its headers to a sealed reply. check() screens route and application,
 * then run() validates, decrypts and authorises, throwing Refusal at the first failed step; the
 * accepted request goes on to answer(), which calls the handler. run() hands the secret and
 * timestamp back through reference parameters, so check() can still encrypt a refusal once the
 * signature is verified; earlier refusals go out plain. Threads share the replay state, which
 * acceptReplayKey() guards with a mutex.
 */
#include "korvel_lan_bridge/lan_request_pipeline.h"

#include "korvel_crypto/crypto.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "korvel_lan_bridge/lan_signature_ledger.h"

#include <QStringDecoder>
#include <cstdlib>

namespace korvel {

namespace {

const QString appIdHeader = QStringLiteral("x-korvel-app-id");
const QString appNameHeader = QStringLiteral("x-korvel-app-name");
const QString deviceIdHeader = QStringLiteral("x-korvel-device-id");
const QString timestampHeader = QStringLiteral("x-korvel-timestamp");
const QString signatureHeader = QStringLiteral("x-korvel-signature");
const QString encryptionHeader = QStringLiteral("x-korvel-encryption");
const QString encryptionVersion = QStringLiteral("aes-gcm-v1");
// Sent when no specific reason is given, so the text of an unexpected exception does not reach the
// client.
const QString rejected = QStringLiteral("Solicitud rechazada");

/** A refusal that ends the pipeline at a step; encrypted once the secret is known. */
struct Refusal
{
    int status;
    QString message;
};

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the body count as an error too, instead of
    // waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

LanHttpReply plain(int status, const QString& message)
{
    return {status, LanRequestPipeline::failureRecord(message), {}};
}

} // namespace

LanRequestPipeline::LanRequestPipeline(const QList<KorvelLanClientPolicy>& policies, KorvelLanHandler handler,
                                       KorvelLanLabels labels, Clock clock, std::shared_ptr<LanSignatureLedger> ledger)
    : _ordered(policies)
    , _handler(std::move(handler))
    , _labels(std::move(labels))
    , _clock(std::move(clock))
    , _ledger(std::move(ledger))
{
    // With a repeated appId the last policy wins the lookup, while _ordered keeps them all.
    for (const KorvelLanClientPolicy& policy : policies)
        _policies.insert(policy.appId, policy);
}

QByteArray LanRequestPipeline::failureRecord(const QString& message)
{
    return toCompactJson(KorvelLanResponse::failure(message).toJson()).toUtf8();
}

// The pointer refers into _policies, which is filled in the constructor and not changed
// afterwards, so it stays valid as long as the pipeline and needs no lock.
const KorvelLanClientPolicy* LanRequestPipeline::policy(const QString& appId) const
{
    const auto found = _policies.constFind(appId);
    return found == _policies.constEnd() ? nullptr : &found.value();
}

std::optional<LanHttpReply> LanRequestPipeline::screen(const QString& method, const QString& requestPath,
                                                       const QString& appId) const
{
    if (method != u"POST" || requestPath != path)
        return plain(404, QStringLiteral("Ruta no encontrada"));
    if (policy(appId) == nullptr)
        return plain(401, QStringLiteral("Aplicación no vinculada"));
    return std::nullopt;
}

LanCheckedRequest LanRequestPipeline::check(const LanHttpRequest& request)
{
    if (std::optional<LanHttpReply> screened = screen(request.method, request.path, request.header(appIdHeader)))
        return *screened;
    std::optional<Secret> secret;
    QString timestamp;
    try {
        return run(request, secret, timestamp);
    } catch (const Refusal& refusal) {
        return failure(refusal.status, refusal.message, secret ? secret->text : QString(), timestamp);
    } catch (const std::exception& error) {
        // A failing lookup: its own message when it is a LAN failure, the generic one else.
        const auto* lan = dynamic_cast<const KorvelLanException*>(&error);
        return failure(400, lan != nullptr ? lan->message() : rejected,
                       secret && !timestamp.isEmpty() ? secret->text : QString(), timestamp);
    } catch (...) {
        return plain(400, rejected);
    }
}

LanHttpReply LanRequestPipeline::answer(const LanAcceptedRequest& accepted) const
{
    try {
        const KorvelLanResponse response = _handler(accepted.identity, accepted.request);
        // A failure record that the handler returns still travels with status 200; an exception is
        // what turns into 400.
        return encrypted(200, toCompactJson(response.toJson()), accepted.secret, accepted.timestamp);
    } catch (const std::exception& error) {
        // A failing handler: its own message when it is a LAN failure, the generic one else.
        const auto* lan = dynamic_cast<const KorvelLanException*>(&error);
        return failure(400, lan != nullptr ? lan->message() : rejected, accepted.secret, accepted.timestamp);
    } catch (...) {
        return plain(400, rejected);
    }
}

LanHttpReply LanRequestPipeline::failure(int status, const QString& message, const QString& secret,
                                         const QString& timestamp) const
{
    if (!secret.isEmpty()) {
        try {
            return encrypted(status, toCompactJson(KorvelLanResponse::failure(message).toJson()), secret, timestamp);
        } catch (...) { }
    }
    // Reached with no secret, or when sealing itself threw; status and message then still go out,
    // unencrypted.
    return plain(status, message);
}

LanAcceptedRequest LanRequestPipeline::run(const LanHttpRequest& request, std::optional<Secret>& secret,
                                           QString& timestamp)
{
    const QString appId = request.header(appIdHeader);
    // Dereferenced without a test because check() has already screened the appId and run() has no
    // other caller.
    const KorvelLanClientPolicy& client = *policy(appId);
    const QString deviceId = request.header(deviceIdHeader).trimmed();

    if (request.body.size() > maxBodyBytes)
        throw Refusal {413, QStringLiteral("Solicitud demasiado grande")};
    const std::optional<QString> body = strictUtf8(request.body);
    if (!body)
        throw Refusal {400, rejected};

    const QString timestampText = request.header(timestampHeader);
    bool validTimestamp = false;
    const qint64 timestampMs = timestampText.toLongLong(&validTimestamp);
    if (!validTimestamp)
        throw Refusal {401, QStringLiteral("Solicitud LAN inválida")};

    // The signature is computed over the timestamp text as sent, so the raw header is passed, not
    // the parsed number.
    secret = findSecret(client, deviceId, timestampText, *body, request.header(signatureHeader));
    if (!secret)
        throw Refusal {401, QStringLiteral("Firma LAN inválida")};
    timestamp = timestampText;

    // Exactly 120,000 ms of difference either way still passes, 120,001 does not. Coming after the
    // signature check, this refusal can be encrypted for the client.
    if (std::llabs(_clock.now().toMSecsSinceEpoch() - timestampMs) > windowMs)
        throw Refusal {401, QStringLiteral("Solicitud LAN expirada")};
    if (request.header(encryptionHeader) != encryptionVersion)
        throw Refusal {426, QStringLiteral("Actualiza la aplicación Korvel")};

    KorvelLanRequest lanRequest;
    try {
        lanRequest = KorvelLanRequest::fromJson(decodeKorvelJson(secret->plaintext));
    } catch (const KorvelJsonFormatError&) {
        throw Refusal {400, rejected};
    }
    if (lanRequest.requestId.isEmpty() || lanRequest.action.isEmpty()
        || !client.capabilities.contains(lanRequest.capability)) {
        throw Refusal {403, QStringLiteral("Capacidad no autorizada")};
    }
    // Clients with per-device keys are tied to a device: for them the shared secret opens just the
    // actions listed in unpairedActions, and the rest need the device's own key.
    if (client.deviceKeyLookup) {
        if (secret->isShared && !client.unpairedActions.contains(lanRequest.action))
            throw Refusal {401, QStringLiteral("Dispositivo no vinculado")};
        const QString sentDeviceId = jsonTextForm(lanRequest.payload.value(u"deviceId")).trimmed();
        if (!sentDeviceId.isEmpty() && sentDeviceId != deviceId)
            throw Refusal {401, QStringLiteral("Identidad de dispositivo inválida")};
        // Overwrites the payload with the trimmed header id, so the handler reads the id that was
        // used for the key lookup, even when the payload had none.
        lanRequest.payload.insert(QStringLiteral("deviceId"), deviceId);
    }
    const QString replayKey = appId + u':' + deviceId + u':' + lanRequest.requestId;
    // Last of the checks, so a request refused earlier does not use up its request id and can be
    // sent again with it.
    if (!acceptReplayKey(replayKey, appId + u':' + request.header(signatureHeader), timestampMs))
        throw Refusal {409, QStringLiteral("Solicitud LAN repetida")};

    const QString appName = request.headers.contains(appNameHeader) ? request.header(appNameHeader) : appId;
    // Looked up before lanRequest is moved below; an action not in slowActions counts as quick.
    const LanActionKind kind = client.slowActions.value(lanRequest.action, LanActionKind::quick);
    return {KorvelLanIdentity {appId, appName, client.capabilities}, std::move(lanRequest), kind, secret->text,
            timestamp};
}

std::optional<LanRequestPipeline::Secret> LanRequestPipeline::findSecret(const KorvelLanClientPolicy& client,
                                                                         const QString& deviceId,
                                                                         const QString& timestamp, const QString& body,
                                                                         const QString& signature) const
{
    QList<Secret> candidates;
    // The device's own key is tried before the shared secret, so a match on the shared one tells
    // run() that the device key did not fit or was not there. An exception from the lookup passes
    // through to check().
    if (client.deviceKeyLookup && !deviceId.isEmpty()) {
        if (std::optional<QString> key = client.deviceKeyLookup(deviceId))
            candidates.append({*key, false, {}});
    }
    candidates.append({client.sharedSecret, true, {}});
    const QByteArray sent = signature.toUtf8();
    for (Secret& candidate : candidates) {
        const QByteArray expected = korvelLanSignature(candidate.text, timestamp, body).toUtf8();
        if (!crypto::constantTimeEquals(expected, sent))
            continue;
        try {
            candidate.plaintext = korvelLanDecrypt(_labels, candidate.text, body);
            return candidate;
        } catch (const KorvelLanCryptoError&) {
            // Signed with this secret but does not open under it: try the next one.
        }
    }
    return std::nullopt;
}

bool LanRequestPipeline::acceptReplayKey(const QString& key, const QString& ledgerKey, qint64 timestampMs)
{
    // Held over both lookups and both insertions, so two copies arriving together cannot both
    // pass.
    std::lock_guard lock(_replayMutex);
    const qint64 nowMs = _clock.now().toMSecsSinceEpoch();
    _replayCache.dropExpiredBefore(nowMs);
    if (_replayCache.contains(key))
        return false;
    // A client clock that runs ahead keeps its signature within the window longer: stamped now +
    // 100,000 ms, it stays acceptable until now + 220,000 ms, and the ledger must remember it that
    // long. A refusal here leaves the cache unchanged.
    if (_ledger && !_ledger->tryRecord(ledgerKey, std::max(nowMs, timestampMs) + windowMs, nowMs))
        return false;
    _replayCache.insert(key, nowMs + windowMs);
    return true;
}

LanHttpReply LanRequestPipeline::encrypted(int status, const QString& json, const QString& secret,
                                           const QString& timestamp) const
{
    // Encrypts first, then signs the encrypted body with the request's timestamp, matching the
    // order in findSecret(): signature before decryption.
    const QString body = korvelLanEncrypt(_labels, secret, json);
    return {status, body.toUtf8(), korvelLanSignature(secret, timestamp, body)};
}

} // namespace korvel
