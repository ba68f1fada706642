/*
 * Drives the user management screen, the change of one's own PIN and the owner's activity page
 * through real widgets and key presses, then checks both what is shown and what the database
 * holds. A test seeds its data, signs in, shows a screen, finds dialogs and fields by object name,
 * and polls with waitUntil() because saves and reloads finish later. The stored row is read back
 * through the repository, so a screen that only looks right does not pass.
 */
#include "../shell_fixture.h"
#include "core/access/permissions.h"
#include "korvel_register_shared/pin_hash.h"
#include "modules/users/presentation/account_security.h"
#include "modules/users/presentation/my_account_card.h"
#include "modules/users/presentation/owner_activity_screen.h"
#include "modules/users/presentation/user_actions_dialog.h"
#include "modules/users/presentation/user_management_screen.h"
#include "modules/users/presentation/user_tile.h"
#include "repositories/audit_log_repository.h"
#include "repositories/user_repository.h"
#include "shared/widgets/dialog_focus.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// Adds the steps that the user tests share. open() comes first, since tile() and openActions()
// search inside the screen that it creates.
class UserManagementScreenTest : public ShellFixture
{
protected:
    // Returns once the cashier's tile exists, which shows that the list has loaded. The ASSERT
    // ends only this helper, not the calling test.
    void open(const QString& actorId)
    {
        signIn(actorId);
        screen = new UserManagementScreen(services);
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return tile(u"cashier-1"_s) != nullptr; }));
    }

    // Searches afresh at each call and gives null when no such tile exists. Call it again after a
    // change instead of keeping the pointer, as the list may have been rebuilt.
    UserTile* tile(const QString& userId) const { return screen->findChild<UserTile*>(u"userTile_"_s + userId); }

    // Dialogs are looked for among the top-level widgets, not under the screen, and a hidden one
    // with the same name is passed over. A widget of another type casts to null, so the wait runs
    // out and null is returned; callers assert on the result before using it.
    template <typename Dialog = QDialog> Dialog* openDialog(const QString& objectName) const
    {
        Dialog* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == objectName && widget->isVisible())
                    found = qobject_cast<Dialog*>(widget);
            }
            return found != nullptr;
        }));
        return found;
    }

    // Opens the dialog as a keyboard user would, with Space on the focused tile. The tile must
    // exist already.
    UserActionsDialog* openActions(const QString& userId)
    {
        tile(userId)->setFocus();
        QTest::keyClick(tile(userId), Qt::Key_Space);
        return openDialog<UserActionsDialog>(u"userActionsDialog"_s);
    }

    // The role is found by its stored key, not by its Spanish label. A role that the box does not
    // offer gives index -1, which clears the selection.
    void chooseRole(UserActionsDialog* dialog, const QString& role)
    {
        auto* combo = dialog->findChild<QComboBox*>(u"roleComboBox"_s);
        combo->setCurrentIndex(combo->findData(role));
    }

    // Dereferences the result directly, so the id must belong to an existing user.
    User stored(const QString& userId)
    {
        return *runAndWait([userId](Repositories& r) { return r.users().getById(userId); });
    }

    QString snack() { return SnackBar::of(&window)->currentMessage(); }

    /** Gives @p userId the PIN @p pin through the repository, as its own change. */
    void givePin(const QString& userId, const QString& pin)
    {
        runAndWait([userId, pin](Repositories& r) { r.users().updateUserPin(userId, pin); });
    }

    // Set by open(); null before it.
    UserManagementScreen* screen = nullptr;
};

TEST_F(UserManagementScreenTest, ManagerCannotOpenTheOwnerButAnyOtherUser)
{
    open(u"manager-1"_s);
    EXPECT_FALSE(tile(u"local-admin"_s)->isEnabled());
    // The disabled tile stops a click, so the screen is also asked directly: the refusal must hold
    // on this way in too.
    screen->openUser(u"local-admin"_s);
    // Nothing is expected to happen, so there is no condition to poll for. A fixed pause gives a
    // wrongly opened dialog time to appear.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    UserActionsDialog* dialog = openActions(u"cashier-1"_s);
    ASSERT_NE(dialog, nullptr);
    auto* roles = dialog->findChild<QComboBox*>(u"roleComboBox"_s);
    // findData() returns -1 when no entry carries the key.
    EXPECT_EQ(roles->findData(u"owner"_s), -1) << "a manager may not make owners while an owner is active";
    EXPECT_EQ(roles->itemText(roles->count() - 2), u"Inventarios"_s);
    EXPECT_EQ(roles->itemText(roles->count() - 1), u"Cajero"_s);
    EXPECT_NE(dialog->findChild<QPushButton*>(u"archiveButton"_s), nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"deleteButton"_s), nullptr) << "only an owner deletes";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
}

TEST_F(UserManagementScreenTest, RecommendedCashierKeysReplaceTheWholeSetAndAreSaved)
{
    // Neither the dialog nor the screen exists yet, so the dialog starts from these two stored
    // keys. The settings box checked below proves that they were loaded.
    setPermissions(u"cashier-1"_s, uR"(["settings","kardex"])"_s);
    open(u"local-admin"_s);
    UserActionsDialog* dialog = openActions(u"cashier-1"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(u"settingsCheckBox"_s)->isChecked());
    chooseRole(dialog, u"cashier"_s);
    auto* recommended = dialog->findChild<QPushButton*>(u"applyRecommendedButton"_s);
    EXPECT_EQ(recommended->text(), u"Aplicar recomendados para Cajero"_s);
    recommended->click();
    const QSet<QString> cashierKeys = Permissions::recommendedForRole(u"cashier"_s);
    // Goes through every box, so a key left over from the old set fails as surely as a missing
    // one.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        // A box is named after its key: "settingsCheckBox" without its last 8 characters is
        // "settings".
        const QString key = box->objectName().chopped(u"CheckBox"_s.size());
        EXPECT_EQ(box->isChecked(), cashierKeys.contains(key)) << key.toStdString();
    }
    dialog->findChild<QPushButton*>(u"saveButton"_s)->click();
    // Compares the decoded sets, so the order of the keys in the stored JSON does not matter.
    EXPECT_TRUE(waitUntil([&] { return Permissions::decode(stored(u"cashier-1"_s).permissionsJson) == cashierKeys; }));
}

TEST_F(UserManagementScreenTest, LastOwnerDemotingThemselvesIsRefusedAndNothingIsWritten)
{
    open(u"local-admin"_s);
    UserActionsDialog* dialog = openActions(u"local-admin"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"archiveButton"_s), nullptr) << "nobody archives themselves";
    chooseRole(dialog, u"inventory"_s);
    // Gives the save a second change besides the role. Without it, unchanged permissions would say
    // nothing about where the save stopped.
    dialog->findChild<QCheckBox*>(u"kardexCheckBox"_s)->setChecked(true);
    dialog->findChild<QPushButton*>(u"saveButton"_s)->click();
    // The message marks the end of the refused save; reading the row earlier could pass merely
    // because nothing had been written yet.
    EXPECT_TRUE(waitUntil([&] { return snack() == u"Debe quedar al menos una cuenta Dueño activa"_s; }));
    const User owner = stored(u"local-admin"_s);
    EXPECT_EQ(owner.role, u"owner"_s);
    EXPECT_EQ(owner.permissionsJson, u"[]"_s) << "a refused role stops before the permissions";
}

TEST_F(UserManagementScreenTest, NewPinPromptStoresOnlyAValidPin)
{
    open(u"local-admin"_s);
    UserActionsDialog* actions = openActions(u"cashier-1"_s);
    ASSERT_NE(actions, nullptr);
    actions->findChild<QPushButton*>(u"changePinButton"_s)->click();
    QDialog* prompt = openDialog(u"newPinDialog"_s);
    ASSERT_NE(prompt, nullptr);
    auto* pin = prompt->findChild<QLineEdit*>(u"newPinLineEdit"_s);
    // One entry has four characters with a letter among them, the other has digits only but just
    // three.
    for (const QString& typed : {u"12a4"_s, u"123"_s}) {
        pin->clear();
        QTest::keyClicks(pin, typed);
        QTest::keyClick(pin, Qt::Key_Return);
        // A refusal gives no new state to wait for here, so the dialog gets a short time in which
        // it could wrongly close.
        QTest::qWait(30);
        EXPECT_TRUE(prompt->isVisible()) << typed.toStdString();
    }
    // Still the placeholder that the fixture wrote, so neither refused entry reached the database.
    EXPECT_EQ(stored(u"cashier-1"_s).pinHash, u"x"_s);
    // keyClicks() adds to the text already in the field, so the refused digits have to go first.
    pin->clear();
    QTest::keyClicks(pin, u"4321"_s);
    QTest::keyClick(pin, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return snack() == u"PIN actualizado"_s; }));
    const QString hash = stored(u"cashier-1"_s).pinHash;
    EXPECT_TRUE(PinHash::verify(u"4321"_s, hash));
    // A PIN set here must not count as the temporary factory one.
    EXPECT_FALSE(PinHash::isTemporary(hash, services.factoryPin()));
}

TEST_F(UserManagementScreenTest, ArchivingMovesTheUserToTheArchivedTab)
{
    open(u"local-admin"_s);
    // Present at the start because nobody is archived yet. Its absence at the end shows that the
    // archived list has gained its first user.
    auto* empty = screen->findChild<QLabel*>(u"emptyListLabel"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), u"No hay usuarios en esta lista."_s);
    UserActionsDialog* actions = openActions(u"cashier-1"_s);
    ASSERT_NE(actions, nullptr);
    actions->findChild<QPushButton*>(u"archiveButton"_s)->click();
    QDialog* prompt = openDialog(u"archiveUserDialog"_s);
    ASSERT_NE(prompt, nullptr);
    QTest::keyClick(prompt, Qt::Key_Return);
    // The tile may be missing for a moment while the lists change, so it is checked for null
    // before its label is read.
    EXPECT_TRUE(waitUntil([&] {
        return tile(u"cashier-1"_s)
            && tile(u"cashier-1"_s)->findChild<QLabel*>(u"userRoleLabel"_s)->text() == u"Cajero · Inactivo"_s;
    }));
    EXPECT_FALSE(stored(u"cashier-1"_s).active);
    EXPECT_EQ(screen->findChild<QLabel*>(u"emptyListLabel"_s), nullptr);
}

struct ChangePinCase
{
    const char* name;
    QString current;
    QString next;
    // Failed checks recorded before the dialog opens.
    int wrongTriesFirst;
    QString message; // empty: stored
};

class ChangeMyPinTest : public UserManagementScreenTest, public ::testing::WithParamInterface<ChangePinCase>
{
};

// Each row types a current and a new PIN over a stored 2468. A row without a message expects the
// new PIN to be stored; the others expect the dialog to stay open with that message and 2468 to
// remain valid.
TEST_P(ChangeMyPinTest, ChecksTheCurrentPinWithTheLoginLimit)
{
    const ChangePinCase& row = GetParam();
    signIn(u"local-admin"_s);
    givePin(u"local-admin"_s, u"2468"_s);
    // The wrong tries go through the audited login check, not the dialog, so a block shows that
    // both share one count of attempts.
    for (int i = 0; i < row.wrongTriesFirst; ++i)
        runAndWait([](Repositories& r) { return r.users().verifyPinAudited(u"local-admin"_s, u"0000"_s); });
    // The dialog needs only a navigator to open over, so an empty widget stands in for the screen.
    show(new QWidget);
    changeMyPin(navigator, services);
    QDialog* dialog = openDialog(u"changeMyPinDialog"_s);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(u"currentPinLineEdit"_s), row.current);
    auto* next = dialog->findChild<QLineEdit*>(u"newPinLineEdit"_s);
    QTest::keyClicks(next, row.next);
    QTest::keyClick(next, Qt::Key_Return);
    if (row.message.isEmpty()) {
        EXPECT_TRUE(waitUntil([&] { return snack() == u"PIN actualizado."_s; }));
        EXPECT_TRUE(PinHash::verify(row.next, stored(u"local-admin"_s).pinHash));
        return;
    }
    auto* error = dialog->findChild<QLabel*>(u"pinErrorLabel"_s);
    // Waits for the dialog to be enabled as well as for the label, so that the check has finished
    // before the text is read.
    EXPECT_TRUE(waitUntil([&] { return error->isVisible() && dialog->isEnabled(); }));
    EXPECT_EQ(error->text(), row.message);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(PinHash::verify(u"2468"_s, stored(u"local-admin"_s).pinHash));
}

// The rows also fix the order of the checks. With 1111 and 12 both entries are wrong, and the
// message is about the current PIN; only with the right 2468 is the short new one reported. Once
// the attempt limit is reached, even 2468 gets the same answer as a wrong PIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeMyPinTest,
    ::testing::Values(ChangePinCase {"Stored", u"2468"_s, u"97531"_s, 0, {}},
                      ChangePinCase {"WrongCurrent", u"1111"_s, u"97531"_s, 0, u"PIN actual incorrecto"_s},
                      ChangePinCase {"WrongCurrentShortNew", u"1111"_s, u"12"_s, 0, u"PIN actual incorrecto"_s},
                      ChangePinCase {"ShortNew", u"2468"_s, u"12"_s, 0, u"El PIN nuevo debe tener 4 dígitos"_s},
                      ChangePinCase {"BlockedEvenWithTheRightPin", u"2468"_s, u"97531"_s,
                                     UserRepository::LoginAttemptLimit, u"PIN actual incorrecto"_s}),
    CaseName());

TEST_F(UserManagementScreenTest, MyAccountCardWarnsUntilThePinIsPersonal)
{
    // Written before open(), so the card meets the factory PIN at its first load.
    runAndWait([this](Repositories& r) {
        r.database().connection().execute(u"UPDATE users SET pin_hash = ? WHERE id = 'local-admin'"_s,
                                          {PinHash::hash(services.factoryPin(), true)});
    });
    open(u"local-admin"_s);
    auto* card = screen->findChild<MyAccountCard*>();
    EXPECT_TRUE(waitUntil([&] { return card->showsFactoryPinWarning(); }));
    EXPECT_TRUE(card->findChild<QLabel*>(u"factoryPinWarningLabel"_s)->text().contains(services.factoryPin()));
    // This change bypasses the screen, so the warning can only go away if the card follows the
    // stored user.
    givePin(u"local-admin"_s, u"8642"_s);
    EXPECT_TRUE(waitUntil([&] { return !card->showsFactoryPinWarning(); }));
}

/** "Nuevo usuario" with the application's dialog focus, opened and used from the keyboard only. */
class NewUserDialogTest : public UserManagementScreenTest
{
protected:
    qsizetype userCount()
    {
        return runAndWait([](Repositories& r) { return r.users().all().size(); });
    }

    // No test calls it; it takes effect by existing for as long as the test runs.
    DialogFocus dialogFocus;
};

// Opens the dialog three times, because focus that is lost on closing shows up only at the next
// opening. The first two rounds end with Escape and the third with Return, so exactly one user may
// be added.
TEST_F(NewUserDialogTest, EveryOpeningTakesTheTypedNameAndGivesTheKeyboardBack)
{
    open(u"local-admin"_s);
    auto* newUser = screen->findChild<QPushButton*>(u"newUserButton"_s);
    newUser->setFocus();
    const qsizetype before = userCount();
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        // No widget is named, so Space opens the dialog only if the button really holds the focus.
        ASSERT_TRUE(pressOnKeyboard(Qt::Key_Space));
        // The dialog may be deleted when it closes. QPointer then turns null, which the wait below
        // accepts just like a hidden dialog.
        const QPointer<QDialog> dialog = openDialog(u"createUserDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(u"nameLineEdit"_s);
        // Enter before any name: nothing is created and the dialog stays for the name.
        ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
        ASSERT_TRUE(dialog && dialog->isVisible());
        ASSERT_TRUE(typeOnKeyboard(u"Rosa"_s));
        EXPECT_EQ(name->text(), u"Rosa"_s);
        ASSERT_TRUE(pressOnKeyboard(opening < 3 ? Qt::Key_Escape : Qt::Key_Return));
        EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
        // The next round depends on this: its Space has to land on the button again.
        EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(newUser)));
    }
    EXPECT_TRUE(waitUntilEquals([&] { return userCount(); }, before + 1)) << "only the last opening created";
}

} // namespace
} // namespace korvel::test

namespace korvel::test {
namespace {

// Checks that the activity page is built for the owner alone and follows a change of user while it
// stays open.
class OwnerActivityScreenTest : public ShellFixture
{
protected:
    // The price change is recorded before any screen exists, so there is something to hide from
    // the cashier and to show to the owner.
    OwnerActivityScreenTest()
    {
        runAndWait([](Repositories& r) {
            AuditEntry price;
            price.fieldName = u"salePriceCents"_s;
            price.oldValue = u"1200"_s;
            price.newValue = u"1500"_s;
            price.userId = u"cashier-1"_s;
            price.reason = u"Cambio de precio"_s;
            r.auditLog().record(u"p-1"_s, u"product"_s, price);
        });
    }

    // Collects the labels whether visible or not. An empty list therefore means that no line was
    // created, not merely that the lines are hidden.
    QStringList shownLines(QWidget* screen) const
    {
        QStringList lines;
        for (QLabel* label : screen->findChildren<QLabel*>(u"activityLineLabel"_s))
            lines << label->text();
        return lines;
    }
};

TEST_F(OwnerActivityScreenTest, OwnerSeesTheTeamsChangesAndNobodyElseDoes)
{
    signIn(u"cashier-1"_s);
    auto* screen = new OwnerActivityScreen(services);
    show(screen);
    auto* denied = screen->findChild<QLabel*>(u"ownerOnlyLabel"_s);
    EXPECT_TRUE(waitUntil([&] { return denied->isVisible(); }));
    EXPECT_EQ(denied->text(), u"Esta sección es exclusiva del Dueño."_s);
    // Allows time for an unwanted read to fill the page before its emptiness is checked.
    QTest::qWait(50);
    EXPECT_TRUE(shownLines(screen).isEmpty()) << "nothing is read for a cashier";

    // The same screen stays in place, so the lines can only come from its reaction to the new
    // user.
    signIn(u"local-admin"_s);
    EXPECT_TRUE(waitUntil([&] { return shownLines(screen).contains(u"Antes: 1200  •  Después: 1500"_s); }));
    EXPECT_FALSE(denied->isVisible());
    EXPECT_TRUE(shownLines(screen).first().startsWith(u"Nombre cashier-1 • "_s));

    signIn(u"manager-1"_s);
    EXPECT_TRUE(waitUntil([&] { return denied->isVisible(); })) << "the page follows the signed-in role";
}

} // namespace
} // namespace korvel::test
