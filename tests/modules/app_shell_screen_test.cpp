/*
 * Drives the shell screen with key presses and mouse clicks and checks the tab bar, the inner tabs
 * of "Gestión", the expiry warnings, the recovered-session notice and the error page. A test
 * usually prepares modules, permissions and rows, signs a user in and then opens the shell, which
 * reacts to later changes asynchronously, so most checks after a change first wait for a visible
 * sign of it. The fixture's helpers share one shell pointer and send keys to whichever widget has
 * the focus. The notice and the expiry dialog are also tested alone, without a shell, at fixed
 * inputs.
 */
#include "korvel_core_sql/table_changes.h"
#include "modules/management/presentation/inventory_home_screen.h"
#include "modules/management/presentation/management_screen.h"
#include "modules/management/presentation/movement_history_screen.h"
#include "modules/management/presentation/product_kardex_screen.h"
#include "modules/settings/presentation/settings_hub_screen.h"
#include "modules/settings/presentation/settings_page.h"
#include "modules/shell/presentation/app_shell_screen.h"
#include "modules/shell/presentation/medicine_expiry_dialog.h"
#include "modules/shell/presentation/session_recovered_banner.h"
#include "modules/shell/presentation/shell_tab_button.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/medicine_repository.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/focus_request.h"
#include "shell_fixture.h"
#include "support/case_name.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// Holds the shell under test and the helpers that read it. The helpers dereference the shell
// unchecked, so a test has to call openShell() or build the shell itself before using them.
class AppShellScreenTest : public ShellFixture
{
protected:
    // Waits for the first destinations because they arrive after the shell is shown and
    // selectedLabel() indexes into them. Sign the user in first: the bar is built for that user.
    // The wait is an EXPECT, so a timeout is reported but the test goes on.
    AppShellScreen* openShell()
    {
        shell = new AppShellScreen(services);
        show(shell);
        EXPECT_TRUE(waitUntil([&] { return !shell->destinations().empty(); }));
        return shell;
    }

    // Has no range check, so the bar must already hold destinations and the selected index must
    // lie inside them.
    QString selectedLabel() const { return shell->destinations()[size_t(shell->selectedIndex())].label; }

    // The cast is unchecked and relies on the Management destination holding a ManagementScreen.
    // The tests call this after F4 has brought "Gestión" up.
    ManagementScreen* management() const
    {
        return static_cast<ManagementScreen*>(shell->screenOf(ShellDestinationKind::Management));
    }

    // Searches again on each call, so it sees a bar that changed after setModules() or
    // setPermissions(). The label must match exactly; null means that no such tab is in the bar,
    // which some tests check for.
    ShellTabButton* tabButton(const QString& label) const
    {
        for (ShellTabButton* button : shell->findChildren<ShellTabButton*>()) {
            if (button->label() == label)
                return button;
        }
        return nullptr;
    }

    void press(Qt::Key key)
    {
        // A real key goes to the focused widget, so the shell has to catch it from there. The
        // window stands in when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
    }

    // Takes a pointer to member so that one helper reads any of the counters. Opening the shell
    // may already have raised them, so tests compare a value read before the key with one read
    // after it.
    int requests(FocusRequest FocusRequests::*request) { return (services.focusRequests().*request).count(); }

    /** A medicine with one lot expiring in @p days, received through the repository. */
    void receiveLot(const QString& productId, const QString& lot, int days)
    {
        runAndWait([productId, lot, days](Repositories& r) {
            SqlConnection& db = r.database().connection();
            // The product is inserted only on the first call for its id, so several lots can share
            // it, as the lots of "m1" do in the startup test.
            if (!db.scalar(u"SELECT 1 FROM products WHERE id = ?"_s, {productId}))
                db.insert(ProductsTable(),
                          ProductsCompanion::insert(productId, u"P"_s + productId, u"Amoxicilina"_s, 100));
            const Product product = *db.selectOne<ProductsTable>(u"SELECT * FROM products WHERE id = ?"_s, {productId});
            // Counting from the start of today keeps the expiry a whole number of days away,
            // whatever the hour the test runs.
            r.medicines().receiveBatch(product, lot, QDate::currentDate().startOfDay().addDays(days), 2.0);
        });
    }

    /** Collects the expiry dialogs the shell opens. */
    std::vector<MedicineExpiryDialog*> watchDialogs()
    {
        // Call it once for each shell, since a second call would connect again and record every
        // dialog twice. To catch the startup warning it must come before the shell is shown. Tests
        // read the dialogs member, which keeps growing as dialogs open.
        dialogs.clear();
        QObject::connect(shell, &AppShellScreen::medicineExpiryDialogOpened, shell,
                         [this](MedicineExpiryDialog* dialog) { dialogs.push_back(dialog); });
        return dialogs;
    }

    int dialogRows(MedicineExpiryDialog* dialog) { return dialog->findChild<QListWidget*>(u"alertList"_s)->count(); }

    AppShellScreen* shell = nullptr;
    // In the order they opened: in the startup test [0] is the startup warning and [1] the daily
    // one. The vector does not own them.
    std::vector<MedicineExpiryDialog*> dialogs;
};

// Tells a missing tab from a disabled one: without the permissions "Configuración" and "Reportes"
// stay in the bar but cannot be used, while "Cobranza" and "Dispositivos" join it once the
// permissions are granted.
TEST_F(AppShellScreenTest, TheBarFollowsTheUserAndTheModules)
{
    setModules({ModuleKey::clients, ModuleKey::batchesAndExpirations});
    signIn(u"cashier-1"_s);
    openShell();
    EXPECT_EQ(shell->destinations().size(), 6u);
    EXPECT_NE(tabButton(u"Medicamentos"_s), nullptr);
    EXPECT_EQ(tabButton(u"Clientes"_s), nullptr);
    EXPECT_FALSE(tabButton(u"Configuración"_s)->isEnabled());
    EXPECT_FALSE(tabButton(u"Reportes"_s)->isEnabled());
    EXPECT_EQ(tabButton(u"Configuración"_s)->toolTip(), u"Configuración"_s);
    EXPECT_NE(shell->findChild<QWidget*>(u"gestionTabButton"_s), nullptr);
    EXPECT_NE(shell->findChild<QWidget*>(u"corteTabButton"_s), nullptr);
    EXPECT_NE(shell->findChild<QWidget*>(u"settingsGearButton"_s), nullptr);

    // Select the last tab, then take permissions and a module away: the selection is clamped.
    setPermissions(u"cashier-1"_s, uR"(["clients","devices","settings"])"_s);
    ASSERT_TRUE(waitUntil([&] { return shell->destinations().size() == 9; }));
    EXPECT_TRUE(tabButton(u"Configuración"_s)->isEnabled());
    EXPECT_NE(tabButton(u"Cobranza"_s), nullptr);
    // Nine destinations make 8 the last index. When the bar shrinks to six, index 8 no longer
    // exists and the selection falls to 5, "Reportes", which this user may not open.
    shell->selectTab(8, false);
    EXPECT_EQ(selectedLabel(), u"Dispositivos"_s);
    setPermissions(u"cashier-1"_s, u"[]"_s);
    ASSERT_TRUE(waitUntil([&] { return shell->destinations().size() == 6; }));
    EXPECT_EQ(selectedLabel(), u"Reportes"_s);
    // A disabled tab shows an empty box, never its screen.
    EXPECT_EQ(shell->currentScreen()->findChildren<QWidget*>().size(), 0);
}

// Modules switched on from "Datos del negocio" add tabs before "Configuración": going back with "Volver"
// lands where the owner was, not on the tab that moved into its place.
TEST_F(AppShellScreenTest, TheChosenTabStaysChosenWhenModulesAddTabsBeforeIt)
{
    signIn(u"local-admin"_s);
    openShell();
    QTest::mouseClick(tabButton(u"Configuración"_s), Qt::LeftButton);
    ASSERT_EQ(selectedLabel(), u"Configuración"_s);
    // Kept to compare pointers later: the same page must survive the change of the bar, not a new
    // one under the same label, or whatever the owner had open in it would be lost.
    QWidget* settings = shell->currentScreen();

    setModules({ModuleKey::clients, ModuleKey::layaways, ModuleKey::quotes});
    // The new tab proves that the bar has been updated. Without this wait the checks below could
    // pass on the old bar.
    ASSERT_TRUE(waitUntil([&] { return tabButton(u"Cobranza"_s) != nullptr; }));
    EXPECT_EQ(selectedLabel(), u"Configuración"_s);
    EXPECT_EQ(shell->currentScreen(), settings);
    // The button's state is checked apart from the index, since a shifted index could still leave
    // the highlight on the tab that took its place.
    EXPECT_TRUE(tabButton(u"Configuración"_s)->isSelected());
    EXPECT_FALSE(tabButton(u"Cobranza"_s)->isSelected());
}

TEST_F(AppShellScreenTest, FunctionKeysSelectTabsAndAskForTheFocus)
{
    signIn(u"local-admin"_s);
    openShell();
    const int salesBefore = requests(&FocusRequests::salesSearchFocusRequest);
    const int managementBefore = requests(&FocusRequests::managementFocusRequest);

    press(Qt::Key_F4);
    EXPECT_EQ(selectedLabel(), u"Gestión"_s);
    EXPECT_EQ(requests(&FocusRequests::managementFocusRequest), managementBefore + 1);

    // With "Gestión" on screen, F6 moves inside it and F4 opens its first tab.
    press(Qt::Key_F6);
    EXPECT_EQ(management()->currentTab(), 2);
    press(Qt::Key_F4);
    EXPECT_EQ(selectedLabel(), u"Gestión"_s);
    EXPECT_EQ(management()->currentTab(), 0);

    press(Qt::Key_F1);
    EXPECT_EQ(selectedLabel(), u"Ventas"_s);
    EXPECT_EQ(requests(&FocusRequests::salesSearchFocusRequest), salesBefore + 1);
}

struct ComingBackCase
{
    const char* name;
    /** F4 then F1; else the tabs clicked. */
    bool byKeys;
};

// Runs the same return to the till by keys and by clicks, and adds typing at an exact pace to the
// shell fixture.
class TillComingBackTest : public AppShellScreenTest, public ::testing::WithParamInterface<ComingBackCase>
{
protected:
    /** @p text's keys ("\n" is Enter) typed @p pace ms apart by the window system's clock where the focus is. */
    void typeAt(qint64 pace, const QString& text)
    {
        // Builds the events by hand to set their timestamps, so the gap between keys does not
        // depend on how fast the machine runs the test. At a pace of 5, thirteen digits and Enter
        // advance the clock by 70 ms.
        for (const QChar c : text) {
            keyClock += pace;
            const bool enter = c == u'\n';
            // Digits have the same value in Qt::Key as in Unicode, so the cast fits codes;
            // lowercase letters would not give their key. Return carries "\r" as its text, as Qt's
            // own events do.
            QKeyEvent event(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key(c.unicode()), Qt::NoModifier,
                            enter ? u"\r"_s : QString(c));
            event.setTimestamp(quint64(keyClock));
            // The focus is looked up for each character because a key may move it. Some widget
            // must have it, as there is no fallback here.
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        }
        // Ten seconds of silence separate this entry from the next, so the two cannot pass for one
        // run of keys.
        keyClock += 10'000;
    }
    // An ASSERT leaves only the function it is in, so callers wrap this in ASSERT_NO_FATAL_FAILURE
    // to stop the test when the tab is not reached.
    void go(const QString& tab, Qt::Key key)
    {
        if (GetParam().byKeys)
            press(key);
        else
            QTest::mouseClick(tabButton(tab), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return selectedLabel() == tab; }));
    }

    // A made-up clock in milliseconds that only moves forward, so later keys carry later
    // timestamps across calls of typeAt().
    qint64 keyClock = 100'000'000;
};

// An unknown code is named and left in the till's field, selected so the next entry replaces it. The cashier goes
// to another tab and back (to receive the stock, say): the field is as they left it, so the code they type next
// sells instead of running on from the refused one.
TEST_P(TillComingBackTest, TextPutBackAfterARefusalIsStillSelectedWhenTheTillShowsAgain)
{
    signIn(u"local-admin"_s);
    services.currentUser().setAuthenticated();
    const QString device = services.deviceId();
    runAndWait([device](Repositories& r) {
        // The signed-in user opens the shift, so there is no other opener for the shell to switch
        // the session to.
        r.cashRegisters().open(device, 0, u"local-admin"_s);
        SqlConnection& db = r.database().connection();
        // The one product inserted here, reachable by 7501055300846. The test adds no row for
        // 7509999999997, which is what makes it an unknown code.
        db.insert(ProductsTable(), ProductsCompanion::insert(u"p-cafe"_s, u"I-cafe"_s, u"Café"_s, 9000));
        db.execute(u"INSERT INTO product_codes (id, product_id, code, code_type) VALUES "
                   u"('c-cafe', 'p-cafe', '7501055300846', 'upc_primary')"_s);
    });
    openShell();
    QLineEdit* search = nullptr;
    // Looks the field up on each try because it may not exist yet, and waits for the focus because
    // typeAt() sends its keys there.
    ASSERT_TRUE(waitUntil([&] {
        search = shell->findChild<QLineEdit*>(u"salesSearchLineEdit"_s);
        return search != nullptr && search->hasFocus();
    }));
    typeAt(5, u"7509999999997\n"_s);
    // The selected text shows that the refusal is over and the code has been put back. Leaving the
    // tab sooner would not test the return.
    ASSERT_TRUE(waitUntil([&] { return search->selectedText() == u"7509999999997"; }));

    ASSERT_NO_FATAL_FAILURE(go(u"Gestión"_s, Qt::Key_F4));
    ASSERT_NO_FATAL_FAILURE(go(u"Ventas"_s, Qt::Key_F1));
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    EXPECT_EQ(search->selectedText(), u"7509999999997"_s);

    // If the selection were lost, these digits would join the refused code, as in
    // 75099999999977501055300846, which no product has, and nothing would be sold. The failure
    // message prints the field to show this.
    typeAt(200, u"7501055300846\n"_s);
    // Counts ticket rows in the database rather than reading the screen. count(*) gives a row even
    // when nothing matches, so the result can be dereferenced.
    const auto sold = [&] {
        return runAndWait([](Repositories& r) {
            return r.database()
                .connection()
                .scalar(u"SELECT count(*) FROM ticket_items WHERE product_id = 'p-cafe'"_s)
                ->toInteger();
        });
    };
    EXPECT_TRUE(waitUntil([&] { return sold() == 1; })) << search->text().toStdString();
    EXPECT_EQ(search->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Roads, TillComingBackTest,
                         ::testing::Values(ComingBackCase {"ByF4AndF1", true}, ComingBackCase {"ByTheTabs", false}),
                         CaseName());

// Ctrl+R reaches "Reportes" from any tab, as F1 and F4 reach theirs, and the tooltips say each key.
TEST_F(AppShellScreenTest, CtrlRSelectsReportsForAUserWhoMayOpenIt)
{
    signIn(u"local-admin"_s);
    openShell();
    EXPECT_EQ(tabButton(u"Ventas"_s)->toolTip(), u"Ventas (F1)"_s);
    EXPECT_EQ(tabButton(u"Gestión"_s)->toolTip(), u"Gestión (F4)"_s);
    EXPECT_EQ(tabButton(u"Reportes"_s)->toolTip(), u"Reportes (Ctrl+R)"_s);

    press(Qt::Key_F4);
    ASSERT_EQ(selectedLabel(), u"Gestión"_s);
    // press() sends no modifier, so Ctrl+R is sent directly to the focused widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(selectedLabel(), u"Reportes"_s);
    QWidget* reports = shell->screenOf(ShellDestinationKind::Reports);
    ASSERT_NE(reports, nullptr);
    EXPECT_TRUE(reports->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == reports);

    // From "Ventas" too: the selling screen has no Ctrl+R of its own.
    press(Qt::Key_F1);
    ASSERT_EQ(selectedLabel(), u"Ventas"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(selectedLabel(), u"Reportes"_s);
}

// Moves to "Gestión" first, so that still being there after Ctrl+R shows the key changed nothing.
TEST_F(AppShellScreenTest, CtrlRDoesNothingForAUserWithoutTheReportsPermission)
{
    signIn(u"cashier-1"_s);
    openShell();
    ASSERT_FALSE(tabButton(u"Reportes"_s)->isEnabled());
    press(Qt::Key_F4);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_R,
                    Qt::ControlModifier);
    EXPECT_EQ(selectedLabel(), u"Gestión"_s);
}

TEST_F(AppShellScreenTest, TheFrameSendsACashierToTheTabEverybodyMayOpen)
{
    setPermissions(u"cashier-1"_s, uR"(["manage_families"])"_s);
    signIn(u"cashier-1"_s);
    openShell();
    press(Qt::Key_F4);
    // An administrator lands on inner tab 0. This user has no inventory rights, so the frame opens
    // index 2 instead.
    ASSERT_TRUE(waitUntil([&] { return management()->currentTab() == 2; }));
    EXPECT_EQ(management()->findChild<InventoryHomeScreen*>(), nullptr) << "a tab the user may not open is not built";

    // F4 again: no inventory rights, so the current tab takes the focus again.
    const int listBefore = requests(&FocusRequests::productListSearchFocusRequest);
    press(Qt::Key_F4);
    EXPECT_EQ(selectedLabel(), u"Gestión"_s);
    EXPECT_EQ(management()->currentTab(), 2);
    EXPECT_EQ(requests(&FocusRequests::productListSearchFocusRequest), listBefore + 1);

    // Forbidden keys change nothing; allowed ones move, F7 keeping the focus on the frame.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F8, Qt::Key_F9})
        press(key);
    EXPECT_EQ(management()->currentTab(), 2);
    press(Qt::Key_F7);
    EXPECT_EQ(management()->currentTab(), 3);
    // With the focus on the frame itself, the next function key still reaches it.
    EXPECT_EQ(QApplication::focusWidget(), management());
}

TEST_F(AppShellScreenTest, GestionBuildsAnInnerTabsScreenWhenTheTabIsFirstOpened)
{
    signIn(u"local-admin"_s);
    openShell();
    press(Qt::Key_F4);
    ManagementScreen* frame = management();
    ASSERT_TRUE(waitUntil([&] { return frame->findChild<InventoryHomeScreen*>() != nullptr; }));
    EXPECT_EQ(frame->findChild<ProductKardexScreen*>(), nullptr) << "opening Gestión builds the tab it lands on";
    EXPECT_EQ(frame->findChild<MovementHistoryScreen*>(), nullptr);

    press(Qt::Key_F8);
    // Looked up without waiting, so the screen has to be built while the key press is being
    // handled. The focus may arrive later, which is why that check waits.
    auto* kardex = frame->findChild<ProductKardexScreen*>();
    ASSERT_NE(kardex, nullptr);
    EXPECT_TRUE(kardex->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == kardex->focusProxy(); }));
    // Goes to the first inner tab and back. A frame that built the screen on every visit would
    // hold two of them now.
    press(Qt::Key_F4);
    press(Qt::Key_F8);
    EXPECT_EQ(frame->findChildren<ProductKardexScreen*>().size(), 1) << "built once, kept with the frame";
}

TEST_F(AppShellScreenTest, NoKeyActsUnderADialog)
{
    signIn(u"local-admin"_s);
    openShell();
    QDialog dialog(&window);
    // open() returns at once, unlike exec(), so the test can go on sending keys while the dialog
    // is modal.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F4);
    QTest::keyClick(&dialog, Qt::Key_F6);
    EXPECT_EQ(selectedLabel(), u"Ventas"_s);
    dialog.close();
    // Closing the dialog does not give the window the keyboard at once, so the test activates it
    // and waits. The F4 that follows shows that the keys work again and that the dialog was what
    // held them back.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    press(Qt::Key_F4);
    EXPECT_EQ(selectedLabel(), u"Gestión"_s);
}

TEST_F(AppShellScreenTest, StartupWarnsOfEveryLotWithinNinetyDays)
{
    setModules({ModuleKey::batchesAndExpirations});
    signIn(u"local-admin"_s);
    receiveLot(u"m1"_s, u"SOON"_s, 5);
    receiveLot(u"m1"_s, u"LATER"_s, 80);
    receiveLot(u"m1"_s, u"FAR"_s, 120);
    // Built by hand instead of through openShell(), because the signal must be connected before
    // the shell is shown or the startup dialog could be missed.
    shell = new AppShellScreen(services);
    watchDialogs();
    show(shell);
    ASSERT_TRUE(waitUntil([&] { return dialogs.size() == 1; }));
    // Lots at 5 and 80 days are inside the ninety and the one at 120 is not, which leaves two
    // rows. The title follows the lot at 5 days.
    EXPECT_EQ(dialogRows(dialogs[0]), 2);
    EXPECT_EQ(dialogs[0]->findChild<QLabel*>(u"titleLabel"_s)->text(), u"Urgencia: caducidad inmediata"_s);
    EXPECT_TRUE(shell->isDailyExpiryCheckRunning());

    // The daily check waits while a dialog covers the window, then shows only lots under 31 days.
    shell->showDailyMedicineExpiryAlerts();
    // A dialog that must not appear cannot be waited for, so the test allows a fixed time and
    // counts again.
    QTest::qWait(100);
    EXPECT_EQ(dialogs.size(), 1u);
    dialogs[0]->accept();
    // Asking again while the first dialog is still modal would be held back like the call above.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    shell->showDailyMedicineExpiryAlerts();
    ASSERT_TRUE(waitUntil([&] { return dialogs.size() == 2; }));
    // Of the same lots only the one at 5 days is under 31; the one at 80 was in the startup
    // warning but is left out here.
    EXPECT_EQ(dialogRows(dialogs[1]), 1);
}

TEST_F(AppShellScreenTest, WithoutTheModuleThereIsNoWarningNorDailyCheck)
{
    signIn(u"local-admin"_s);
    // The same lot brings up a warning in the test above, where the module is on, so the silence
    // here comes from the module being off.
    receiveLot(u"m1"_s, u"SOON"_s, 5);
    openShell();
    watchDialogs();
    QTest::qWait(100);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(shell->isDailyExpiryCheckRunning());
}

TEST_F(AppShellScreenTest, AnAdministratorEnteringAnotherUsersShiftWorksAsTheOpenerAndItIsRecorded)
{
    signIn(u"manager-1"_s);
    runAndWait([this](Repositories& r) {
        // The shift is on this device but belongs to cashier-1, while manager-1 is signed in. That
        // mismatch is what the shell has to settle when it opens.
        r.database().connection().execute(
            u"INSERT INTO cash_registers (id, device_id, opened_at, initial_amount_cents, opened_by, status)"
            " VALUES ('shift-1', ?, 1750000000, 0, 'cashier-1', 'open')"_s,
            {services.deviceId()});
    });
    openShell();
    ASSERT_TRUE(waitUntil([&] { return services.currentUser().currentUserId() == u"cashier-1"_s; }));
    ASSERT_TRUE(waitUntil([&] { return shell->sessionBanner()->text() == u"Sesión recuperada (Nombre cashier-1)"_s; }));
    EXPECT_TRUE(shell->sessionBanner()->isVisible());

    const std::vector<AuditLog> rows
        = runAndWait([](Repositories& r) { return r.auditLog().forEntity(u"cash_register"_s, u"shift-1"_s); });
    // Exactly one row: the switch is recorded once. Its userId is manager-1, who entered the
    // shift, although the session now belongs to cashier-1, so the log still tells who was at the
    // device.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fieldName, u"current_user"_s);
    EXPECT_EQ(rows[0].oldValue, u"manager-1"_s);
    EXPECT_EQ(rows[0].newValue, u"cashier-1"_s);
    EXPECT_EQ(rows[0].userId, u"manager-1"_s);
    EXPECT_EQ(rows[0].deviceId, services.deviceId());
    EXPECT_EQ(rows[0].reason, u"Sesión recuperada"_s);

    // The notice once lay over the till's total.
    const auto* footer = shell->findChild<QWidget*>(u"salesFooter"_s);
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(footer->isVisible());
    // geometry() is relative to a widget's own parent, and the footer may lie several levels down,
    // so its corner is mapped into the shell before the rectangles are compared.
    EXPECT_FALSE(shell->sessionBanner()->geometry().intersects(QRect(footer->mapTo(shell, QPoint()), footer->size())));

    // The notice goes by itself.
    EXPECT_TRUE(waitUntil([&] { return !shell->sessionBanner()->isVisible(); }, 8000));
}

TEST(SessionRecoveredBannerTest, ANoticeDismissedUnderACoveringPageStaysGone)
{
    QWidget window;
    auto* banner = new SessionRecoveredBanner(&window);
    window.show();
    banner->showFor(u"shift-1"_s, u"Ana"_s);
    ASSERT_TRUE(banner->isVisible());

    // With its window hidden the notice reports itself as not visible anyway. A dismissal that
    // relied on isVisible() would do nothing here, and the notice would come back with the window.
    window.hide(); // a pushed page covers the shell when the notice times out
    QSignalSpy dismissed(banner, &SessionRecoveredBanner::dismissed);
    banner->dismiss();
    window.show();
    // Checked after the window is shown again, because Qt shows children with their parent unless
    // they were hidden explicitly.
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(banner->shiftId().isEmpty());
}

TEST_F(AppShellScreenTest, AFailingBusinessProfileReadShowsTheErrorPageUntilAReadSucceeds)
{
    signIn(u"local-admin"_s);
    openShell();
    auto* pages = shell->findChild<AsyncView*>(u"shellPages"_s);
    ASSERT_NE(pages, nullptr);
    // Renaming the table away makes the next read of it fail, and renaming it back lets it
    // succeed. Publishing the table's change after each rename is what prompts the shell to read
    // again.
    const auto profileTableAs = [&](const QString& from, const QString& to) {
        runAndWait([from, to](Repositories& r) {
            r.database().connection().execute(u"ALTER TABLE "_s + from + u" RENAME TO "_s + to);
        });
        services.db().worker().publish(TableChanges({u"business_profiles"_s}));
    };

    profileTableAs(u"business_profiles"_s, u"business_profiles_away"_s);
    ASSERT_TRUE(waitUntil([&] { return pages->errorText().startsWith(u"Error: "_s); }));
    // "Error: " is 7 characters long, so a longer text holds more than the prefix.
    EXPECT_GT(pages->errorText().size(), 7) << "the error's own text follows";

    profileTableAs(u"business_profiles_away"_s, u"business_profiles"_s);
    // Both conditions are needed: an empty error text during a reload would not yet mean that the
    // content is back.
    ASSERT_TRUE(waitUntil([&] { return pages->errorText().isEmpty() && !pages->isLoading(); }));
    EXPECT_EQ(pages->currentWidget(), pages->content());
}

// The tooltip names what the next click will do, not the current state: while the shell believes
// it is full screen, it offers to leave.
TEST_F(AppShellScreenTest, TheFullScreenButtonTogglesAndSaysWhatItWillDo)
{
    signIn(u"local-admin"_s);
    openShell();
    EXPECT_TRUE(shell->believesFullScreen());
    auto* button = shell->findChild<QToolButton*>(u"fullScreenButton"_s);
    EXPECT_EQ(button->toolTip(), u"Salir de pantalla completa"_s);
    button->click();
    EXPECT_FALSE(shell->believesFullScreen());
    EXPECT_EQ(button->toolTip(), u"Pantalla completa"_s);
}

// The expiry dialog

MedicineExpiryAlert alert(const QString& lot, int daysLeft)
{
    // Fills just the fields these tests need. The date is fixed and daysLeft is passed apart from
    // it, so the two need not agree and the expected texts do not depend on the day the test runs.
    Product product {};
    product.name = u"Paracetamol"_s;
    MedicineBatch batch {};
    batch.lotNumber = lot;
    batch.expiresAt = QDateTime(QDate(2027, 3, 31), QTime(0, 0));
    return {product, batch, daysLeft};
}

TEST(MedicineExpiryDialogTest, ContentHeightFollowsTheNumberOfAlerts)
{
    // The heights fit 62 pixels an alert with a minimum: (500 - 252) / 4 = 62, while one alert
    // would come to 252 - 62 = 190 and gets 220.
    const struct
    {
        int alerts;
        int height;
    } cases[] = {{1, 220}, {2, 252}, {6, 500}};
    for (const auto& c : cases) {
        std::vector<MedicineExpiryAlert> alerts(size_t(c.alerts), alert(u"L-1"_s, 40));
        MedicineExpiryDialog dialog(alerts);
        const QWidget* content = dialog.findChild<QWidget*>(u"alertContent"_s);
        EXPECT_EQ(content->height(), c.height) << c.alerts;
        EXPECT_EQ(content->width(), 620);
    }
}

TEST(MedicineExpiryDialogTest, TitleFollowsTheSoonestAlertAndRowsReadInSpanish)
{
    // One alert for each wording: -1 days reads "Caducado", 0 reads "Caduca hoy" and 61 reads
    // "Faltan 61 días". The lowest, -1, decides the title and the message.
    MedicineExpiryDialog dialog({alert(u"L-1"_s, -1), alert(u"L-2"_s, 0), alert(u"L-3"_s, 61)});
    EXPECT_EQ(dialog.findChild<QLabel*>(u"titleLabel"_s)->text(), u"Urgencia: medicamento caducado"_s);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"messageLabel"_s)->text(),
              u"Retira el lote de venta y avisa inmediatamente al encargado."_s);
    QStringList texts;
    // Gathers the text of every label in the dialog, so the rows are checked by what they say and
    // not by their position or object name.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"Lote L-1 · 31/03/2027 · Caducado"_s));
    EXPECT_TRUE(texts.contains(u"Lote L-2 · 31/03/2027 · Caduca hoy"_s));
    EXPECT_TRUE(texts.contains(u"Lote L-3 · 31/03/2027 · Faltan 61 días"_s));
}

} // namespace
} // namespace korvel::test
