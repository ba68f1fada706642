/*
 * Turns a quote into a layaway through the dialog and checks what is stored in the test database.
 * The fixture adds the quote, opens the dialog and waits for its deposit field to have the focus,
 * because the simulated keys go to whichever widget has it. A success is noticed through the
 * callback that fills the created layaway, a refusal through the label under the field or a snack
 * bar. The tests then query the tables: a refused deposit must leave the quote open and no layaway
 * behind. A shift has to be open before the dialog can appear.
 */
#include "database/tables/quotes_table.h"
#include "korvel_register_shared/entry_bounds.h"
#include "layaway_screen_fixture.h"
#include "modules/layaways/presentation/layaway_from_quote_dialog.h"
#include "modules/receivables/presentation/payment_type_choice.h"
#include "repositories/receivables_repository.h"
#include "support/case_name.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

/** A quote C000001 of 2 cups at 10.00 each (total 20.00) for Ana, shown from a plain page. */
class LayawayFromQuoteDialogTest : public LayawayScreenFixture
{
protected:
    // The line keeps its own price of 1000 cents, not the product's 1050, so the total is 2 x 1000
    // = 2000. The status is left to the column's default, which the refusal cases expect to read
    // as "open".
    LayawayFromQuoteDialogTest()
    {
        executeAndWait(u"INSERT INTO quotes (id, folio, client_id, total_cents, created_by, device_id)"
                       " VALUES ('q-1', 'C000001', 'c-1', 2000, 'local-admin', 'KV')"_s);
        executeAndWait(u"INSERT INTO quote_items (id, quote_id, product_id, product_name_snapshot, quantity,"
                       " unit_price_cents, subtotal_cents) VALUES ('qi-1', 'q-1', 'p-taza', 'Taza', 2, 1000, 2000)"_s);
        page = new QWidget;
        show(page);
    }

    // Reads the row again on each call, so it sees changes made by the dialog or by a test's own
    // SQL. The row must exist, since the result is dereferenced unchecked.
    Quote quote()
    {
        return runAndWait([](Repositories& r) {
            return *r.database().connection().selectOne<QuotesTable>(u"SELECT * FROM quotes WHERE id = 'q-1'"_s);
        });
    }
    QString quoteStatus() { return quote().status; }
    qint64 layawayCount()
    {
        return runAndWait([](Repositories& r) {
            return r.database().connection().scalar(u"SELECT count(*) FROM layaways"_s)->toInteger();
        });
    }

    /** Opens the dialog for the quote and waits until its deposit field has the keyboard. */
    LayawayFromQuoteDialog* openDialog()
    {
        // The dialog gets the quote as it is stored at this moment. The callback keeps the
        // layaway, which is how a test learns that the creation has finished.
        showLayawayFromQuoteDialog(page, services, quote(), [this](const Layaway& layaway) { created = layaway; });
        EXPECT_TRUE(waitUntilEquals([] { return focusedName(); }, u"layawayDepositField"_s));
        // Null when no such dialog is visible, so callers assert on it before use.
        return visibleDialog<LayawayFromQuoteDialog>(page, u"layawayFromQuoteDialog"_s);
    }

    QWidget* page = nullptr;
    // Empty until the dialog reports a layaway.
    std::optional<Layaway> created;
};

// No shift is open in either attempt, yet the first message is about the client, so the client is
// checked before the shift.
TEST_F(LayawayFromQuoteDialogTest, NeedsAClientThenAnOpenShift)
{
    executeAndWait(u"UPDATE quotes SET client_id = NULL"_s);
    showLayawayFromQuoteDialog(page, services, quote());
    EXPECT_TRUE(waitUntilEquals([&] { return snack(page); }, u"Asigna un cliente antes de crear el apartado."_s));

    executeAndWait(u"UPDATE quotes SET client_id = 'c-1'"_s);
    showLayawayFromQuoteDialog(page, services, quote());
    EXPECT_TRUE(waitUntilEquals([&] { return snack(page); }, u"Abre una caja antes de recibir el anticipo."_s));
    // Looked up after the message has arrived, when the attempt is already decided. Earlier, a
    // missing dialog could simply mean that it had not opened yet.
    EXPECT_EQ(visibleDialog(page, u"layawayFromQuoteDialog"_s), nullptr);
    EXPECT_EQ(layawayCount(), 0);
}

struct DepositCase
{
    const char* name;
    /** Typed over the "0.00" the field opens with; nothing keeps it. */
    const char* typed;
    /** Right-arrow presses on the payment type, from "Efectivo". */
    int steps;
    /** The paid amount stored, or -1 when the deposit is refused. */
    qint64 paidCents;
    // The type as stored, not as displayed. Left empty where no payment row is expected, and then
    // not compared.
    const char* paymentType;
    /** The refusal under the deposit field, for text that is no amount; the snack bar's otherwise. */
    QString fieldError = {};
};

// Adds only the parameter interface, because the base fixture already derives from testing::Test
// and TestWithParam would bring in a second copy of it.
class DepositTest : public LayawayFromQuoteDialogTest, public ::testing::WithParamInterface<DepositCase>
{
};

TEST_P(DepositTest, CreatesTheLayawayOnlyForADepositUpToTheTotal)
{
    const DepositCase& c = GetParam();
    // Opened before the dialog, which is refused without a shift. Its id is compared at the end
    // with the register on the payment.
    const CashRegister shift = openShift();
    LayawayFromQuoteDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Apartar C000001"_s);
    EXPECT_EQ(text(dialog, u"layawayTotalLabel"_s), u"Total $20.00"_s);
    auto* deposit = dialog->findChild<QLineEdit*>(u"layawayDepositField"_s);
    EXPECT_EQ(deposit->text(), u"0.00"_s);
    // With nothing typed, the offered "0.00" is submitted untouched.
    if (*c.typed)
        type(QString::fromUtf8(c.typed));
    // Tab leaves the deposit for the payment type, where one step to the right of cash is card.
    // Return then submits from there, so both fields must accept it.
    if (c.steps > 0) {
        press(Qt::Key_Tab);
        for (int i = 0; i < c.steps; ++i)
            press(Qt::Key_Right);
    }
    press(Qt::Key_Return);

    // Text that is no amount is refused in the label with no wait. 20.01 is a readable amount, but
    // its 2001 cents exceed the total of 2000, so that refusal comes from the submission and is
    // waited for in the snack bar.
    if (!c.fieldError.isEmpty()) {
        auto* error = dialog->findChild<QLabel*>(u"layawayDepositFieldError"_s);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.fieldError);
    } else if (c.paidCents < 0) {
        EXPECT_TRUE(waitUntilEquals([&] { return snack(dialog); }, u"El anticipo no es válido."_s));
    }
    if (c.paidCents < 0) {
        EXPECT_TRUE(dialog->isVisible()) << "the typed deposit stays to be corrected";
        EXPECT_EQ(layawayCount(), 0);
        EXPECT_EQ(quoteStatus(), u"open"_s);
        return;
    }
    // The creation finishes later than the key press, so its callback is awaited. The checks below
    // do not wait again: the message must be shown and the dialog closed by then.
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    EXPECT_EQ(created->folio, u"A000001"_s);
    EXPECT_EQ(created->totalCents, 2000);
    EXPECT_EQ(snack(page), u"Apartado A000001 creado."_s);
    EXPECT_EQ(visibleDialog(page, u"layawayFromQuoteDialog"_s), nullptr);
    EXPECT_EQ(quoteStatus(), u"converted"_s);
    const auto payments = runAndWait([](Repositories& r) {
        return r.database().connection().rows(
            u"SELECT amount_cents, payment_type, register_id FROM receivable_payments"_s);
    });
    // A deposit of zero creates the layaway without any payment row.
    if (c.paidCents == 0) {
        EXPECT_TRUE(payments.empty());
        return;
    }
    ASSERT_EQ(payments.size(), 1u);
    // The indexes follow the column order of the SELECT above.
    EXPECT_EQ(payments[0][0].toInteger(), c.paidCents);
    EXPECT_EQ(payments[0][1].toText(), QString::fromUtf8(c.paymentType));
    EXPECT_EQ(payments[0][2].toText(), shift.id);
}

// The total itself is still allowed: "20" is 2000 cents of 2000. A comma before two digits is read
// as a decimal point, so "7,50" becomes 750.
INSTANTIATE_TEST_SUITE_P(
    Deposits, DepositTest,
    ::testing::Values(DepositCase {"ZeroAsOffered", "", 0, 0, ""},
                      DepositCase {"WholeTotalByCard", "20", 1, 2000, "card"},
                      DepositCase {"PartCash", "7,50", 0, 750, "cash"},
                      DepositCase {"OneCentAboveTotal", "20.01", 0, -1, ""},
                      DepositCase {"Negative", "-1", 0, -1, "", EntryBounds::negativeAmountMessage()},
                      DepositCase {"NotANumber", "abc", 0, -1, "", EntryBounds::unreadableAmountMessage()},
                      // Once said only at the save, as "El anticipo no es válido.".
                      DepositCase {"ThousandsAndCents", "1,000.50", 0, -1, "", EntryBounds::unreadableAmountMessage()}),
    CaseName());

TEST_F(LayawayFromQuoteDialogTest, EscapeCancelsAndARefusalKeepsTheDialog)
{
    openShift();
    LayawayFromQuoteDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return visibleDialog(page, u"layawayFromQuoteDialog"_s) == nullptr; }));
    EXPECT_EQ(layawayCount(), 0);

    // Sold from another register while this dialog was open.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Sets the date directly, without the calendar. The button shows the start of the chosen day,
    // so the time in its text is that of the day's first moment.
    dialog->chooseDueDate(QDate::currentDate().addDays(10));
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"layawayDueDateButton"_s)->text(),
              QDate::currentDate().addDays(10).startOfDay().toString(u"dd/MM/yyyy HH:mm"_s));
    // The dialog was opened with the quote still open, so only a check against the stored status
    // at the save can refuse it now.
    executeAndWait(u"UPDATE quotes SET status = 'converted'"_s);
    press(Qt::Key_Return);
    // The refusal appears on the dialog, not on the page behind it, and the dialog stays open.
    EXPECT_TRUE(waitUntilEquals([&] { return snack(dialog); }, u"La cotización debe estar vigente y tener cliente"_s));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(layawayCount(), 0);
}

TEST_F(LayawayFromQuoteDialogTest, TheDueDatePickedByKeyboardReachesTheLayawayAndItsAccount)
{
    openShift();
    LayawayFromQuoteDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The first Tab reaches the payment type and the second the due date button, so a change in
    // the tab order fails at the assertion below.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), u"layawayDueDateButton"_s);
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), u"Fecha límite (opcional)"_s);
    press(Qt::Key_Space);
    // This is the name Qt gives the day grid inside QCalendarWidget. The arrow key must not be
    // sent before the grid has the focus.
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"qt_calendar_calendarview"_s));
    // No date was chosen before, so the calendar starts on today and one step right is tomorrow.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    const QDateTime tomorrow = QDate::currentDate().addDays(1).startOfDay();
    ASSERT_TRUE(waitUntilEquals([&] { return dialog->dueAt(); }, std::optional<QDateTime>(tomorrow)));
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"layawayDueDateButton"_s)->text(),
              tomorrow.toString(u"dd/MM/yyyy HH:mm"_s));

    // A closed picker does not hand the keyboard back offscreen, where no window manager runs.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    dialog->findChild<QLineEdit*>(u"layawayDepositField"_s)->setFocus();
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"layawayDepositField"_s));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    EXPECT_EQ(created->dueAt, tomorrow);
    const QString id = created->id;
    // The account is found by its source, the layaway's id, and must carry the same due date as
    // the layaway.
    EXPECT_EQ(runAndWait([id](Repositories& r) { return r.receivables().findBySource(u"layaway"_s, id)->dueAt; }),
              tomorrow);
}

} // namespace
} // namespace korvel::test
