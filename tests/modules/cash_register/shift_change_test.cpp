/*
 * Drives the hand-over of an open cash drawer with real key presses and checks the outcome in the
 * database, the acting user and the navigator. The fixture opens and counts a shift as the
 * administrator, pushes the screen and focuses its confirm button, so a test begins by pressing
 * Enter. From there the path runs through the user picker and then a PIN prompt or a new-user
 * form. Key presses go to whichever widget has the focus, so the helpers wait for each dialog or
 * list before the next key. An open shift with another id than the fixture's means success; a
 * refusal leaves that same shift open.
 */
#include "korvel_register_shared/pin_hash.h"
#include "register_screens_fixture.h"
#include "services/current_user_state.h"
#include "shared/widgets/dialog_focus.h"
#include "support/keyboard.h"

#include <QComboBox>
#include <QListWidget>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/**
 * "Cambio de turno" of the owner's shift, opened with $1,239.50 and counted at $1,234.50 ($5.00 short),
 * driven by keyboard only, with the application's dialog focus. The cashier Luis has the PIN 4321.
 */
class ShiftChangeTest : public RegisterScreensTest
{
protected:
    void SetUp() override
    {
        RegisterScreensTest::SetUp();
        addUser(u"cashier-luis"_s, u"Luis"_s, u"cashier"_s, PinHash::hash(u"4321"_s));
        signIn(u"local-admin"_s);
        shift = openWithCount(123950, 123450);
        // The blank page lies under the screen, so canPop() is true while the screen is up and
        // false once it has closed. Both expect helpers rely on this.
        show(new QWidget);
        navigator->push(new ShiftChangeScreen(services, shift));
        confirm = find<BusyButton>(u"confirmButton"_s);
        confirm->setFocus();
    }

    void addUser(const QString& id, const QString& name, const QString& role, const QString& pinHash)
    {
        // The values are bound in column order, with pinHash before role, unlike the parameters of
        // this method.
        runAndWait([id, name, role, pinHash](Repositories& r) {
            r.database().connection().execute(
                u"INSERT INTO users (id, name, pin_hash, role, permissions_json) VALUES (?, ?, ?, ?, '[]')"_s,
                {id, name, pinHash, role});
        });
    }

    void signIn(const QString& userId)
    {
        // Setting the id is not enough: the wait lasts until the user record itself is there and
        // carries that id.
        services.currentUser().setCurrentUserId(userId);
        ASSERT_TRUE(waitUntil([&] {
            return services.currentUser().currentUser() && services.currentUser().currentUser()->id == userId;
        }));
    }

    /** The list of the visible picker named @p title, once its rows are in; null when none shows. */
    QListWidget* pickerList(const QString& title)
    {
        QListWidget* list = nullptr;
        waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // Both pickers share one object name, so the title tells the choice of the
                // receiver from the choice of the authorizing administrator.
                if (widget->objectName() == u"userPickerDialog" && widget->isVisible()
                    && widget->windowTitle() == title)
                    list = widget->findChild<QListWidget*>(u"userListWidget"_s);
            }
            return list && list->count() > 0;
        });
        return list;
    }

    /** Opens "¿Quién recibe el turno?" with Enter on the confirm button. */
    QListWidget* openPicker()
    {
        // EXPECT instead of ASSERT, because a fatal assertion compiles only in a function
        // returning void.
        EXPECT_TRUE(pressOnKeyboard(Qt::Key_Return));
        return pickerList(u"¿Quién recibe el turno?"_s);
    }

    /** Moves down the list to the row reading @p text and presses Enter on it. */
    void choose(QListWidget* list, const QString& text)
    {
        // Without this wait the arrow keys could still go to the widget that had the focus before
        // the picker opened.
        ASSERT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(list)));
        // Bounded by the row count, so a missing text ends the loop and fails the check below.
        // From the first of "Administrador", "Luis", "Nuevo cajero", reaching "Luis" takes one
        // Down and "Nuevo cajero" two.
        for (int step = 0; step < list->count() && list->currentItem()->text() != text; ++step)
            ASSERT_TRUE(pressOnKeyboard(Qt::Key_Down));
        ASSERT_EQ(list->currentItem()->text(), text);
        ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    }

    QDialog* dialogNamed(const QString& name)
    {
        // Stays null when no such dialog appears before the wait gives up; callers assert on that.
        QDialog* found = nullptr;
        waitUntil([&] { return (found = topLevel<QDialog>(name)) != nullptr; });
        return found;
    }

    /** The login rows of @p userId, oldest first, as "result@device" ("-" without a device). */
    QString loginRows(const QString& userId)
    {
        // The inner query fixes the order before the rows are joined. The inner IFNULL matters
        // because joining text with NULL gives NULL, which GROUP_CONCAT skips, so a row without a
        // device would vanish. The outer one turns "no rows" into an empty string. Two failures
        // without a device read "failed@-,failed@-".
        return runAndWait([userId](Repositories& r) {
            return r.database()
                .connection()
                .scalar(u"SELECT IFNULL(GROUP_CONCAT(new_value || '@' || IFNULL(device_id, '-'), ','), '') FROM "
                        "(SELECT new_value, device_id FROM audit_logs WHERE entity_type = 'login' AND entity_id = ? "
                        "ORDER BY rowid)"_s,
                        {userId})
                ->toText();
        });
    }

    QString handOverReason()
    {
        // MAX yields one row even when nothing matches, and IFNULL makes that an empty string,
        // which expectNothingChanged() reads as "no hand-over logged". With several entries it
        // would give the greatest text, not the latest.
        return runAndWait([](Repositories& r) {
            return r.database()
                .connection()
                .scalar(u"SELECT IFNULL(MAX(reason), '') FROM audit_logs WHERE entity_type = 'shift_change'"_s)
                ->toText();
        });
    }

    /** Waits until the drawer went to @p userId: a new open shift of this device, the application as them. */
    void expectHandedTo(const QString& userId)
    {
        // Having an open shift is not enough, since the old one satisfies that until it is closed;
        // the id must differ too.
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<CashRegister> open = openShift();
            return open && open->id != shift.id;
        }));
        const CashRegister incoming = *openShift();
        EXPECT_EQ(incoming.openedBy, userId);
        EXPECT_EQ(incoming.initialAmountCents, 123450) << "the counted cash is the new float";
        EXPECT_TRUE(waitUntilEquals([&] { return services.currentUser().currentUserId(); }, userId));
        EXPECT_TRUE(waitUntil([&] { return !navigator->canPop(); })) << "the screen closes";
    }

    /** The shift, the acting user and the screen are as before the button was pressed. */
    void expectNothingChanged()
    {
        // These checks do not wait, so callers first wait for a sign that the attempt is over,
        // such as a closed dialog or the expected login rows.
        EXPECT_EQ(openShift(), shift);
        EXPECT_EQ(services.currentUser().currentUserId(), u"local-admin"_s);
        EXPECT_TRUE(navigator->canPop());
        EXPECT_EQ(handOverReason(), QString());
    }

    // As a member it exists before SetUp() builds the screen and outlives TearDown().
    DialogFocus dialogFocus;
    // The shift before the hand-over, the baseline for both expect helpers.
    CashRegister shift;
    BusyButton* confirm = nullptr;
};

TEST_F(ShiftChangeTest, TheRightPinHandsTheDrawerToTheChosenUser)
{
    QListWidget* list = openPicker();
    ASSERT_NE(list, nullptr);
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    // The acting user is listed too, and the entry for a new cashier comes after the existing
    // users.
    EXPECT_EQ(rows, (QStringList {u"Administrador"_s, u"Luis"_s, u"Nuevo cajero"_s}));
    choose(list, u"Luis"_s);
    QDialog* pin = dialogNamed(u"pinPromptDialog"_s);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->windowTitle(), u"PIN de Luis"_s);
    EXPECT_EQ(pin->findChild<QLabel*>(u"dialogTitleLabel"_s)->text(), u"PIN de Luis"_s)
        << "also where no window manager draws a title bar";
    ASSERT_TRUE(typeOnKeyboard(u"4321"_s));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));

    expectHandedTo(u"cashier-luis"_s);
    // The difference is counted minus expected: 123450 - 123950 = -500 cents, shown as -$5.00.
    EXPECT_EQ(handOverReason(), u"Administrador entrega a Luis · Contado $1,234.50 · Diferencia -$5.00"_s);
    EXPECT_EQ(loginRows(u"cashier-luis"_s), u"success@-"_s) << "the PIN proves a person, not a login here";
}

struct RefusedPinCase
{
    const char* name;
    /** Typed into "PIN de Luis"; empty: the dialog is left with Escape. */
    QString pin;
    // Wrong PINs entered for Luis before the dialog is opened.
    int failuresBefore;
    // Only the rows this attempt adds, not those of the earlier failures; empty when it must log
    // nothing.
    QString loginRowsAfter;
    QString snack;
};

class RefusedPinTest : public ShiftChangeTest, public ::testing::WithParamInterface<RefusedPinCase>
{
};

TEST_P(RefusedPinTest, KeepsThePickerOpenAndChangesNothing)
{
    const RefusedPinCase& row = GetParam();
    // Goes through the audited check, so each wrong PIN leaves a login row and counts as an
    // attempt.
    for (int failure = 0; failure < row.failuresBefore; ++failure)
        runAndWait([](Repositories& r) { return r.users().verifyPinAudited(u"cashier-luis"_s, u"0000"_s); });
    const QString earlier = loginRows(u"cashier-luis"_s);

    QListWidget* list = openPicker();
    ASSERT_NE(list, nullptr);
    choose(list, u"Luis"_s);
    // A QPointer turns null if the dialog is deleted on closing, so the wait below can accept
    // either a deleted or a hidden dialog.
    const QPointer<QDialog> pin = dialogNamed(u"pinPromptDialog"_s);
    ASSERT_NE(pin, nullptr);
    if (row.pin.isEmpty()) {
        ASSERT_TRUE(pressOnKeyboard(Qt::Key_Escape));
    } else {
        ASSERT_TRUE(typeOnKeyboard(row.pin));
        ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    }
    EXPECT_TRUE(waitUntil([&] { return !pin || !pin->isVisible(); }));
    if (!row.snack.isEmpty())
        EXPECT_TRUE(waitUntilEquals([&] { return SnackBar::of(list->window())->currentMessage(); }, row.snack));
    // Appends the new row to the earlier ones without a stray comma. WrongPin has no earlier rows
    // and expects "failed@-"; the blocked case expects the earlier list plus ",blocked@-"; the
    // cancelled case expects an empty string.
    const QString expectedRows = earlier.isEmpty() ? row.loginRowsAfter
        : row.loginRowsAfter.isEmpty()             ? earlier
                                                   : earlier + u',' + row.loginRowsAfter;
    EXPECT_TRUE(waitUntilEquals([&] { return loginRows(u"cashier-luis"_s); }, expectedRows));

    // The picker stays for another choice, with the keyboard back on its list.
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(list)));
    expectNothingChanged();

    // Leaving the picker as well must return the focus to the confirm button, still with nothing
    // handed over.
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Escape));
    EXPECT_TRUE(waitUntil([&] { return topLevel(u"userPickerDialog"_s) == nullptr; }));
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(confirm)));
    expectNothingChanged();
}

// The blocked case types the correct PIN after the limit is used up: it is logged as "blocked",
// yet the message is the same as for a wrong PIN. The cancelled case has an empty PIN, so it takes
// the Escape branch and expects no login row.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPinTest,
    ::testing::Values(RefusedPinCase {"WrongPin", u"9999"_s, 0, u"failed@-"_s, u"PIN incorrecto"_s},
                      RefusedPinCase {"BlockedEvenWithTheRightPin", u"4321"_s, UserRepository::LoginAttemptLimit,
                                      u"blocked@-"_s, u"PIN incorrecto"_s},
                      RefusedPinCase {"CancelledChecksNothing", QString(), 0, QString(), QString()}),
    CaseName());

TEST_F(ShiftChangeTest, ANewCashierNeedsANameAndTakesTheDrawerWithoutAPin)
{
    QListWidget* list = openPicker();
    ASSERT_NE(list, nullptr);
    choose(list, u"Nuevo cajero"_s);
    const QPointer<QDialog> create = dialogNamed(u"createUserDialog"_s);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->windowTitle(), u"Nuevo cajero"_s);
    EXPECT_EQ(create->findChild<QComboBox*>(u"roleComboBox"_s), nullptr) << "the shift change creates cashiers";

    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    ASSERT_TRUE(create && create->isVisible()) << "an empty name keeps the dialog";
    // The leading spaces are deliberate: the stored name is expected to be "Marta" without them.
    ASSERT_TRUE(typeOnKeyboard(u"  Marta"_s));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));

    // The new user's id is not known beforehand, so it is read from the new shift once that is
    // open.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<CashRegister> open = openShift();
        return open && open->id != shift.id;
    }));
    const QString martaId = openShift()->openedBy;
    const User marta = *runAndWait([martaId](Repositories& r) { return r.users().getById(martaId); });
    EXPECT_EQ(marta.name, u"Marta"_s);
    EXPECT_EQ(marta.role, u"cashier"_s);
    expectHandedTo(martaId);
    EXPECT_EQ(loginRows(martaId), QString()) << "no PIN was asked";
}

TEST_F(ShiftChangeTest, ACashierCreatesANewCashierOnlyWithAnAdministratorsPin)
{
    // Replaces the administrator signed in by SetUp(), while the open shift stays the same.
    signIn(u"cashier-luis"_s);
    QListWidget* list = openPicker();
    ASSERT_NE(list, nullptr);
    choose(list, u"Nuevo cajero"_s);
    QListWidget* admins = pickerList(u"Autoriza un administrador"_s);
    ASSERT_NE(admins, nullptr);
    // Neither Luis nor the "Nuevo cajero" entry may appear here, so the single row is the
    // administrator.
    ASSERT_EQ(admins->count(), 1);
    choose(admins, u"Administrador"_s);
    ASSERT_NE(dialogNamed(u"pinPromptDialog"_s), nullptr);
    ASSERT_TRUE(typeOnKeyboard(services.factoryPin()));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));

    // The name form is expected only after the administrator's PIN has been entered.
    ASSERT_NE(dialogNamed(u"createUserDialog"_s), nullptr);
    ASSERT_TRUE(typeOnKeyboard(u"Pedro"_s));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<CashRegister> open = openShift();
        return open && open->id != shift.id;
    }));
    const QString pedroId = openShift()->openedBy;
    EXPECT_EQ(runAndWait([pedroId](Repositories& r) { return r.users().getById(pedroId); })->name, u"Pedro"_s);
    expectHandedTo(pedroId);
}

} // namespace
