/*
 * Checks the screen of open debts by keyboard: listing them, taking a payment on one and writing
 * down a new one. The fixture creates clients, debts and shifts through the repositories, and the
 * tests compare the list, the snack bar and the stored rows. A payment passes from the list to the
 * account sheet and on to the payment dialog, which needs an open shift. Its amounts and payment
 * types are covered by a table of cases, and a further test counts objects to show that a long
 * list adds none per row.
 */
#include "../shell_fixture.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/receivables/presentation/manual_debt_dialog.h"
#include "modules/receivables/presentation/payment_type_choice.h"
#include "modules/receivables/presentation/receivables_screen.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_repository.h"
#include "repositories/receivables_repository.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// Base of all the suites here. open() must come before the helpers that read the list, a dialog or
// the snack bar, because they go through the screen pointer; clients, debts and shifts can be
// added before or after it.
class ReceivablesScreenTest : public ShellFixture
{
protected:
    ReceivablesScreenTest() { signIn(u"local-admin"_s); }

    Client addClient(const QString& name)
    {
        return runAndWait([name](Repositories& r) { return r.clients().create({.name = name}); });
    }
    Receivable addDebt(const Client& client, qint64 cents, const QString& description = u"Fiado"_s)
    {
        return runAndWait([client, cents, description](Repositories& r) {
            return r.receivables().createManual(
                {.amountCents = cents, .clientId = client.id, .description = description, .userId = u"local-admin"_s});
        });
    }
    // The shift opens with no cash, so the cash expected later is exactly what the payments put
    // in.
    CashRegister openShift()
    {
        const QString deviceId = services.deviceId();
        return runAndWait(
            [deviceId](Repositories& r) { return r.cashRegisters().open(deviceId, 0, u"local-admin"_s); });
    }

    void open()
    {
        screen = new ReceivablesScreen(services);
        show(screen);
    }
    QListView* list() const { return screen->findChild<QListView*>(u"receivablesList"_s); }
    /** The rows shown, each "client | description | balance". */
    QStringList rows() const
    {
        // A hidden list counts as having no rows, whatever its model still holds, so the result
        // tells what a user would see.
        QStringList rows;
        if (!list()->isVisible())
            return rows;
        // The texts are read from the model's roles, because the rows have no labels of their own
        // to search for.
        const QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            rows << index.data().toString() + u" | "_s + index.data(MenuRowDelegate::SubtitleRole).toString() + u" | "_s
                    + index.data(MenuRowDelegate::BadgeRole).toString();
        }
        return rows;
    }
    template <typename Dialog = QDialog> Dialog* dialog(const QString& name) const
    {
        return visibleChild<Dialog>(screen, name);
    }
    QString snack() const { return SnackBar::of(screen)->currentMessage(); }
    static QString text(QWidget* parent, const QString& name) { return labelText(parent, name); }
    // Keys go to the focused widget with no fallback, so a test must wait for the focus or
    // activate the window before it types.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    static QString focusedName()
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    /** Gives the window the keyboard again after a dialog closed (no window manager does it offscreen). */
    void reactivate()
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /** Opens the account of the only row by keyboard and asks for its payment dialog. */
    void askForPayment()
    {
        // Waits for exactly one row, so the debt must be the only one open. It ends after asking
        // for the payment without waiting for the dialog, because without a shift none appears and
        // the caller checks what follows.
        ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
        list()->setFocus();
        list()->setCurrentIndex(list()->model()->index(0, 0));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return dialog(u"accountSheet"_s) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return focusedName() == u"registerPaymentButton"_s; }));
        press(Qt::Key_Return);
    }

    ReceivablesScreen* screen = nullptr;
};

TEST_F(ReceivablesScreenTest, ListsOpenDebtsAndWithoutAShiftOpensNoPaymentDialog)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(u"emptyReceivablesLabel"_s)->isVisible(); }));
    EXPECT_EQ(text(screen, u"emptyReceivablesLabel"_s), u"No hay cuentas pendientes."_s);

    // The debt is added while the screen is already open and empty, so the row can only show up if
    // the list follows the database.
    addDebt(addClient(u"Ana"_s), 12550, u"Fiado de la semana"_s);
    askForPayment();
    EXPECT_EQ(rows(), QStringList {u"Ana | Fiado de la semana | $125.50"_s});
    // The refusal is told in the snack bar, and the account sheet is expected to be closed by then
    // as well.
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Abre una caja antes de registrar el abono."_s; }));
    EXPECT_EQ(dialog(u"receivablePaymentDialog"_s), nullptr);
    EXPECT_EQ(dialog(u"accountSheet"_s), nullptr);
}

TEST_F(ReceivablesScreenTest, ThousandsOfDebtorsCostNoMoreWidgetsThanThree)
{
    // Adds the clients from "from" up to but not including "to", so the calls (0, 3) and (3, 2000)
    // together make 2000 with no name repeated.
    const auto addDebts = [&](int from, int to) {
        // One commit for them all: each commit waits for the disk, and two thousand of them outlast the wait.
        runAndWait([from, to](Repositories& r) {
            r.database().connection().transaction([&] {
                for (int i = from; i < to; ++i) {
                    const Client client = r.clients().create({.name = u"Cliente %1"_s.arg(i, 4, 10, QLatin1Char('0'))});
                    r.receivables().createManual({.amountCents = 100 + i,
                                                  .clientId = client.id,
                                                  .description = u"Fiado"_s,
                                                  .userId = u"local-admin"_s});
                }
            });
        });
    };
    addDebts(0, 3);
    open();
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; }));
    // Runs the event loop a little longer so that objects still being created or deleted settle
    // before they are counted. The second count below waits in the same way.
    QTest::qWait(50);
    // Counts every object below the screen, so a widget, layout or helper object made per row
    // would raise the later number by 1997.
    const qsizetype three = screen->findChildren<QObject*>().size();

    addDebts(3, 2000);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2000; }));
    QTest::qWait(50);
    EXPECT_EQ(screen->findChildren<QObject*>().size(), three) << "no widget per client who owes";
}

// One row of the payment table: a balance, what the user does, and the outcome expected on screen
// and in storage.
struct PaymentCase
{
    const char* name;
    qint64 balanceCents;
    /** What is typed over the prefilled amount; nothing keeps it. */
    const char* typed;
    /** Arrow presses on the payment type, from "Efectivo". */
    int steps;
    const char* message;
    /** The payment stored, 0 for none. */
    qint64 paidCents;
    // The key expected both in the dialog and in the stored payment. It also decides whether the
    // drawer's cash should grow.
    const char* paymentType;
};

class PaymentDialogTest : public ReceivablesScreenTest, public ::testing::WithParamInterface<PaymentCase>
{
};

TEST_P(PaymentDialogTest, TakesAValidAmountIntoTheOpenShift)
{
    const PaymentCase& c = GetParam();
    const CashRegister shift = openShift();
    addDebt(addClient(u"Ana"_s), c.balanceCents);
    open();
    askForPayment();
    ASSERT_TRUE(waitUntil([&] { return dialog(u"receivablePaymentDialog"_s) != nullptr; }));
    QDialog* payment = dialog(u"receivablePaymentDialog"_s);
    auto* amount = payment->findChild<QLineEdit*>(u"paymentAmountField"_s);
    ASSERT_TRUE(waitUntil([&] { return amount->hasFocus(); }));
    // The field starts with the whole balance as a plain number, 99 cents giving "0.99", while the
    // label beside it uses the money format.
    EXPECT_EQ(amount->text(), QString::number(double(c.balanceCents) / 100.0, 'f', 2));
    EXPECT_EQ(text(payment, u"paymentBalanceLabel"_s), u"Saldo: "_s + Money::format(c.balanceCents));
    if (*c.typed) {
        amount->selectAll();
        type(QString::fromUtf8(c.typed));
    }
    press(Qt::Key_Tab);
    auto* choice = payment->findChild<PaymentTypeChoice*>();
    // One Tab from the amount must reach the payment type with cash selected, since the arrow
    // steps are counted from there.
    EXPECT_EQ(QApplication::focusWidget(), choice->segment(u"cash"_s));
    for (int i = 0; i < c.steps; ++i)
        press(Qt::Key_Right);
    EXPECT_EQ(choice->paymentType(), QString::fromUtf8(c.paymentType));
    // Enter is sent to the amount field itself, although the focus has moved on to the payment
    // type.
    QTest::keyClick(amount, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.message); })) << snack().toStdString();
    const auto paid = runAndWait([](Repositories& r) {
        return r.database().connection().rows(u"SELECT amount_cents, payment_type FROM receivable_payments"_s);
    });
    const qint64 expected = runAndWait([id = shift.id](Repositories& r) { return r.cashRegisters().expectedCash(id); });
    // A refused amount must store no payment and leave the debt in the list; the remaining checks
    // apply only to a payment that was taken.
    if (c.paidCents == 0) {
        EXPECT_TRUE(paid.empty());
        EXPECT_EQ(rows().size(), 1);
        return;
    }
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0][0].toInteger(), c.paidCents);
    EXPECT_EQ(paid[0][1].toText(), QString::fromUtf8(c.paymentType));
    // Only cash changes what the drawer should hold. The shift began at zero, so a cash payment of
    // 1050 gives 1050, and card or other gives 0.
    EXPECT_EQ(expected, QString::fromUtf8(c.paymentType) == u"cash"_s ? c.paidCents : 0);
    // A part payment keeps the row with the rest: 5000 less 1050 leaves 3950, shown as $39.50. A
    // rest of zero removes the row.
    const qint64 left = c.balanceCents - c.paidCents;
    if (left == 0) {
        EXPECT_TRUE(waitUntil([&] { return rows().isEmpty(); })) << "a settled debt leaves the list";
    } else {
        EXPECT_TRUE(waitUntil([&] { return rows() == QStringList {u"Ana | Fiado | "_s + Money::format(left)}; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payments, PaymentDialogTest,
    ::testing::Values(PaymentCase {"PrefilledNinetyNineCentsSettles", 99, "", 0, "Abono registrado.", 99, "cash"},
                      PaymentCase {"AboveTheShownBalance", 99, "1.00", 0, "El monto del abono no es válido.", 0,
                                   "cash"},
                      PaymentCase {"ZeroAmount", 5000, "0", 0, "El monto del abono no es válido.", 0, "cash"},
                      PaymentCase {"CommaAsDecimalPoint", 5000, "10,5", 0, "Abono registrado.", 1050, "cash"},
                      PaymentCase {"CardLeavesTheDrawerAlone", 5000, "20", 1, "Abono registrado.", 2000, "card"},
                      PaymentCase {"OtherIsTwoStepsAway", 5000, "", 2, "Abono registrado.", 5000, "other"}),
    CaseName());

TEST_F(ReceivablesScreenTest, NewDebtNeedsAClientAndAnAmountAboveZero)
{
    open();
    QPushButton* newDebt = screen->findChild<QPushButton*>(u"newDebtButton"_s);
    newDebt->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Primero registra un cliente."_s; }));
    EXPECT_EQ(dialog(u"manualDebtDialog"_s), nullptr);

    // Beto is added before Ana, so finding Ana first in the combo shows an order by name and not
    // by creation.
    addClient(u"Beto"_s);
    addClient(u"Ana"_s);
    struct Case
    {
        QString amount;
        bool created;
    };
    // The first two entries create nothing but end differently: "0" closes the dialog, while "abc"
    // keeps it open with a message. The valid one comes last, so the list is still empty when the
    // other two are checked.
    for (const Case& c : {Case {u"0"_s, false}, Case {u"abc"_s, false}, Case {u"12.50"_s, true}}) {
        reactivate();
        newDebt->setFocus();
        QTest::keyClick(newDebt, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return dialog(u"manualDebtDialog"_s) != nullptr; }));
        auto* combo = dialog(u"manualDebtDialog"_s)->findChild<QComboBox*>(u"debtClientCombo"_s);
        ASSERT_TRUE(waitUntil([&] { return focusedName() == u"debtClientCombo"_s; }))
            << "the dialog opens on its first field";
        EXPECT_EQ(combo->currentText(), u"Ana"_s) << "clients by name, the first one chosen";
        press(Qt::Key_Tab); // the concept stays blank
        // The second Tab reaches the amount. The blank concept is what later gives the row its
        // "Adeudo manual".
        press(Qt::Key_Tab);
        type(c.amount);
        press(Qt::Key_Return);
        if (c.amount == u"abc"_s) {
            // Text that is no amount is said under the field, and the dialog stays to be corrected.
            QDialog* open = dialog(u"manualDebtDialog"_s);
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->findChild<QLabel*>(u"debtAmountFieldError"_s)->text(),
                      EntryBounds::unreadableAmountMessage());
            // Closed by the test, since the dialog would otherwise stay open and block the next
            // case.
            open->reject();
        }
        ASSERT_TRUE(waitUntil([&] { return dialog(u"manualDebtDialog"_s) == nullptr; }));
        if (c.created) {
            ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
            EXPECT_EQ(rows().front(), u"Ana | Adeudo manual | $12.50"_s);
        } else {
            // A row that must not appear cannot be waited for, so the event loop gets a moment to
            // show one before the list is checked.
            QTest::qWait(50);
            EXPECT_TRUE(rows().isEmpty()) << c.amount.toStdString();
        }
    }
    const auto stored = runAndWait([](Repositories& r) { return r.receivables().watchOpen(); });
    ASSERT_EQ(stored.size(), 1u);
    // The debt carries the signed-in user, which the test never entered in the dialog.
    EXPECT_EQ(stored[0].receivable.createdBy, u"local-admin"_s);

    // A last round opens the dialog once more and leaves it with Escape, waiting first for the
    // focus so that the key reaches the dialog.
    reactivate();
    newDebt->setFocus();
    QTest::keyClick(newDebt, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return dialog(u"manualDebtDialog"_s) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return focusedName() == u"debtClientCombo"_s; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return dialog(u"manualDebtDialog"_s) == nullptr; }));
}

} // namespace
} // namespace korvel::test
