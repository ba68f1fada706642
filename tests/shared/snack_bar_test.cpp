#include "shared/widgets/snack_bar.h"
#include "support/event_loop.h"

#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(SnackBarTest, AMessageAloneStaysFourSeconds)
{
    QWidget window;
    window.resize(800, 600);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Producto guardado"));
    EXPECT_EQ(bar->pendingCount(), 0);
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
    EXPECT_LE(bar->currentDisplayMs(), SnackBar::QueuedDisplayMs) << "the older one makes room sooner";

    ASSERT_TRUE(test::waitUntil([&] { return bar->currentMessage() == QStringLiteral("Ticket impreso"); }, 10000));
    EXPECT_EQ(bar->pendingCount(), 0);
    EXPECT_EQ(bar->currentDisplayMs(), SnackBar::DisplayMs) << "nothing waits behind the last one";
}

TEST(SnackBarTest, OnlyTheNewestMessagesWait)
{
    QWidget window;
    window.resize(800, 600);
    for (const char16_t* text : {u"Uno", u"Dos", u"Tres", u"Cuatro", u"Cinco"})
        SnackBar::show(&window, QString::fromUtf16(text));
    SnackBar* bar = SnackBar::of(&window);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Uno"));
    EXPECT_EQ(bar->pendingMessages(), (QStringList {QStringLiteral("Cuatro"), QStringLiteral("Cinco")}));
    EXPECT_LE(bar->currentDisplayMs(), SnackBar::QueuedDisplayMs);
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
    EXPECT_EQ(bar->currentDisplayMs(), SnackBar::DisplayMs);
}

// A refusal inside a dialog once covered the dialog's own "Cancelar" and "Aplicar".
TEST(SnackBarTest, InADialogTheMessageKeepsClearOfTheButtonsAtTheBottom)
{
    QDialog dialog;
    dialog.resize(480, 420);
    SnackBar::showError(&dialog, QStringLiteral("La cantidad debe ser mayor a cero."));
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("snackBarLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->geometry().bottom(), dialog.height() / 2);

    QWidget window;
    window.resize(800, 600);
    SnackBar::show(&window, QStringLiteral("Producto guardado"));
    const auto* windowLabel = window.findChild<QLabel*>(QStringLiteral("snackBarLabel"));
    ASSERT_NE(windowLabel, nullptr);
    EXPECT_GT(windowLabel->geometry().top(), window.height() / 2) << "a main window keeps it at the bottom";
}

} // namespace
