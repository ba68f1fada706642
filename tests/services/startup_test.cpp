/*
 * Starts the application's services on a new folder and checks what they hold before and after the
 * start-up tasks run. Database work is submitted through services.db(), and its results come back
 * through the event loop, so the tests wait for a condition instead of reading right after a call.
 * The state objects for the current user and the business profile follow their database rows in
 * the same delayed way. The last test builds its own services, because its preferences path must
 * be blocked before they start.
 */
#include "korvel_register_shared/pin_hash.h"
#include "repositories/business_profile_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/startup.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

class StartupTest : public ::testing::Test
{
protected:
    // folder is declared before services, so its paths are usable here. The database receives a
    // function that returns its path, not the path itself.
    StartupTest()
        : services(prepareStartup(
            folder.filePath(QStringLiteral("preferencias.ini")),
            std::make_unique<KorvelDatabase>([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })))
    { }

    // Runs fn on the database and waits in the event loop until the continuation has delivered its
    // value. fn must return something, since an optional cannot hold void; callers that only write
    // return true. The locals captured by reference stay alive because this does not return before
    // the wait ends.
    template <typename Fn> auto runAndWait(Fn fn)
    {
        std::optional<std::invoke_result_t<Fn&, Repositories&>> result;
        services.db().run(std::move(fn)).then(&services, [&](auto value) { result = std::move(value); });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return *result;
    }

    test::TempFolder folder;
    AppServices services;
};

} // namespace

TEST_F(StartupTest, TheFirstStartCreatesTheOwnerWithTheInstallationsOwnFactoryPin)
{
    // Which prefix appears depends on the machine running the test, so both are accepted.
    EXPECT_TRUE(services.deviceId().startsWith(QStringLiteral("KV-"))
                || services.deviceId().startsWith(QStringLiteral("fallback-")));
    ASSERT_TRUE(PinHash::isValidPin(services.factoryPin()));
    EXPECT_EQ(services.preferences().stringValue(PreferenceKey::FactoryPin), services.factoryPin());

    runStartupTasks(services);
    const std::optional<User> owner = runAndWait([](Repositories& r) {
        // Queued behind the start-up task, so the owner is there by now.
        return r.users().getById(QStringLiteral("local-admin"));
    });
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->name, QStringLiteral("Administrador"));
    EXPECT_EQ(owner->role, QStringLiteral("owner"));
    // The hash must be recognised as the factory PIN's, not merely match it when verified: the two
    // checks are separate calls.
    EXPECT_TRUE(PinHash::isTemporary(owner->pinHash, services.factoryPin()));
    EXPECT_TRUE(PinHash::verify(services.factoryPin(), owner->pinHash));
}

TEST_F(StartupTest, TheCurrentUserAndTheModulesFollowTheirRows)
{
    CurrentUserState& user = services.currentUser();
    BusinessProfileState& profile = services.businessProfile();
    EXPECT_EQ(user.currentUserId(), QStringLiteral("local-admin"));
    EXPECT_EQ(user.currentUserRole(), QStringLiteral("cashier")) << "while the row is not read yet";
    EXPECT_FALSE(user.currentUserCan(QStringLiteral("settings")));

    runStartupTasks(services);
    // Both reads finish through the event loop. The profile has a value even though no profile row
    // exists yet, so hasValue() tells that the read is done, not that a profile was found.
    ASSERT_TRUE(test::waitUntil([&] { return user.currentUser().has_value() && profile.hasValue(); }));
    EXPECT_TRUE(user.isAdmin());
    EXPECT_TRUE(user.currentUserCan(QStringLiteral("settings")));
    EXPECT_FALSE(profile.moduleActive(ModuleKey::inventory)) << "no profile row: every module is off";
    EXPECT_TRUE(profile.inventoryModuleActive()) << "no profile row: sales still track stock";

    runAndWait([](Repositories& r) {
        r.businessProfile().completeOnboarding({ModuleKey::clients}, QStringLiteral("Abarrotes Lupita"),
                                               BusinessGiro::groceryStore);
        return true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return profile.moduleActive(ModuleKey::clients); }));
    // With a profile row present, its list decides: it names only clients, so inventory turns off,
    // while the missing row earlier left it on.
    EXPECT_FALSE(profile.inventoryModuleActive());

    // A damaged module list reads as no module at all; asking never throws on the UI thread.
    runAndWait([](Repositories& r) {
        // Plain SQL puts in a list the repository would not write: '[inv' is JSON cut short. The
        // state object must still notice the change, as the wait below depends on it.
        r.database().connection().execute(QStringLiteral("UPDATE business_profiles SET active_modules = '[inv'"));
        return true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return !profile.moduleActive(ModuleKey::clients); }));
    // A damaged list is not treated like a missing row: here stock tracking reads as off.
    EXPECT_NO_THROW(EXPECT_FALSE(profile.inventoryModuleActive()));
    EXPECT_TRUE(profile.activeModules().isEmpty());
}

TEST_F(StartupTest, EachCallCarriesWhoSubmittedItAndFromWhichRegister)
{
    services.currentUser().setCurrentUserId(QStringLiteral("ana"));
    const ActingParty submitted = runAndWait([](Repositories& r) { return r.acting(); });
    services.currentUser().setCurrentUserId(QStringLiteral("beto"));
    EXPECT_EQ(submitted, (ActingParty {QStringLiteral("ana"), services.deviceId()}));

    // runAs() names the acting party itself, both user and register, in place of the current user
    // and this device. The last check shows that this holds for that one call: the next plain run
    // is beto's again.
    std::optional<ActingParty> remote;
    services.db()
        .runAs({QStringLiteral("luis"), QStringLiteral("KV-2")}, [](Repositories& r) { return r.acting(); })
        .then(&services, [&](const ActingParty& acting) { remote = acting; });
    ASSERT_TRUE(test::waitUntil([&] { return remote.has_value(); }));
    EXPECT_EQ(*remote, (ActingParty {QStringLiteral("luis"), QStringLiteral("KV-2")}));
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.acting().userId; }), QStringLiteral("beto"));
}

TEST(StartupWithoutPreferencesTest, AFactoryPinThatCannotBeSavedIsGivenToNobody)
{
    test::TempFolder folder;
    // A file where the preferences' folder should be: nothing can be saved there.
    QFile blocker(folder.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppServices services(prepareStartup(
        folder.filePath(QStringLiteral("config/preferencias.ini")),
        std::make_unique<KorvelDatabase>([&] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })));
    EXPECT_TRUE(services.factoryPin().isEmpty());
    EXPECT_FALSE(services.preferences().contains(PreferenceKey::FactoryPin));

    runStartupTasks(services);
    // The outer optional tells whether the answer has arrived, the inner one whether a user was
    // found. The expected end is an outer value holding an empty inner one.
    std::optional<std::optional<User>> owner;
    services.db()
        .run([](Repositories& r) { return r.users().getById(QStringLiteral("local-admin")); })
        .then(&services, [&](const std::optional<User>& user) { owner = user; });
    ASSERT_TRUE(test::waitUntil([&] { return owner.has_value(); }));
    EXPECT_FALSE(owner->has_value()) << "no owner with a PIN that the preferences do not hold";
}
