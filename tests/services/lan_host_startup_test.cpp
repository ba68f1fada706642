/*
 * Starts the LAN host the way the application does and checks when it listens, when it refuses and
 * how it stops. Each test prepares the stored state first, with setKeys for the preferences and
 * onboard for the profile and its modules, and only then runs the start-up task, which reads them.
 * The last test skips the network and gives login requests straight to the stock app's handler.
 */
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_register_shared/pin_hash.h"
#include "korvel_register_shared/preferences.h"
#include "lan/inventory_lan_service.h"
#include "repositories/business_profile_repository.h"
#include "repositories/deployment_mode_repository.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/pricing_settings_repository.h"
#include "services/app_services.h"
#include "services/lan_host_startup.h"
#include "services/startup.h"
#include "support/event_loop.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** The container with its LAN host on 127.0.0.1 and ports chosen by the system. */
class LanHostStartupTest : public ::testing::Test
{
protected:
    LanHostStartupTest()
    {
        AppServices::Setup setup = prepareStartup(
            folder.filePath(u"preferencias.ini"_s),
            std::make_unique<KorvelDatabase>([this] { return folder.filePath(u"korvel_pos.sqlite"_s); }));
        // Has to be set before the container is built from the setup. The tests ask the running
        // service for the ports it really got.
        setup.lanEndpoint = {QHostAddress(QHostAddress::LocalHost), 0, 0};
        services = std::make_unique<AppServices>(std::move(setup));
    }

    // Stores a profile with these modules through the database worker. It waits for the answer
    // because the callback writes to a local variable of this frame.
    void onboard(const ModuleSet& modules)
    {
        bool done = false;
        services->db()
            .run([modules](Repositories& r) {
                r.businessProfile().completeOnboarding(modules, u"Abarrotes Ana"_s, BusinessGiro::groceryStore);
            })
            .then(services.get(), [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // The test client uses these same labels and the ping repeats the distribution secret, so both
    // sides must change together.
    void setKeys()
    {
        Preferences& preferences = services->preferences();
        const KorvelLanLabels labels = lanLabelsForTests();
        preferences.setString(PreferenceKey::LanAeadLabel, labels.aead);
        preferences.setString(PreferenceKey::LanPairingLabel, labels.pairing);
        preferences.setString(PreferenceKey::LanWrapLabel, labels.wrap);
        preferences.setString(PreferenceKey::LanSecretInventory, u"secreto-inventario"_s);
        preferences.setString(PreferenceKey::LanSecretDistribution, u"secreto-distribucion"_s);
        preferences.setString(PreferenceKey::LanSecretRegister, u"secreto-cajas"_s);
    }

    /** Runs the start-up task; its failure message, or empty when it succeeded. */
    QString runStartupTask()
    {
        QFuture<void> task = syncLanHostAtStartup(*services);
        EXPECT_TRUE(waitUntil([&] { return task.isFinished(); }));
        try {
            // The task has finished by now, so this does not block; it is called because it
            // rethrows the exception the task ended with.
            task.waitForFinished();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    // Declared before services and so destroyed after it: the container closes its database while
    // the folder still exists.
    TempFolder folder;
    std::unique_ptr<AppServices> services;
};

// The keys are set, so the missing profile is the only reason not to listen, and it does not count
// as a failure.
TEST_F(LanHostStartupTest, WithoutAProfileNothingListens)
{
    setKeys();
    EXPECT_EQ(runStartupTask(), QString());
    EXPECT_FALSE(services->inventoryLan().isRunning());
}

TEST_F(LanHostStartupTest, WithoutTheKeysNothingListensAndTheTaskSaysWhy)
{
    // With a module that needs the host switched on, the missing keys become an error instead of a
    // quiet no.
    onboard({ModuleKey::mobileDevices});
    EXPECT_EQ(runStartupTask(), u"Falta configurar las claves de la red local.");
    EXPECT_FALSE(services->inventoryLan().isRunning());
}

TEST_F(LanHostStartupTest, WithKeysAndTheModuleTheHostAnswersAndStopsWithTheContainer)
{
    setKeys();
    onboard({ModuleKey::supplierImport});
    ASSERT_EQ(runStartupTask(), QString());
    ASSERT_TRUE(services->inventoryLan().isRunning());
    // The setup asked for port 0, so any other number shows that discovery was really bound.
    EXPECT_NE(services->inventoryLan().discoveryPort(), 0);
    LanTestClient app(static_cast<quint16>(services->inventoryLan().boundPort()), lanLabelsForTests());
    const LanCall ping {u"korvel_distribution"_s, {}, u"secreto-distribucion"_s, u"ping"_s, u"distribution"_s};
    EXPECT_TRUE(app.call(ping).ok());

    // Switching the module off through a synchronisation stops serving it.
    EXPECT_EQ(syncInventoryLanHost(*services, ModuleSet {}), LanHostState::stopped);
    EXPECT_FALSE(services->inventoryLan().isRunning());
    // Only the absence of a failure is checked here, not whether the host runs again.
    EXPECT_FALSE(lanHostFailed(syncInventoryLanHost(*services)));
    services.reset(); // stops the host, then closes the database
}

} // namespace

namespace {

TEST_F(LanHostStartupTest, StockAppLoginsAnswerThePricingSettingsAsTheyAreNow)
{
    setKeys();
    const QString phone = u"phone-aaaaaaaaaaaaa1"_s;
    // Only the public half is kept, since this test never opens an encrypted message.
    const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
    const KorvelLanLabels labels = lanLabelsForTests();
    bool done = false;
    // The work runs on the worker and copies what it needs; only the continuation, which runs in
    // the container's thread, refers to this frame.
    services->db()
        .run([=](Repositories& r) {
            // The hash must be of the same PIN that the login below sends, 1234.
            r.database().connection().execute(
                u"INSERT INTO users (id, name, pin_hash, role, permissions_json) VALUES ('ana', 'Ana', ?, 'owner', '[]')"_s,
                {PinHash::legacyHash(u"1234"_s)});
            const InventoryMobileDevice row = r.inventoryMobile().requestIdOnlyDevice(
                u"korvel_inventory"_s, phone, u"inventory"_s, u"Bodega"_s, publicKey);
            // The fingerprint is computed from the credential hash of the row just stored, so the
            // approval matches the key that was registered.
            r.inventoryMobile().approve(labels, phone, u"Bodega"_s,
                                        *InventoryMobileRepository::fingerprint(labels, phone, row.credentialHash));
        })
        .then(services.get(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));

    // Logs in afresh on each call and returns the margin as JSON text, so that null and a number
    // compare alike.
    const auto marginAtLogin = [&] {
        const KorvelLanResponse response = services->inventoryLan().stockApp().handle(
            {u"r1"_s,
             u"login"_s,
             u"inventory"_s,
             {{u"deviceId"_s, phone}, {u"userId"_s, u"ana"_s}, {u"pin"_s, u"1234"_s}}},
            u"Korvel Inventario"_s);
        EXPECT_TRUE(response.ok) << qPrintable(response.error.value_or(QString()));
        return toCompactJson(response.data.value(u"pricing").toObject().value(u"defaultMarginPercent"));
    };
    EXPECT_EQ(marginAtLogin(), u"null");
    // Saved between two logins on one container: an answer remembered from the first would still
    // be null, while the second must give 40.0.
    services->pricingSettingsRepository().saveDefaultMarginPercent(40);
    EXPECT_EQ(marginAtLogin(), u"40.0");
}

} // namespace
