/*
 * Drives the sales history, ticket and return screens with simulated keys and clicks, and checks
 * both what they show and what they store. Tests first write sales and returns through the
 * repositories with runAndWait, then show() one screen under a navigator and read its widgets by
 * object name. The screens load their data asynchronously, so a test waits for a widget or value
 * before it acts on it. Expected amounts follow from the two seeded products, at $10.00 and
 * $20.00. A parameterized suite repeats the return screen's refusals for many typed texts, and a
 * last test checks the filter functions without any window.
 */
#include "korvel_register_shared/pin_hash.h"
#include "lan/inventory_lan_service.h"
#include "modules/sales_history/application/sales_history_filters.h"
#include "modules/sales_history/presentation/process_return_screen.h"
#include "modules/sales_history/presentation/sale_ticket_preview.h"
#include "modules/sales_history/presentation/sales_history_screen.h"
#include "modules/sales_history/presentation/ticket_screen.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/product_repository.h"
#include "repositories/returns_repository.h"
#include "repositories/sales_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services_fixture.h"
#include "services/current_user_state.h"
#include "services/worker_probes.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/refused_quantity_text.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// The user behind the shifts, sales and returns here. SetUp creates its row and signs it in, so
// screens and stored data agree on who acts.
const QString owner = UserRepository::DefaultUserId.toString();

/** Sales stored through checkout on this register, and the screens under a root navigator. */
class SalesHistoryScreensTest : public AppServicesFixture
{
protected:
    // Prices are in cents: soap 1000 is $10.00 and rice 2000 is $20.00, and the amounts expected
    // by the tests are worked out from them. The stock of 100 each leaves room for the quantities
    // sold, and client c-1 is there for the credit sale.
    void SetUp() override
    {
        runAndWait([](Repositories& r) {
            r.users().ensureDefaultUser();
            r.database().connection().execute(u"INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES"
                                              " ('p-soap', 'S1', 'Jabón', 1000), ('p-rice', 'R1', 'Arroz', 2000)"_s);
            r.database().connection().execute(u"INSERT INTO product_stock (id, product_id, quantity) VALUES"
                                              " ('st-1', 'p-soap', 100), ('st-2', 'p-rice', 100)"_s);
            r.database().connection().execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Cliente')"_s);
        });
        services.currentUser().setCurrentUserId(owner);
    }

    // The navigator and its pages go before the window member and before the base class's
    // services, which the screens were built with. Deleting a child widget detaches it from its
    // parent, so the window doesn't delete it a second time. In a test that never calls show() the
    // pointer is null and the delete does nothing.
    ~SalesHistoryScreensTest() override { delete navigator; }

    // Keeps the new shift's id in shiftId, where sell() and returnFirstLine() pick it up. Call it
    // before them when the test needs an open shift; the cancel button, for one, stays disabled
    // without it.
    void openShift()
    {
        const QString device = services.deviceId();
        shiftId = runAndWait([device](Repositories& r) { return r.cashRegisters().open(device, 0, owner).id; });
    }

    /** A sale of the products and quantities, paid as @p payment says. */
    Sale sell(const std::vector<std::pair<QString, double>>& lines, std::function<void(CheckoutRequest&)> payment = {})
    {
        const QString device = services.deviceId();
        // Without openShift() the sale is stored under a made-up register id, which lets tests
        // that don't care about shifts skip that step.
        const QString shift = shiftId.isEmpty() ? u"r-none"_s : shiftId;
        return runAndWait([=](Repositories& r) {
            CheckoutRequest request;
            for (const auto& [id, quantity] : lines) {
                // The product is read again for each line, so a change made between two sales,
                // such as the unit set to kg, reaches the next one. The result is dereferenced
                // unchecked: the id must be in the products table.
                const Product product = *r.database().connection().selectOne<ProductsTable>(
                    u"SELECT * FROM products WHERE id = ?"_s, {id});
                request.lines.push_back(CartLine {product, quantity, 0, std::nullopt, std::nullopt});
            }
            request.paymentType = u"cash"_s;
            request.registerId = shift;
            request.deviceId = device;
            request.userId = owner;
            // Runs after the defaults are set, so the callback can replace any of them; the
            // credit, dollar and mixed sales overwrite the cash payment type this way.
            if (payment)
                payment(request);
            return r.sales().checkout(request);
        });
    }

    // Returns part or all of the line that watchItems() lists first, which for these tests is the
    // first product passed to sell(). It skips the return screen, to set up a sale that already
    // has a return. The sale needs at least one line.
    void returnFirstLine(const Sale& sale, double quantity)
    {
        const QString device = services.deviceId();
        const QString shift = shiftId;
        runAndWait([=](Repositories& r) {
            const SaleItem item = r.sales().watchItems(sale.id).front();
            return r.returns().process({.deviceId = device,
                                        .lines = {{item, quantity}},
                                        .reason = u"dañado"_s,
                                        .registerId = shift,
                                        .sale = sale,
                                        .userId = owner});
        });
    }

    // Call it once per test: it builds the navigator and gives the window its layout. Further
    // pages go through navigator->push(). The default width of 1200 has room for the receipt
    // beside the list, while 760 does not.
    void show(QWidget* page, QSize size = {1200, 760})
    {
        // The blank widget is the root page. Once the screen under test is left, only this page
        // remains and canPop() turns false, which is how the tests see that a screen has closed.
        navigator = new RootNavigator(new QWidget);
        navigator->bindEscape(services.shortcuts());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        window.resize(size);
        window.show();
        // Keyboard focus belongs to the active window. Without this, QApplication::focusWidget()
        // could be null and the typed keys would have no target.
        QApplication::setActiveWindow(&window);
        navigator->push(page);
        // A failed assertion here returns from show() only; the calling test goes on and fails at
        // its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Looks only inside the page on top, so the same name finds another widget after a push or
    // pop. It gives null when the name is missing or the widget has another type. Message boxes
    // and the cancel dialog are searched from the window instead. Needs show() first.
    template <typename Widget = QWidget> Widget* find(const QString& name)
    {
        return navigator->top()->findChild<Widget*>(name);
    }
    /** The texts of every label of the top page, to look for what the receipt says. */
    QStringList texts()
    {
        // Hidden labels are collected too: findChildren() doesn't look at visibility.
        QStringList all;
        for (const QLabel* label : navigator->top()->findChildren<QLabel*>())
            all.append(label->text());
        return all;
    }
    // Compares whole label texts, not parts of them: "Jabón x3" has to be the complete text of a
    // label.
    bool shows(const QString& text) { return texts().contains(text); }
    /** The value of the amounts row labelled @p label, or an empty text. */
    QString amount(const QString& label)
    {
        // The rows carry their label and value as properties, so this doesn't depend on how they
        // are drawn. The first row with the label wins. Since a missing row gives an empty text,
        // tests also use this to check that a row is absent.
        for (const QWidget* row : navigator->top()->findChildren<QWidget*>(u"summaryLine"_s)) {
            if (row->property("summaryLabel").toString() == label)
                return row->property("summaryValue").toString();
        }
        return {};
    }
    /** The message the screen said last: refusals wait their turn behind the ones shown before them. */
    QString snack()
    {
        // While messages are queued, the last one queued is the newest; with an empty queue it is
        // the one on display. Reading only the displayed text would give an older refusal when
        // several clicks are refused in a row.
        const SnackBar* bar = SnackBar::of(&window);
        return bar->pendingCount() > 0 ? bar->pendingMessages().last() : bar->currentMessage();
    }
    // Counts the audit rows whose reason starts with the reprint text. count(*) yields a row even
    // for an empty table, so the scalar can be dereferenced.
    qint64 reprintRows()
    {
        return runAndWait([](Repositories& r) {
            return r.database()
                .connection()
                .scalar(u"SELECT count(*) FROM audit_logs WHERE reason LIKE 'Reimpresión de ticket%'"_s)
                ->toInteger();
        });
    }

    QWidget window;
    // Null until show() runs; the widget lookups above go through it.
    RootNavigator* navigator = nullptr;
    // Empty means that no shift was opened, which is what sell() tests for.
    QString shiftId;
};

// The history

TEST_F(SalesHistoryScreensTest, OpensOnTodayWithTheNewestSelectedAndEscLeaves)
{
    openShift();
    // This sale is moved back 3 * 86400 = 259,200 seconds, three days. It must be missing from
    // today's list, which then has 2 rows, and appear as the third once all days are listed.
    const Sale old = sell({{u"p-soap"_s, 1}});
    runAndWait([old](Repositories& r) {
        r.database().connection().execute(u"UPDATE sales SET created_at = created_at - 3 * 86400 WHERE id = ?"_s,
                                          {old.id});
    });
    sell({{u"p-soap"_s, 2}});
    const Sale newest = sell({{u"p-rice"_s, 1}});
    auto* history = new SalesHistoryScreen(services);
    show(history);
    ASSERT_TRUE(waitUntilEquals([&] { return history->selectedSaleId(); }, std::optional<QString>(newest.id)));
    auto* list = find<QListView>(u"salesListView"_s);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(find<QPushButton>(u"dayButton"_s)->text(), u"Hoy"_s);
    ASSERT_TRUE(waitUntil([&] { return find<SaleTicketPreview>(u"saleTicketPreview"_s) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return shows(u"Folio "_s + newest.folio); })) << texts().join(u" | "_s).toStdString();

    QTest::mouseClick(find<QPushButton>(u"allDaysButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntilEquals([&] { return list->model()->rowCount(); }, 3));
    EXPECT_EQ(find<QPushButton>(u"dayButton"_s)->text(), u"Todas"_s);
    // With every day already listed there is nothing left for this button to do, so it hides.
    EXPECT_TRUE(find<QPushButton>(u"allDaysButton"_s)->isHidden());

    // The keys go to whatever has the focus instead of a named field, so this also checks that
    // typing searches right after the button was clicked.
    QTest::keyClicks(QApplication::focusWidget(), old.folio);
    ASSERT_TRUE(waitUntilEquals([&] { return list->model()->rowCount(); }, 1));
    // The newest sale no longer matches the folio typed, so the selection has to move to the one
    // row left.
    EXPECT_TRUE(waitUntilEquals([&] { return history->selectedSaleId(); }, std::optional<QString>(old.id)));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(navigator->canPop());
}

// The search while typing

TEST_F(SalesHistoryScreensTest, ABurstOfKeysRunsOneSearchOnTheWorkerAfterThePause)
{
    sell({{u"p-soap"_s, 1}});
    sell({{u"p-rice"_s, 1}});
    const Sale last = sell({{u"p-soap"_s, 2}});
    auto* history = new SalesHistoryScreen(services);
    show(history);
    auto* list = find<QListView>(u"salesListView"_s);
    // The first load must be over before the probe below starts, or its statement would be counted
    // as a search.
    ASSERT_TRUE(waitUntilEquals([&] { return list->model()->rowCount(); }, 3));
    EXPECT_TRUE(list->viewport()->findChildren<QWidget*>().isEmpty()) << "rows are painted, not built";
    auto* input = find<QLineEdit>(u"historySearchLineEdit"_s);
    auto* pause = history->findChild<QTimer*>(u"searchPauseTimer"_s);
    ASSERT_NE(pause, nullptr);

    // Counts statements by their opening text, so it has to match the SQL the history search
    // really sends. If that SQL changes, the count of 1 expected below fails.
    StatementProbe searches(services, {"SELECT id, folio, user_id FROM sales"});
    QTest::keyClicks(input, last.folio);
    EXPECT_EQ(input->text(), last.folio);
    EXPECT_TRUE(pause->isActive());
    // Read right after the keys, before the event loop gets to run the pause timer. A search sent
    // per key would already show here.
    EXPECT_EQ(searches.count(), 0) << "no key sends a search while typing goes on";
    ASSERT_TRUE(waitUntilEquals([&] { return list->model()->rowCount(); }, 1));
    EXPECT_EQ(searches.count(), 1) << "the last text only";
    // The search must run on the worker: on the window's thread it would hold up typing.
    EXPECT_EQ(searches.onWindowThread(), 0);

    // Emptying the field lists every sale of the day at once.
    input->clear();
    EXPECT_FALSE(pause->isActive());
    EXPECT_TRUE(waitUntilEquals([&] { return list->model()->rowCount(); }, 3));
}

TEST_F(SalesHistoryScreensTest, OnlyTheAnswerToTheNewestTextIsShown)
{
    const Sale soap = sell({{u"p-soap"_s, 1}});
    const Sale rice = sell({{u"p-rice"_s, 1}});
    auto* history = new SalesHistoryScreen(services);
    show(history);
    auto* list = find<QListView>(u"salesListView"_s);
    ASSERT_TRUE(waitUntilEquals([&] { return list->model()->rowCount(); }, 2));
    QStringList shown;
    // Connected after the first two rows have loaded, so the list gathers only the answers to the
    // typed texts. Each reset appends the folios then in the model, so an answer that shows
    // briefly and is replaced still leaves its trace.
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, [&] {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            shown.append(list->model()->index(row, 0).data().toString());
    });
    auto* input = find<QLineEdit>(u"historySearchLineEdit"_s);
    auto* pause = history->findChild<QTimer*>(u"searchPauseTimer"_s);
    {
        // The first text's search waits behind a long read; the second text comes while it waits.
        WorkerHold busy(services);
        QTest::keyClicks(input, u"jab"_s);
        // An inactive timer means the pause is over and the search for "jab" has been handed on.
        // Only then is the second text set; sooner, it would merely restart the pause and a single
        // search would run.
        ASSERT_TRUE(waitUntil([&] { return !pause->isActive(); }));
        input->setText(u"arroz"_s);
        ASSERT_TRUE(waitUntil([&] { return !pause->isActive(); }));
    }
    ASSERT_TRUE(waitUntilEquals([&] { return shown; }, QStringList {rice.folio}));
    // Leaves time for a late answer to "jab". It would add the soap sale's folio, and the list
    // would no longer hold the rice folio alone.
    QTest::qWait(50);
    EXPECT_EQ(shown, QStringList {rice.folio}) << soap.folio.toStdString() << " of \"jab\" never shows";
}

TEST_F(SalesHistoryScreensTest, ANarrowWindowOpensTheTicketPageAndLogsOneReprint)
{
    const Sale sale = sell({{u"p-soap"_s, 1}});
    auto* history = new SalesHistoryScreen(services);
    show(history, {760, 700});
    ASSERT_TRUE(waitUntilEquals([&] { return history->selectedSaleId(); }, std::optional<QString>(sale.id)));
    EXPECT_FALSE(find<SaleTicketPreview>(u"saleTicketPreview"_s)) << "no receipt beside the list";
    auto* list = find<QListView>(u"salesListView"_s);
    // The list needs the focus for Return to open the selected sale. In this narrow layout that
    // pushes a ticket page in place of the receipt beside the list.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TicketScreen*>(navigator->top()) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return shows(u"Folio "_s + sale.folio); })) << texts().join(u" | "_s).toStdString();
    ASSERT_TRUE(waitUntilEquals([&] { return reprintRows(); }, 1));
    // The wait above ends at the first row. This pause gives a second, unwanted row time to be
    // written before the count is read again.
    QTest::qWait(100);
    EXPECT_EQ(reprintRows(), 1) << "one row per opening";
    QTest::mouseClick(find<QPushButton>(u"newSaleButton"_s), Qt::LeftButton);
    // The same history object is on top again, not a new one, so its selection is still there.
    ASSERT_TRUE(waitUntilEquals([&] { return navigator->top(); }, history));
    EXPECT_EQ(history->selectedSaleId(), std::optional<QString>(sale.id));
}

// The receipt

TEST_F(SalesHistoryScreensTest, APartialReturnShowsWhatCameBackAndWhatIsKept)
{
    openShift();
    const Sale sale = sell({{u"p-soap"_s, 4}, {u"p-rice"_s, 1}}); // 40.00 + 20.00
    // One soap of four comes back: 3 remain, $10.00 is refunded and the total goes from $60.00 to
    // $50.00. The rice line is untouched, so the sale counts as partly returned and can still be
    // cancelled or returned further.
    returnFirstLine(sale, 1);
    show(new TicketScreen(services, sale.id));
    ASSERT_TRUE(waitUntil([&] { return find(u"returnsBanner"_s) != nullptr; }));
    EXPECT_TRUE(shows(u"VENTA CON DEVOLUCIÓN PARCIAL"_s));
    EXPECT_TRUE(shows(u"Restante 3"_s));
    EXPECT_TRUE(shows(u"Productos que se lleva finalmente"_s));
    EXPECT_TRUE(shows(u"Jabón x3"_s));
    EXPECT_EQ(amount(u"Total original"_s), u"$60.00"_s);
    EXPECT_EQ(amount(u"Importe devuelto"_s), u"-$10.00"_s);
    EXPECT_EQ(amount(u"Total final de la venta"_s), u"$50.00"_s);
    EXPECT_EQ(amount(u"Importe reintegrado por devolución"_s), u"$10.00"_s);
    EXPECT_TRUE(find<QPushButton>(u"cancelSaleButton"_s)->isEnabled());
    EXPECT_TRUE(find<QPushButton>(u"processReturnButton"_s));
}

TEST_F(SalesHistoryScreensTest, ACancelledSaleOffersOnlyANewSale)
{
    openShift();
    const Sale sale = sell({{u"p-soap"_s, 1}});
    // Returns the only unit of the only line. With nothing left, the ticket treats the sale as
    // cancelled, though nobody used the cancel dialog.
    returnFirstLine(sale, 1);
    show(new TicketScreen(services, sale.id));
    ASSERT_TRUE(waitUntil([&] { return find(u"cancelledBanner"_s) != nullptr; }));
    EXPECT_TRUE(shows(u"PRODUCTOS DEVUELTOS POR CANCELACIÓN"_s));
    EXPECT_TRUE(shows(u"Ninguno · la venta quedó cancelada"_s));
    EXPECT_TRUE(shows(u"Devuelto completo"_s));
    EXPECT_EQ(amount(u"Reembolso de cancelación"_s), u"-$10.00"_s);
    // These buttons must not exist at all, unlike the cancel button of a sale without an open
    // shift, which is there but disabled.
    EXPECT_FALSE(find(u"printCopyButton"_s));
    EXPECT_FALSE(find(u"cancelSaleButton"_s));
    EXPECT_FALSE(find(u"processReturnButton"_s));
    EXPECT_TRUE(find(u"newSaleButton"_s));
}

TEST_F(SalesHistoryScreensTest, CreditAndDollarSalesShowTheirPayment)
{
    const Sale credit = sell({{u"p-rice"_s, 1}}, [](CheckoutRequest& r) {
        r.paymentType = u"credit"_s;
        r.clientId = u"c-1"_s;
    });
    // Rice by the kilogram: 17.5 kg of it.
    executeAndWait(u"UPDATE products SET unit = 'kg' WHERE id = 'p-rice'"_s);
    // sell() reads the product again and so sees the kg unit. The figures must agree: 17.5 kg at
    // $20.00 is $350.00, and 2000 US cents at a rate of 17500 thousandths, 17.50, give 20 * 17.50
    // = $350.00, the 35000 cents below.
    const Sale dollars = sell({{u"p-rice"_s, 17.5}}, [](CheckoutRequest& r) { // $350.00
        r.paymentType = u"dollar"_s;
        r.dollarCentsUsd = 2000;
        r.exchangeRateMillis = 17500;
        r.dollarAmountCents = 35000;
    });
    show(new TicketScreen(services, credit.id));
    ASSERT_TRUE(waitUntilEquals([&] { return amount(u"Forma de pago"_s); }, u"Crédito"_s));
    // No money changes hands in a credit sale, so the rows for payment received and change are
    // left out.
    EXPECT_TRUE(amount(u"Pago recibido"_s).isEmpty());
    EXPECT_TRUE(amount(u"Cambio"_s).isEmpty());
    EXPECT_FALSE(find<QPushButton>(u"cancelSaleButton"_s)->isEnabled()) << "no open shift";

    // Pushed on top of the credit ticket; from here on amount() reads the dollar sale's page.
    navigator->push(new TicketScreen(services, dollars.id));
    // The two leading spaces are part of the row's label, and amount() compares it exactly.
    ASSERT_TRUE(waitUntilEquals([&] { return amount(u"  USD recibidos"_s); }, u"$20.00 (TC 17.50)"_s));
    EXPECT_EQ(amount(u"Forma de pago"_s), u"Dólares"_s);
}

TEST_F(SalesHistoryScreensTest, TheCancelDialogWantsAReason)
{
    openShift();
    // Two soaps cost $20.00, split into 1000 cents in cash and 1000 by card. The dialog must
    // announce the full $20.00, while the cash movements at the end may hold only the $10.00 of
    // cash.
    const Sale sale = sell({{u"p-soap"_s, 2}}, [](CheckoutRequest& r) {
        r.paymentType = u"mixed"_s;
        r.cashAmountCents = 1000;
        r.cardAmountCents = 1000;
    });
    show(new TicketScreen(services, sale.id));
    // Waits for the button to be enabled, not just present: a click on a disabled button does
    // nothing.
    ASSERT_TRUE(waitUntil([&] {
        return find<QPushButton>(u"cancelSaleButton"_s) && find<QPushButton>(u"cancelSaleButton"_s)->isEnabled();
    }));
    QTest::mouseClick(find<QPushButton>(u"cancelSaleButton"_s), Qt::LeftButton);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = window.findChild<QWidget*>(u"cancelSaleDialog"_s)) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(u"cancelRefundLabel"_s)->text(),
              u"Se reintegrará inventario y se registrará un reembolso de $20.00."_s);
    EXPECT_TRUE(dialog->findChild<QLabel*>(u"cancelCardNoteLabel"_s));
    auto* reason = dialog->findChild<QLineEdit*>(u"cancelReasonLineEdit"_s);
    // Blanks alone don't count as a reason: Return must leave the dialog open. The wait after it
    // gives a wrong close time to happen.
    QTest::keyClicks(reason, u"   "_s);
    QTest::keyClick(reason, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(dialog->isVisible());
    // The soap was counted to the largest quantity meanwhile: its goods stay out and the cashier is told so.
    runAndWait([](Repositories& r) {
        // 999999 is the most a product's stock may hold, so putting 2 back would exceed it. The
        // cancellation still goes through; only the restocking is left out, and the message names
        // the goods.
        r.database().connection().execute(u"UPDATE product_stock SET quantity = 999999 WHERE product_id = 'p-soap'"_s);
        return true;
    });
    // The field isn't cleared here after the blanks, and the banner below must still show the
    // reason without them.
    QTest::keyClicks(reason, u"error de captura"_s);
    QTest::keyClick(reason, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find(u"cancelledBanner"_s) != nullptr; }));
    EXPECT_TRUE(shows(u"VENTA CANCELADA: error de captura"_s));
    QMessageBox* done = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (done = window.findChild<QMessageBox*>(u"cancelSaleDoneDialog"_s)) != nullptr; }));
    EXPECT_EQ(done->informativeText(),
              u"No regresó a inventario:\n• 2 de «Jabón». La existencia de «Jabón» ya está en"
              " la cantidad máxima permitida, 999,999."_s);
    done->buttons().front()->click();
    // Sums the whole table, so a movement for the card part or a repeated refund would change the
    // result.
    const qint64 refund = runAndWait([](Repositories& r) {
        return r.database().connection().scalar(u"SELECT sum(amount_cents) FROM cash_movements"_s)->toInteger();
    });
    EXPECT_EQ(refund, 1000) << "the cash part only";
}

// The return screen

TEST_F(SalesHistoryScreensTest, TheReturnScreenChecksQuantitiesAndReportsTheRefund)
{
    openShift();
    // Soap by weight here: a fraction of it comes back.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(u"UPDATE products SET unit = 'kg' WHERE id = 'p-soap'"_s);
        return true;
    });
    const Sale sale = sell({{u"p-soap"_s, 3}, {u"p-rice"_s, 2}});
    returnFirstLine(sale, 1);
    const std::vector<SaleItem> items = runAndWait([sale](Repositories& r) { return r.sales().watchItems(sale.id); });
    const QString soap = items[0].id, rice = items[1].id;
    // Passing the rice line's id preselects it: its field starts with the full 2 still returnable
    // and takes the focus. The soap line has 3 sold less 1 returned, so 2 left.
    show(new ProcessReturnScreen(services, sale, rice));
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(u"returnDetailLabel_"_s + soap) != nullptr; }));
    EXPECT_TRUE(waitUntilEquals([&] { return find<QLabel>(u"returnDetailLabel_"_s + soap)->text(); },
                                u"Vendido 3 · Ya devuelto 1 · Disponible 2"_s));
    auto* soapInput = find<QLineEdit>(u"returnQuantityLineEdit_"_s + soap);
    auto* riceInput = find<QLineEdit>(u"returnQuantityLineEdit_"_s + rice);
    EXPECT_EQ(riceInput->text(), u"2"_s) << "the preselected line starts with all it has left";
    EXPECT_TRUE(waitUntilEquals([] { return QApplication::focusWidget(); }, riceInput));

    auto* confirm = find<QPushButton>(u"confirmReturnButton"_s);
    riceInput->clear();
    // Reason and quantities are both missing now, and the reason is asked for first. The clicks
    // below mend one problem at a time, so each meets the next check: no quantity at all, then 2.5
    // where only 2 are left.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(snack(), u"Escribe un motivo para la devolución."_s);
    QTest::keyClicks(find<QLineEdit>(u"returnReasonLineEdit"_s), u"roto"_s);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(snack(), u"Captura al menos una cantidad a devolver."_s);
    QTest::keyClicks(soapInput, u"2.5"_s);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(snack(), u"Jabón: solo puedes devolver hasta 2."_s);

    soapInput->clear();
    // A comma works as the decimal separator: "1,5" is read as 1.5, and 1.5 kg at $10.00 gives the
    // $15.00 in the message.
    QTest::keyClicks(soapInput, u"1,5"_s);
    riceInput->clear();
    QTest::mouseClick(confirm, Qt::LeftButton);
    QMessageBox* done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = window.findChild<QMessageBox*>(u"returnDoneDialog"_s)) != nullptr; }));
    EXPECT_EQ(done->informativeText(),
              u"Se regresó el producto a inventario y se descontaron $15.00 del efectivo esperado en caja."_s);
    // Under its short title the sentence once stood in a column of five lines.
    const auto* doneText = done->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
    // The label searched for above carries the object name Qt itself gives a message box's
    // informative text, so the lookup depends on Qt's naming.
    EXPECT_LE(test::wrappedLines(doneText), 2) << "the dialog is " << done->width() << " wide";
    const double returned = runAndWait([soap](Repositories& r) {
        return r.database()
            .connection()
            .scalar(u"SELECT sum(quantity_returned) FROM sale_returns WHERE sale_item_id = ?"_s, {soap})
            ->toReal();
    });
    // The earlier return of 1 and this one of 1.5 add up to 2.5 of the 3 sold.
    EXPECT_DOUBLE_EQ(returned, 2.5);
    done->buttons().front()->click();
    // Closing the message also leaves the return screen, so only the root page remains.
    EXPECT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
}

// The rice sold was merged into «Arroz 1 kg», deleted since: its goods have nowhere to go. The money goes back,
// and the cashier once read "Se regresó el producto a inventario" all the same.
TEST_F(SalesHistoryScreensTest, TheReturnScreenNamesGoodsThatHadNowhereToGo)
{
    openShift();
    const Sale sale = sell({{u"p-soap"_s, 1}, {u"p-rice"_s, 2}});
    runAndWait([](Repositories& r) {
        r.database().connection().execute(
            u"INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES ('p-kept', 'K1', 'Arroz 1 kg', 2000)"_s);
        ProductRepository& products = r.products();
        // The order matters: the merge needs «Arroz 1 kg» to exist, and deleting it afterwards is
        // what leaves the sold rice without a product to return to. The kept product is read again
        // before the delete, so the delete works on the row as the merge left it.
        products.mergeProductIntoExisting(*products.getById(u"p-rice"_s), *products.getById(u"p-kept"_s));
        products.deleteProduct(*products.getById(u"p-kept"_s), u"Sin uso"_s);
        return true;
    });
    const std::vector<SaleItem> items = runAndWait([sale](Repositories& r) { return r.sales().watchItems(sale.id); });
    show(new ProcessReturnScreen(services, sale, items[1].id));
    ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(u"returnQuantityLineEdit_"_s + items[0].id) != nullptr; }));
    // Only the soap is typed, because the preselected rice line already holds its 2. The refund is
    // 1 * $10.00 + 2 * $20.00 = $50.00, and the message names only the rice, since the soap does
    // go back to stock.
    QTest::keyClicks(find<QLineEdit>(u"returnQuantityLineEdit_"_s + items[0].id), u"1"_s);
    QTest::keyClicks(find<QLineEdit>(u"returnReasonLineEdit"_s), u"roto"_s);
    QTest::mouseClick(find<QPushButton>(u"confirmReturnButton"_s), Qt::LeftButton);
    QMessageBox* done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = window.findChild<QMessageBox*>(u"returnDoneDialog"_s)) != nullptr; }));
    EXPECT_EQ(done->informativeText(),
              u"Se descontaron $50.00 del efectivo esperado en caja.\n\nNo regresó a inventario:\n• 2 de «Arroz». "
              "El producto «Arroz» se unió con otro producto que ya fue eliminado; no tiene dónde registrarse."_s);
    done->buttons().front()->click();
}

// Runs the same return once for each refused text. A parameter holds what is typed and the refusal
// the screen must show for it.
class ReturnQuantityRefusalTest : public SalesHistoryScreensTest,
                                  public testing::WithParamInterface<RefusedQuantityText>
{
};

TEST_P(ReturnQuantityRefusalTest, IsSaidUnderItsLineKeptAndNothingComesBackUntilItIsMended)
{
    openShift();
    const Sale sale = sell({{u"p-soap"_s, 3}, {u"p-rice"_s, 2}});
    const std::vector<SaleItem> items = runAndWait([sale](Repositories& r) { return r.sales().watchItems(sale.id); });
    const QString soap = items[0].id, rice = items[1].id;
    // No line is preselected, so the rice field starts empty and holds exactly the typed text.
    show(new ProcessReturnScreen(services, sale));
    ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(u"returnQuantityLineEdit_"_s + rice) != nullptr; }));
    auto* riceInput = find<QLineEdit>(u"returnQuantityLineEdit_"_s + rice);
    QTest::keyClicks(find<QLineEdit>(u"returnQuantityLineEdit_"_s + soap), u"1"_s);
    QTest::keyClicks(riceInput, GetParam().typed);
    QTest::keyClicks(find<QLineEdit>(u"returnReasonLineEdit"_s), u"roto"_s);
    // The refusal label is named after its field with "Error" added, which ties the message to the
    // line it belongs to.
    const auto* error = find<QLabel>(u"returnQuantityLineEdit_"_s + rice + u"Error"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), GetParam().refusal);

    auto* confirm = find<QPushButton>(u"confirmReturnButton"_s);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), riceInput) << "the refused quantity takes the keyboard";
    EXPECT_EQ(riceInput->text(), GetParam().typed);
    // Counts return rows over the whole table. The sale is new in this test and has no earlier
    // returns, so 0 means that nothing was stored.
    const auto returnedLines = [this] {
        return runAndWait([](Repositories& r) {
            return r.database().connection().scalar(u"SELECT count(*) FROM sale_returns"_s)->toInteger();
        });
    };
    EXPECT_EQ(returnedLines(), 0) << "not even the readable line";

    // An emptied field is no longer an error but a line that isn't returned. The next confirm
    // therefore stores just the soap, one row.
    riceInput->clear();
    EXPECT_FALSE(error->isVisible());
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return window.findChild<QMessageBox*>(u"returnDoneDialog"_s) != nullptr; }));
    EXPECT_EQ(returnedLines(), 1);
}

// The refusal for a negative quantity is worded for this screen, so it is passed in to the shared
// list of texts.
INSTANTIATE_TEST_SUITE_P(Texts, ReturnQuantityRefusalTest,
                         testing::ValuesIn(refusedQuantityTexts(u"La cantidad a devolver no puede ser negativa."_s)),
                         CaseName());

TEST_F(SalesHistoryScreensTest, TheRegisterListOffersARemoteRegisterWhileItIsLoggedIn)
{
    // The stored hash must come from the same PIN that the login request below sends, or the login
    // is refused.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(
            u"INSERT INTO users (id, name, pin_hash, role) VALUES ('remota', 'Remota', ?, 'cashier')"_s,
            {PinHash::legacyHash(u"1111"_s)});
    });
    auto* history = new SalesHistoryScreen(services);
    show(history);
    auto* registers = find<QComboBox>(u"registerComboBox"_s);
    // findData() gives -1 for a value not in the list: the remote register isn't offered before
    // its login.
    ASSERT_EQ(registers->findData(u"KV-R1"_s), -1);
    RegisterLanService& remote = services.inventoryLan().registers();
    // The request is handed straight to the service, with no network in between. The history
    // screen is already open, so its list has to pick up the new register by itself.
    const KorvelLanResponse login = remote.handle({},
                                                  {u"r-1"_s,
                                                   u"login"_s,
                                                   u"register"_s,
                                                   {{u"userId"_s, u"remota"_s},
                                                    {u"pin"_s, u"1111"_s},
                                                    {u"deviceId"_s, u"KV-R1"_s},
                                                    {u"registerName"_s, u"Caja 2"_s}}});
    ASSERT_TRUE(login.ok);
    ASSERT_TRUE(waitUntil([&] { return registers->findData(u"KV-R1"_s) >= 0; }));
    EXPECT_EQ(registers->itemText(registers->findData(u"KV-R1"_s)), u"Caja 2");
}

TEST(SalesHistoryFiltersTest, RegistersAndTheSearchKey)
{
    // The local register KV-A is also among the connected ones, under another name. It must come
    // out once and first, and as its own name is blank it gets "Caja principal". That makes 2
    // entries, not 3.
    const std::vector<ConnectedRegisterInfo> connected = {{u"KV-A"_s, u"Otra"_s}, {u"KV-B"_s, u"Caja 2"_s}};
    const auto registers = historyRegisters(u"KV-A"_s, u"  "_s, connected);
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers[0], (ConnectedRegisterInfo {u"KV-A"_s, u"Caja principal"_s}));
    SalesHistoryFilters filters {.selectedRegister = u"KV-GONE"_s, .query = u"x"_s};
    EXPECT_EQ(filters.searchFor(registers).deviceIds, (std::vector<QString> {u"KV-A"_s, u"KV-B"_s}))
        << "a register that is gone counts as none";
    // A register that is in the list narrows the search to that one id, and the list of ids stays
    // unset; the two are alternatives.
    filters.selectedRegister = u"KV-B"_s;
    EXPECT_EQ(filters.searchFor(registers).deviceId, u"KV-B"_s);
    EXPECT_EQ(filters.searchFor(registers).deviceIds, std::nullopt);
    // The label goes by calendar day, not by hours elapsed: 17 hours before 18:00 is 01:00 on the
    // same date and still "Hoy", while one day back shows its date.
    const QDateTime now(QDate(2025, 6, 10), QTime(18, 0));
    EXPECT_EQ(dayButtonLabel(std::nullopt, now), u"Todas"_s);
    EXPECT_EQ(dayButtonLabel(now.addSecs(-3600 * 17), now), u"Hoy"_s);
    EXPECT_EQ(dayButtonLabel(now.addDays(-1), now), u"09/06/2025"_s);
}

} // namespace
