#include "shared/widgets/snack_bar.h"
#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(SnackBarTest, EachMessageStaysFourSecondsAndTheNextWaitsItsTurn)
{
    QWidget window;
    window.resize(800, 600);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    SnackBar::show(&window, QStringLiteral("Ticket impreso"));
    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Producto guardado"));
    EXPECT_EQ(bar->pendingCount(), 1);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return bar->currentMessage() == QStringLiteral("Ticket impreso"); }, 6000));
    EXPECT_GE(clock.elapsed(), SnackBar::DisplayMs - 50);
    EXPECT_LE(clock.elapsed(), SnackBar::DisplayMs + 1000);
}

TEST(SnackBarTest, AnErrorRemovesWhatIsShownAndWaitingAndKeepsItsMessageUnchanged)
{
    QWidget window;
    window.resize(800, 600);
    auto* child = new QWidget(&window);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    SnackBar::show(&window, QStringLiteral("Ticket impreso"));
    const QString message = QStringLiteral("No hay existencias suficientes de «Coca-Cola 600 ml».");
    SnackBar::showError(child, message);

    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(SnackBar::of(child), bar) << "one host per window";
    EXPECT_EQ(bar->currentMessage(), message);
    EXPECT_EQ(bar->pendingCount(), 0);
}

} // namespace
