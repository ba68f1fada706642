#include "database/korvel_database.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_database_rig.h"
#include "lan/lan_settings.h"
#include "lan/sync_inventory_lan_host.h"
#include "repositories/repository_runner.h"
#include "support/case_name.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"

#include <QTcpServer>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString pairedDevice = u"device-000000000042"_s;

/** The service over a real database worker, listening on 127.0.0.1 with ports chosen by the system. */
class InventoryLanServiceTest : public ::testing::Test, public LanDatabaseRig
{
protected:
    InventoryLanServiceTest()
        : service(
            runner, u"KV-HOST"_s, [this] { return settings; }, endpoint())
    { }

    ~InventoryLanServiceTest() override { service.stop(); }

    LanTestClient client() { return LanTestClient(static_cast<quint16>(service.boundPort()), lanLabelsForTests()); }

    /** The secret an app of @p capability shares with every device of its kind (it opens pairing). */
    QString sharedSecret(const QString& capability) const
    {
        return capability == u"register" ? settings.registerSecret : settings.inventorySecret;
    }

    /**
     * Once armed, the host revokes pairedDevice just before it hands out its next reply. The revoke can stop
     * that reply only on the host's I/O thread, which it holds: by then the reply has gone out whole, as when
     * a device reads its reply and is revoked before the host has noted it written.
     */
    KorvelLanEndpoint endpoint()
    {
        KorvelLanEndpoint at {QHostAddress(QHostAddress::LocalHost), 0, 0};
        at.beforeReplyHanded = [this] {
            if (revokeAsTheNextReplyGoesOut.exchange(false))
                service.revokeDevice(pairedDevice).waitForFinished();
        };
        return at;
    }

    std::atomic<bool> revokeAsTheNextReplyGoesOut = false;
    InventoryLanService service;
};

/** One kind of paired device: its app, capability, the kind its key is stored under, what "ping" answers once paired.
 */
struct PairingCase
{
    const char* name;
    QString appId;
    QString capability;
    QString keyKind;
    QString defaultName;
    QString pairedPingError;
};

const PairingCase pairedKinds[] {
    {"stockApp", u"korvel_inventory"_s, u"inventory"_s, u"inventory"_s, u"Korvel Inventory"_s, {}},
    {"holvane", u"korvel_holvano"_s, u"holvano"_s, u"holvano"_s, u"Korvel Holvane"_s, {}},
    {"remoteRegister", u"korvel_pos_register"_s, u"register"_s, u"vantrel"_s, u"Korvel Vantrel"_s,
     u"Acción de caja desconocida"_s}};

class PairingOverTheNetwork : public InventoryLanServiceTest, public ::testing::WithParamInterface<PairingCase>
{
};

TEST_P(PairingOverTheNetwork, RequestApproveUnsealAndPingUnderTheDeviceKey)
{
    const PairingCase& c = GetParam();
    service.start(true, true, true, true);
    ASSERT_TRUE(service.isRunning());
    LanTestClient app = client();
    const crypto::X25519KeyPair pair = *crypto::x25519GenerateKeyPair();
    const QString deviceId = pairedDevice;
    LanCall pairing {c.appId, deviceId, sharedSecret(c.capability), u"requestPairing"_s, c.capability};
    pairing.payload = {{u"publicKey"_s, crypto::base64Encode(pair.publicKey)}, {u"deviceName"_s, u"  "_s}};

    const LanCallResult asked = app.call(pairing);
    ASSERT_EQ(asked.http.status, 200);
    ASSERT_TRUE(asked.ok()) << qPrintable(asked.error());
    const QString code = asked.data().value(u"fingerprint").text();
    EXPECT_EQ(asked.data().value(u"status").text(), u"pending");
    EXPECT_EQ(asked.data().value(u"deviceName").text(), c.defaultName);
    EXPECT_EQ(
        code,
        korvelLanPairingFingerprint(lanLabelsForTests(), c.appId, deviceId, crypto::base64Encode(pair.publicKey)));
    EXPECT_FALSE(asked.data().contains(u"sealedDeviceKey"));

    service.approveDevice(deviceId, u"Caja 2"_s, code).waitForFinished();
    const LanCallResult approved = app.call(pairing);
    ASSERT_TRUE(approved.ok());
    EXPECT_EQ(approved.data().value(u"status").text(), u"approved");
    const QString deviceKey = korvelLanUnsealDeviceKey(
        lanLabelsForTests(), c.appId, deviceId, pair.privateKey,
        {approved.data().value(u"serverPublicKey").text(), approved.data().value(u"sealedDeviceKey").text()});

    LanCall ping {c.appId, deviceId, deviceKey, u"ping"_s, c.capability};
    const LanCallResult pong = app.call(ping);
    ASSERT_EQ(pong.http.status, 200);
    EXPECT_TRUE(pong.signatureValid);
    if (c.pairedPingError.isEmpty())
        EXPECT_EQ(toCompactJson(pong.data()), u"{\"pong\":true}");
    else
        EXPECT_EQ(pong.error(), c.pairedPingError);

    LanCall shared = ping;
    shared.secret = pairing.secret;
    EXPECT_EQ(app.call(shared).error(), u"Dispositivo no vinculado");

    // Revoked, the device key no longer opens anything.
    service.revokeDevice(deviceId).waitForFinished();
    EXPECT_EQ(app.call(ping).http.status, 401);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PairingOverTheNetwork, ::testing::ValuesIn(pairedKinds), CaseName());

/** Where the revoke of a paired device lands against its last request before its next ping. */
enum class RevokeLands
{
    /** Once that request's reply was written. */
    afterTheLastReply,
    /** As its reply goes out, a refusal that a revoke withholds when it lands before ("Dispositivo no vinculado"). */
    asARefusalGoesOut,
    /** As its reply goes out, an answer told as it ran (a ping's). */
    asAnAnswerGoesOut,
};

/** A paired device of one kind, the moment its revoke lands, and where it sends its next ping. */
struct RevokeCase
{
    std::string name;
    PairingCase kind;
    RevokeLands lands;
    /** The next ping goes on a new connection instead of the one kept alive. */
    bool newConnection;
};

void PrintTo(const RevokeCase& row, std::ostream* out)
{
    *out << row.name;
}

class RevokeWhileTheDeviceTalks : public InventoryLanServiceTest, public ::testing::WithParamInterface<RevokeCase>
{
};

// A revoked device must be told so whenever its revoke lands: a ping that gets no answer at all is retried
// forever, and the device never learns it must pair again. A reply it got whole leaves nothing of it in
// flight, so the connection that carried it must still answer the next request.
TEST_P(RevokeWhileTheDeviceTalks, TheNextPingGetsTheRefusalWhole)
{
    const RevokeCase& c = GetParam();
    service.start(true, true, true, true);
    const QString key = approveDevice(pairedDevice, c.kind.appId, c.kind.keyKind);
    LanTestClient app = client();
    const LanCall ping {c.kind.appId, pairedDevice, key, u"ping"_s, c.kind.capability};
    LanCall shared = ping;
    shared.secret = sharedSecret(c.kind.capability);
    ASSERT_EQ(app.call(ping).http.status, 200);

    revokeAsTheNextReplyGoesOut = c.lands != RevokeLands::afterTheLastReply;
    const LanCallResult last = app.call(c.lands == RevokeLands::asAnAnswerGoesOut ? ping : shared);
    if (c.lands == RevokeLands::afterTheLastReply)
        service.revokeDevice(pairedDevice).waitForFinished();
    ASSERT_FALSE(revokeAsTheNextReplyGoesOut) << "the revoke did not land";
    if (c.lands == RevokeLands::asAnAnswerGoesOut) {
        ASSERT_EQ(last.http.status, 200);
        EXPECT_EQ(last.error(), c.kind.pairedPingError);
    } else {
        ASSERT_EQ(last.http.status, 401);
        EXPECT_EQ(last.error(), u"Dispositivo no vinculado");
    }

    LanTestClient other = client();
    const LanCallResult refused = (c.newConnection ? other : app).call(ping);
    EXPECT_FALSE(refused.http.incomplete) << "the connection ended with no reply";
    EXPECT_EQ(refused.http.status, 401);
    EXPECT_EQ(refused.error(), u"Firma LAN inválida");
}

/** Each kind of paired device, at each moment of its revoke, pinging on its kept connection and on a new one. */
std::vector<RevokeCase> revokeCases()
{
    const std::pair<const char*, RevokeLands> moments[] {{"AfterTheLastReply", RevokeLands::afterTheLastReply},
                                                         {"AsARefusalGoesOut", RevokeLands::asARefusalGoesOut},
                                                         {"AsAnAnswerGoesOut", RevokeLands::asAnAnswerGoesOut}};
    std::vector<RevokeCase> cases;
    for (const PairingCase& kind : pairedKinds) {
        for (const auto& [moment, lands] : moments) {
            for (const bool newConnection : {false, true})
                cases.push_back(
                    {std::string(kind.name) + moment + (newConnection ? "OnANewConnection" : "OnTheKeptOne"), kind,
                     lands, newConnection});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KindsAndMoments, RevokeWhileTheDeviceTalks, ::testing::ValuesIn(revokeCases()), CaseName());

TEST_F(InventoryLanServiceTest, PairingRefusalsReachRegistersAsStatus400AndTheStockAppAsReplies)
{
    service.start(false, true, true, false);
    LanTestClient app = client();
    const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
    LanCall registerCall {u"korvel_pos_register"_s, u"register-00000000001"_s, settings.registerSecret,
                          u"requestPairing"_s, u"register"_s};
    registerCall.payload = {{u"publicKey"_s, publicKey}, {u"deviceName"_s, QString(121, u'n')}};
    LanCallResult result = app.call(registerCall);
    EXPECT_EQ(result.http.status, 400);
    EXPECT_EQ(result.error(), u"Nombre de dispositivo inválido");

    LanCall shortId = registerCall;
    shortId.deviceId = u"register01"_s;
    shortId.payload = {{u"publicKey"_s, publicKey}};
    result = app.call(shortId);
    EXPECT_EQ(result.http.status, 200);
    EXPECT_EQ(result.error(), u"Identidad de dispositivo inválida");

    LanCall stockCall {u"korvel_inventory"_s, u"phone-0000000000001"_s, settings.inventorySecret, u"requestPairing"_s,
                       u"inventory"_s};
    stockCall.payload = {{u"publicKey"_s, publicKey}, {u"deviceName"_s, QString(121, u'n')}};
    result = app.call(stockCall);
    EXPECT_EQ(result.http.status, 200);
    EXPECT_EQ(result.error(), u"Nombre de dispositivo inválido");

    // A stock-app device asking through the register policy.
    stockCall.payload = {{u"publicKey"_s, publicKey}};
    ASSERT_TRUE(app.call(stockCall).ok());
    LanCall foreign = registerCall;
    foreign.deviceId = stockCall.deviceId;
    foreign.payload = {{u"publicKey"_s, publicKey}};
    result = app.call(foreign);
    EXPECT_EQ(result.http.status, 400);
    EXPECT_EQ(result.error(), u"El tipo del dispositivo no coincide");

    LanCall other {u"korvel_inventory"_s, stockCall.deviceId, settings.inventorySecret, u"login"_s, u"inventory"_s};
    EXPECT_EQ(app.call(other).error(), u"Dispositivo no vinculado");
}

TEST_F(InventoryLanServiceTest, SupplierAppOnlyPings)
{
    service.start(true, false, false, false);
    LanTestClient app = client();
    LanCall ping {u"korvel_distribution"_s, {}, settings.distributionSecret, u"ping"_s, u"distribution"_s};
    EXPECT_TRUE(app.call(ping).ok());
    ping.action = u"login"_s;
    EXPECT_EQ(app.call(ping).error(), u"Acción desconocida");
    LanCall stock {u"korvel_inventory"_s, u"phone-0000000000001"_s, settings.inventorySecret, u"ping"_s,
                   u"inventory"_s};
    EXPECT_EQ(app.call(stock).error(), u"Aplicación no vinculada");
}

struct SyncCase
{
    const char* name;
    ModuleSet modules;
    std::optional<PosDeploymentMode> mode;
    bool running;
    QStringList servedApps;
};

class SyncInventoryLanHost : public InventoryLanServiceTest, public ::testing::WithParamInterface<SyncCase>
{
};

TEST_P(SyncInventoryLanHost, ServesWhatModulesAndModeCallFor)
{
    const SyncCase& c = GetParam();
    const LanHostSources sources {[&] { return c.modules; }, [&] { return c.mode; }};
    EXPECT_EQ(syncInventoryLanHost(service, sources), c.running ? LanHostState::running : LanHostState::stopped);
    EXPECT_EQ(service.isRunning(), c.running);
    if (!c.running)
        return;
    LanTestClient app = client();
    const QHash<QString, QString> secrets {{u"korvel_inventory"_s, settings.inventorySecret},
                                           {u"korvel_holvano"_s, settings.inventorySecret},
                                           {u"korvel_distribution"_s, settings.distributionSecret},
                                           {u"korvel_pos_register"_s, settings.registerSecret}};
    for (auto it = secrets.begin(); it != secrets.end(); ++it) {
        LanCall call {it.key(), u"device-00000000000001"_s, it.value(), u"requestPairing"_s, u"x"_s};
        const int status = app.call(call).http.status;
        EXPECT_EQ(status == 401, !c.servedApps.contains(it.key())) << qPrintable(it.key()) << " " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SyncInventoryLanHost,
    ::testing::Values(SyncCase {"allOff", {}, PosDeploymentMode::host, false, {}},
                      SyncCase {
                          "supplierOnly", {ModuleKey::supplierImport}, std::nullopt, true, {u"korvel_distribution"_s}},
                      SyncCase {"registersNeedHostMode",
                                {ModuleKey::multiRegister, ModuleKey::mobileDevices},
                                PosDeploymentMode::standalone,
                                true,
                                {u"korvel_inventory"_s}},
                      SyncCase {"hostModeAddsRegisters",
                                {ModuleKey::multiRegister, ModuleKey::holvano},
                                PosDeploymentMode::host,
                                true,
                                {u"korvel_holvano"_s, u"korvel_pos_register"_s}}),
    CaseName());

TEST_F(InventoryLanServiceTest, UnsetKeysOrATakenPortFailWithoutAHost)
{
    const LanHostSources sources {[] { return ModuleSet {ModuleKey::mobileDevices}; },
                                  [] { return std::optional<PosDeploymentMode>(); }};
    settings.inventorySecret.clear();
    try {
        service.start(false, true, false, false);
        ADD_FAILURE();
    } catch (const KorvelLanException& error) {
        EXPECT_EQ(error.message(), u"Falta configurar las claves de la red local.");
    }
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.state(), LanHostState::missingKeys);
    settings.inventorySecret = u"secreto-inventario"_s;
    settings.labels.wrap = u"corta:v1:"_s;
    EXPECT_EQ(syncInventoryLanHost(service, sources), LanHostState::missingKeys);
    EXPECT_FALSE(service.isRunning());
    settings.labels = lanLabelsForTests();

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    InventoryLanService blocked(
        runner, u"KV-HOST"_s, [this] { return settings; },
        KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), taken.serverPort(), 0});
    EXPECT_EQ(syncInventoryLanHost(blocked, sources), LanHostState::portUnavailable);
    EXPECT_FALSE(blocked.isRunning());

    const LanHostSources failing {[]() -> ModuleSet { throw std::runtime_error("perfil ilegible"); },
                                  [] { return std::optional<PosDeploymentMode>(); }};
    EXPECT_EQ(syncInventoryLanHost(service, failing), LanHostState::failed);
}

TEST_F(InventoryLanServiceTest, SecondStartKeepsTheFirstHost)
{
    service.start(true, false, false, false);
    const int port = service.boundPort();
    service.start(true, true, true, true);
    EXPECT_EQ(service.boundPort(), port);
    LanTestClient app = client();
    LanCall stock {u"korvel_inventory"_s, u"phone-0000000000001"_s, settings.inventorySecret, u"ping"_s,
                   u"inventory"_s};
    EXPECT_EQ(app.call(stock).error(), u"Aplicación no vinculada");
}

} // namespace
