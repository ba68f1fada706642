/*
 * Works the register screens with keys and clicks, then checks what the widgets show and what the
 * repositories stored. A test usually prepares a shift through runAndWait, shows a screen in the
 * fixture's window and uses waitUntil for results, because the database answers from its own
 * worker. The groups follow a shift from opening through movements, closing with its exit backup
 * and shift change to the history, and end with layout checks under the application's style sheet.
 * Exit and backup are the fixture's replacements, so "Salir" can be pressed without ending the
 * test program. Amounts are cents in storage and text such as "$1.50" on screen.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "modules/cash_register/application/backup_progress_text.h"
#include "modules/cash_register/application/cash_amount_refusal.h"
#include "register_screens_fixture.h"
#include "services/active_ticket_state.h"
#include "services/current_user_state.h"

#include "shared/widgets/korvel_theme.h"
#include "shared/widgets/menu_row_delegate.h"
#include "support/statement_counter.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>

using namespace korvel;
using namespace korvel::test;

namespace {

// Tries refused entries first and a valid one last in the same field, so it also shows that a
// refusal does not block a later opening.
TEST_F(RegisterScreensTest, TheOpeningFormReadsACommaAsTheDecimalPoint)
{
    show(new CashRegisterScreen(services));
    QLineEdit* input = nullptr;
    // The predicate stores what it finds, so input is set once the wait succeeds. The null check
    // must come before isVisible().
    ASSERT_TRUE(
        waitUntil([&] { return (input = find<QLineEdit>(QStringLiteral("floatLineEdit"))) && input->isVisible(); }));
    input->setFocus();
    // What the float cannot be is said under the field, and nothing opens.
    auto* error = find<QLabel>(QStringLiteral("floatLineEditError"));
    // "2,500" is refused because a comma before three digits may be a thousands mark or a decimal
    // point; the message offers both readings. "1,5" further down has a single reading and is
    // accepted.
    for (const auto& [typed, refusal] :
         {std::pair {QStringLiteral("abc"), EntryBounds::unreadableAmountMessage()},
          std::pair {QStringLiteral(""), QStringLiteral("Escribe el fondo de caja (ej. 500.00).")},
          std::pair {QStringLiteral("-5"), EntryBounds::negativeAmountMessage()},
          std::pair {QStringLiteral("2,500"),
                     QStringLiteral("Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal).")}}) {
        input->clear();
        QTest::keyClicks(input, typed);
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_TRUE(error->isVisible()) << typed.toStdString();
        EXPECT_EQ(error->text(), refusal);
        // The focus stays in the field so the cashier can correct the amount without reaching for
        // the mouse.
        EXPECT_TRUE(input->hasFocus());
    }
    // There is no event to wait for when nothing should happen, so a short pause gives a wrongly
    // started opening time to reach the database.
    QTest::qWait(50);
    EXPECT_FALSE(openShift());

    // The next keys replace the refused "2,500" instead of being added to it.
    input->selectAll();
    QTest::keyClicks(input, QStringLiteral("1,5"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openShift().has_value(); }));
    // "1,5" is 1.50, stored as 150 cents.
    EXPECT_EQ(openShift()->initialAmountCents, 150);
    // The label is looked up on each poll because the summary does not exist until the shift has
    // opened.
    EXPECT_TRUE(waitUntil([&] {
        auto* label = find<QLabel>(QStringLiteral("floatLabel"));
        return label && label->isVisible() && label->text() == u"$1.50";
    }));
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("expectedCashLabel"))->text() == u"$1.50"; }));
    // The movements arrive apart from the shift.
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("noMovementsLabel")) != nullptr; }));
}

// "1,000" in "Entrada de dinero" once stored a cash-in of $1.00 without a word.
TEST_F(RegisterScreensTest, ACashInOfOneThousandWithAThousandsCommaIsRefusedUnderTheField)
{
    // The names bind to the members of MovementForm by position, so they must keep the order of
    // that struct. The shift behind the dialog was opened with $100.00.
    const auto [shift, dialog, amount, record, error] = openMovementDialog(QStringLiteral("cash_in"));
    QTest::keyClicks(amount, QStringLiteral("1,000"));
    record->click();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Escribe 1000 (sin coma de miles) o 1.00 (con punto decimal)."));
    // The dialog grows with the message: both of its lines show whole.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    EXPECT_TRUE(dialog->isVisible());
    // A plain copy for the lambda, which runs against the database.
    const QString id = shift.id;
    EXPECT_TRUE(runAndWait([id](Repositories& r) { return r.cashRegisters().movements(id); }).empty());

    // The same dialog takes the corrected amount, which shows that the refusal left it usable.
    amount->clear();
    QTest::keyClicks(amount, QStringLiteral("1000"));
    record->click();
    // 10000 of float plus 100000 of cash in is 110000 cents.
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("expectedCashLabel"))->text() == u"$1,100.00"; }));
    const auto movements = runAndWait([id](Repositories& r) { return r.cashRegisters().movements(id); });
    // Asserted before the first element is read.
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_EQ(movements[0].amountCents, 100000);
}

// Three refusals in the open dialog, then one valid cash out clicked twice.
TEST_F(RegisterScreensTest, AMovementIsRecordedOnceAndFollowedByTheSummary)
{
    const auto [shift, dialog, amount, record, error] = openMovementDialog(QStringLiteral("cash_out"));
    // An amount that cannot be recorded says why under the field; the dialog stays.
    for (const auto& [typed, refusal] :
         {std::pair {QStringLiteral(""), QStringLiteral("Escribe el monto (ej. 150.00).")},
          std::pair {QStringLiteral("doce"), EntryBounds::unreadableAmountMessage()},
          std::pair {QStringLiteral("0"), QStringLiteral("El monto debe ser mayor que cero.")}}) {
        // Replaces the whole text, so no entry is left over from the previous round.
        amount->setText(typed);
        record->click();
        EXPECT_TRUE(error->isVisible()) << typed.toStdString();
        EXPECT_EQ(error->text(), refusal);
        EXPECT_TRUE(dialog->isVisible());
    }
    amount->clear();
    // A comma before two digits is read as a decimal point: 1250 cents.
    QTest::keyClicks(amount, QStringLiteral("12,50"));
    record->click();
    // Clicked again at once, with no turn of the event loop in between, so the first recording
    // cannot have been answered yet. The second click must not store another movement.
    record->click();
    // 10000 - 1250 = 8750 cents. A double recording would show $75.00.
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("expectedCashLabel"))->text() == u"$87.50"; }));
    const QString id = shift.id;
    EXPECT_EQ(runAndWait([id](Repositories& r) { return r.cashRegisters().movements(id); }).size(), 1u);
    // No reason was picked in this test, so the summary shows the one the dialog starts with.
    EXPECT_TRUE(waitUntil([&] { return labelShown(&window, QStringLiteral("Pago a proveedor")); }));
}

/**
 * The keys of @p text ("\n" is Enter) pressed into @p field @p pace ms apart by the window system's clock: the rule
 * of a run tells a scanner from a person by these times, whatever the load of the machine.
 */
void pressInto(QLineEdit* field, qint64 pace, const QString& text)
{
    // Static, so the time keeps growing from one call to the next, as the clock of a window system
    // does.
    static qint64 clock = 100'000'000;
    for (const QChar c : text) {
        clock += pace;
        const bool enter = c == u'\n';
        // For digits and Latin letters the Qt key code equals the code of the upper-case
        // character, so it can be made from the character itself.
        QKeyEvent event(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key(c.toUpper().unicode()), Qt::NoModifier,
                        enter ? QStringLiteral("\r") : QString(c));
        // Sets the time the event claims to have happened. The gaps between keys are then exactly
        // the pace asked for, though the loop sends them without waiting.
        event.setTimestamp(quint64(clock));
        // Delivered straight to the field and handled before the call returns, so there is no need
        // to wait between keys.
        QApplication::sendEvent(field, &event);
    }
    // Ten seconds of silence, so the first key of the next call cannot pass for a continuation of
    // this run.
    clock += 10'000;
}

// The $100.00 in the text is the float that openMovementDialog() opens the shift with; changing
// one means changing the other.
const QString drawerRefusal = QStringLiteral("No puede salir más efectivo del que hay en caja: se esperan $100.00. "
                                             "Registra primero la entrada si pusiste dinero sin registrarlo.");

// One amount, how fast it is typed, and either the refusal expected or the cents stored.
struct MovementAmountCase
{
    const char* name;
    const char* type;
    /** Typed into "Monto", Enter included, at pace ms a key. */
    QString keys;
    // Milliseconds between keys, the figure that separates a scan from typing by hand.
    qint64 pace;
    /** Said under "Monto" with nothing stored; empty when the movement is stored. */
    QString refusal;
    // Compared when refusal is empty; refused cases leave it at 0.
    qint64 storedCents = 0;
};

class MovementAmountTest : public RegisterScreensTest, public ::testing::WithParamInterface<MovementAmountCase>
{
};

// F8 opened by mistake, then a scan: "7517002" once became a cash out of $7,517,002.00 from a drawer expected to
// hold $100.00. A cash out is refused past the expected cash, and a code a scanner typed is never read as money;
// the dialog stays open and nothing is stored. A cash in reads its amount as it always has.
TEST_P(MovementAmountTest, ACashOutTakesNoScanAndNoMoreThanTheDrawerHolds)
{
    const MovementAmountCase& c = GetParam();
    const auto [shift, dialog, amount, record, error] = openMovementDialog(QString::fromUtf8(c.type));
    // Turns null if the dialog is destroyed, which lets the waits below tell a dialog that has
    // gone from one that is still open. The plain pointer could not.
    const QPointer<QDialog> open = dialog;
    pressInto(amount, c.pace, c.keys);
    const QString id = shift.id;
    // Asks the database again on each call, so it can be used before and after a change.
    const auto movements = [&] { return runAndWait([id](Repositories& r) { return r.cashRegisters().movements(id); }); };
    // The accepted cases: the dialog closes and exactly one movement holds the amount.
    if (c.refusal.isEmpty()) {
        ASSERT_TRUE(waitUntil([&] { return open == nullptr || !open->isVisible(); })) << "the dialog closes";
        ASSERT_EQ(movements().size(), 1u);
        EXPECT_EQ(movements()[0].amountCents, c.storedCents);
        return;
    }
    // Ends when the refusal is showing and the button is idle, or when the dialog has gone. The
    // second outcome makes the next assertion fail at once instead of after a timeout.
    ASSERT_TRUE(waitUntil([&] { return open == nullptr || (error->isVisible() && !record->isBusy()); }));
    // Comes before the uses of error and amount, which are children of the dialog and go with it.
    ASSERT_TRUE(open) << "the dialog stays open";
    EXPECT_EQ(error->text(), c.refusal);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(amount->hasFocus());
    EXPECT_TRUE(movements().empty());
    // The summary behind the dialog still expects the float alone.
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("expectedCashLabel"))->text() == u"$100.00"; }));
}

// The drawer expects 10000 cents: 100.01 is one cent too many, while exactly 100 passes. At 5 ms a
// key the digits count as a scan, and so do eight digits at 80 ms, but "50" at 100 ms does not.
// "150" at 5 ms is also above $100.00, and the scan message is the one that must show. A cash in
// has no such limit: 7517002 pesos are stored as 751700200 cents.
INSTANTIATE_TEST_SUITE_P(
    Amounts, MovementAmountTest,
    ::testing::Values(
        MovementAmountCase {"PastTheDrawerTypedByHand", "cash_out", QStringLiteral("7517002\n"), 300, drawerRefusal},
        MovementAmountCase {"OneCentPastTheDrawer", "cash_out", QStringLiteral("100.01\n"), 300, drawerRefusal},
        MovementAmountCase {"ScannedAt5Ms", "cash_out", QStringLiteral("7517002\n"), 5,
                            scannedAmountRefusal(QStringLiteral("7517002"))},
        MovementAmountCase {"AShortCodeScannedWithinTheDrawer", "cash_out", QStringLiteral("150\n"), 5,
                            scannedAmountRefusal(QStringLiteral("150"))},
        MovementAmountCase {"AnEan8ScannedAt80Ms", "cash_out", QStringLiteral("75010553\n"), 80,
                            scannedAmountRefusal(QStringLiteral("75010553"))},
        MovementAmountCase {"TheWholeDrawerTypedByHand", "cash_out", QStringLiteral("100\n"), 300, {}, 10000},
        MovementAmountCase {"AnAmountTypedOnANumpadAt100Ms", "cash_out", QStringLiteral("50\n"), 100, {}, 5000},
        MovementAmountCase {
            "ACashInPastTheDrawerStaysAsItWas", "cash_in", QStringLiteral("7517002\n"), 300, {}, 751700200}),
    CaseName());

// A count against a float of $1,000.00, with the label and amount the result dialog must show.
struct ClosingCase
{
    const char* name;
    qint64 countedCents;
    QString label;
    QString value;
};

class ClosingTest : public RegisterScreensTest, public ::testing::WithParamInterface<ClosingCase>
{
};

// Follows a closing to its end: the result dialog, an Escape that must not dismiss it, a failed
// backup, and a second try that exits.
TEST_P(ClosingTest, ClosesToTheResultThatOnlySalirLeaves)
{
    const ClosingCase& c = GetParam();
    // Also saves the count as a draft. Without a count the closing screen keeps its confirm button
    // disabled.
    const CashRegister shift = openWithCount(100000, c.countedCents);
    QDialog* result = closeToResult(shift);
    ASSERT_TRUE(result);
    // By the time the result shows, the shift is already closed in the database.
    EXPECT_FALSE(openShift());
    EXPECT_TRUE(labelShown(result, c.label));
    EXPECT_TRUE(labelShown(result, c.value));

    QTest::keyClick(result, Qt::Key_Escape);
    // Leaves time for a wrong dismissal to take effect before the dialog is checked.
    QTest::qWait(50);
    EXPECT_TRUE(result->isVisible());

    // A failed backup asks; "Quedarme" returns to the result with "Salir" usable again.
    backupFails = true;
    // The same button is used for both attempts, so its state after the failure matters.
    auto* exitButton = result->findChild<BusyButton*>(QStringLiteral("exitButton"));
    exitButton->setFocus();
    QTest::keyClick(exitButton, Qt::Key_Return);
    QMessageBox* failed = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (failed = topLevel<QMessageBox>(QStringLiteral("backupFailedDialog"))); }));
    // The text of the error thrown by the replaced backup must reach the cashier.
    EXPECT_TRUE(failed->informativeText().contains(QStringLiteral("Disco lleno")));
    QTest::keyClick(failed, Qt::Key_Return); // "Quedarme" is the default.
    ASSERT_TRUE(waitUntil([&] { return exitButton->isEnabled(); }));
    // Staying must not exit.
    EXPECT_TRUE(exitCodes.empty());

    // The replaced backup reads this flag each time it runs, so the second attempt succeeds.
    backupFails = false;
    QTest::keyClick(exitButton, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
    // One exit with code 0. Two entries would mean that the exit was requested twice.
    EXPECT_EQ(exitCodes, std::vector<int> {0});
    // The replaced exit just notes the code, so the dialog is still there and the test removes it.
    delete result;
}

// The amounts are the distance from 100000 without a sign: 95000 gives "Faltante" and $50.00,
// 102000 gives "Sobrante" and $20.00.
INSTANTIATE_TEST_SUITE_P(
    Differences, ClosingTest,
    ::testing::Values(ClosingCase {"Exact", 100000, QStringLiteral("Cuadra exacto"), QStringLiteral("$0.00")},
                      ClosingCase {"Short", 95000, QStringLiteral("Faltante"), QStringLiteral("$50.00")},
                      ClosingCase {"Over", 102000, QStringLiteral("Sobrante"), QStringLiteral("$20.00")}),
    CaseName());

// The till holds codes for a new ticket (scanned on a refused payment): closing names them before they go.
TEST_F(RegisterScreensTest, TheClosingQuestionNamesTheCodesWaitingForANewTicket)
{
    const CashRegister shift = openWithCount(100000, 100000);
    // Set before the closing screen opens, so that the question finds the codes waiting.
    services.activeTicket().setScansAwaitingTicket({QStringLiteral("7503000000016"), QStringLiteral("7503000000023")});
    QMessageBox* question = askToClose(shift);
    ASSERT_TRUE(question);
    // Checks the end of the text, since other sentences of the question may come before the
    // warning.
    EXPECT_TRUE(question->informativeText().endsWith(QStringLiteral(
        "Al cerrar se descartan los códigos que esperan un ticket nuevo en Ventas: 7503000000016 · 7503000000023.")))
        << question->informativeText().toStdString();
    // Dismissed rather than confirmed: the wording is what this test is about.
    question->reject();
}

// Holds the replaced backup halfway, so the progress can be checked while the work is still
// unfinished, and then lets it end.
TEST_F(RegisterScreensTest, TheExitBackupShowsItsStepAndSizeWhileTheWindowAnswers)
{
    constexpr qint64 gb = 1024LL * 1024 * 1024;
    QDialog* result = closeToResult(openWithCount(100000, 100000));
    ASSERT_TRUE(result);
    auto* label = result->findChild<QLabel*>(QStringLiteral("exitBackupProgressLabel"));
    auto* bar = result->findChild<QProgressBar*>(QStringLiteral("exitBackupProgressBar"));
    ASSERT_TRUE(label && bar);
    // Hidden until a backup runs.
    EXPECT_FALSE(label->isVisible());

    // gb + gb / 5 is shown as 1.2 GB. The steps are set before the button is pressed because the
    // backup reports them as soon as it starts.
    backupSteps = {{BackupProgress::Step::Checking, 0, gb + gb / 5},
                   {BackupProgress::Step::Copying, 300LL * 1024 * 1024, gb + gb / 5}};
    // Makes the backup wait on a semaphore after reporting its steps. This thread stays free, so
    // the dialog can repaint in the meantime.
    holdBackup = true;
    auto* exitButton = result->findChild<BusyButton*>(QStringLiteral("exitButton"));
    exitButton->setFocus();
    QTest::keyClick(exitButton, Qt::Key_Return);
    // The worker is held inside the backup: the dialog still takes the steps and paints them.
    ASSERT_TRUE(waitUntil([&] { return label->text() == QStringLiteral("Copiando la base de datos: 300 MB de 1.2 GB"); }))
        << label->text().toStdString();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), backupProgressPermille(backupSteps.back()));
    // Busy while the backup runs, and no exit may have been asked for yet.
    EXPECT_TRUE(exitButton->isBusy());
    EXPECT_TRUE(exitCodes.empty());

    // Lets the backup return; the exit follows from that.
    backupReleased.release();
    EXPECT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
    delete result;
}

// Checks the two plain functions behind the progress dialog, with no widgets or database involved.
TEST(BackupProgressText, SaysTheStepAndTheSizes)
{
    constexpr qint64 mb = 1024LL * 1024;
    struct Case
    {
        BackupProgress progress;
        const char* text;
        // Position of the bar in thousandths over the whole backup, not within the current step.
        int permille;
    };
    // Copying runs from 100 to 450 and compressing from 450 upwards over 550 more. 312 of 1024 MB
    // gives 450 + 167.6, cut to 617; half of 96 KB gives 450 + 275 = 725. A total of 0 must not be
    // divided by: the bar stays at the start of its step.
    const Case cases[] = {
        {{BackupProgress::Step::Checking, 0, 1229 * mb}, "Revisando la base de datos (1.2 GB)…", 0},
        {{BackupProgress::Step::Copying, 0, 1229 * mb}, "Copiando la base de datos: 0 KB de 1.2 GB", 100},
        {{BackupProgress::Step::Copying, 1229 * mb, 1229 * mb}, "Copiando la base de datos: 1.2 GB de 1.2 GB", 450},
        {{BackupProgress::Step::Compressing, 312 * mb, 1024 * mb}, "Comprimiendo el respaldo: 312 MB de 1.0 GB", 617},
        {{BackupProgress::Step::Compressing, 48 * 1024, 96 * 1024}, "Comprimiendo el respaldo: 48 KB de 96 KB", 725},
        {{BackupProgress::Step::Compressing, 10, 0}, "Comprimiendo el respaldo: 0 KB de 0 KB", 450},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backupProgressText(c.progress), QString::fromUtf8(c.text));
        EXPECT_EQ(backupProgressPermille(c.progress), c.permille) << c.text;
    }
}

// With no count saved the closing cannot be confirmed, and a note beside the disabled button
// explains it.
TEST_F(RegisterScreensTest, WithoutACountTheCloseWaitsAndSaysWhy)
{
    const QString device = services.deviceId();
    // Opened directly, because openWithCount() would also save the count that has to be missing
    // here.
    const CashRegister shift = runAndWait(
        [device](Repositories& r) { return r.cashRegisters().open(device, 0, QStringLiteral("local-admin")); });
    show(new QWidget);
    navigator->push(new CloseRegisterScreen(services, shift));
    EXPECT_FALSE(find<BusyButton>(QStringLiteral("confirmButton"))->isEnabled());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("cashNoteLabel"))->isVisible());
    // Esc leaves the screen and closes nothing.
    QTest::keyClick(find<BusyButton>(QStringLiteral("confirmButton")), Qt::Key_Escape);
    // Nothing left to pop means that the closing screen has gone and the base route is on top.
    EXPECT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    EXPECT_TRUE(openShift());
}

// A user's rights and the advice that user must read when a pending batch stops the closing.
struct PendingBatchCase
{
    const char* name;
    QString role;
    // A JSON array of granted permissions, stored as it is in the users table.
    QString permissionsJson;
    // A fragment of the message; the rest of the wording is left free.
    QString advice;
};

class PendingHolvaneBatchAtClose : public RegisterScreensTest, public ::testing::WithParamInterface<PendingBatchCase>
{
};

// The batch is accepted on the devices tab: only someone who can open it is sent there.
TEST_P(PendingHolvaneBatchAtClose, SendsToTheDevicesTabOnlyWhoCanOpenIt)
{
    const PendingBatchCase& c = GetParam();
    // The user is written straight into the table, which lets each case choose the role and
    // permissions.
    runAndWait([c](Repositories& r) {
        r.database().connection().execute(
            QStringLiteral("INSERT INTO users (id, name, pin_hash, role, permissions_json) VALUES ('u-1', 'Luz', "
                           "'x', ?, ?)"),
            {c.role, c.permissionsJson});
    });
    // The id must match the row just inserted, as the rights are looked up through that user.
    services.currentUser().setCurrentUserId(QStringLiteral("u-1"));
    services.currentUser().setAuthenticated();
    // The user is loaded after the id is set, so the test waits for it. Going on too early would
    // run the closing without a known user.
    ASSERT_TRUE(waitUntil([&] { return services.currentUser().currentUser().has_value(); }));
    // The count equals the float, so no cash difference comes into play.
    const CashRegister shift = openWithCount(1000, 1000);
    // The pending batch is tied to this very shift by its id, which is why the shift is opened
    // first.
    runAndWait([id = shift.id](Repositories& r) {
        r.database().connection().execute(
            QStringLiteral("INSERT INTO holvano_batches (id, device_id, register_id, user_id, payload_hash, "
                           "payload_json, status, sale_count, sales_total_cents, provider_payments_cents, created_at) "
                           "VALUES ('lote-1', 'tableta', ?, 'u-1', 'h', '{}', 'pending', 0, 0, 0, 0)"),
            {id});
    });
    // The steps of askToClose() are repeated here because that helper waits for the confirmation
    // question, and a pending batch brings up a different box.
    show(new QWidget);
    navigator->push(new CloseRegisterScreen(services, shift));
    auto* confirm = find<BusyButton>(QStringLiteral("confirmButton"));
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Return);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = topLevel<QMessageBox>(QStringLiteral("pendingBatchDialog"))); }));
    // The advice may be in either part of the box, so both are searched as one text.
    const QString text = box->text() + box->informativeText();
    EXPECT_TRUE(text.contains(c.advice)) << qPrintable(text);
    QTest::keyClick(box, Qt::Key_Return);
    // The batch stopped the closing, and answering the box does not close the shift either.
    EXPECT_TRUE(openShift());
}

// A cashier needs "devices" in the permissions to be sent to the tab. The owner is sent there with
// an empty list, so the role alone is enough.
INSTANTIATE_TEST_SUITE_P(
    Rights, PendingHolvaneBatchAtClose,
    ::testing::Values(PendingBatchCase {"cashierWithoutTheRight", QStringLiteral("cashier"), QStringLiteral("[]"),
                                        QStringLiteral("pide a un administrador que acepte en Dispositivos")},
                      PendingBatchCase {"cashierWithTheRight", QStringLiteral("cashier"),
                                        QStringLiteral("[\"devices\"]"),
                                        QStringLiteral("entra a Dispositivos y acepta")},
                      PendingBatchCase {"owner", QStringLiteral("owner"), QStringLiteral("[]"),
                                        QStringLiteral("entra a Dispositivos y acepta")}),
    CaseName());

// The earlier shift change still has its watched products to count. The new one must be refused
// when it is confirmed, before anyone is asked to identify themselves.
TEST_F(RegisterScreensTest, APendingTransitionBlocksTheShiftChangeBeforeAnyPin)
{
    const CashRegister shift = openWithCount(1000, 1000);
    const QString device = services.deviceId();
    runAndWait([device, shift](Repositories& r) {
        ProductsCompanion product
            = ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Cigarros"), 1000);
        // Marked as watched before the transition is created, so that the transition has something
        // to count.
        product.watched = true;
        r.database().connection().insert(ProductsTable(), product);
        r.watchedProducts().createShiftTransition(device, QStringLiteral("earlier"), shift.id);
    });
    show(new QWidget);
    navigator->push(new ShiftChangeScreen(services, shift));
    auto* confirm = find<BusyButton>(QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("watchedNoteLabel"))->isVisible(); }));
    // The button stays usable on purpose of the flow: the refusal comes as a message when it is
    // pressed, and not as a disabled control.
    EXPECT_TRUE(confirm->isEnabled());
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        return SnackBar::of(&window)->currentMessage()
            == u"Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno.";
    }));
    // No user picker means that the change stopped before its first question.
    EXPECT_FALSE(topLevel(QStringLiteral("userPickerDialog")));
    // Compares the whole shift, so a change to any of the compared fields would show, not just a
    // closing.
    EXPECT_EQ(openShift(), shift);
}

/** The rows of the history list: "# heading" or "title | subtitle | badge". */
QStringList historyRows(CashRegisterHistoryScreen* history)
{
    QStringList rows;
    // Reads the model behind the list, so rows scrolled out of sight are included.
    const QAbstractItemModel* model = history->findChild<QListView*>(QStringLiteral("shiftHistoryList"))->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Headings and shifts share one list and are told apart by this role.
        if (index.data(MenuRowDelegate::HeadingRole).toBool())
            rows << QStringLiteral("# ") + index.data().toString();
        else
            rows << index.data().toString() + QStringLiteral(" | ")
                    + index.data(MenuRowDelegate::SubtitleRole).toString() + QStringLiteral(" | ")
                    + index.data(MenuRowDelegate::BadgeRole).toString();
    }
    return rows;
}

// Two shifts on Monday and one on Tuesday must give two day headings and three shift rows, newest
// day first.
TEST_F(RegisterScreensTest, HistoryGroupsClosedShiftsByDay)
{
    const QDate monday(2025, 3, 3);
    // The position in the list decides the difference: the third shift is $20.00 over, the first
    // two are $50.00 short.
    addClosedShifts({QDateTime(monday, QTime(8, 0)), QDateTime(monday, QTime(15, 0)),
                            QDateTime(monday.addDays(1), QTime(9, 0))});
    auto* history = new CashRegisterHistoryScreen(services, false);
    show(new QWidget);
    navigator->push(history);
    ASSERT_TRUE(waitUntil([&] { return historyRows(history).size() == 5; }));
    const QStringList rows = historyRows(history);
    EXPECT_EQ(rows[0], QStringLiteral("# Martes 4 de marzo"));
    // The register shows as the last eight characters of the stored device id.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("04/03/2025 09:00 · Caja 23456789 | Esperado: $0.00")))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral(" | +$20.00")));
    EXPECT_EQ(rows[2], QStringLiteral("# Lunes 3 de marzo"));
    EXPECT_TRUE(rows[3].endsWith(QStringLiteral(" | -$50.00")));

    // Enter on a shift opens its report.
    auto* list = history->findChild<QListView*>(QStringLiteral("shiftHistoryList"));
    list->setFocus();
    // Row 3 is a shift; row 2 is Monday's heading, which has no report to open.
    list->setCurrentIndex(list->model()->index(3, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return navigator->top() != history; }));
    EXPECT_EQ(navigator->top()->objectName(), QStringLiteral("registerReportScreen"));
    // Back to the history, which the next steps go on using.
    ASSERT_TRUE(navigator->pop());

    // A day with no shifts must show its own message in place of an empty list.
    history->setPickedDay(QDate(2025, 3, 5));
    EXPECT_TRUE(history->findChild<QLabel*>(QStringLiteral("emptyHistoryLabel"))->isVisible());
    EXPECT_EQ(history->findChild<QLabel*>(QStringLiteral("emptyHistoryLabel"))->text(),
              QStringLiteral("Sin cortes el 05/03/2025."));
}

// Compares the number of objects under the screen for three shifts and for 730. Equal counts show
// that rows are drawn from the model and not built as widgets.
TEST_F(RegisterScreensTest, AYearOfShiftsCostsNoMoreWidgetsThanThreeAndAHiddenHistoryReadsNothing)
{
    auto* history = new CashRegisterHistoryScreen(services, true);
    auto* page = new QTabWidget;
    // An empty first tab is the current one, so the history starts out hidden.
    page->addTab(new QWidget, QStringLiteral("Corte general"));
    page->addTab(history, QStringLiteral("Historial de cortes"));
    const QDate first(2025, 1, 6);
    addClosedShifts({QDateTime(first, QTime(8, 0)), QDateTime(first, QTime(15, 0)),
                            QDateTime(first.addDays(1), QTime(9, 0))});
    // Created where the connection is used, since it attaches to the connection's handle. It
    // counts the statements that contain the given text, here reads of the shifts table.
    std::shared_ptr<StatementCounter> reads = runAndWait([](Repositories& r) {
        return std::make_shared<StatementCounter>(r.database().connection().handle(),
                                                  std::initializer_list<const char*> {"FROM cash_registers"});
    });
    show(page);
    // Gives a hidden screen time to read, if it were going to, before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(reads->count(), 0) << "a tab not shown reads nothing";

    // Showing the tab is what makes the history load.
    page->setCurrentWidget(history);
    ASSERT_TRUE(waitUntil([&] { return historyRows(history).size() == 5; }));
    QTest::qWait(50);
    // The reference count, taken once the three shifts are listed and the screen has settled.
    const qsizetype three = history->findChildren<QObject*>().size();

    std::vector<QDateTime> year;
    for (int day = 0; day < 365; ++day)
        for (const QTime& at : {QTime(8, 0), QTime(15, 0)})
            year.push_back(QDateTime(first.addDays(day), at));
    // addClosedShifts() numbers its ids from "closed-1" on each call, so the earlier rows must go
    // first or the ids would clash.
    executeAndWait(QStringLiteral("DELETE FROM cash_registers"));
    addClosedShifts(year);
    // One heading and two shifts for each of 365 days: 1095 rows.
    ASSERT_TRUE(waitUntil([&] { return historyRows(history).size() == 365 * 3; }));
    QTest::qWait(50);
    EXPECT_EQ(history->findChildren<QObject*>().size(), three) << "no widget per shift or day";
    // The lambda takes the pointer by reference, so the counter itself is released here, while the
    // connection is still open.
    runAndWait([&reads](Repositories&) { reads.reset(); });
}

// A readable name for failure messages: the object name if there is one, then a label's text, then
// the class name.
QString nameOf(const QWidget* widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

/** The shown children of @p parent that overlap another: "a over b" for each pair. */
QStringList overlapping(const QWidget* parent)
{
    // Hidden children and those with no area are skipped, since they cannot cover anything on
    // screen.
    QList<const QWidget*> shown;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(parent) && !child->geometry().isEmpty())
            shown.append(child);
    QStringList pairs;
    // Each pair is tested once. Widgets that merely sit edge to edge share no pixel and do not
    // count.
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                pairs << nameOf(shown[i]) + QStringLiteral(" over ") + nameOf(shown[j]);
    return pairs;
}

/** The shown children of @p parent cut short of what they need or past its edges, named. */
QStringList squeezed(const QWidget* parent)
{
    // Looks at direct children and names those that are too low for their content or stick out of
    // the parent. Width is checked through the parent's edges alone, not against the hint.
    QStringList names;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(parent))
            continue;
        const QSize needed = child->minimumSizeHint();
        if (child->height() < needed.height() || !parent->rect().contains(child->geometry()))
            names << nameOf(child);
    }
    return names;
}

/** Under the application's style sheet, whose cards and fields are sized by it. */
class ThemedRegisterScreens : public RegisterScreensTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, so its user and its replaced exit are ready before the
        // theme is applied.
        RegisterScreensTest::SetUp();
        // The sheet is applied before any screen is built, as the application does.
        _previousSheet = qApp->styleSheet();
        qApp->setStyleSheet(KorvelTheme::build(KorvelThemeAccent::classic, KorvelBrightness::dark).styleSheet);
    }
    void TearDown() override
    {
        // The sheet belongs to the whole application, so leaving it set would change the layout in
        // the tests that run afterwards.
        qApp->setStyleSheet(_previousSheet);
        RegisterScreensTest::TearDown();
    }

private:
    QString _previousSheet;
};

// The parameter is the number of movements in the shift.
class CorteWithMovements : public ThemedRegisterScreens, public ::testing::WithParamInterface<int>
{
};

// Eight movements once squeezed the card a cashier closes on into one band with its rows drawn over each other.
TEST_P(CorteWithMovements, TheSummaryKeepsItsHeightAndItsRowsApart)
{
    const int movements = GetParam();
    const CashRegister shift = openWithCount(100000, 100000);
    // Capturing shift by reference works because runAndWait() returns after the lambda has run.
    runAndWait([&shift, movements](Repositories& r) {
        // Cash in and cash out alternate with nearly equal amounts, so the drawer stays close to
        // its float however many rows are added.
        for (int i = 0; i < movements; ++i)
            r.cashRegisters().addMovement({.registerId = shift.id,
                                           .type = i % 2 == 0 ? QStringLiteral("cash_in") : QStringLiteral("cash_out"),
                                           .amountCents = 1000 + i,
                                           .reason = QStringLiteral("Movimiento %1").arg(i + 1),
                                           .userId = QStringLiteral("local-admin")});
    });
    show(new CashRegisterScreen(services));
    // The room the tab has under the window's navigation bar at 1366 × 768.
    window.resize(1366, 710);
    // With 0 movements the row count matches before anything has loaded, so that case also waits
    // for the "no movements" label.
    ASSERT_TRUE(waitUntil([&] {
        return window.findChildren<QWidget*>(QStringLiteral("movementRow")).size() == movements
            && (movements > 0 || find<QLabel>(QStringLiteral("noMovementsLabel")));
    }));
    // Two hundred rows take the window a few turns to lay out: then the page holds at least what its rows need.
    QWidget* page = find<QScrollArea>(QStringLiteral("openRegisterSummary"))->widget();
    ASSERT_TRUE(waitUntil([&] { return page->height() >= page->minimumSizeHint().height(); }));

    auto* card = find<QFrame>(QStringLiteral("shiftSummaryCard"));
    ASSERT_NE(card, nullptr);
    // At least the height its content asks for. A lower card would squeeze or overlap its rows.
    EXPECT_GE(card->height(), card->sizeHint().height());
    EXPECT_EQ(overlapping(card), QStringList());
    // The rows are checked by name as well, so one that was squeezed inside a card of the right
    // height is still found.
    for (const char* name :
         {"openedAtLabel", "floatLabel", "expectedCashLabel", "totalSoldLabel", "fullReportButton"}) {
        auto* row = card->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_GE(row->height(), row->sizeHint().height()) << name;
    }
    // Each movement row whole, one under the other.
    const QList<QWidget*> rows = window.findChildren<QWidget*>(QStringLiteral("movementRow"));
    for (const QWidget* row : rows)
        EXPECT_GE(row->height(), row->minimumSizeHint().height())
            << row->findChild<QLabel*>(QStringLiteral("movementReasonLabel"))->text().toStdString();
    // The empty list has no first row to take the parent from.
    if (!rows.isEmpty())
        EXPECT_EQ(overlapping(rows.first()->parentWidget()), QStringList());
}

// The parameter is a plain number, so the test names are made from it: "Movements0", "Movements8"
// and so on.
INSTANTIATE_TEST_SUITE_P(Movements, CorteWithMovements, ::testing::Values(0, 8, 30, 200),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "Movements" + std::to_string(row.param);
                         });

// An amount that must be refused, with the kind of movement and the reason chosen before it.
struct MovementRefusalCase
{
    const char* name;
    const char* type;
    /** The reason chosen before the amount: its extra row shows too. */
    QString reason;
    QString amount;
};

// Runs under the real style sheet, because that is what sets the heights compared here.
class MovementDialogRows : public ThemedRegisterScreens, public ::testing::WithParamInterface<MovementRefusalCase>
{
};

// A cash out past the drawer once hid the dialog's "Motivo" row (the dialog 34 px shorter) until the amount was
// typed again: the cashier could neither see nor change the reason.
TEST_P(MovementDialogRows, KeepEveryRowWhileTheRefusalShowsAndAfterItGoes)
{
    const MovementRefusalCase& c = GetParam();
    const auto [shift, dialog, amount, record, error] = openMovementDialog(QString::fromUtf8(c.type));
    auto* reason = dialog->findChild<QComboBox*>(QStringLiteral("reasonComboBox"));
    reason->setCurrentText(c.reason);
    // A combo box that is not editable ignores a text missing from its list. This check keeps a
    // misspelled case from passing with another reason selected.
    ASSERT_EQ(reason->currentText(), c.reason);
    QTest::qWait(20);
    // The names of the visible rows, leaving out the error label because it is expected to come
    // and go.
    const auto shownRows = [&] {
        QStringList names;
        for (const QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(dialog) && child != error)
                names << nameOf(child);
        return names;
    };
    // Taken after the reason is chosen, so the extra row that the reason brings is part of what
    // must survive.
    const QStringList rows = shownRows();
    ASSERT_TRUE(rows.contains(QStringLiteral("reasonComboBox")));
    const int height = dialog->height();

    QTest::keyClicks(amount, c.amount);
    record->click();
    // Waits for the button to be idle too, as the refusal may arrive after a look at the database.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible() && !record->isBusy(); }));
    QTest::qWait(20);
    EXPECT_EQ(shownRows(), rows);
    EXPECT_EQ(squeezed(dialog), QStringList()) << "with the refusal";
    EXPECT_EQ(overlapping(dialog), QStringList()) << "with the refusal";
    // The dialog may grow to make room for the message but must not shrink.
    EXPECT_GE(dialog->height(), height);

    // Any edit of the amount should clear the refusal; deleting one character is the smallest. The
    // rows and the height are then checked a second time.
    QTest::keyClick(amount, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return !error->isVisible(); }));
    QTest::qWait(20);
    EXPECT_EQ(shownRows(), rows);
    EXPECT_EQ(squeezed(dialog), QStringList()) << "after the refusal";
    EXPECT_EQ(overlapping(dialog), QStringList()) << "after the refusal";
    EXPECT_GE(dialog->height(), height);
}

// Two amounts above the $100.00 in the drawer, each with a different reason, and a thousands comma
// on a cash in, which is refused for how it is written and not for its size.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MovementDialogRows,
    ::testing::Values(MovementRefusalCase {"PastTheDrawerPayingASupplier", "cash_out",
                                           QStringLiteral("Pago a proveedor"), QStringLiteral("100.01")},
                      MovementRefusalCase {"PastTheDrawerForTheOwner", "cash_out", QStringLiteral("Retiro del dueño"),
                                           QStringLiteral("537.01")},
                      MovementRefusalCase {"AThousandsCommaForAnotherReason", "cash_in", QStringLiteral("Otro"),
                                           QStringLiteral("1,000")}),
    CaseName());

} // namespace
