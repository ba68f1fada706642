/*
 * Checks which message a window's snack bar shows, for how long, what waits behind it and where it
 * is placed. Messages enter through the static show() and showError(), and SnackBar::of() then
 * gives the one bar of that window, whose state the tests read. Most checks run right after the
 * calls, before any display time has passed; two tests run the event loop to watch one message
 * replace another. The placement tests find the label by its object name and compare its geometry
 * with the window and with widgets registered through NoticePlacement.
 */
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/event_loop.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

TEST(SnackBarTest, AMessageAloneStaysFourSeconds)
{
    QWidget window;
    window.resize(800, 600);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Producto guardado"));
    EXPECT_EQ(bar->pendingCount(), 0);
    // Nothing waits behind this message, so it keeps the full display time.
    EXPECT_EQ(bar->currentDisplayMs(), SnackBar::DisplayMs);
}

// A newer message once waited the whole four seconds of each older one.
TEST(SnackBarTest, ANewerMessageShortensTheWaitAndTheLastStaysItsFullTime)
{
    QWidget window;
    window.resize(800, 600);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    SnackBar::show(&window, QStringLiteral("Ticket impreso"));
    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Producto guardado"));
    EXPECT_EQ(bar->pendingCount(), 1);
    // The second call changes the time of the message already on screen, not just that of the new
    // one.
    EXPECT_LE(bar->currentDisplayMs(), SnackBar::QueuedDisplayMs) << "the older one makes room sooner";

    // The limit of 10 s is only an upper bound; the wait ends as soon as the second message shows.
    ASSERT_TRUE(test::waitUntil([&] { return bar->currentMessage() == QStringLiteral("Ticket impreso"); }, 10000));
    EXPECT_EQ(bar->pendingCount(), 0);
    EXPECT_EQ(bar->currentDisplayMs(), SnackBar::DisplayMs) << "nothing waits behind the last one";
}

/**
 * Messages shown one after the other, at once: "!" before a text marks an error (a failure or a
 * refusal), anything else is a notice. Then what shows, for how long, and what waits, in order.
 */
struct QueueCase
{
    const char* name;
    QStringList shown;
    // The message on screen right after the last call.
    QString current;
    // What currentDisplayMs() must give for that message once all the others have been queued.
    int displayMs;
    // The whole queue, next message first; a dropped or replaced message must not appear in it.
    QStringList waiting;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const QueueCase& row, std::ostream* out) { *out << row.name; }
};

class SnackBarQueueTest : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P(SnackBarQueueTest, ErrorsAreNeverDroppedNorShortened)
{
    QWidget window;
    window.resize(800, 600);
    // Errors are raised from this child and notices from the window itself, so each mixed row also
    // proves that both reach the same queue.
    auto* child = new QWidget(&window);
    // The loop processes no events between messages, so the outcome depends on the order of the
    // calls and not on timers.
    for (const QString& message : GetParam().shown) {
        // The mark is cut off with mid(1), so the bar receives the plain text that the row expects
        // back.
        if (message.startsWith(u'!'))
            SnackBar::showError(child, message.mid(1));
        else
            SnackBar::show(&window, message);
    }
    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(SnackBar::of(child), bar) << "one host per window";
    EXPECT_EQ(bar->currentMessage(), GetParam().current);
    EXPECT_EQ(bar->currentDisplayMs(), GetParam().displayMs);
    EXPECT_EQ(bar->pendingMessages(), GetParam().waiting);
}

const QString refusal = QStringLiteral("No se pudo guardar: el código ya existe.");
const QString stockError = QStringLiteral("No hay existencias suficientes de «Coca-Cola 600 ml».");

// At most two notices wait, and the oldest waiting one is dropped first: with "Uno" on screen,
// "Dos" and "Tres" give way to "Cuatro" and "Cinco". Errors do not count towards that limit and go
// ahead of waiting notices but behind earlier errors. In the row of errors, stockError passes
// "Uno", later notices push out "Uno" and "Dos", and "Sin conexión" lands between stockError and
// "Tres", which leaves four waiting. A notice on screen when an error arrives is replaced and does
// not return to the queue.
INSTANTIATE_TEST_SUITE_P(Sequences, SnackBarQueueTest,
                         ::testing::Values(QueueCase {"OnlyTheNewestNoticesWait",
                                                      {u"Uno"_s, u"Dos"_s, u"Tres"_s, u"Cuatro"_s, u"Cinco"_s},
                                                      u"Uno"_s,
                                                      SnackBar::QueuedDisplayMs,
                                                      {u"Cuatro"_s, u"Cinco"_s}},
                                           QueueCase {"ARefusalFollowedByQuickNoticesStaysItsFullTime",
                                                      {u'!' + refusal, u"Producto guardado"_s, u"Ticket impreso"_s,
                                                       u"Cambio entregado"_s},
                                                      refusal,
                                                      SnackBar::DisplayMs,
                                                      {u"Ticket impreso"_s, u"Cambio entregado"_s}},
                                           QueueCase {"AnErrorMakesANoticeOnScreenGiveWayAndGoesAheadOfTheWaitingOnes",
                                                      {u"Producto guardado"_s, u"Ticket impreso"_s, u'!' + stockError},
                                                      stockError,
                                                      SnackBar::DisplayMs,
                                                      {u"Ticket impreso"_s}},
                                           QueueCase {"ErrorsInARowAllWaitInTheirOrder",
                                                      {u'!' + refusal, u"Uno"_s, u'!' + stockError, u"Dos"_s, u"Tres"_s,
                                                       u"Cuatro"_s, u"!Sin conexión"_s},
                                                      refusal,
                                                      SnackBar::DisplayMs,
                                                      {stockError, u"Sin conexión"_s, u"Tres"_s, u"Cuatro"_s}},
                                           QueueCase {"AnErrorStillWaitingIsNotRepeated",
                                                      {u'!' + refusal, u'!' + stockError, u'!' + stockError},
                                                      refusal,
                                                      SnackBar::DisplayMs,
                                                      {stockError}},
                                           QueueCase {"ARepeatedNoticeShowsOnce",
                                                      {u"Producto guardado"_s, u"Producto guardado"_s},
                                                      u"Producto guardado"_s,
                                                      SnackBar::DisplayMs,
                                                      {}}),
                         test::CaseName());

// One error shown alone, and the time it must stay.
struct ErrorLengthCase
{
    const char* name;
    QString message;
    int displayMs;
};

// A fixture of its own, because a parameterised suite takes a single row type.
class SnackBarErrorLengthTest : public ::testing::TestWithParam<ErrorLengthCase>
{
};

// A two-line refusal once vanished after the same 4 s as a short one, before it could be read.
TEST_P(SnackBarErrorLengthTest, AnErrorStaysLongEnoughToReadIt)
{
    // A new window has an empty queue, so the display time depends on the length of the message
    // alone.
    QWidget window;
    window.resize(800, 600);
    SnackBar::showError(&window, GetParam().message);
    EXPECT_EQ(SnackBar::of(&window)->currentDisplayMs(), GetParam().displayMs);
}

// This text has 137 characters, against 40 in the short refusal; repeated four times it has 548.
const QString twoLines = QStringLiteral("No se pudo cerrar la caja: hay 2 ventas en espera y un apartado sin liquidar."
                                        " Cobra o cancela las ventas en espera y vuelve a intentarlo.");

// The three rows cover the lower limit, the proportional range and the upper limit. The 40
// characters of the refusal stay DisplayMs, the 137 of twoLines stay 137 times
// ErrorMsPerCharacter, and the 548 of the repeated text are held at LongestErrorMs. A change to
// any of these constants must keep the middle row between the two limits.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SnackBarErrorLengthTest,
    ::testing::Values(ErrorLengthCase {"AShortOneStaysFourSeconds", refusal, SnackBar::DisplayMs},
                      ErrorLengthCase {"ATwoLineOneStaysByItsLength", twoLines,
                                       int(twoLines.size()) * SnackBar::ErrorMsPerCharacter},
                      ErrorLengthCase {"AVeryLongOneStaysTheLongestTime", twoLines.repeated(4),
                                       SnackBar::LongestErrorMs}),
    test::CaseName());

// The newest notice waited behind the error, cut the error to 1.5 s and dropped it unseen.
TEST(SnackBarTest, AnErrorIsSeenItsWholeTimeBeforeTheNoticesAfterIt)
{
    QWidget window;
    window.resize(800, 600);
    // Started before the error is shown, so the measured time covers its whole stay.
    QElapsedTimer clock;
    clock.start();
    SnackBar::showError(&window, refusal);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    SnackBar* bar = SnackBar::of(&window);
    ASSERT_TRUE(test::waitUntil([&] { return bar->currentMessage() != refusal; }, 10000));
    // The 50 ms are slack for timers that fire slightly early; an error cut short to the queued
    // time would still fail.
    EXPECT_GE(clock.elapsed(), SnackBar::DisplayMs - 50);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Producto guardado"));
}

// A refusal inside a dialog once covered the dialog's own "Cancelar" and "Aplicar".
TEST(SnackBarTest, InADialogTheMessageKeepsClearOfTheButtonsAtTheBottom)
{
    QDialog dialog;
    dialog.resize(480, 420);
    SnackBar::showError(&dialog, QStringLiteral("La cantidad debe ser mayor a cero."));
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("snackBarLabel"));
    ASSERT_NE(label, nullptr);
    // The dialog is 420 high, so the label must end above 210, in the upper half and away from a
    // bottom row of buttons.
    EXPECT_LT(label->geometry().bottom(), dialog.height() / 2);

    QWidget window;
    window.resize(800, 600);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    const auto* windowLabel = window.findChild<QLabel*>(QStringLiteral("snackBarLabel"));
    ASSERT_NE(windowLabel, nullptr);
    // The same label in a plain window 600 high must start below 300.
    EXPECT_GT(windowLabel->geometry().top(), window.height() / 2) << "a main window keeps it at the bottom";
}

// Notices once lay over the till's total: a bottom bar marked to stay in view pushes them above it.
TEST(SnackBarTest, NoticesStayClearOfTheControlsKeptInView)
{
    QWidget window;
    window.resize(1366, 768);
    auto* footer = new QWidget(&window);
    // The footer covers the rows from 658 to 767, the last of the window.
    footer->setGeometry(0, 768 - 110, 1366, 110);
    NoticePlacement::keepInView(footer);
    auto* hiddenBar = new QWidget(&window);
    hiddenBar->setGeometry(0, 300, 1366, 60);
    NoticePlacement::keepInView(hiddenBar);
    // Showing the window makes both bars visible, so the second one has to be hidden afterwards.
    window.show();
    hiddenBar->hide(); // a page not shown keeps nothing clear

    SnackBar::showError(&window, refusal);
    const auto* label = window.findChild<QLabel*>(QStringLiteral("snackBarLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->geometry().bottom(), footer->geometry().top());
    // The hidden bar ends at row 359, so the label must fit between it and the footer at 658. Had
    // the hidden bar counted, the label would have been pushed above 300.
    EXPECT_GT(label->geometry().top(), hiddenBar->geometry().bottom()) << "placed just above the footer";

    // The placement is also asked for directly, without a bar: a box of 320 by 40 with a margin of
    // 12 starts 12 from the left edge and still ends above the footer.
    const QRect pill = NoticePlacement::geometry(&window, QSize(320, 40), 12, true);
    EXPECT_EQ(pill.left(), 12);
    EXPECT_LT(pill.bottom(), footer->geometry().top());
}

} // namespace
