/*
 * Runs the login gate in a real window and follows it to the screens it leads to: administrator
 * setup, the opening of the register and the selling shell. Each gate test seeds users and shifts
 * through runAndWait, calls showGate(), then types into fields found by object name. Results
 * arrive asynchronously, so the tests poll for a screen, a snack bar message or a row in the audit
 * log. The last tests leave the gate aside and check the cash count and denomination screens that
 * belong to opening a register.
 */
#include "korvel_register_shared/pin_hash.h"
#include "modules/cash_register/presentation/cash_count_screen.h"
#include "modules/cash_register/presentation/denomination_settings_screen.h"
#include "modules/login/presentation/login_gate_screen.h"
#include "modules/shell/presentation/app_shell_screen.h"
#include "repositories/audit_log_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services_fixture.h"
#include "services/current_user_state.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString owner = UserRepository::DefaultUserId.toString();

/** The login gate in a window of its own, under a root navigator, over an onboarded installation. */
class LoginGateWidgetTest : public AppServicesFixture
{
protected:
    // Without the default user there would be nobody to list in the gate, and showGate() waits for
    // at least one user.
    void SetUp() override
    {
        runAndWait([](Repositories& r) {
            r.users().ensureDefaultUser();
            r.businessProfile().completeOnboarding({}, u"Abarrotes Lupita"_s, BusinessGiro::groceryStore);
        });
    }

    void showGate()
    {
        gate = new LoginGateScreen(services);
        navigator = new RootNavigator(gate);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(navigator);
        window.resize(1000, 760);
        window.show();
        // Makes the window the active one for the application, so that setFocus() in the helpers
        // takes effect.
        QApplication::setActiveWindow(&window);
        // The user list is loaded after the gate appears, so a test may pick a user only once this
        // wait is over. Users have to be added before showGate() to be sure of being listed.
        ASSERT_TRUE(waitUntil([this] { return field(u"pinLineEdit"_s) && userBox()->count() > 0; }));
    }

    template <typename Widget = QLineEdit> Widget* find(const QString& name) { return window.findChild<Widget*>(name); }
    QLineEdit* field(const QString& name) { return find<QLineEdit>(name); }
    QComboBox* userBox() { return find<QComboBox>(u"userComboBox"_s); }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }

    // Types after whatever the field already holds and does not clear it, so a test that replaces
    // a value clears the field first. An empty text with enter set sends Enter alone.
    void type(const QString& name, const QString& text, bool enter = true)
    {
        QLineEdit* edit = field(name);
        ASSERT_TRUE(edit) << name.toStdString();
        edit->setFocus();
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }

    void selectUser(const QString& userId)
    {
        QComboBox* box = userBox();
        const int index = box->findData(userId);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // Qt emits activated only when a person picks an entry, not for setCurrentIndex, so the
        // signal is sent by hand to let the gate react as it would to a click.
        Q_EMIT box->activated(index);
    }

    /**
     * A user with a personal PIN (older stored form), written directly. The PINs chosen here have five
     * digits: the installation's factory PIN is drawn at random from four, so no draw can equal them.
     */
    void addUser(const QString& id, const QString& role, const QString& pin)
    {
        runAndWait([id, role, pin](Repositories& r) {
            r.database().connection().insert(
                UsersTable(), UsersCompanion::insert(id, u"Usuario "_s + id, PinHash::legacyHash(pin), role));
        });
    }

    // Empty when the device has no open shift, which the tests use to show that a shift has left a
    // register.
    std::optional<CashRegister> openShift(const QString& deviceId)
    {
        return runAndWait([deviceId](Repositories& r) { return r.cashRegisters().openRegister(deviceId); });
    }

    // Meant for queries that yield a value, such as count(*), because the scalar is dereferenced
    // without a check.
    qint64 count(const QString& sql)
    {
        return runAndWait([sql](Repositories& r) { return r.database().connection().scalar(sql)->toInteger(); });
    }

    // Does nothing unless KORVEL_SCREENSHOTS is set; the variable names the directory that
    // receives the PNG.
    void screenshot(const QString& name)
    {
        if (qEnvironmentVariableIsSet("KORVEL_SCREENSHOTS"))
            window.grab().save(qEnvironmentVariable("KORVEL_SCREENSHOTS") + u"/"_s + name + u".png"_s);
    }

    QWidget window;
    LoginGateScreen* gate = nullptr;
    RootNavigator* navigator = nullptr;
};

// Walks through a first start in one go: factory PIN, new PIN and question, counting the float,
// opening the register. Each screen appears only after the one before has been completed, so the
// steps cannot be reordered.
TEST_F(LoginGateWidgetTest, FirstStartLeadsFromTheFactoryPinToAnOpenRegister)
{
    showGate();
    // The business profile arrives from the worker.
    EXPECT_TRUE(waitUntil([this] { return find<QLabel>(u"businessNameLabel"_s)->text() == u"Abarrotes Lupita"_s; }));
    QLabel* hint = find<QLabel>(u"factoryPinHintLabel"_s);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(),
              u"¿Primera vez? El PIN de fábrica para Administrador es "_s + services.factoryPin() + u"."_s);
    screenshot(u"01_login"_s);

    type(u"pinLineEdit"_s, services.factoryPin());
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>(u"adminSetupScreen"_s) != nullptr; }));
    // The user counts as signed in while the setup screen is still waiting to be filled in.
    EXPECT_TRUE(services.currentUser().isAuthenticated());
    EXPECT_EQ(find<QLabel>(u"setupTitleLabel"_s)->text(), u"Configurar cuenta del Dueño"_s);
    EXPECT_EQ(services.preferences().stringValue(PreferenceKey::LastLoginUserId), owner);

    // The factory PIN is refused as the new one, and an empty answer writes nothing.
    type(u"newPinLineEdit"_s, services.factoryPin());
    type(u"confirmPinLineEdit"_s, services.factoryPin());
    type(u"questionLineEdit"_s, u"¿Ciudad de mi primer cliente?"_s);
    type(u"answerLineEdit"_s, {});
    QLabel* error = find<QLabel>(u"setupErrorLabel"_s);
    // The answer is empty as well, but the PIN is checked first, so its message is the one shown.
    EXPECT_EQ(error->text(), u"Elige un PIN distinto al de fábrica ("_s + services.factoryPin() + u")"_s);
    // type() appends, so both fields have to be emptied or the new PIN would follow the factory
    // one.
    field(u"newPinLineEdit"_s)->clear();
    field(u"confirmPinLineEdit"_s)->clear();
    type(u"newPinLineEdit"_s, u"86420"_s); // five digits: never the four-digit factory PIN
    type(u"confirmPinLineEdit"_s, u"86420"_s, false);
    type(u"answerLineEdit"_s, u"  "_s);
    EXPECT_EQ(error->text(), u"Completa la pregunta y la respuesta"_s);
    screenshot(u"02_admin_setup"_s);
    // Gives a wrongly started save time to reach the database before the stored PIN is read.
    QTest::qWait(50);
    EXPECT_TRUE(runAndWait([](Repositories& r) {
        return PinHash::isTemporary(r.users().getById(owner)->pinHash, r.context().factoryPin());
    })) << "nothing written";

    // Joins the two spaces already in the field, and the answer is accepted with them in front.
    type(u"answerLineEdit"_s, u"Puebla"_s);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>(u"openingScreen"_s) != nullptr; }, 10000));
    // The box follows the register's history, which the page reads after it appears.
    EXPECT_TRUE(waitUntil([this] { return find<QWidget>(u"firstTimeBox"_s)->isVisible(); }))
        << "an owner's first shift offers the settings";
    // Opening stays disabled until the float has been counted, and the button is enabled after the
    // count below.
    EXPECT_FALSE(find<QPushButton>(u"openRegisterButton"_s)->isEnabled());
    screenshot(u"03_opening"_s);

    // Count the float on the pushed count screen, then open.
    find<QPushButton>(u"countCashButton"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return field(u"simpleTotalLineEdit"_s) != nullptr; }));
    QTest::keyClicks(field(u"simpleTotalLineEdit"_s), u"500"_s);
    EXPECT_EQ(find<QLabel>(u"totalLabel"_s)->text(), u"$500.00"_s);
    screenshot(u"04_count"_s);
    find<QPushButton>(u"saveCountButton"_s)->click();
    // The count screen was pushed on the navigator, so being unable to pop means that it has
    // closed and the opening screen is on top again.
    ASSERT_TRUE(waitUntil([this] { return !navigator->canPop(); }));
    EXPECT_EQ(find<QLabel>(u"countedTotalLabel"_s)->text(), u"$500.00"_s);
    QPushButton* open = find<QPushButton>(u"openRegisterButton"_s);
    ASSERT_TRUE(open->isEnabled());
    screenshot(u"05_counted"_s);
    open->click();
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>(u"appShellScreen"_s) != nullptr; }));

    const std::optional<CashRegister> shift = openShift(services.deviceId());
    ASSERT_TRUE(shift);
    // The 500 typed on the count screen is in pesos; the shift stores cents, 500 × 100 = 50000.
    EXPECT_EQ(shift->initialAmountCents, 50000);
    EXPECT_EQ(shift->openedBy, owner);
    EXPECT_EQ(count(u"SELECT count(*) FROM audit_logs WHERE reason = 'Apertura de caja'"_s), 1);
    EXPECT_TRUE(runAndWait([](Repositories& r) { return r.businessProfile().getProfile()->securityQuestion; }));
}

// After five wrong PINs the correct one is turned away too, and the attempt is audited as blocked,
// not failed.
TEST_F(LoginGateWidgetTest, AWrongPinIsRefusedAndFiveFailuresBlockTheRightOne)
{
    addUser(u"ana"_s, u"cashier"_s, u"24680"_s);
    showGate();
    selectUser(u"ana"_s);
    EXPECT_FALSE(find<QLabel>(u"factoryPinHintLabel"_s)->isVisible()) << "ana chose her own PIN";
    for (int i = 0; i < 5; ++i) {
        type(u"pinLineEdit"_s, u"1111"_s);
        ASSERT_TRUE(waitUntil([this] { return snack() == u"PIN incorrecto"_s; }));
        EXPECT_EQ(field(u"pinLineEdit"_s)->text(), u"1111"_s) << "the PIN field keeps its text";
        field(u"pinLineEdit"_s)->clear();
        // The snack bar says the same after each failure, so it cannot tell one attempt from the
        // next. The audit count can: it has to reach i + 1, from 1 up to 5, before another PIN is
        // typed.
        ASSERT_TRUE(waitUntil(
            [this, i] { return count(u"SELECT count(*) FROM audit_logs WHERE new_value = 'failed'"_s) == i + 1; }));
    }
    type(u"pinLineEdit"_s, u"24680"_s);
    ASSERT_TRUE(
        waitUntil([this] { return count(u"SELECT count(*) FROM audit_logs WHERE new_value = 'blocked'"_s) == 1; }));
    EXPECT_FALSE(services.currentUser().isAuthenticated());
}

TEST_F(LoginGateWidgetTest, AnotherCashiersShiftHereRefusesTheLogin)
{
    addUser(u"ana"_s, u"cashier"_s, u"24680"_s);
    addUser(u"beto"_s, u"cashier"_s, u"13579"_s);
    const QString here = services.deviceId();
    runAndWait([here](Repositories& r) { r.cashRegisters().open(here, 0, u"ana"_s); });
    showGate();
    selectUser(u"beto"_s);
    type(u"pinLineEdit"_s, u"13579"_s);
    ASSERT_TRUE(waitUntil([this] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(),
              u"Esta caja tiene un turno abierto de Usuario ana. Esa persona debe entrar, o un administrador "
              u"para cerrar el turno."_s);
    // The field is emptied here, whereas after a wrong PIN it keeps its text.
    EXPECT_TRUE(field(u"pinLineEdit"_s)->text().isEmpty());
    EXPECT_FALSE(services.currentUser().isAuthenticated());
    // Beto is remembered as the last user even though he was not let in, since his PIN was right.
    EXPECT_EQ(services.preferences().stringValue(PreferenceKey::LastLoginUserId), u"beto"_s);
}

TEST_F(LoginGateWidgetTest, TheUsersOwnShiftElsewhereIsMovedHereOrRefusedWhenThatRegisterIsLive)
{
    addUser(u"ana"_s, u"cashier"_s, u"24680"_s);
    runAndWait([](Repositories& r) { r.cashRegisters().open(u"KV-OTRA"_s, 30000, u"ana"_s); });
    showGate();
    // The gate asks this function whether another register is live. A name means that it is and
    // appears in the message; an empty result means that the shift may be moved.
    gate->setLiveRegisterName([](const QString& deviceId) -> std::optional<QString> {
        return deviceId == u"KV-OTRA"_s ? std::optional(u"Caja 2"_s) : std::nullopt;
    });
    selectUser(u"ana"_s);
    type(u"pinLineEdit"_s, u"24680"_s);
    ASSERT_TRUE(waitUntil([this] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), u"Tienes un turno abierto en Caja 2. Ciérralo ahí antes de entrar en esta caja."_s);
    EXPECT_FALSE(services.currentUser().isAuthenticated());

    // With no function set, no register counts as live, so the same login now moves the shift. The
    // PIN is typed again in full, which works because the refusal emptied the field.
    gate->setLiveRegisterName({});
    type(u"pinLineEdit"_s, u"24680"_s);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>(u"appShellScreen"_s) != nullptr; }));
    // The shift arrives with its float of 30000 cents, and the other register no longer has one
    // open.
    EXPECT_EQ(openShift(services.deviceId())->initialAmountCents, 30000);
    EXPECT_FALSE(openShift(u"KV-OTRA"_s));
    EXPECT_EQ(services.currentUser().currentUserId(), u"ana"_s);
}

TEST_F(LoginGateWidgetTest, SigningInBuildsTheSellingScreenAloneWhateverTheClients)
{
    addUser(u"dueña"_s, u"owner"_s, u"24680"_s);
    const QString here = services.deviceId();
    runAndWait([here](Repositories& r) {
        ModuleSet modules;
        modules.insert(ModuleKey::clients);
        r.businessProfile().updateBusinessSettings(modules, u"Abarrotes Lupita"_s, BusinessGiro::groceryStore);
        for (int i = 0; i < 300; ++i)
            r.clients().create({.name = u"Cliente %1"_s.arg(i)});
        // With a shift already open on this device under the same user, signing in goes straight
        // to the shell and skips the opening screen.
        r.cashRegisters().open(here, 0, u"dueña"_s);
    });
    showGate();
    selectUser(u"dueña"_s);
    type(u"pinLineEdit"_s, u"24680"_s);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>(u"salesScreen"_s) != nullptr; }));
    auto* shell = find<AppShellScreen>(u"appShellScreen"_s);
    ASSERT_NE(shell, nullptr);
    // Waits a little longer so that a tab built late would still be noticed by the checks below.
    QTest::qWait(50);
    EXPECT_EQ(find<QWidget>(u"clientManagementScreen"_s), nullptr) << "the clients tab is built when opened";
    EXPECT_FALSE(shell->hasBuilt(ShellDestinationKind::Management));
    EXPECT_FALSE(shell->hasBuilt(ShellDestinationKind::Reports));

    // The −1 is returned when no destination has that label, so the assertion stops the test
    // before a wrong tab is selected.
    const int clientsTab = destinationIndex(shell->destinations(), u"Clientes", -1);
    ASSERT_GE(clientsTab, 0);
    shell->selectTab(clientsTab, false);
    EXPECT_EQ(shell->currentScreen(), find<QWidget>(u"clientManagementScreen"_s));
}

// The second Enter arrives while the first login is still being checked and must be ignored; a
// second check would leave a second audit entry.
TEST_F(LoginGateWidgetTest, EnterTwiceLogsInOnce)
{
    addUser(u"ana"_s, u"cashier"_s, u"24680"_s);
    showGate();
    selectUser(u"ana"_s);
    QLineEdit* pin = field(u"pinLineEdit"_s);
    QTest::keyClicks(pin, u"24680"_s);
    QTest::keyClick(pin, Qt::Key_Return);
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return find<QWidget>(u"openingScreen"_s) != nullptr; }));
    // Leaves time for a second login to be written, so that a count of 1 means something.
    QTest::qWait(100);
    EXPECT_EQ(count(u"SELECT count(*) FROM audit_logs WHERE entity_type = 'login'"_s), 1);
}

TEST_F(LoginGateWidgetTest, RecoveryWithoutABusinessQuestionExplainsItself)
{
    showGate();
    find<QPushButton>(u"recoverAccessButton"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return find<QDialog>(u"recoveryNotConfiguredDialog"_s) != nullptr; }));
    EXPECT_TRUE(find<QDialog>(u"recoveryNotConfiguredDialog"_s)->isVisible());
}

TEST_F(LoginGateWidgetTest, RecoveryResetsTheOwnersPin)
{
    runAndWait([](Repositories& r) { r.businessProfile().setSecurityQuestion(u"¿Ciudad?"_s, u"Puebla"_s); });
    showGate();
    find<QPushButton>(u"recoverAccessButton"_s)->click();
    ASSERT_TRUE(waitUntil([this] { return find<QDialog>(u"localRecoveryDialog"_s) != nullptr; }));
    EXPECT_EQ(find<QLabel>(u"questionLabel"_s)->text(), u"¿Ciudad?"_s);
    QPushButton* reset = find<QPushButton>(u"resetPinButton"_s);
    // Both fields are still empty, so there is nothing to reset with.
    EXPECT_FALSE(reset->isEnabled());
    type(u"answerLineEdit"_s, u"Oaxaca"_s, false);
    type(u"newPinLineEdit"_s, u"97531"_s);
    ASSERT_TRUE(waitUntil([this] { return find<QLabel>(u"recoveryErrorLabel"_s)->isVisible(); }));
    EXPECT_EQ(find<QLabel>(u"recoveryErrorLabel"_s)->text(), u"La respuesta no coincide."_s);
    screenshot(u"06_recovery"_s);

    field(u"answerLineEdit"_s)->clear();
    // Only the answer is typed again; the new PIN stays in its field from the failed attempt. "
    // puebla " matches "Puebla" because spaces and case are ignored.
    type(u"answerLineEdit"_s, u" puebla "_s, false);
    reset->click();
    ASSERT_TRUE(waitUntil([this] { return snack() == u"PIN restablecido. Inicia sesión."_s; }));
    EXPECT_TRUE(runAndWait([](Repositories& r) { return r.users().verifyPin(owner, u"97531"_s); }));
}

TEST(CashCountScreenTest, AdvancedCountFollowsEnterThroughTheValues)
{
    CashCountScreen screen({.title = u"Contar efectivo"_s, .mode = u"advanced"_s});
    screen.show();
    QApplication::setActiveWindow(&screen);
    // The field names carry the value in cents, so 50000 is the $500 bill and 50 the fifty-cent
    // coin.
    auto* bill500 = screen.findChild<QLineEdit*>(u"quantityLineEdit_50000"_s);
    auto* bill200 = screen.findChild<QLineEdit*>(u"quantityLineEdit_20000"_s);
    auto* coin10 = screen.findChild<QLineEdit*>(u"quantityLineEdit_1000"_s);
    auto* lastCoin = screen.findChild<QLineEdit*>(u"quantityLineEdit_50"_s);
    QTest::keyClicks(bill500, u"2"_s);
    bill500->setFocus();
    QTest::keyClick(bill500, Qt::Key_Return);
    EXPECT_TRUE(bill200->hasFocus());
    // Half a bill is not a valid quantity. The $200 bill is therefore missing from the count below
    // instead of being rounded.
    QTest::keyClicks(bill200, u"1.5"_s);
    QTest::keyClicks(coin10, u"3"_s);
    lastCoin->setFocus();
    // After the last coin, Enter moves on to the bags, the next part of the form.
    QTest::keyClick(lastCoin, Qt::Key_Return);
    EXPECT_TRUE(screen.findChild<QLineEdit*>(u"bagsLineEdit"_s)->hasFocus());

    const CashCount count = screen.currentCount();
    // 2 × 50000 + 3 × 1000 = 103000 cents. Values without a quantity are left out of the list.
    EXPECT_EQ(count.denominations, (QList<DenominationCount> {{50000, 2}, {1000, 3}}));
    EXPECT_EQ(count.totalCents(), 103000);
    EXPECT_FALSE(count.secondaryCurrencyLabel) << "no second currency without an exchange rate";
}

TEST(CashCountScreenTest, ASimpleTotalReadsCommaAsDecimalPoint)
{
    CashCountScreen screen({.title = u"Contar"_s});
    auto* total = screen.findChild<QLineEdit*>(u"simpleTotalLineEdit"_s);
    // A single comma is read as a decimal point, so "12,5" gives 1250 cents. "1,234.50" has both
    // signs and gives 0, as does a negative amount.
    for (const auto& [typed, cents] : std::vector<std::pair<QString, qint64>> {
             {u"1234.5"_s, 123450}, {u"12,5"_s, 1250}, {u"1,234.50"_s, 0}, {u"-50"_s, 0}}) {
        total->setText(typed);
        EXPECT_EQ(screen.currentCount().simpleTotalCents, cents) << typed.toStdString();
    }
}

TEST(CashCountScreenTest, AReopenedCountShowsItsRateAndOneBag)
{
    CashCount earlier;
    earlier.mode = u"advanced"_s;
    earlier.bags = {{u"Bolsa 1"_s, 1000}, {u"Bolsa 2"_s, 2000}, {u"Bolsa 3"_s, 3000}};
    earlier.secondaryAmount = 20;
    earlier.secondaryExchangeRate = 17.5;
    CashCountScreen screen({.title = u"Contar"_s,
                            .mode = u"advanced"_s,
                            .initial = earlier,
                            .offerSecondCurrency = true,
                            .settingsExchangeRate = 18.0});
    auto* rate = screen.findChild<QLineEdit*>(u"exchangeRateLineEdit"_s);
    EXPECT_EQ(rate->text(), u"17.5"_s);
    EXPECT_FALSE(rate->isEnabled());
    const CashCount count = screen.currentCount();
    // The three bags come back as a single one with their sum, 1000 + 2000 + 3000 = 6000, so their
    // separate names are not kept.
    EXPECT_EQ(count.bags, (QList<CashCountBag> {{u"Bolsas / importe contado"_s, 6000}}));
    // 20 × 17.5 = 350.00 in local currency, or 35000 cents.
    EXPECT_EQ(count.secondaryConvertedCents(), 35000);
    EXPECT_EQ(count.secondaryCurrencyLabel, u"Dólares"_s);
}

// Reuses the window and helpers but not showGate(), so the settings screen is alone in the window.
class DenominationSettingsTest : public LoginGateWidgetTest
{
};

TEST_F(DenominationSettingsTest, RefusesRepeatsAndTheLastValue)
{
    auto* screen = new DenominationSettingsScreen(services);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(screen);
    window.show();
    // The values are loaded after the screen is created; before that, a repeat could not be
    // recognised.
    ASSERT_TRUE(waitUntil([screen] { return !screen->bills().isEmpty(); }));

    EXPECT_FALSE(screen->addValue(false, 2000));
    EXPECT_EQ(snack(), u"Ya existe un billete o moneda con ese valor."_s);
    // Zero and a missing value are refused just like a repeat, and nothing is added.
    EXPECT_FALSE(screen->addValue(false, 0));
    EXPECT_FALSE(screen->addValue(false, std::nullopt));
    EXPECT_TRUE(screen->addValue(false, 20));
    EXPECT_EQ(screen->coins().last(), 20);

    for (qint64 value : screen->coins())
        screen->removeValue(value);
    // Keeps its own copy of the list, so the indexes stay valid while the screen's list shrinks.
    const QList<qint64> bills = screen->bills();
    // Stops one short of the end. With the coins gone, the bill left over is the last value of
    // all, and the screen must refuse to remove it.
    for (qsizetype i = 0; i + 1 < bills.size(); ++i)
        EXPECT_TRUE(screen->removeValue(bills[i]));
    EXPECT_FALSE(screen->removeValue(bills.last()));
    EXPECT_EQ(screen->bills(), QList<qint64> {bills.last()});

    window.findChild<QPushButton*>(u"saveDenominationsButton"_s)->click();
    // Saving finishes later, so the profile is read until the coins are stored as an empty list.
    // Having no coins is allowed as long as one bill remains.
    ASSERT_TRUE(waitUntil([this] {
        return runAndWait([](Repositories& r) { return r.businessProfile().getProfile(); })->cashDenominationCoinsJson
            == u"[]"_s;
    }));
}

} // namespace
