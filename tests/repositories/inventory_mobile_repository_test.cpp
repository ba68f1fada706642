/*
 * Takes mobile devices through pairing against the test database: a request leaves a pending row,
 * approval with the matching code gives the device a key, and a rejection or revocation lets it
 * ask with another public key. The helpers build on each other, since pair() runs a request and
 * then approves it with the code computed from the same key. Refusals come back as message texts,
 * so a test can compare them and then look at the stored rows. Some tests open a second set of
 * repositories on the same context, to act as a restarted program or another thread.
 */
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "repositories/inventory_mobile_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"
#include "support/lan_labels_for_tests.h"

#include <QFile>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Twenty-two characters, within the accepted id lengths: the request cases below pass 16 and
// refuse 15 and 129.
const QString phone = u"phone-0000000000000001"_s;

// Each call generates another key pair and drops the private half, because no test here opens a
// bundle. Tests that need the same key twice must keep the returned text.
QString newPublicKey()
{
    return crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
}

class InventoryMobileRepositoryTest : public test::RepositoryTest
{
protected:
    InventoryMobileRepository& devices() { return repositories.inventoryMobile(); }

    // The parameters stand in a different order from those of requestIdOnlyDevice. All five are
    // QString, so a swapped pair would still compile.
    InventoryMobileDevice request(const QString& deviceId, const QString& publicKey,
                                  const QString& kind = u"inventory"_s, const QString& appId = u"korvel_inventory"_s,
                                  const QString& name = u"Teléfono de bodega"_s)
    {
        return devices().requestIdOnlyDevice(appId, deviceId, kind, name, publicKey);
    }

    // The app id goes into the fingerprint, so a device requested under another app needs that
    // same app id passed here, or the code will not match.
    QString codeOf(const QString& deviceId, const QString& publicKey, const QString& appId = u"korvel_inventory"_s)
    {
        return korvelLanPairingFingerprint(labels, appId, deviceId, publicKey);
    }

    /** A paired phone; returns its public key. */
    QString pair(const QString& deviceId)
    {
        // Kept in a local because the request and the approval code must both come from the same
        // key.
        const QString key = newPublicKey();
        request(deviceId, key);
        devices().approve(labels, deviceId, u"Bodega"_s, codeOf(deviceId, key));
        return key;
    }

    // An empty result means the action finished. Only KorvelLanException is turned into text;
    // another exception type escapes and fails the test.
    QString refusalOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const KorvelLanException& error) {
            return error.message();
        }
        return {};
    }

    // Shared by codeOf and by the calls to approve, so that both sides compute the code from the
    // same labels.
    KorvelLanLabels labels = test::lanLabelsForTests();
};

// One request and the refusal expected for it; an empty refusal means that the request is
// accepted.
struct RequestCase
{
    const char* name;
    QString deviceId;
    QString deviceName;
    QString publicKey;
    QString refusal;
};

class PairingRequestChecks : public InventoryMobileRepositoryTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(PairingRequestChecks, RefuseBadIdsNamesAndKeysWithoutWriting)
{
    const RequestCase& c = GetParam();
    const QString refusal
        = refusalOf([&] { request(c.deviceId, c.publicKey, u"inventory"_s, u"korvel_inventory"_s, c.deviceName); });
    EXPECT_EQ(refusal, c.refusal);
    // The test starts with no devices, so the count is the whole proof: one row after an accepted
    // request, none after a refused one.
    EXPECT_EQ(count(u"inventory_mobile_devices"_s), c.refusal.isEmpty() ? 1 : 0);
}

// Limits are tried from both sides: a name of 120 characters passes and one of 121 does not, and
// keys of 31 and 33 bytes both fail around the 32 that X25519 uses. The 129-character key is
// refused with the metadata text instead of the key text, so the length of the encoded text has a
// check of its own.
INSTANTIATE_TEST_SUITE_P(
    Requests, PairingRequestChecks,
    ::testing::Values(
        RequestCase {"idOf16", QString(16, u'a'), u"Bodega"_s, newPublicKey(), {}},
        RequestCase {"idOf15", QString(15, u'a'), u"Bodega"_s, newPublicKey(), u"Identidad de dispositivo inválida"_s},
        RequestCase {"idOf129", QString(129, u'a'), u"Bodega"_s, newPublicKey(),
                     u"Identidad de dispositivo inválida"_s},
        RequestCase {"nameOf120", phone, QString(120, u'n'), newPublicKey(), {}},
        RequestCase {"nameOf121", phone, QString(121, u'n'), newPublicKey(), u"Nombre de dispositivo inválido"_s},
        RequestCase {"nameWithTab", phone, u"Bodega\tnorte"_s, newPublicKey(), u"Nombre de dispositivo inválido"_s},
        RequestCase {"nameWithDelete", phone, u"Bodega\u007f"_s, newPublicKey(), u"Nombre de dispositivo inválido"_s},
        RequestCase {"emptyName", phone, QString(), newPublicKey(), u"Nombre de dispositivo inválido"_s},
        RequestCase {"keyOf31Bytes", phone, u"Bodega"_s, crypto::base64Encode(QByteArray(31, 'k')),
                     u"Clave pública de dispositivo inválida"_s},
        RequestCase {"keyOf33Bytes", phone, u"Bodega"_s, crypto::base64Encode(QByteArray(33, 'k')),
                     u"Clave pública de dispositivo inválida"_s},
        RequestCase {"emptyKey", phone, u"Bodega"_s, QString(), u"Clave pública de dispositivo inválida"_s},
        RequestCase {"lowOrderKey", phone, u"Bodega"_s, crypto::base64Encode(QByteArray(32, '\0')),
                     u"Clave pública de dispositivo inválida"_s},
        RequestCase {"keyOver128", phone, u"Bodega"_s, QString(129, u'A'), u"Metadatos de dispositivo inválidos"_s}),
    test::CaseName());

TEST_F(InventoryMobileRepositoryTest, NewDeviceIsPendingWithItsKindAndNoKey)
{
    const QString key = newPublicKey();
    const InventoryMobileDevice row = request(phone, key, u"holvano"_s, u"korvel_holvano"_s);
    EXPECT_EQ(row.status, u"pending");
    EXPECT_EQ(row.requestedAt, now);
    EXPECT_EQ(devices().deviceKind(phone), u"holvano"_s);
    // Despite the field's name, a pending row holds readable JSON here: the app id and the public
    // key exactly as they were sent.
    EXPECT_EQ(row.credentialHash, u"{\"v\":1,\"appId\":\"korvel_holvano\",\"publicKey\":\""_s + key + u"\"}");
    EXPECT_EQ(devices().deviceKey(phone, u"holvano"_s), std::nullopt);
    // The id and the key are unchanged and only the kind and app differ, so the refusal shows that
    // a device keeps the kind of its first request.
    EXPECT_EQ(refusalOf([&] { request(phone, key, u"vantrel"_s, u"korvel_pos_register"_s); }),
              u"El tipo del dispositivo no coincide");
}

TEST_F(InventoryMobileRepositoryTest, PendingLimitCountsOnlyRequestsOfTheLastDay)
{
    for (int i = 0; i < 20; ++i) {
        request(u"phone-pending-%1"_s.arg(i, 6, 10, QLatin1Char('0')), newPublicKey());
        // Makes the first request one second older than the other nineteen. After the later
        // advance of 86,400 seconds it is 86,401 old and the rest exactly 86,400, so just one
        // place is freed.
        if (i == 0)
            advance(1);
    }
    EXPECT_EQ(refusalOf([&] { request(phone, newPublicKey()); }), u"Demasiados dispositivos pendientes");
    advance(86'400); // the first is now a day and a second old
    request(phone, newPublicKey());
    EXPECT_FALSE(devices().findDevice(u"phone-pending-000000"_s));
    // Nineteen of the first twenty plus the new one. The expired request was deleted, not merely
    // left out of the limit.
    EXPECT_EQ(count(u"inventory_mobile_devices"_s), 20);
}

TEST_F(InventoryMobileRepositoryTest, ApprovalNeedsTheCodeTheOperatorSaw)
{
    const QString key = newPublicKey();
    request(phone, key);
    const QString again = u"El dispositivo debe solicitar vinculación nuevamente"_s;
    EXPECT_EQ(refusalOf([&] { devices().approve(labels, phone, u"Bodega"_s, u"000 000"_s); }), again);
    // An unknown device gets the same text as a wrong code.
    EXPECT_EQ(refusalOf([&] { devices().approve(labels, u"phone-desconocido-01"_s, u"x"_s, u"000 000"_s); }), again);
    devices().approve(labels, phone, u"Bodega"_s, codeOf(phone, key));
    const InventoryMobileDevice row = *devices().findDevice(phone);
    EXPECT_EQ(row.status, u"approved");
    EXPECT_EQ(row.name, u"Bodega");
    EXPECT_EQ(row.approvedAt, now);
    // The code is still the right one, but the device is no longer pending, so a second approval
    // is refused.
    EXPECT_EQ(refusalOf([&] { devices().approve(labels, phone, u"Bodega"_s, codeOf(phone, key)); }), again);

    const QString deviceKey = *devices().deviceKey(phone, u"inventory"_s);
    // The device key must not be readable in the stored credential, so a plain search for it has
    // to find nothing.
    EXPECT_FALSE(row.credentialHash.contains(deviceKey));
    EXPECT_EQ(devices().deviceKey(phone, u"holvano"_s), std::nullopt);
}

TEST_F(InventoryMobileRepositoryTest, PendingDeviceKeepsItsFirstKeyUntilRejected)
{
    const QString first = newPublicKey();
    request(phone, first);
    advance(10);
    // Asking again with the same key refreshes the pending row: the name changes and requestedAt
    // moves ten seconds on.
    const InventoryMobileDevice refreshed = request(phone, first, u"inventory"_s, u"korvel_inventory"_s, u"Nuevo"_s);
    EXPECT_EQ(refreshed.name, u"Nuevo");
    EXPECT_EQ(refreshed.requestedAt, now);
    EXPECT_EQ(refusalOf([&] { request(phone, newPublicKey()); }),
              u"Este dispositivo ya tiene una solicitud pendiente con otra clave. Recházala en Korvel POS antes de "
              "cambiar su clave.");
    // Rejecting deletes the row, and with it the tie to the first key, so the next request may
    // bring another.
    devices().reject(phone);
    EXPECT_FALSE(devices().findDevice(phone));
    request(phone, newPublicKey());
    EXPECT_TRUE(devices().findDevice(phone));
}

TEST_F(InventoryMobileRepositoryTest, ApprovedDeviceAskingAgainGetsItsSameKeyInANewBundle)
{
    const QString key = pair(phone);
    advance(5);
    const InventoryMobileDevice row = request(phone, key, u"inventory"_s, u"korvel_inventory"_s, u"Renombrado"_s);
    EXPECT_EQ(row.status, u"approved");
    EXPECT_EQ(row.name, u"Renombrado");
    const auto one = *devices().pairingBundle(labels, phone, u"korvel_inventory"_s, u"inventory"_s);
    const auto two = *devices().pairingBundle(labels, phone, u"korvel_inventory"_s, u"inventory"_s);
    // Two bundles for the same device carry different server public keys, so callers cannot expect
    // a repeated call to give an equal bundle.
    EXPECT_NE(one.serverPublicKey, two.serverPublicKey);
    // App id and kind are each checked: one wrong value is enough to get no bundle, even for an
    // approved device.
    EXPECT_FALSE(devices().pairingBundle(labels, phone, u"korvel_holvano"_s, u"inventory"_s));
    EXPECT_FALSE(devices().pairingBundle(labels, phone, u"korvel_inventory"_s, u"holvano"_s));

    EXPECT_EQ(refusalOf([&] { request(phone, newPublicKey()); }),
              u"Este dispositivo ya está vinculado. Revócalo en Korvel POS antes de cambiar su clave.");
    devices().revoke(phone);
    EXPECT_EQ(devices().deviceKey(phone, u"inventory"_s), std::nullopt);
    // A revoked device may bring a new key, but it starts again as pending and needs another
    // approval.
    EXPECT_EQ(request(phone, newPublicKey()).status, u"pending");
}

TEST_F(InventoryMobileRepositoryTest, KeySurvivesANewRepositoryButNotALostKeyFile)
{
    pair(phone);
    const QString key = *devices().deviceKey(phone, u"inventory"_s);
    {
        // New repositories on the same context must find the key in what was stored, as after a
        // restart.
        Repositories restarted(repositories.context());
        EXPECT_EQ(restarted.inventoryMobile().deviceKey(phone, u"inventory"_s), key);
        EXPECT_TRUE(restarted.inventoryMobile().authenticateApprovedId(phone, u"inventory"_s));
    }
    // Only the key file goes; the database rows stay. The stored device key can then no longer be
    // opened, and authentication and bundles fail with it.
    QFile::remove(SecretProtector(repositories.context().secretKeyFolder).keyFilePath());
    Repositories moved(repositories.context());
    EXPECT_EQ(moved.inventoryMobile().deviceKey(phone, u"inventory"_s), std::nullopt);
    EXPECT_EQ(moved.inventoryMobile().authenticateApprovedId(phone, u"inventory"_s), std::nullopt);
    EXPECT_FALSE(moved.inventoryMobile().pairingBundle(labels, phone, u"korvel_inventory"_s, u"inventory"_s));
    // The devices screen still lists it as authorised, so the operator can revoke it.
    EXPECT_EQ(moved.inventoryMobile().trustedDevices(labels).value(0).status, u"approved");
}

// A read thread keeps repositories of its own, which no revoke or new pairing passes through: once it has
// opened a device's key, it still sees the revoke and the key of the next pairing.
TEST_F(InventoryMobileRepositoryTest, KeyOpenedElsewhereFollowsRevokeAndPairingAgain)
{
    pair(phone);
    Repositories readThread(repositories.context());
    // This read has to come before the revocation, so that these repositories have already opened
    // the key when it changes.
    const QString first = *readThread.inventoryMobile().deviceKey(phone, u"inventory"_s);
    EXPECT_EQ(first, devices().deviceKey(phone, u"inventory"_s));

    devices().revoke(phone);
    EXPECT_EQ(readThread.inventoryMobile().deviceKey(phone, u"inventory"_s), std::nullopt);

    pair(phone);
    const std::optional<QString> second = readThread.inventoryMobile().deviceKey(phone, u"inventory"_s);
    EXPECT_EQ(second, devices().deviceKey(phone, u"inventory"_s));
    EXPECT_NE(second, first);
}

TEST_F(InventoryMobileRepositoryTest, AuthenticationStampsLastSeenAndReturnsTheRowBefore)
{
    pair(phone);
    advance(30);
    const std::optional<InventoryMobileDevice> seen = devices().authenticateApprovedId(phone, u"inventory"_s);
    ASSERT_TRUE(seen);
    // The returned row is the one from before the stamp, so a first authentication shows no
    // earlier visit while the stored row already has the new time.
    EXPECT_EQ(seen->lastSeenAt, std::nullopt);
    EXPECT_EQ(devices().findDevice(phone)->lastSeenAt, now);
    EXPECT_FALSE(devices().authenticateApprovedId(phone, u"vantrel"_s));
}

TEST_F(InventoryMobileRepositoryTest, ListsDevicesNewestFirstWithCodesAndSyncTimes)
{
    const QString key = newPublicKey();
    request(phone, key);
    // Sets the two requests a minute apart, which makes the order of the list certain: the
    // register is at index 0 and the phone at index 1.
    advance(60);
    request(u"register-000000000002"_s, newPublicKey(), u"vantrel"_s, u"korvel_pos_register"_s);
    devices().markDataSync(phone);
    const QList<TrustedMobileDevice> list = devices().trustedDevices(labels);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].kind, u"vantrel");
    EXPECT_EQ(list[1].fingerprint, codeOf(phone, key));
    EXPECT_EQ(list[1].lastDataSyncAt, now);
    EXPECT_EQ(list[0].lastDataSyncAt, std::nullopt);
}

TEST_F(InventoryMobileRepositoryTest, RecordsEachBatchOnce)
{
    devices().recordBatch(u"lote-1"_s, u"audit"_s, u"abc"_s, 7, u"u1"_s, phone);
    const std::optional<InventoryMobileBatch> batch = devices().findBatch(u"lote-1"_s);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->payloadHash, u"abc");
    EXPECT_EQ(batch->applied, 7);
    // A batch id is taken once, even when the second call brings another hash and count. Any
    // exception type satisfies this check.
    EXPECT_ANY_THROW(devices().recordBatch(u"lote-1"_s, u"audit"_s, u"otro"_s, 0, u"u1"_s, phone));
    EXPECT_FALSE(devices().findBatch(u"lote-2"_s));
}

} // namespace
