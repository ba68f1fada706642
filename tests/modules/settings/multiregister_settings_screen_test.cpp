/*
 * Drives the multi-register settings screen through its widgets, found by object name, and
 * compares what they show with what the services and preferences hold. open() must run before the
 * lookup helpers, since they search the children of the screen it creates. In place of a real host
 * synchronisation the screen gets a callback that counts its calls in syncs and answers with
 * syncResult, so a test picks the outcome by setting that field before a key press. A remote
 * register is imitated by requests sent from a second thread.
 */
#include "../shell_fixture.h"
#include "korvel_register_shared/pin_hash.h"
#include "korvel_register_shared/register_name_repository.h"
#include "lan/inventory_lan_service.h"
#include "modules/settings/presentation/multiregister_settings_screen.h"
#include "modules/settings/presentation/register_name_dialog.h"
#include "services/printing_services.h"
#include "shared/widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <future>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class MultiregisterSettingsScreenTest : public ShellFixture
{
protected:
    void open()
    {
        // The callback reads syncResult when it runs, not when the screen is built, so a test can
        // change the answer between two presses.
        screen = new MultiregisterSettingsScreen(services, [this] {
            ++syncs;
            return syncResult;
        });
        show(screen);
    }

    QPushButton* button(const QString& name) const { return screen->findChild<QPushButton*>(name); }
    QLabel* label(const QString& name) const { return screen->findChild<QLabel*>(name); }
    // Text of the small label inside a mode button: empty while the mode is not chosen, "✓" once
    // it is.
    QString trailing(const QString& buttonName) const
    {
        return button(buttonName)->findChild<QLabel*>(u"trailing"_s)->text();
    }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    // Builds a new repository on each call, so the answer comes from the preferences and not from
    // what the screen remembers.
    std::optional<PosDeploymentMode> storedMode() { return DeploymentModeRepository(services.preferences()).load(); }

    /** Sends one request of a remote register the way the LAN host does, from a thread of its own. */
    KorvelLanResponse remote(const QString& action, const KorvelJsonObject& payload)
    {
        RegisterLanService& registers = services.inventoryLan().registers();
        KorvelJsonObject withDevice = payload;
        // Login and logout both carry this device id, so they count as the same register.
        withDevice.insert(u"deviceId"_s, u"KV-R1"_s);
        // The worker gets copies of the action and payload and a reference only to the service,
        // which outlives the call because the reply is awaited below.
        auto reply = std::async(std::launch::async, [&registers, action, withDevice] {
            return registers.handle({}, {u"r"_s, action, u"register"_s, withDevice});
        });
        // A zero wait only asks whether the reply is there. Calling get() straight away would
        // block the test's own thread until the worker is done.
        EXPECT_TRUE(waitUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return reply.get();
    }

    MultiregisterSettingsScreen* screen = nullptr;
    int syncs = 0;
    LanHostState syncResult = LanHostState::running;
};

TEST_F(MultiregisterSettingsScreenTest, FreshInstallSelectsNothing)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return !label(u"addressesLabel"_s)->text().startsWith(u"Buscando"); }));
    EXPECT_FALSE(label(u"hostNoticeLabel"_s)->isVisible());
    EXPECT_TRUE(button(u"standaloneModeButton"_s)->isEnabled());
    EXPECT_TRUE(button(u"hostModeButton"_s)->isEnabled());
    EXPECT_EQ(trailing(u"standaloneModeButton"_s), QString());
    EXPECT_EQ(trailing(u"hostModeButton"_s), QString());
    EXPECT_EQ(label(u"hostStateLabel"_s)->text(), u"Host apagado");
    EXPECT_TRUE(label(u"hostModuleHintLabel"_s)->isVisible());
    EXPECT_FALSE(label(u"addressesLabel"_s)->text().contains(u"127.0.0.1"));
    EXPECT_EQ(button(u"registerNameButton"_s)->findChild<QLabel*>(u"subtitle"_s)->text(), u"Caja principal");
}

// "Host apagado" never stands alone: the line under it names the cause, in the words of "Dispositivos".
TEST_F(MultiregisterSettingsScreenTest, AnOffHostNamesItsCause)
{
    // Gives the first visible line of the two, the module hint before the host cause, or an empty
    // string if neither shows. It looks the labels up on each call, so it can be polled while the
    // card changes.
    const auto cause = [&] {
        for (const QString& name : {u"hostModuleHintLabel"_s, u"hostCauseLabel"_s}) {
            if (QLabel* line = label(name); line && line->isVisible())
                return line->text();
        }
        return QString();
    };
    open();
    EXPECT_EQ(cause(), u"Activa el módulo Modo multicaja en Datos del negocio."_s);

    // With the module on, the first cause is gone and the next one surfaces: no mode has been
    // chosen yet.
    setModules({ModuleKey::multiRegister});
    EXPECT_TRUE(waitUntilEquals(cause, u"Elige «Cerebro multicaja» para que las demás cajas se conecten a este equipo."_s));

    // The host fails to start for want of its keys: the card follows the host's state as it changes.
    InventoryLanService& lan = services.inventoryLan();
    try {
        // A failed start may throw. The exception is dropped because the test is about the state
        // left behind, which the assertion below checks.
        lan.start(false, false, true, false);
    } catch (const std::exception&) {
    }
    ASSERT_EQ(lan.state(), LanHostState::missingKeys);
    EXPECT_EQ(label(u"hostStateLabel"_s)->text(), u"Host apagado");
    EXPECT_TRUE(waitUntilEquals(cause, lanHostStateText(LanHostState::missingKeys, lan.boundPort())));
    // A literal prefix as well, so the check does not rest solely on the function that produced
    // the expected text above.
    EXPECT_TRUE(cause().startsWith(u"El host LAN no está activo: faltan las claves"_s)) << qPrintable(cause());
}

TEST_F(MultiregisterSettingsScreenTest, ChoosingTheBrainIsOneWay)
{
    open();
    button(u"hostModeButton"_s)->setFocus();
    QTest::keyClick(button(u"hostModeButton"_s), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return storedMode() == PosDeploymentMode::host; }));
    EXPECT_TRUE(waitUntil([&] { return label(u"hostNoticeLabel"_s)->isVisible(); }));
    // Once host is stored the standalone button is disabled, so the screen offers no way back.
    EXPECT_FALSE(button(u"standaloneModeButton"_s)->isEnabled());
    EXPECT_EQ(trailing(u"hostModeButton"_s), u"✓");
    EXPECT_EQ(snack(), u"Modo actualizado.");
    EXPECT_EQ(syncs, 1);

    // Again: stored once more and the host synchronised again, here failing.
    syncResult = LanHostState::portUnavailable;
    QTest::keyClick(button(u"hostModeButton"_s), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return syncs == 2; }));
    EXPECT_TRUE(snack().startsWith(u"No se pudo iniciar el host: no se pudo abrir el puerto"_s)) << qPrintable(snack());
    // A failed start does not undo the choice: the stored mode is still host.
    EXPECT_EQ(storedMode(), PosDeploymentMode::host);
}

TEST_F(MultiregisterSettingsScreenTest, NameDialogTakesFortyCharactersAndKeepsTheOldNameForBlanks)
{
    open();
    // Opens the dialog by keyboard and waits until its field has the focus, as the test types into
    // it next. The pointer stays null when no dialog turns up, hence the ASSERT_NE after each
    // call.
    const auto openDialog = [&] {
        QTest::keyClick(button(u"registerNameButton"_s), Qt::Key_Space);
        RegisterNameDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = screen->findChild<RegisterNameDialog*>();
            return dialog != nullptr && dialog->isVisible() && dialog->field()->hasFocus();
        }));
        return dialog;
    };
    RegisterNameDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), u"Caja principal");
    EXPECT_EQ(dialog->field()->placeholderText(), u"Ej. Caja mostrador");
    // Types 41 characters; the last one is dropped and 40 remain.
    QTest::keyClicks(dialog->field(), QString(41, u'm'));
    EXPECT_EQ(dialog->field()->text().size(), 40);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return services.printing().registerName().load() == QString(40, u'm'); }));
    EXPECT_TRUE(waitUntil([&] {
        return button(u"registerNameButton"_s)->findChild<QLabel*>(u"subtitle"_s)->text() == QString(40, u'm');
    }));

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->clear();
    QTest::keyClicks(dialog->field(), u"   "_s);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"registerNameSave"_s), Qt::LeftButton);
    // Waits until the dialog is no longer a child of the screen, not just hidden, so that saving
    // is over before the stored name is read.
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<RegisterNameDialog*>() == nullptr; }));
    EXPECT_EQ(services.printing().registerName().load(), QString(40, u'm'));
}

TEST_F(MultiregisterSettingsScreenTest, ConnectedCountFollowsRemoteLoginsAndLogouts)
{
    // Gives cashier-1 the PIN that the login below sends; the column holds a hash, not the digits.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(u"UPDATE users SET pin_hash = ? WHERE id = 'cashier-1'"_s,
                                          {PinHash::legacyHash(u"1111"_s)});
    });
    open();
    // The pointer is kept through login and logout, so the screen has to update this label in
    // place.
    QLabel* connected = label(u"connectedRegistersLabel"_s);
    EXPECT_EQ(connected->text(), u"Cajas conectadas: 0");
    const KorvelLanResponse login = remote(u"login"_s, {{u"userId"_s, u"cashier-1"_s}, {u"pin"_s, u"1111"_s}});
    ASSERT_TRUE(login.ok) << qPrintable(login.error.value_or(QString()));
    EXPECT_TRUE(waitUntil([&] { return connected->text() == u"Cajas conectadas: 1"; }));
    // The logout hands back the token from the login reply, which takes the count from 1 to 0
    // again.
    EXPECT_TRUE(remote(u"logout"_s, {{u"token"_s, login.data.value(u"token").text()}}).ok);
    EXPECT_TRUE(waitUntil([&] { return connected->text() == u"Cajas conectadas: 0"; }));
}

} // namespace
} // namespace korvel::test
