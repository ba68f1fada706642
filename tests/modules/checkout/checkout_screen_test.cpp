/*
 * Plays the cashier on the checkout page with real keys and checks what the page shows, stores,
 * prints and returns. The fixture runs the repositories on a worker thread, and tests seed and
 * read the database through it with onWorker(). A test makes a ticket, sets the fixture's
 * settings, opens the page, waits for the focus, types, and then waits for an entry in the list of
 * results. The page receives its settings as callbacks that read the fixture's fields on each
 * call, so a test can change one while the page is open. Printing ends in a promise that the test
 * can hold back, fail or fulfil.
 */
#include "database/korvel_database.h"
#include "korvel_register_shared/entry_bounds.h"
#include "modules/checkout/presentation/checkout_screen.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repositories.h"
#include "repositories/repository_runner.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"
#include "shared/widgets/shortcut_registry.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** The database on its worker thread, as the application runs it, with one open ticket. */
class CheckoutScreenTest : public testing::Test
{
protected:
    CheckoutScreenTest()
    {
        // Table changes reported by the database are passed to the worker, which publishes them.
        database.setChangeListener([this](const TableChanges& changes) { worker.publish(changes); });
        // The same user and device that open() gives the page.
        runner.setActingProvider([] { return ActingParty {u"u-1"_s, u"KV-TEST"_s}; });
    }

    ~CheckoutScreenTest() override
    {
        // The page goes first because it holds pointers to the runner and the shortcuts. The
        // database is closed by the function given to the worker's stop, after the read pool has
        // been stopped.
        screen.reset();
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    // Blocks the test until the worker has run the function, so a test can seed and go straight
    // on. The function must return a value, since QFuture<void> has no result(); callers with
    // nothing to report return 0.
    template <typename Fn> auto onWorker(Fn fn)
    {
        QFuture future = runner.run(std::move(fn)).future();
        future.waitForFinished();
        return future.result();
    }

    /** A ticket holding @p quantity of a product priced @p priceCents (a new product for each ticket). */
    void openTicket(qint64 priceCents, double quantity = 1)
    {
        // The first product of a test is "p1", a name that the stock refusal test relies on.
        const QString productId = u"p%1"_s.arg(++products);
        ticketId = onWorker([priceCents, quantity, productId](Repositories& r) {
            SqlConnection& db = r.database().connection();
            db.insert(ProductsTable(),
                      ProductsCompanion::insert(productId, u"7501"_s + productId, u"Leche"_s, priceCents));
            // The stock of 100 covers the quantities the tests put on a ticket; a test that wants
            // a refusal lowers it afterwards.
            db.execute(u"INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, 100)"_s,
                       {QString(u"s-"_s + productId), productId});
            const Ticket ticket = r.tickets().create(u"KV-TEST"_s, u"u-1"_s);
            // Read back from the table because addProduct() takes the whole product, not its id.
            const Product product = *db.selectOne<ProductsTable>(u"SELECT * FROM products WHERE id = ?"_s, {productId});
            r.tickets().addProduct(ticket.id, product, quantity);
            return ticket.id;
        });
    }

    // Call it after openTicket() and after setting registerId, since both ids are handed to the
    // page when it is built. By default it waits for an amount above zero, so a ticket worth
    // nothing must pass false. A failed ASSERT in here ends only this function, not the test that
    // called it.
    void open(bool waitForAmount = true)
    {
        CheckoutServices services;
        services.db = &runner;
        services.shortcuts = &shortcuts;
        // Reads the field on each call, not once at opening: the arrows test sets and removes the
        // rate while the page is showing.
        services.exchangeRate = [this] { return exchangeRate; };
        services.autoRounding = [this] { return rounding; };
        services.printerSettings = [this] {
            // Stands for settings that cannot be read; an empty message means that reading works.
            if (!printerSettingsFailure.isEmpty())
                throw KorvelError(printerSettingsFailure);
            return PrinterSettings {}.copyWith({.enabled = printingEnabled, .printerId = chosenPrinter});
        };
        services.printSale = [this](const QString& saleId, const SalePrintOptions& options) {
            printed.append({saleId, options});
            // Each print gets a new promise, so answerPrint() always settles the latest one.
            print = std::make_shared<QPromise<void>>();
            print->start();
            QFuture<void> future = print->future();
            // Unless the test holds the print, the future is already finished when the page
            // receives it.
            if (!holdPrint)
                answerPrint();
            return future;
        };
        services.currentUserId = [] { return u"u-1"_s; };
        services.deviceId = u"KV-TEST"_s;
        screen = std::make_unique<CheckoutScreen>(services, registerId, ticketId);
        // The page is the context of its own connection, so the link ends with it. The results
        // live in the fixture and outlast the page, which lets a test open a second page and count
        // on.
        QObject::connect(screen.get(), &CheckoutScreen::finished, screen.get(),
                         [this](const std::optional<CheckoutResult>& value) { results.append(value); });
        screen->resize(900, 700);
        screen->show();
        // Keys are sent to the application's focus widget, and there is one only while a window of
        // the application is active.
        QApplication::setActiveWindow(screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        if (waitForAmount) {
            ASSERT_TRUE(test::waitUntil([this] { return screen->amountToCharge() > 0; }))
                << "the amount to charge never arrived";
        }
    }

    /** The print server answers the last print: printed, or failed with printFailure. */
    void answerPrint()
    {
        // The exception has to be set before finish(), because a finished promise accepts no more
        // results. A null failure means that the ticket was printed.
        if (printFailure)
            print->setException(printFailure);
        print->finish();
    }

    // Gives null when the page has no input of that name.
    QLineEdit* input(const char* name) { return screen->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    /** Waits for the keyboard focus to reach the input named @p name. */
    testing::AssertionResult focusReaches(const char* name)
    {
        // A missing input fails at once with its name instead of using up the waiting time.
        QWidget* target = input(name);
        if (!target)
            return testing::AssertionFailure() << "no input named " << name;
        return test::waitUntilEquals([] { return QApplication::focusWidget(); }, target);
    }
    // A missing label and a hidden one both give an empty string, so comparing with QString()
    // checks that the line is not shown.
    QString line(const char* name)
    {
        const QLabel* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return label && !label->isHidden() ? label->text() : QString();
    }
    // Looks only at the F1 button, so tests that need the key itself refused press it as well.
    bool confirmable() { return screen->findChild<QPushButton*>(u"closeAndPrintButton"_s)->isEnabled(); }
    // Goes to whatever holds the focus, so tests wait with focusReaches() before the first key.
    void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    qint64 sales()
    {
        return onWorker([](Repositories& r) {
            return r.database().connection().scalar(u"SELECT count(*) FROM sales"_s)->toInteger();
        });
    }

    test::TempFolder folder;
    // The order of these members matters. The read pool is built from the worker and the database,
    // and the runner from the worker, the pool and the repositories, so each must be declared
    // after what it uses; destruction then runs the other way.
    KorvelDatabase database {[this] { return folder.filePath(u"korvel_pos.sqlite"_s); }};
    DatabaseWorker worker;
    ReadPool reads {worker, database};
    Repositories repositories {RepositoryContext {.database = database}};
    RepositoryRunner runner {worker, reads, repositories};
    ShortcutRegistry shortcuts;
    std::unique_ptr<CheckoutScreen> screen;
    QString ticketId;
    /** The shift the sale is stored on. */
    QString registerId = u"r-1"_s;
    int products = 0;
    // Empty means that no rate is set, and then the page does not offer dollars.
    std::optional<double> exchangeRate;
    bool printingEnabled = false;
    /** The printer chosen in the settings, when one is. */
    std::optional<QString> chosenPrinter = u"termica"_s;
    /** Reading the printer settings fails with this message, when set. */
    QString printerSettingsFailure;
    // Both roundings start switched off, so the amounts in the tests equal the ticket's price. The
    // tests about rounding set their own.
    AutoRoundingConfig rounding {false, false};
    std::exception_ptr printFailure;
    /** The print server holds each print until answerPrint(). */
    bool holdPrint = false;
    std::shared_ptr<QPromise<void>> print;
    // The sale's id with the options of each print, in the order the page asked for them.
    QList<std::pair<QString, SalePrintOptions>> printed;
    // One entry for each finish. An empty optional is a page left without a sale, while an empty
    // list means that no page has finished yet.
    QList<std::optional<CheckoutResult>> results;
};

} // namespace

TEST_F(CheckoutScreenTest, CashWithChangeStoresOneSaleEvenWhenF1IsPressedTwice)
{
    openTicket(15000);
    open();
    EXPECT_EQ(screen->findChild<QLabel*>(u"totalToChargeLabel"_s)->text(), u"Total a cobrar: $150.00"_s);
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    type(u"120"_s);
    EXPECT_EQ(line("cashStatusLabel"), u"Falta $30.00"_s);
    EXPECT_FALSE(confirmable());
    // With $30 missing the key must do nothing, not even move the focus. The 0 typed next
    // therefore turns 120 into 1200, and 1,200 less 150 gives the change of $1,050.00.
    key(Qt::Key_F1);
    type(u"0"_s);
    EXPECT_EQ(line("cashStatusLabel"), u"Cambio: $1,050.00"_s);
    input("cashReceivedInput")->setText(u"200"_s);
    EXPECT_EQ(line("cashStatusLabel"), u"Cambio: $50.00"_s);
    // The second press follows at once, before the test waits for any result. One result and one
    // stored sale show that it was ignored.
    key(Qt::Key_F1);
    key(Qt::Key_F1);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    ASSERT_TRUE(results[0].has_value());
    // The tendered amount is all the cash handed over, $200, not the $150 charged.
    EXPECT_EQ(results[0]->tenderedCents, 20000);
    EXPECT_EQ(results[0]->changeCents, 5000);
    EXPECT_EQ(sales(), 1);
    EXPECT_TRUE(printed.isEmpty()) << "printing is switched off";
}

TEST_F(CheckoutScreenTest, PageKeysWinOverTheWindowsAndHeldArrowsReachTheInput)
{
    openTicket(10000);
    open();
    int windowF1 = 0;
    QWidget* window = screen.get();
    // The same key is bound again for the whole window; the counter must stay at zero when the
    // page handles F1 itself.
    shortcuts.bind(Qt::Key_F1, ShortcutScope::Window, window, u"Ventana: Ventas"_s, [&] {
        ++windowF1;
        return true;
    });
    ASSERT_TRUE(focusReaches("cashReceivedInput"));

    // A held arrow: the key-down steps, its repeats move the cursor in the new form's input.
    key(Qt::Key_Left);
    EXPECT_EQ(screen->selectedType(), u"other"_s);
    QLineEdit* method = input("otherLabelInput");
    ASSERT_TRUE(focusReaches("otherLabelInput"));
    method->setText(u"Vale"_s);
    // The last argument marks the event as an auto-repeat, which is why it is built by hand:
    // QTest::keyClick sends a fresh press and release.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(method, &repeat);
    EXPECT_EQ(screen->selectedType(), u"other"_s);
    // "Vale" has four letters and setText() leaves the cursor after the last one, so one repeated
    // Left puts it at 3.
    EXPECT_EQ(method->cursorPosition(), 3);
    // A fresh press changes the payment type even with the cursor inside a text; only the repeats
    // belong to the input.
    key(Qt::Key_Right);
    EXPECT_EQ(screen->selectedType(), u"cash"_s);
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    type(u"100"_s);

    key(Qt::Key_F1);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    EXPECT_EQ(windowF1, 0) << "the page's F1 goes first";
}

TEST_F(CheckoutScreenTest, ExactCashIsValidWithZeroChange)
{
    openTicket(15000);
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    type(u"150"_s);
    // Exact cash still gets a status line with zero change, so the cashier sees that the amount
    // was accepted.
    EXPECT_EQ(line("cashStatusLabel"), u"Cambio: $0.00"_s);
    key(Qt::Key_F2);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    EXPECT_EQ(results[0]->tenderedCents, 15000);
    EXPECT_EQ(results[0]->changeCents, 0);
}

// Cash of 2^63-1 cents once handed back change beyond any drawer; "1,000.50" or "$2,500" once greyed F1/F2
// without a word, and the card part of a mixed payment went uncounted: each amount the page cannot read says
// why under its own field, and cannot be charged.
struct RefusedAmountRow
{
    const char* name;
    // The object name of the field. Its beginning decides which payment type the test selects, and
    // the name followed by "Error" is the label that shows the refusal.
    const char* input;
    QString text;
    QString refusal;
};

class CheckoutRefusedAmounts : public CheckoutScreenTest, public testing::WithParamInterface<RefusedAmountRow>
{
};

TEST_P(CheckoutRefusedAmounts, SayWhyUnderTheirFieldAndCannotBeCharged)
{
    const RefusedAmountRow& row = GetParam();
    // Without a rate dollars are not offered, so the dollar rows could not reach their type. It is
    // set for the other rows too, where it changes nothing.
    exchangeRate = 17.5;
    openTicket(10000);
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    const QString name = QString::fromUtf8(row.input);
    if (name.startsWith(u"mixed"_s)) {
        // The types run cash, card, mixed, so two steps to the right are needed.
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        ASSERT_EQ(screen->selectedType(), u"mixed"_s);
        // Enough cash for the whole total: only the refused field stands in the way.
        input("mixedCashInput")->setText(u"100"_s);
    } else if (name.startsWith(u"dollars"_s)) {
        // One step left of cash wraps to the last type offered, which is dollars when there is a
        // rate and no client.
        key(Qt::Key_Left);
        ASSERT_EQ(screen->selectedType(), u"dollar"_s);
    }
    QLineEdit* field = input(row.input);
    field->setFocus();
    // The typed text must replace what is there: in the mixed cash row the field already holds the
    // 100 set above.
    field->selectAll();
    type(row.text);

    auto* error = screen->findChild<QLabel*>(name + u"Error"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), row.refusal);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(confirmable());
    // The button being disabled does not prove that the shortcut is, so the key is tried as well.
    key(Qt::Key_F2);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(sales(), 0);
}

// Shared by two rows: one is far past the limit and the other, 100000000000.01, exceeds it by a
// single cent.
const QString tooLarge = u"El importe máximo permitido es $100,000,000,000.00."_s;

// Each row pairs a field with a text it must refuse. "2,500" gets a message of its own because the
// comma could mean 2500 or 2.50, so the refusal spells out both ways of writing it.
INSTANTIATE_TEST_SUITE_P(
    Checkout, CheckoutRefusedAmounts,
    testing::Values(RefusedAmountRow {"CashPastTheLargest", "cashReceivedInput", u"92233720368547758.07"_s, tooLarge},
                    RefusedAmountRow {"CashWithThousandsAndCents", "cashReceivedInput", u"1,000.50"_s,
                                      EntryBounds::unreadableAmountMessage()},
                    RefusedAmountRow {"CashWithAPesoSign", "cashReceivedInput", u"$2,500"_s,
                                      EntryBounds::unreadableAmountMessage()},
                    RefusedAmountRow {"CashWithACommaThousands", "cashReceivedInput", u"2,500"_s,
                                      u"Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal)."_s},
                    RefusedAmountRow {"MixedCashPastTheLargest", "mixedCashInput", u"100000000000.01"_s, tooLarge},
                    RefusedAmountRow {"MixedCardWithThousandsAndCents", "mixedCardInput", u"1,000.50"_s,
                                      EntryBounds::unreadableAmountMessage()},
                    RefusedAmountRow {"MixedCardBelowZero", "mixedCardInput", u"-20"_s,
                                      EntryBounds::negativeAmountMessage()},
                    RefusedAmountRow {"MixedDollarsWithAThirdDecimal", "mixedDollarsInput", u"1.005"_s,
                                      EntryBounds::tooManyDecimalsMessage()},
                    RefusedAmountRow {"DollarsWithAPesoSign", "dollarsReceivedInput", u"$20"_s,
                                      EntryBounds::unreadableAmountMessage()}),
    test::CaseName());

TEST_F(CheckoutScreenTest, MixedPaymentLinesFollowEachKeystroke)
{
    openTicket(10000);
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(screen->selectedType(), u"mixed"_s);
    ASSERT_TRUE(focusReaches("mixedCashInput"));
    // The total is $100. A card part of 60 leaves 40 to cover, cash of 30 then leaves 10 missing,
    // and cash of 50 gives 10 back.
    input("mixedCardInput")->setText(u"60"_s);
    EXPECT_EQ(line("mixedHintLabel"), u"Falta cubrir $40.00"_s);
    type(u"30"_s);
    EXPECT_EQ(line("mixedStatusLabel"), u"Falta $10.00 en efectivo."_s);
    EXPECT_FALSE(confirmable());
    input("mixedCashInput")->setText(u"50"_s);
    EXPECT_EQ(line("mixedStatusLabel"), u"Cambio: $10.00"_s);
    EXPECT_TRUE(confirmable());
    // The card alone now covers the total, and the 5 in cash on top of it must block the charge
    // instead of coming back as change.
    input("mixedCardInput")->setText(u"100"_s);
    input("mixedCashInput")->setText(u"5"_s);
    EXPECT_FALSE(confirmable());
    // Card and dollars may not exceed the total, since change is given only against cash. The
    // status names the excess and the hint about what is left to cover disappears.
    input("mixedCardInput")->setText(u"120"_s);
    EXPECT_EQ(line("mixedStatusLabel"), u"Tarjeta y dólares suman $120.00, más que el total de $100.00."_s);
    EXPECT_EQ(line("mixedHintLabel"), QString());
}

TEST_F(CheckoutScreenTest, ArrowsWrapAndDollarsNeedARate)
{
    openTicket(10000);
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    // The list without a rate and without a client: neither dollars nor credit is in it.
    EXPECT_EQ(screen->offeredTypes(), (QStringList {u"cash"_s, u"card"_s, u"mixed"_s, u"other"_s}));
    key(Qt::Key_Left);
    EXPECT_EQ(screen->selectedType(), u"other"_s);
    ASSERT_TRUE(focusReaches("otherLabelInput"));
    key(Qt::Key_Right);
    EXPECT_EQ(screen->selectedType(), u"cash"_s);

    // Set with the page open. The next arrow already counts dollars as the last type, so Left from
    // cash lands on it.
    exchangeRate = 17.5;
    key(Qt::Key_Left);
    EXPECT_EQ(screen->selectedType(), u"dollar"_s);
    ASSERT_TRUE(focusReaches("dollarsReceivedInput"));
    type(u"10"_s);
    // 10 dollars at 17.50 are $175.00, and the ticket of $100 leaves $75.00 of change.
    EXPECT_EQ(line("dollarEquivalentLabel"), u"Equivale a $175.00 (TC 17.50)"_s);
    EXPECT_EQ(line("dollarStatusLabel"), u"Cambio: $75.00"_s);
    EXPECT_FALSE(screen->offeredTypes().contains(u"credit"_s)) << "credit needs a loaded client";

    // The rate goes away: "dollar" stays selected but invalid, and the arrows count from the first type.
    exchangeRate.reset();
    // Changing the fixture's field tells the page nothing by itself; the new text makes it work
    // out the payment again.
    input("dollarsReceivedInput")->setText(u"20"_s);
    EXPECT_EQ(screen->selectedType(), u"dollar"_s);
    EXPECT_FALSE(confirmable());
    key(Qt::Key_Left);
    EXPECT_EQ(screen->selectedType(), u"other"_s);
}

struct PrintOutcomeRow
{
    const char* name;
    // Null when the print succeeds.
    std::exception_ptr failure;
    /** The notice, with %1 for the sale's folio. */
    QString notice;
    bool error;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. It makes a failing case show its name instead of the raw bytes of the row.
void PrintTo(const PrintOutcomeRow& row, std::ostream* out)
{
    *out << row.name;
}

class CheckoutPrintOutcomeTest : public CheckoutScreenTest, public testing::WithParamInterface<PrintOutcomeRow>
{
};

TEST_P(CheckoutPrintOutcomeTest, TheTillIsFreeOnceTheSaleIsStoredAndThePrintAnswersLaterAsANotice)
{
    openTicket(10000);
    printingEnabled = true;
    // The print stays unanswered until the test calls answerPrint(), so everything checked before
    // that happens without the printer.
    holdPrint = true;
    printFailure = GetParam().failure;
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    type(u"100"_s);
    key(Qt::Key_F1);
    // The page closes with its result while the print server still holds the ticket.
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    EXPECT_TRUE(results[0].has_value());
    EXPECT_EQ(sales(), 1);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].second.paidCents, 10000);
    // The fixture still owns the page after it has finished, so its notices can be read while the
    // print is pending.
    SnackBar* notices = SnackBar::of(screen.get());
    EXPECT_EQ(notices->currentMessage(), QString()) << "nothing is said before the printer answers";

    answerPrint();
    // The folio is assigned when the sale is stored, so the expected notice can be completed only
    // now.
    const QString folio = onWorker(
        [](Repositories& r) { return r.database().connection().scalar(u"SELECT folio FROM sales"_s)->toText(); });
    ASSERT_TRUE(test::waitUntil([&] { return !notices->currentMessage().isEmpty(); }));
    EXPECT_EQ(notices->currentMessage(), GetParam().notice.arg(folio));
    EXPECT_EQ(notices->currentIsError(), GetParam().error);
    // The late answer from the printer must not make the page finish a second time.
    EXPECT_EQ(results.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckoutPrintOutcomeTest,
    testing::Values(
        PrintOutcomeRow {"Printed", nullptr, u"Ticket %1 impreso."_s, false},
        PrintOutcomeRow {"NotPrinted",
                         std::make_exception_ptr(ThermalPrinterException(u"La impresora USB no está disponible."_s)),
                         u"Venta guardada; ticket no impreso (folio %1): La impresora USB no está disponible."_s, true},
        // Never "not printed" for a ticket that may be in the printer: the cashier would print it twice.
        PrintOutcomeRow {"MayHavePrinted",
                         std::make_exception_ptr(PrintMayHavePrinted(u"Puede que se haya impreso: revísala."_s)),
                         u"Venta guardada (folio %1). Puede que se haya impreso: revísala."_s, true}),
    [](const testing::TestParamInfo<PrintOutcomeRow>& row) { return std::string(row.param.name); });

// The failure comes from the settings callback and not from the print itself, yet the cashier gets
// the same kind of notice, marked as an error and with the folio.
TEST_F(CheckoutScreenTest, PrinterSettingsThatCannotBeReadLeaveTheStoredSaleDoneAndSayTheTicketWasNotPrinted)
{
    openTicket(10000);
    printerSettingsFailure = u"No se pudo leer la configuración de la impresora."_s;
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    type(u"100"_s);
    key(Qt::Key_F1);
    // The sale is stored: the page must close with it, never stay open on a ticket that is gone.
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(sales(), 1);
    const QString folio = onWorker(
        [](Repositories& r) { return r.database().connection().scalar(u"SELECT folio FROM sales"_s)->toText(); });
    SnackBar* notices = SnackBar::of(screen.get());
    // Read without waiting: the notice has to be up by the time the result has arrived, because no
    // printer answer will follow.
    EXPECT_EQ(notices->currentMessage(),
              u"Venta guardada; ticket no impreso (folio %1): No se pudo leer la configuración de la impresora."_s.arg(
                  folio));
    EXPECT_TRUE(notices->currentIsError());
}

struct NoTicketRow
{
    const char* name;
    // Empty when no printer has been chosen in the settings.
    std::optional<QString> chosenPrinter;
    bool printingEnabled;
    /** The notice, with %1 for the sale's folio. */
    QString notice;
};

void PrintTo(const NoTicketRow& row, std::ostream* out)
{
    *out << row.name;
}

class CheckoutWithoutPrintingTest : public CheckoutScreenTest, public testing::WithParamInterface<NoTicketRow>
{
};

// F1 asks for a ticket: on a register that prints none the cashier is told so and where to set it up,
// and the sale closes as it would have.
TEST_P(CheckoutWithoutPrintingTest, F1SaysTheSaleIsStoredWithoutATicketAndWhereToSetThePrinter)
{
    // The ticket costs $100 and $150 is handed over, so the test also shows that the change of $50
    // still comes back in the result when no ticket is printed.
    openTicket(10000);
    chosenPrinter = GetParam().chosenPrinter;
    printingEnabled = GetParam().printingEnabled;
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    type(u"150"_s);
    key(Qt::Key_F1);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0]->tenderedCents, 15000);
    EXPECT_EQ(results[0]->changeCents, 5000);
    EXPECT_EQ(sales(), 1);
    EXPECT_TRUE(printed.isEmpty());
    const QString folio = onWorker(
        [](Repositories& r) { return r.database().connection().scalar(u"SELECT folio FROM sales"_s)->toText(); });
    EXPECT_EQ(SnackBar::of(screen.get())->currentMessage(), GetParam().notice.arg(folio));
    EXPECT_FALSE(SnackBar::of(screen.get())->currentIsError()) << "nothing failed: a later failure goes first";
}

// The first row has no printer and printing switched off as well; the notice names the missing
// printer, so that reason takes precedence over the switch.
INSTANTIATE_TEST_SUITE_P(
    Settings, CheckoutWithoutPrintingTest,
    testing::Values(NoTicketRow {"NoPrinterChosen", std::nullopt, false,
                                 u"Venta guardada; ticket no impreso (folio %1): No hay impresora elegida; elígela y "
                                 u"activa la impresión en Configuración → Impresora."_s},
                    NoTicketRow {"PrintingSwitchedOff", u"termica"_s, false,
                                 u"Venta guardada; ticket no impreso (folio %1): La impresión de tickets está "
                                 u"desactivada; actívala en Configuración → Impresora."_s}),
    [](const testing::TestParamInfo<NoTicketRow>& row) { return std::string(row.param.name); });

TEST_F(CheckoutScreenTest, F2StoresWithoutPrintingAndEscLeavesWithoutResult)
{
    openTicket(10000);
    printingEnabled = true;
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    key(Qt::Key_Escape);
    // Escape finishes the page with an empty result instead of staying silent, so whoever opened
    // the page learns that it has gone.
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    EXPECT_FALSE(results[0].has_value());
    EXPECT_EQ(sales(), 0);
}

TEST_F(CheckoutScreenTest, ClosedFromOutsideItLeavesOnceWithoutResult)
{
    // The navigator's Escape or a back button closes the page without going through its own keys.
    openTicket(10000);
    open();
    EXPECT_TRUE(screen->close());
    // Checked without waiting, since the result has to be there as soon as close() returns.
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].has_value());
    // Showing and closing the same page again would finish it a second time if it did not remember
    // that it already had.
    screen->show();
    EXPECT_TRUE(screen->close());
    EXPECT_EQ(results.size(), 1) << "finished is emitted once";
    EXPECT_EQ(sales(), 0);
}

TEST_F(CheckoutScreenTest, CardPaymentWithoutTicketPrintsNothing)
{
    openTicket(10000);
    printingEnabled = true;
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    key(Qt::Key_Right);
    EXPECT_EQ(screen->selectedType(), u"card"_s);
    // The key is sent to the page itself, so the test does not depend on which widget has the
    // focus in the card form.
    QTest::keyClick(screen.get(), Qt::Key_F2);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    // A card payment hands over no cash, so the amount is absent rather than zero.
    EXPECT_EQ(results[0]->tenderedCents, std::nullopt);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(sales(), 1);
}

TEST_F(CheckoutScreenTest, MembershipDiscountAndCreditForALoadedClient)
{
    openTicket(10000);
    onWorker([ticket = ticketId](Repositories& r) {
        ClientsCompanion client = ClientsCompanion::insert(u"c1"_s, u"Doña Rosa"_s);
        // 1000 basis points are 10%, so $10.00 come off the $100.00 and $90.00 are charged.
        client.discountBps = 1000;
        r.database().connection().insert(ClientsTable(), client);
        const QDateTime now = QDateTime::currentDateTime();
        // The membership started yesterday and ends in thirty days, so it is in force during the
        // test.
        r.database().connection().insert(
            MembershipsTable(),
            MembershipsCompanion::insert(u"m1"_s, u"c1"_s, u"Oro"_s, now.addDays(-1), now.addDays(30)));
        r.tickets().setClient(ticket, u"c1"_s);
        return 0;
    });
    open();
    // open() is satisfied by any amount above zero, so the discounted one is awaited here before
    // the lines are read.
    ASSERT_TRUE(test::waitUntilEquals([this] { return screen->amountToCharge(); }, 9000));
    EXPECT_EQ(line("membershipDiscountLabel"), u"Descuento membresía (10%): -$10.00"_s);
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    // With a client on the ticket credit becomes the last type offered, and Left from cash wraps
    // to it.
    key(Qt::Key_Left);
    EXPECT_EQ(screen->selectedType(), u"credit"_s);
    EXPECT_EQ(line("creditNoteLabel"),
              u"La venta se cargará a la cuenta de Doña Rosa. No aumenta el efectivo hasta registrar un abono."_s);
    // No cash comes in: the line is the theme's warning, readable on both pages, not a small grey note.
    EXPECT_EQ(screen->findChild<QLabel*>(u"creditNoteLabel"_s)->property("role").toString(), u"warning"_s);
    // Credit can be confirmed without typing an amount.
    EXPECT_TRUE(confirmable());
}

TEST_F(CheckoutScreenTest, StockRefusalIsShownUnchangedAndTheScreenStays)
{
    // Two pieces go on the ticket while there are 100 in stock; the stock is then cut to one, so
    // the refusal comes only when the sale is stored.
    openTicket(10000, 2);
    onWorker([](Repositories& r) {
        r.database().connection().execute(u"UPDATE product_stock SET quantity = 1 WHERE product_id = 'p1'"_s);
        return 0;
    });
    open();
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    // $500 more than covers the total of $200, so the amount cannot be what stops the sale.
    type(u"500"_s);
    key(Qt::Key_F2);
    ASSERT_TRUE(test::waitUntil([this] { return !SnackBar::of(screen.get())->currentMessage().isEmpty(); }));
    // The reason for the refusal must reach the cashier as it is, without the general "could not
    // complete" wording in front.
    EXPECT_FALSE(SnackBar::of(screen.get())->currentMessage().startsWith(u"No se pudo completar el cobro"_s))
        << SnackBar::of(screen.get())->currentMessage().toStdString();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(sales(), 0);
    // The typed cash stays in the field, so the cashier can try again after correcting the ticket.
    EXPECT_EQ(input("cashReceivedInput")->text(), u"500"_s);
}

TEST_F(CheckoutScreenTest, NothingToChargeCannotBeConfirmed)
{
    openTicket(0);
    // A client on the ticket shows when the page has read it (credit is offered), so the zero below is
    // the ticket's own and not the amount of a page still waiting for its read.
    onWorker([ticket = ticketId](Repositories& r) {
        r.database().connection().insert(ClientsTable(), ClientsCompanion::insert(u"c1"_s, u"Doña Rosa"_s));
        r.tickets().setClient(ticket, u"c1"_s);
        return 0;
    });
    // The default wait for an amount above zero would never end here.
    open(false);
    ASSERT_TRUE(test::waitUntil([this] { return screen->offeredTypes().contains(u"credit"_s); }));
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    // Card needs no typed amount, so the zero total is the only thing left that can refuse the
    // charge.
    key(Qt::Key_Right);
    EXPECT_EQ(screen->selectedType(), u"card"_s);
    EXPECT_EQ(screen->amountToCharge(), 0);
    QTest::keyClick(screen.get(), Qt::Key_F2);
    // The worker answers in order: a sale the key had started would be stored before this count.
    EXPECT_EQ(sales(), 0);
    EXPECT_TRUE(results.isEmpty());
    // The refusal says why: once it said nothing at all.
    EXPECT_EQ(SnackBar::of(screen.get())->currentMessage(), CheckoutScreen::zeroTotalMessage());
}

// One item at $0.30 once showed a total of $0.00 that could not be charged: a positive total rounds up.
TEST_F(CheckoutScreenTest, ATotalOfAFewCentsIsChargedAsHalfAPeso)
{
    // The default configuration rounds sales, unlike the one the fixture starts with: 30 cents are
    // charged as 50.
    rounding = AutoRoundingConfig {};
    openTicket(30);
    open();
    ASSERT_TRUE(test::waitUntilEquals([this] { return screen->amountToCharge(); }, 50));
    ASSERT_TRUE(focusReaches("cashReceivedInput"));
    key(Qt::Key_Right);
    QTest::keyClick(screen.get(), Qt::Key_F2);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    EXPECT_EQ(sales(), 1);
}

// A rate of 17.2345 once showed "Equivale a $344.69 (TC 17.23)" and "Cambio: $307.69" for US$20 while the sale
// stored $307.70 and the drawer expected a cent less than it held; at 18.1234 a payment the page called exact
// was refused at F1. The page, the stored sale, the ticket and the drawer now take the dollars at one rate.
struct DollarRow
{
    const char* name;
    /** The rate as the settings hold it: a fourth decimal only in settings stored before it was refused. */
    double rate;
    /** The rate the page names. */
    QString rateShown;
};

// Runs each rate with each dollar amount, with rounding on and off. The helpers read the same
// change from three places: the page, the stored sale and the drawer.
class CheckoutDollarChange
    : public CheckoutScreenTest,
      public testing::WithParamInterface<std::tuple<DollarRow, const char* /* usd */, bool /* rounding */>>
{
protected:
    // What the shift's drawer should hold, in cents. The test reads it before and after the
    // payment and compares the difference with the change.
    qint64 expectedCash()
    {
        return onWorker([id = registerId](Repositories& r) { return r.cashRegisters().expectedCash(id); });
    }

    /** The stored sale of the last result: its tendered and change. */
    std::pair<std::optional<qint64>, std::optional<qint64>> storedChange()
    {
        // Needs at least one result that carries a sale. With two pages in one test it reads the
        // sale of the second.
        return onWorker([id = results.last()->saleId](Repositories& r) {
            const Sale sale
                = *r.database().connection().selectOne<SalesTable>(u"SELECT * FROM sales WHERE id = ?"_s, {id});
            return std::pair {sale.tenderedCents, sale.changeCents};
        });
    }

    /** Pays the open ticket with the typed dollars: the pesos and the change the page shows, in cents. */
    std::pair<qint64, qint64> payInDollars(const QString& usd, const QString& rateShown)
    {
        // Fills in the form but stops short of F1, so the caller can read the drawer first and
        // confirm afterwards.
        open();
        key(Qt::Key_Left);
        EXPECT_EQ(screen->selectedType(), u"dollar"_s);
        EXPECT_TRUE(focusReaches("dollarsReceivedInput"));
        type(usd);
        const QString equivalent = line("dollarEquivalentLabel");
        // Captures the pesos and the rate as shown. The whole line has to match, so a change in
        // its wording fails here with the text printed.
        static const QRegularExpression pattern(u"^Equivale a \\$([0-9,]+\\.[0-9]{2}) \\(TC ([0-9.]+)\\)$"_s);
        const QRegularExpressionMatch parts = pattern.match(equivalent);
        EXPECT_TRUE(parts.hasMatch()) << equivalent.toStdString();
        EXPECT_EQ(parts.captured(2), rateShown);
        const qint64 pesos = centsOf(parts.captured(1));
        // The line holds up to its own arithmetic: the dollars times the rate it names.
        const qint64 usdCents = centsOf(usd);
        const QStringList rateParts = rateShown.split(u'.');
        // The rate in thousandths, padded on the right: "17.50" becomes 17 * 1000 + 500 = 17500
        // and "17.235" becomes 17235.
        const qint64 millis = rateParts[0].toLongLong() * 1000 + rateParts[1].leftJustified(3, u'0').toLongLong();
        // Integer arithmetic, rounded half up. For 20 dollars at 17.235 it is (2000 * 17235 + 500)
        // / 1000 = 34470, shown as $344.70.
        EXPECT_EQ(pesos, (usdCents * millis + 500) / 1000) << equivalent.toStdString();
        const QString status = line("dollarStatusLabel");
        EXPECT_TRUE(status.startsWith(u"Cambio: $"_s)) << status.toStdString();
        return {pesos, centsOf(status.mid(QStringLiteral("Cambio: $").size()))};
    }

    // Reads an amount without going through floating point: "1,050.00" gives 105000 and "20" gives
    // 2000. It expects at most two decimals, because the padding does not cut a longer fraction.
    static qint64 centsOf(QString text)
    {
        text.remove(u',');
        const QStringList parts = text.split(u'.');
        return parts[0].toLongLong() * 100 + (parts.size() > 1 ? parts[1].leftJustified(2, u'0').toLongLong() : 0);
    }
};

TEST_P(CheckoutDollarChange, TheChangeShownIsTheChangeStoredPrintedAndTakenFromTheDrawer)
{
    const auto& [row, usdText, roundingOn] = GetParam();
    const QString usd = QString::fromUtf8(usdText);
    exchangeRate = row.rate;
    // The second flag is the rounding of sales, the one that this test switches.
    rounding = AutoRoundingConfig {false, roundingOn};
    printingEnabled = true;
    // The drawer can be compared only on a real shift, so one is opened with 100000 cents. Its id
    // must be in place before the page opens, because the page receives it then.
    registerId = onWorker([](Repositories& r) { return r.cashRegisters().open(u"KV-TEST"_s, 100000, u"u-1"_s).id; });

    // A ticket of $12.37, charged as $12.50 when the sales rounding is on.
    openTicket(1237);
    const auto [pesos, shownChange] = payInDollars(usd, row.rateShown);
    const qint64 before = expectedCash();
    key(Qt::Key_F1);
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 1));
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(storedChange(), std::pair(std::optional(pesos), std::optional(shownChange)));
    EXPECT_EQ(results[0]->changeCents, shownChange);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].second.paidCents, pesos);
    EXPECT_EQ(printed[0].second.changeCents, shownChange);
    // The drawer drops by the change alone: the dollars received do not add to the expected cash
    // in pesos.
    EXPECT_EQ(before - expectedCash(), shownChange) << "the change leaves the drawer";

    // With rounding on, a ticket of exactly that many pesos could be charged at another amount,
    // and the change would no longer be zero.
    if (roundingOn)
        return;
    // A ticket of exactly what the page says the dollars are worth: "Cambio: $0.00", and F1 stores it.
    screen.reset();
    // A second ticket with a new product, priced at what the page said the dollars were worth.
    openTicket(pesos);
    const auto [exactPesos, exactChange] = payInDollars(usd, row.rateShown);
    EXPECT_EQ(exactPesos, pesos);
    EXPECT_EQ(exactChange, 0);
    EXPECT_TRUE(confirmable());
    key(Qt::Key_F1);
    // The list still holds the result of the first page, so the second sale makes it two.
    ASSERT_TRUE(test::waitUntilEquals([this] { return results.size(); }, 2))
        << SnackBar::of(screen.get())->currentMessage().toStdString();
    EXPECT_EQ(storedChange(), std::pair(std::optional(pesos), std::optional<qint64>(0)));
}

// Four rates, four amounts and two rounding settings make 32 cases. The fourth decimal rounds up
// in 17.2345 and down in 18.1234, so both directions are covered.
INSTANTIATE_TEST_SUITE_P(Rates, CheckoutDollarChange,
                         testing::Combine(testing::Values(DollarRow {"TwoDecimals", 17.5, u"17.50"_s},
                                                          DollarRow {"ThreeDecimals", 17.235, u"17.235"_s},
                                                          DollarRow {"FourDecimalsRoundingUp", 17.2345, u"17.235"_s},
                                                          DollarRow {"FourDecimalsRoundingDown", 18.1234, u"18.123"_s}),
                                          testing::Values("1", "20", "100", "999.99"), testing::Bool()),
                         [](const testing::TestParamInfo<CheckoutDollarChange::ParamType>& row) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so the decimal point is removed: 999.99 at the first rate
                             // with rounding becomes TwoDecimals_Usd99999_Rounded.
                             return std::string(std::get<0>(row.param).name) + "_Usd"
                                 + QString::fromUtf8(std::get<1>(row.param)).remove(u'.').toStdString()
                                 + (std::get<2>(row.param) ? "_Rounded" : "_Unrounded");
                         });
