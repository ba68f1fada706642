/*
 * Drives the layaway list as a cashier would, with key presses, and checks both what the rows show
 * and what the database then holds. The fixture puts the screen in a window and reads rows through
 * the model's roles, while the tests seed or change data through repositories or plain SQL. The
 * screen picks up such changes on its own, so many expectations are polled with waitUntil instead
 * of read once. The expected amounts follow from cups at $10.50 each. Menus and dialogs have to
 * close before the next keyboard step, or they would take the keys.
 */
#include "layaway_screen_fixture.h"
#include "modules/layaways/presentation/layaway_list_model.h"
#include "modules/layaways/presentation/layaways_screen.h"
#include "shared/widgets/menu_row_delegate.h"
#include "support/case_name.h"
#include "support/widget_lookup.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class LayawaysScreenTest : public LayawayScreenFixture
{
protected:
    // Each test calls this itself, so it decides whether its data exists before the screen loads
    // or arrives while the screen is showing.
    void open()
    {
        screen = new LayawaysScreen(services);
        show(screen);
    }
    int rows() const { return screen->model().rowCount(); }
    /** The only row, once the list holds exactly one. */
    QModelIndex onlyRow()
    {
        // The list fills some time after the screen is shown, so the row is waited for. After a
        // timeout the helper still returns an index, which may be invalid.
        EXPECT_TRUE(waitUntil([&] { return rows() == 1; }));
        return screen->model().index(0);
    }
    static QString title(const QModelIndex& row) { return row.data(Qt::DisplayRole).toString(); }
    static QString subtitle(const QModelIndex& row) { return row.data(MenuRowDelegate::SubtitleRole).toString(); }
    /** "Saldo …", or empty when the row shows no balance. */
    static QString balance(const QModelIndex& row) { return row.data(MenuRowDelegate::BadgeRole).toString(); }

    /** Opens the row's menu from the keyboard: the screen hands the keyboard to the list, the menu key opens it. */
    QMenu* openMenu(const QModelIndex& row)
    {
        // A closed dialog does not hand the keyboard back offscreen, where no window manager runs.
        window.activateWindow();
        // Activation is only a request, and a widget reports focus only in an active window, so
        // the focus wait below would time out without this one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        screen->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return screen->list()->hasFocus(); }));
        // The menu key acts on the current row, so the row has to be made current before the
        // press.
        screen->list()->setCurrentIndex(row);
        press(Qt::Key_Menu);
        QMenu* menu = nullptr;
        // The popup may appear after the key press returns. If no QMenu comes up in time the
        // result is null, so callers check the pointer before using it.
        EXPECT_TRUE(waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        return menu;
    }
    static QStringList entries(QMenu* menu) { return menuEntries(menu); }
    /** Chooses the menu entry @p text with the arrow keys and Enter. */
    void choose(const QModelIndex& row, const QString& text)
    {
        QMenu* menu = openMenu(row);
        ASSERT_NE(menu, nullptr);
        // This check has to come first: the loop below ends only on a matching entry, so a text
        // missing from the menu would keep it pressing Down forever. The loop also reads
        // activeAction() at once and so needs an entry to be active from the start.
        ASSERT_TRUE(entries(menu).contains(text)) << entries(menu).join(u", "_s).toStdString();
        while (menu->activeAction()->text() != text)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        // Waiting for the popup to go keeps the next keys from landing in the menu. A failed
        // ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    }
    QString statusOf(const Layaway& layaway)
    {
        // Reads the stored status, not the row's text, so a test can tell a refused action from a
        // row that has not been redrawn. The layaway must exist, because the result of byId is
        // dereferenced directly.
        const QString id = layaway.id;
        return runAndWait([id](Repositories& r) { return r.layaways().byId(id)->status; });
    }

    LayawaysScreen* screen = nullptr;
};

// One layaway state and what its row and menu must show. Two cups cost 2 × $10.50 = $21.00, so a
// deposit of 500 cents leaves $16.00 to pay and one of 2100 settles the layaway at creation.
struct RowCase
{
    const char* name;
    qint64 depositCents;
    /** Applied after creation: "", "deliver" or "cancel". */
    const char* then;
    const char* subtitle;
    /** The balance shown, or empty when none is. */
    const char* balance;
    // The menu's entries in order, joined by ", ", so that a single comparison covers the wording,
    // the order and the absence of extra entries.
    const char* entries;
};

class LayawayRowTest : public LayawaysScreenTest, public ::testing::WithParamInterface<RowCase>
{
};

TEST_P(LayawayRowTest, ShowsTheStatusAndOffersItsActions)
{
    const RowCase& c = GetParam();
    const CashRegister shift = openShift();
    const Layaway layaway = layAway(2, c.depositCents, shift.id);
    const QString then = QString::fromUtf8(c.then);
    // Runs before the screen opens, so the row is drawn from the final state. The delivered case
    // pays in full first, because delivery is refused while a balance is left; cancelling also
    // takes the shift that pays the deposit back.
    runAndWait([layaway, then, shift](Repositories& r) {
        if (then == u"deliver")
            r.layaways().deliver(r.acting().deviceId, layaway, {});
        else if (then == u"cancel")
            r.layaways().cancel(r.acting().deviceId, layaway, u"Cambio"_s, shift.id, {});
    });
    open();
    const QModelIndex row = onlyRow();
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(title(row), u"A000001 · Ana"_s);
    EXPECT_EQ(subtitle(row), QString::fromUtf8(c.subtitle)) << "no due date, no \" · vence \"";
    EXPECT_TRUE(waitUntilEquals([&] { return balance(row); }, QString::fromUtf8(c.balance)));

    QMenu* menu = openMenu(row);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu).join(u", "_s), QString::fromUtf8(c.entries));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
}

// A settled layaway swaps the payment entry for delivery but can still be cancelled. Once
// delivered or cancelled, it offers nothing but its products.
INSTANTIATE_TEST_SUITE_P(
    Statuses, LayawayRowTest,
    ::testing::Values(RowCase {"Open", 500, "", "Pendiente · $21.00", "Saldo $16.00",
                               "Ver productos, Registrar abono, Cancelar apartado"},
                      RowCase {"Paid", 2100, "", "Liquidado · $21.00", "",
                               "Ver productos, Marcar entregado, Cancelar apartado"},
                      RowCase {"Delivered", 2100, "deliver", "Entregado · $21.00", "", "Ver productos"},
                      RowCase {"Cancelled", 500, "cancel", "Cancelado · $21.00", "", "Ver productos"}),
    CaseName());

// Counts the objects below the screen with 3 rows and again with 3003. Equal counts show that a
// row costs model data and not a QObject of its own.
TEST_F(LayawaysScreenTest, YearsOfLayawaysCostNoMoreWidgetsOrWatchesThanThree)
{
    const CashRegister shift = openShift();
    for (int i = 0; i < 3; ++i)
        layAway(1, 500, shift.id);
    open();
    // The balance is part of the condition, $10.50 − $5.00 = $5.50, so that the baseline is not
    // taken while the first balance is still loading.
    ASSERT_TRUE(waitUntil([&] { return rows() == 3 && balance(screen->model().index(0)) == u"Saldo $5.50"_s; }));
    QTest::qWait(50);
    // findChildren searches the whole tree under the screen, so watches and timers parented
    // anywhere in it are counted along with the widgets.
    const qsizetype few = screen->findChildren<QObject*>().size();

    // A history of delivered and cancelled layaways, and open ones that each owe their own balance.
    executeAndWait(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                   " INSERT INTO layaways (id, folio, client_id, total_cents, status, created_by, device_id,"
                   " created_at)"
                   " SELECT 'old-' || i, 'B' || printf('%06d', i), 'c-1', 1000, CASE i % 3 WHEN 0 THEN 'open'"
                   " WHEN 1 THEN 'delivered' ELSE 'cancelled' END, 'local-admin', 'd', 1577836800"
                   " FROM n"_s);
    // Gives the 1000 open layaways, those where i % 3 is 0, a receivable with 700 cents left,
    // which their rows show as "Saldo $7.00". The delivered and cancelled ones get none.
    executeAndWait(u"INSERT INTO receivables (id, client_id, source_type, source_id, description, original_cents,"
                   " balance_cents, created_by)"
                   " SELECT 'r-' || id, 'c-1', 'layaway', id, folio, 1000, 700, 'local-admin' FROM layaways"
                   " WHERE id LIKE 'old-%' AND status = 'open'"_s);
    ASSERT_TRUE(waitUntil([&] { return rows() == 3003; }));
    // Rows 0 to 2 are the layaways created at the start of the test. B003000 comes next and is
    // open, since 3000 % 3 is 0, so it has to show a balance.
    const QModelIndex oldestOpen = screen->model().index(3);
    ASSERT_EQ(title(oldestOpen), u"B003000 · Ana"_s);
    EXPECT_TRUE(waitUntilEquals([&] { return balance(oldestOpen); }, u"Saldo $7.00"_s));
    // Leaves time for objects that would be created or deleted late, so that they affect the count
    // below.
    QTest::qWait(50);
    EXPECT_EQ(screen->findChildren<QObject*>().size(), few) << "no widget, watch or timer per layaway";

    QMenu* menu = openMenu(oldestOpen);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu).join(u", "_s), u"Ver productos, Registrar abono, Cancelar apartado"_s);
    QTest::keyClick(menu, Qt::Key_Escape);
}

TEST_F(LayawaysScreenTest, PaymentsFromTheRowLowerTheBalanceUntilItIsSettled)
{
    openShift();
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(u"emptyLayawaysLabel"_s)->isVisible(); }));
    EXPECT_EQ(text(screen, u"emptyLayawaysLabel"_s),
              u"No hay apartados. Crea una cotización con cliente y elige \"Convertir en apartado\"."_s);

    const QString registerId
        = runAndWait([](Repositories& r) { return r.cashRegisters().openRegister(r.acting().deviceId)->id; });
    // Added while the screen shows its empty notice, so the row has to appear without a reload. 10
    // × $10.50 = $105.00, less the $20.00 deposit, leaves $85.00.
    layAway(10, 2000, registerId);
    const QModelIndex row = onlyRow();
    ASSERT_TRUE(waitUntilEquals([&] { return balance(row); }, u"Saldo $85.00"_s));

    choose(row, u"Registrar abono"_s);
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"paymentAmountField"_s));
    // Selecting the field's content makes the typed 30 replace the amount already proposed there.
    // $85.00 − $30.00 leaves $55.00.
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
    type(u"30"_s);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntilEquals([&] { return balance(row); }, u"Saldo $55.00"_s));
    EXPECT_EQ(snack(screen), u"Abono registrado."_s);

    choose(row, u"Registrar abono"_s);
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"paymentAmountField"_s));
    // Enter alone accepts the proposed amount, which has to be the whole $55.00 left, as the row
    // turns to settled and loses its balance.
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntilEquals([&] { return subtitle(row); }, u"Liquidado · $105.00"_s));
    EXPECT_EQ(balance(row), QString());
}

// Tries the same cancellation three times: with a blank reason, without an open shift, and with
// both in order. The first two must leave the layaway open for the third to cancel.
TEST_F(LayawaysScreenTest, CancellingNeedsAReasonAndAnOpenShift)
{
    const CashRegister shift = openShift();
    const Layaway layaway = layAway(2, 500, shift.id);
    open();
    const QModelIndex row = onlyRow();

    choose(row, u"Cancelar apartado"_s);
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"cancelReasonField"_s));
    type(u"   "_s);
    press(Qt::Key_Return);
    // The dialog has to be gone before the status is read; otherwise an unchanged status could
    // simply mean that the answer was not handled yet.
    ASSERT_TRUE(waitUntil([&] { return visibleDialog(screen, u"cancelLayawayDialog"_s) == nullptr; }));
    EXPECT_EQ(statusOf(layaway), u"open"_s) << "a blank reason cancels nothing";
    EXPECT_EQ(snack(screen), QString());

    executeAndWait(u"UPDATE cash_registers SET status = 'closed'"_s);
    choose(row, u"Cancelar apartado"_s);
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"cancelReasonField"_s));
    type(u"Cambio de talla"_s);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntilEquals([&] { return snack(screen); }, u"Abre una caja para registrar el reembolso."_s));
    EXPECT_EQ(statusOf(layaway), u"open"_s);

    const CashRegister reopened = openShift();
    // The cups were counted to the largest quantity meanwhile: the laid-away ones stay out, and the cashier is told.
    executeAndWait(u"UPDATE product_stock SET quantity = 999999 WHERE product_id = 'p-taza'"_s);
    choose(row, u"Cancelar apartado"_s);
    ASSERT_TRUE(waitUntilEquals([] { return focusedName(); }, u"cancelReasonField"_s));
    type(u"Cambio de talla"_s);
    press(Qt::Key_Return);
    // Stock already at 999,999 cannot take 2 cups back, yet the cancellation still goes through
    // and the dialog reports what stayed out.
    EXPECT_TRUE(waitUntilEquals([&] { return subtitle(row); }, u"Cancelado · $21.00"_s));
    QMessageBox* done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = screen->findChild<QMessageBox*>(u"cancelLayawayDoneDialog"_s)); }));
    EXPECT_EQ(done->informativeText(),
              u"No regresó a inventario:\n• 2 de «Taza». La existencia de «Taza» ya está en"
              " la cantidad máxima permitida, 999,999."_s);
    done->buttons().front()->click();
    const QString reopenedId = reopened.id;
    // The first shift took the deposit, but the refund is booked on the shift open at cancelling.
    // With no other cash in it, the expected amount is 0 − 500 = −500.
    EXPECT_EQ(runAndWait([reopenedId](Repositories& r) { return r.cashRegisters().expectedCash(reopenedId); }), -500)
        << "the deposit leaves the shift that cancels";
}

TEST_F(LayawaysScreenTest, DeliveryAndItsRefusalAndTheProducts)
{
    const CashRegister shift = openShift();
    // Cups sold by the kilo here, so that the line shows a fraction.
    executeAndWait(u"UPDATE products SET unit = 'kg' WHERE id = 'p-taza'"_s);
    // 1.5 × 1050 cents = 1575, exactly the deposit, so the layaway starts out settled and its menu
    // offers delivery.
    const Layaway layaway = layAway(1.5, 1575, shift.id);
    open();
    const QModelIndex row = onlyRow();

    choose(row, u"Ver productos"_s);
    ASSERT_TRUE(waitUntil([&] { return visibleDialog(screen, u"layawayItemsDialog"_s) != nullptr; }));
    QDialog* items = visibleDialog(screen, u"layawayItemsDialog"_s);
    EXPECT_EQ(items->windowTitle(), u"Apartado A000001"_s);
    EXPECT_EQ(text(items, u"layawayItemNameLabel"_s), u"Taza"_s);
    EXPECT_EQ(text(items, u"layawayItemDetailLabel"_s), u"1.5 × $10.50"_s);
    EXPECT_EQ(text(items, u"layawayItemSubtotalLabel"_s), u"$15.75"_s);
    EXPECT_EQ(focusedName(), u"closeLayawayItemsButton"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return visibleDialog(screen, u"layawayItemsDialog"_s) == nullptr; }));

    // Another screen reopened the account after this row was drawn.
    executeAndWait(u"UPDATE receivables SET balance_cents = 100, status = 'open'"_s);
    // The layaway's own status is still paid, so the menu goes on offering delivery. The refusal
    // has to come from the receivable's balance at the moment of delivery.
    choose(row, u"Marcar entregado"_s);
    EXPECT_TRUE(waitUntilEquals([&] { return snack(screen); }, u"Liquida el apartado antes de entregarlo"_s));
    EXPECT_EQ(statusOf(layaway), u"paid"_s);

    executeAndWait(u"UPDATE receivables SET balance_cents = 0, status = 'paid'"_s);
    choose(row, u"Marcar entregado"_s);
    EXPECT_TRUE(waitUntilEquals([&] { return subtitle(row); }, u"Entregado · $15.75"_s));
}

} // namespace
} // namespace korvel::test
