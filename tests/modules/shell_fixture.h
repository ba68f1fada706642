/*
 * Sets up an application window for widget tests and feeds it through the database rather than by
 * setting screen state. The constructor writes the users and switches all modules off; a test then
 * signs a user in and hands its screen to show(). Writes run through runAndWait(), and the module
 * and sign-in helpers also wait until the application state has followed, because that state is
 * updated separately from the write.
 */
#pragma once

#include "core/constants/module_set.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services_fixture.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "shared/widgets/root_navigator.h"

#include <QMainWindow>
#include <QTest>
#include <memory>

namespace korvel::test {

/**
 * The container over a fresh database with a business profile and three users (owner "local-admin",
 * manager "manager-1", cashier "cashier-1" with the permissions the test gives), and a window whose
 * navigator shows the screen under test.
 */
class ShellFixture : public AppServicesFixture
{
protected:
    ShellFixture()
    {
        addUser(QStringLiteral("local-admin"), QStringLiteral("owner"));
        addUser(QStringLiteral("manager-1"), QStringLiteral("manager"));
        addUser(QStringLiteral("cashier-1"), QStringLiteral("cashier"));
        setModules({});
    }

    // The stored pin_hash is the bare letter x, not the hash of a PIN, so a test that needs a
    // working PIN sets one first. The name comes from the id, as in "Nombre cashier-1".
    void addUser(const QString& id, const QString& role, const QString& permissionsJson = QStringLiteral("[]"))
    {
        runAndWait([id, role, permissionsJson](Repositories& r) {
            r.database().connection().execute(
                QStringLiteral(
                    "INSERT INTO users (id, name, pin_hash, role, permissions_json) VALUES (?, ?, 'x', ?, ?)"),
                {id, QString(QStringLiteral("Nombre ") + id), role, permissionsJson});
        });
    }

    void setPermissions(const QString& id, const QString& permissionsJson)
    {
        runAndWait([id, permissionsJson](Repositories& r) {
            r.database().connection().execute(QStringLiteral("UPDATE users SET permissions_json = ? WHERE id = ?"),
                                              {permissionsJson, id});
        });
    }

    void setModules(const QList<ModuleKey>& modules)
    {
        runAndWait([modules](Repositories& r) {
            ModuleSet set;
            for (ModuleKey key : modules)
                set.insert(key);
            r.businessProfile().updateBusinessSettings(set, QStringLiteral("Farmacia"), BusinessGiro::pharmacy);
        });
        // Waits for an exact match: modules left out must read as off, not just the given ones as
        // on. With an empty list, every module has to be inactive.
        EXPECT_TRUE(waitUntil([&] {
            const BusinessProfileState& state = services.businessProfile();
            if (!state.profile())
                return false;
            for (ModuleKey key : allModuleKeys()) {
                if (state.moduleActive(key) != modules.contains(key))
                    return false;
            }
            return true;
        }));
    }

    void signIn(const QString& userId)
    {
        services.currentUser().setCurrentUserId(userId);
        EXPECT_TRUE(waitUntil([&] { return services.currentUser().currentUser().has_value(); }));
    }

    /** Shows @p screen as the window's route, active, and lets its first frame pass. */
    void show(QWidget* screen)
    {
        navigator = new RootNavigator(screen);
        navigator->bindEscape(services.shortcuts());
        window.setCentralWidget(navigator);
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::qWait(20);
    }

    // As a member of the derived class, the window is destroyed before the base class and its
    // services, so widgets in it can still reach them while closing.
    QMainWindow window;
    // Null until show() has run.
    RootNavigator* navigator = nullptr;
};

} // namespace korvel::test
