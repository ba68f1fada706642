/*
 * Runs a real KorvelLanHost on loopback and checks its replies to valid and spoiled calls, from
 * route and size through signature, time window and device identity to the handler. The fixture
 * builds the host with two client policies and a handler that records what it receives; a test
 * prepares a LanCall, alters one part and sends it through the client, sealed or as raw bytes. The
 * table-driven cases compare status, message and form of the reply, and the later tests cover
 * repeats, connection reuse, start and stop. Clock and signature ledger belong to the fixture, so
 * a test can move time and carry the ledger over to a second host.
 */
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/korvel_lan_host.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "korvel_lan_bridge/lan_signature_ledger.h"
#include "support/case_name.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"

#include <QMutex>
#include <QTcpServer>
#include <QUdpSocket>
#include <functional>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// The two shared secrets and the device key must stay different: the wrongSecret row signs a
// distribution call with the inventory secret, and another row uses that secret where the device
// key is required.
const QString inventorySecret = u"secreto-inventario-de-prueba"_s;
const QString distributionSecret = u"secreto-distribucion-de-prueba"_s;
const QString pairedDevice = u"phone-000000000001"_s;
const QString pairedKey = u"clave-del-telefono-vinculado-000000000000000"_s;

/** A host on 127.0.0.1 with a stock-app policy (paired devices) and a supplier policy (no pairing). */
class LanHostTest : public ::testing::Test
{
public:
    LanHostTest() { startHost(); }

    // Can run again after host.reset(): the new host gets the same ledger and clock, but starts
    // with no memory of earlier request ids. The client is replaced too, because the new host may
    // listen on another port.
    void startHost()
    {
        // The lookup knows a key for one device and returns nullopt for others. requestPairing is
        // listed so that it can be signed with the shared secret, which an unpaired device has to
        // use.
        KorvelLanClientPolicy inventory {u"korvel_inventory"_s,
                                         inventorySecret,
                                         {u"inventory"_s},
                                         [](const QString& deviceId) -> std::optional<QString> {
                                             if (deviceId == pairedDevice)
                                                 return pairedKey;
                                             return std::nullopt;
                                         },
                                         {u"requestPairing"_s},
                                         {3}};
        // With an empty key lookup and no pairing actions, calls under this policy are signed with
        // the shared secret and carry no device id.
        KorvelLanClientPolicy distribution {
            u"korvel_distribution"_s, distributionSecret, {u"distribution"_s}, {}, {}, {2, 3}};
        host = std::make_unique<KorvelLanHost>(
            QList<KorvelLanClientPolicy> {inventory, distribution},
            [this](const KorvelLanIdentity& identity, const KorvelLanRequest& request) {
                return answer(identity, request);
            },
            lanLabelsForTests(), KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0},
            Clock([this] { return QDateTime::fromMSecsSinceEpoch(nowMs); }), ledger);
        host->start();
        // Must follow start(): the endpoint asks for port 0, so the real port is known only once
        // the host is listening.
        client = std::make_unique<LanTestClient>(static_cast<quint16>(host->boundPort()), lanLabelsForTests());
    }

    KorvelLanResponse answer(const KorvelLanIdentity& identity, const KorvelLanRequest& request)
    {
        {
            // The lock covers the append alone. Tests read the list without it, which works
            // because the entry is added before the reply they wait for is sent.
            QMutexLocker lock(&seenMutex);
            seen.append({identity, request});
        }
        // The text of this exception type reaches the client as the error message, with status
        // 400.
        if (request.action == u"fail")
            throw KorvelLanException(u"Nombre de dispositivo inválido"_s);
        // The text of other exceptions is withheld: the client gets the general "Solicitud
        // rechazada" instead of this detail.
        if (request.action == u"crash")
            throw std::runtime_error("detalle interno");
        // Echoes the device id from the payload, so a test can see in the reply what the host
        // handed to the handler.
        return KorvelLanResponse::success({{u"pong"_s, true}, {u"deviceId"_s, request.payload.value(u"deviceId")}});
    }

    // The timestamp is fixed when the call is built. After nowMs is moved, a call made earlier
    // needs a new one or falls outside the window.
    LanCall pairedCall(const QString& action = u"ping"_s) const
    {
        LanCall call {u"korvel_inventory"_s, pairedDevice, pairedKey, action, u"inventory"_s};
        call.timestamp = QString::number(nowMs);
        return call;
    }

    LanCall distributionCall() const
    {
        LanCall call {u"korvel_distribution"_s, {}, distributionSecret, u"ping"_s, u"distribution"_s};
        call.timestamp = QString::number(nowMs);
        return call;
    }

    // Adds the blank line that ends the headers, so a body can be appended directly. Each line in
    // extra must bring its own CRLF, or it would run into that ending.
    QByteArray rawHeaders(const QByteArray& requestLine, const QByteArray& extra = {}) const
    {
        return requestLine + "\r\nHost: 127.0.0.1\r\nx-korvel-app-id: korvel_distribution\r\n" + extra + "\r\n";
    }

    // The host's clock reads this on every query, so changing it moves the time of a host that is
    // already running.
    qint64 nowMs = 1'750'000'000'000;
    // Held here as well as by the host, so the used signatures outlive host.reset().
    std::shared_ptr<LanSignatureLedger> ledger = std::make_shared<LanSignatureLedger>();
    std::unique_ptr<KorvelLanHost> host;
    std::unique_ptr<LanTestClient> client;
    QMutex seenMutex;
    QList<std::pair<KorvelLanIdentity, KorvelLanRequest>> seen;
};

/** One row of the request pipeline: how the call is spoiled and what the host answers. */
struct PipelineCase
{
    const char* name;
    // A function instead of a finished call, because the table is built before the fixture, its
    // host and its client exist.
    std::function<LanCallResult(LanHostTest&)> send;
    int status;
    QString message;
    // True when the reply must be encrypted and validly signed; false when it must also lack the
    // signature header.
    bool encrypted;
};

class LanHostPipeline : public LanHostTest, public ::testing::WithParamInterface<PipelineCase>
{
};

LanCallResult sendCall(LanHostTest& test, LanCall call)
{
    return test.client->call(call);
}

/** Sends a call whose sealed plaintext is @p plaintext instead of a request record. */
LanCallResult sendPlaintext(LanHostTest& test, LanCall call, const QString& plaintext)
{
    // The signature covers the timestamp and the encrypted body, so encryption has to come first.
    // Since both are genuine, the host gets past the signature check and refuses the call for its
    // content. The call must have a timestamp, as both fixture builders provide.
    LanSealedCall sealed;
    sealed.timestamp = *call.timestamp;
    sealed.body = korvelLanEncrypt(lanLabelsForTests(), call.secret, plaintext);
    sealed.signature = korvelLanSignature(call.secret, sealed.timestamp, sealed.body);
    return test.client->resend(call, sealed);
}

LanCallResult sendRaw(LanHostTest& test, const QByteArray& bytes)
{
    return test.client->open(test.client->exchange(bytes), {}, {});
}

// Rows that fail up to and including the signature check expect a plain reply; once the signature
// has matched, from the time window on, the reply is encrypted. A new row has to set its encrypted
// flag by that boundary.
std::vector<PipelineCase> pipelineCases()
{
    using T = LanHostTest;
    const QString rejected = u"Solicitud rechazada"_s;
    return {
        {"getMethod", [](T& t) { return sendRaw(t, t.rawHeaders("GET /korvel/v1/request HTTP/1.1")); }, 404,
         u"Ruta no encontrada"_s, false},
        {"otherPath",
         [](T& t) { return sendRaw(t, t.rawHeaders("POST /korvel/v1/otra HTTP/1.1", "Content-Length: 0\r\n")); }, 404,
         u"Ruta no encontrada"_s, false},
        {"missingAppId",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.appId.clear();
             return t.client->call(call);
         },
         401, u"Aplicación no vinculada"_s, false},
        {"unknownApp",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.appId = u"korvel_pos_register"_s;
             return t.client->call(call);
         },
         401, u"Aplicación no vinculada"_s, false},
        {"declaredLengthTooLarge",
         [](T& t) {
             // One byte more than the 4194304 accepted by bodyAtLimitIsRead. No body is sent, so
             // the refusal rests on the declared length alone.
             return sendRaw(t, t.rawHeaders("POST /korvel/v1/request HTTP/1.1", "Content-Length: 4194305\r\n"));
         },
         413, u"Solicitud demasiado grande"_s, false},
        {"chunksTooLarge",
         [](T& t) {
             // Without a declared length the host has to count what arrives. Each chunk is
             // hexadecimal 100000, or 1048576 bytes, the same as 1 << 20; five make 5242880, above
             // the 4194304 limit.
             QByteArray bytes = t.rawHeaders("POST /korvel/v1/request HTTP/1.1", "Transfer-Encoding: chunked\r\n");
             const QByteArray chunk(1 << 20, 'A');
             for (int i = 0; i < 5; ++i)
                 bytes += "100000\r\n" + chunk + "\r\n";
             return sendRaw(t, bytes + "0\r\n\r\n");
         },
         413, u"Solicitud demasiado grande"_s, false},
        {"bodyAtLimitIsRead",
         [](T& t) {
             // A body of exactly 4194304 bytes passes the size check and fails later, as no
             // signature is sent. Timestamp 1 is far outside the window, yet the reply names the
             // signature, which shows that the signature is checked before the time.
             QByteArray bytes = t.rawHeaders("POST /korvel/v1/request HTTP/1.1",
                                             "x-korvel-timestamp: 1\r\nContent-Length: 4194304\r\n");
             return sendRaw(t, bytes + QByteArray(4'194'304, 'A'));
         },
         401, u"Firma LAN inválida"_s, false},
        {"bodyNotUtf8",
         [](T& t) {
             // The bytes FF FE can't occur in UTF-8. This call has no signature either, so a 400
             // instead of a 401 shows that the text check comes first.
             return sendRaw(
                 t,
                 t.rawHeaders("POST /korvel/v1/request HTTP/1.1", "x-korvel-timestamp: 1\r\nContent-Length: 2\r\n")
                     + "\xff\xfe");
         },
         400, rejected, false},
        {"timestampNotANumber",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.timestamp = u"ayer"_s;
             return t.client->call(call);
         },
         401, u"Solicitud LAN inválida"_s, false},
        {"wrongSecret",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.secret = inventorySecret;
             return t.client->call(call);
         },
         401, u"Firma LAN inválida"_s, false},
        {"upperCaseSignature",
         [](T& t) {
             // Sealing first and then changing only the letter case keeps timestamp and body
             // genuine, so the row proves that signatures are compared case-sensitively.
             LanCall call = t.distributionCall();
             LanSealedCall sealed = t.client->seal(call);
             sealed.signature = sealed.signature.toUpper();
             return t.client->resend(call, sealed);
         },
         401, u"Firma LAN inválida"_s, false},
        {"aheadBeyondWindow",
         [](T& t) {
             LanCall call = t.distributionCall();
             // One millisecond beyond the window of 120000. The next row sits at exactly 120000 in
             // the other direction and is accepted, so the limit itself is still inside.
             call.timestamp = QString::number(t.nowMs + 120'001);
             return t.client->call(call);
         },
         401, u"Solicitud LAN expirada"_s, true},
        {"behindAtWindowEdge",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.timestamp = QString::number(t.nowMs - 120'000);
             return t.client->call(call);
         },
         200,
         {},
         true},
        {"plusSignedTimestamp",
         [](T& t) {
             LanCall call = t.distributionCall();
             // A leading plus sign is accepted when the number is parsed, and the signature still
             // has to match the text as sent, sign included.
             call.timestamp = u"+"_s + QString::number(t.nowMs);
             return t.client->call(call);
         },
         200,
         {},
         true},
        {"withoutEncryptionHeader",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.sendEncryptionHeader = false;
             return t.client->call(call);
         },
         426, u"Actualiza la aplicación Korvel"_s, true},
        {"plaintextNotAnObject", [](T& t) { return sendPlaintext(t, t.distributionCall(), u"[1,2]"_s); }, 400, rejected,
         true},
        {"payloadNotAnObject",
         [](T& t) {
             // The other fields are valid for this policy, which leaves the array in place of a
             // payload object as the one reason for the refusal.
             return sendPlaintext(t, t.distributionCall(),
                                  u"{\"requestId\":\"r\",\"action\":\"ping\",\"capability\":\"distribution\","
                                  "\"payload\":[]}"_s);
         },
         400, rejected, true},
        {"emptyAction",
         [](T& t) {
             // An empty action counts as unauthorized, with 403, and not as a malformed request
             // with 400.
             LanCall call = t.distributionCall();
             call.action.clear();
             return t.client->call(call);
         },
         403, u"Capacidad no autorizada"_s, true},
        {"foreignCapability",
         [](T& t) {
             LanCall call = t.distributionCall();
             call.capability = u"inventory"_s;
             return t.client->call(call);
         },
         403, u"Capacidad no autorizada"_s, true},
        {"pairedDeviceSignsWithSharedSecret",
         [](T& t) {
             // The shared secret makes the signature valid, hence the encrypted reply, but ping
             // needs the device's own key. The next row sends requestPairing the same way and
             // succeeds, even though this device is already paired.
             LanCall call = t.pairedCall();
             call.secret = inventorySecret;
             return t.client->call(call);
         },
         401, u"Dispositivo no vinculado"_s, true},
        {"pairingUnderSharedSecret",
         [](T& t) {
             LanCall call = t.pairedCall(u"requestPairing"_s);
             call.secret = inventorySecret;
             return t.client->call(call);
         },
         200,
         {},
         true},
        {"pairedDeviceWithItsKey", [](T& t) { return sendCall(t, t.pairedCall()); }, 200, {}, true},
        {"payloadNamesAnotherDevice",
         [](T& t) {
             // The payload contradicts the device id the call was authenticated with. Accepting it
             // would let one paired device act in the name of another.
             LanCall call = t.pairedCall();
             call.payload.insert(u"deviceId"_s, u"phone-000000000002"_s);
             return t.client->call(call);
         },
         401, u"Identidad de dispositivo inválida"_s, true},
        {"handlerLanFailure", [](T& t) { return sendCall(t, t.pairedCall(u"fail"_s)); }, 400,
         u"Nombre de dispositivo inválido"_s, true},
        {"handlerOtherFailure", [](T& t) { return sendCall(t, t.pairedCall(u"crash"_s)); }, 400, rejected, true},
    };
}

TEST_P(LanHostPipeline, AnswersEachStepWithItsStatusAndForm)
{
    const PipelineCase& c = GetParam();
    const LanCallResult result = c.send(*this);
    ASSERT_FALSE(result.http.incomplete);
    EXPECT_EQ(result.http.status, c.status);
    EXPECT_EQ(result.encrypted, c.encrypted);
    EXPECT_EQ(result.http.headers.value(u"content-type"_s), u"text/plain; charset=utf-8");
    if (c.encrypted)
        EXPECT_TRUE(result.signatureValid);
    else
        EXPECT_FALSE(result.http.headers.contains(u"x-korvel-signature"_s));
    EXPECT_EQ(result.ok(), c.status == 200);
    if (c.status != 200) {
        // Compares the whole failure record as JSON, so an unexpected extra field fails the test
        // as well as a wrong message.
        EXPECT_EQ(toCompactJson(result.response), toCompactJson(KorvelLanResponse::failure(c.message).toJson()));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, LanHostPipeline, ::testing::ValuesIn(pipelineCases()), CaseName());

TEST_F(LanHostTest, HandlerGetsTheIdentityAndTheAuthenticatedDeviceId)
{
    LanCall call = pairedCall();
    // The spaces around the id are tolerated, and the handler sees the id without them, as the
    // reply below shows.
    call.payload.insert(u"deviceId"_s, QString(u"  "_s + pairedDevice + u" "_s));
    call.appName = u"Inventario de Ana"_s;
    const LanCallResult result = client->call(call);
    ASSERT_EQ(result.http.status, 200);
    EXPECT_EQ(toCompactJson(result.response),
              u"{\"ok\":true,\"data\":{\"pong\":true,\"deviceId\":\"phone-000000000001\"},\"error\":null}");
    // Has to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].first.appName, u"Inventario de Ana");
    EXPECT_EQ(seen[0].first.capabilities, QSet<QString> {u"inventory"_s});

    // Without the header the app id stands for the name; a supplier payload is left as sent.
    LanCall supplier = distributionCall();
    supplier.payload.insert(u"deviceId"_s, u"cualquiera"_s);
    ASSERT_EQ(client->call(supplier).http.status, 200);
    EXPECT_EQ(seen[1].first.appName, u"korvel_distribution");
    EXPECT_EQ(seen[1].second.payload.value(u"deviceId").text(), u"cualquiera");
}

TEST_F(LanHostTest, RefusesRepeatedRequestIdsAndCopiedSignatures)
{
    // Pairing under the shared secret lets the test change device ids freely; the other ids used
    // here have no key of their own.
    LanCall call = pairedCall(u"requestPairing"_s);
    call.secret = inventorySecret;
    call.requestId = u"pedido-1"_s;
    const LanSealedCall sealed = client->seal(call);
    EXPECT_EQ(client->resend(call, sealed).http.status, 200);
    // The same id again from the same device, even freshly signed.
    EXPECT_EQ(client->call(call).http.status, 409);
    // The same id from another device is its own request.
    LanCall other = call;
    other.deviceId = u"phone-000000000009"_s;
    EXPECT_EQ(client->call(other).http.status, 200);
    // The captured bytes re-sent under a third device id: the signature was already used.
    LanCall copied = call;
    // The signature covers neither the device id nor its header, so the copy passes that check,
    // and request-id tracking sees a new device. Only the ledger of used signatures can refuse it.
    copied.deviceId = u"phone-000000000010"_s;
    const LanCallResult replay = client->resend(copied, sealed);
    EXPECT_EQ(replay.http.status, 409);
    EXPECT_EQ(replay.error(), u"Solicitud LAN repetida");

    // A restarted host keeps refusing the copy, while its request ids start afresh.
    host.reset();
    startHost();
    EXPECT_EQ(client->resend(copied, sealed).http.status, 409);
    // call() seals the request anew, which gives a different signature for the same id and
    // timestamp; the ledger therefore has no objection.
    EXPECT_EQ(client->call(call).http.status, 200);

    // Past the window the id is free again.
    nowMs += 120'001;
    call.timestamp = QString::number(nowMs);
    EXPECT_EQ(client->call(call).http.status, 200);
}

TEST_F(LanHostTest, OnlyRequestsThatReachTheHandlerUseUpTheirId)
{
    // Both calls use the same id and device. The first is refused for its payload before the
    // handler runs, so the id stays available for the second.
    LanCall refused = pairedCall();
    refused.requestId = u"r-1"_s;
    refused.payload.insert(u"deviceId"_s, u"phone-000000000002"_s);
    EXPECT_EQ(client->call(refused).http.status, 401);
    LanCall accepted = pairedCall();
    accepted.requestId = u"r-1"_s;
    EXPECT_EQ(client->call(accepted).http.status, 200);

    // Here the handler did run and threw. Its effects are unknown to the host, so the id counts as
    // used and the retry gets 409.
    LanCall failing = pairedCall(u"fail"_s);
    failing.requestId = u"r-2"_s;
    EXPECT_EQ(client->call(failing).http.status, 400);
    EXPECT_EQ(client->call(failing).http.status, 409);
}

TEST_F(LanHostTest, KeepsServingOnOneConnectionAfterRefusals)
{
    LanCall wrong = distributionCall();
    wrong.secret = u"otro"_s;
    EXPECT_EQ(client->call(wrong).http.status, 401);
    EXPECT_EQ(client->call(distributionCall()).http.status, 200);
}

TEST_F(LanHostTest, AnUnfinishedBodyIsNotAnswered)
{
    // Announces 100 bytes but sends 3, so the host must keep waiting; 300 bounds how long the test
    // waits for a reply that shouldn't come.
    ASSERT_TRUE(client->sendOnly(rawHeaders("POST /korvel/v1/request HTTP/1.1", "Content-Length: 100\r\n") + "abc"));
    const LanHttpResponse response = client->readResponse(300);
    EXPECT_TRUE(response.incomplete);
    // Without this, the next call's bytes would be taken as the rest of the unfinished body.
    client->disconnect();
    EXPECT_EQ(client->call(distributionCall()).http.status, 200);
}

TEST(LanHostLifecycle, TakenPortFailsAndStopFreesIt)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    KorvelLanHost host({}, {}, lanLabelsForTests(), {QHostAddress(QHostAddress::LocalHost), taken.serverPort(), 0});
    EXPECT_THROW(host.start(), KorvelLanException);
    EXPECT_FALSE(host.isRunning());
    // While the host isn't running, boundPort() gives the configured port.
    EXPECT_EQ(host.boundPort(), taken.serverPort());

    // Read before close(), since a closed QTcpServer reports port 0. The same host object can then
    // start after its failed attempt.
    const quint16 port = taken.serverPort();
    taken.close();
    host.start();
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(host.boundPort(), port);
    host.start(); // a second start leaves the running server in place
    EXPECT_EQ(host.boundPort(), port);
    host.stop();
    EXPECT_FALSE(host.isRunning());
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
}

TEST(LanHostLifecycle, RunsWithoutDiscoveryWhenItsPortIsTaken)
{
    QUdpSocket taken;
    // DontShareAddress keeps the port exclusive, so the host's own bind to it fails. That must
    // cost only discovery, reported as port 0, while requests are still served.
    ASSERT_TRUE(taken.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress));
    KorvelLanHost host({}, {}, lanLabelsForTests(), {QHostAddress(QHostAddress::LocalHost), 0, taken.localPort()});
    host.start();
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(host.discoveryPort(), 0);
}

} // namespace
