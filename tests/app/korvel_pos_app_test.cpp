/*
 * Checks what closing the main window does while scanned codes still wait for a ticket, and when
 * none do. The fixture shows a real window over two label pages; a test puts codes into the shared
 * services or leaves them empty, calls close() and looks for the question among the window's
 * children. With codes waiting, close() is refused and the answer takes effect later through the
 * event loop, so the checks poll for it.
 */
#include "app/korvel_pos_app.h"
#include "services/active_ticket_state.h"
#include "services/app_services_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** The application window over pages that only name their path. */
class KorvelPosAppCloseTest : public test::AppServicesFixture
{
protected:
    KorvelPosAppCloseTest()
        : window(services, [](Router&) {
            QList<Route> table;
            for (const QString& path : {u"/onboarding/welcome"_s, u"/home"_s})
                table.append({path, [path] { return new QLabel(path); }});
            return table;
        })
    {
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QMessageBox* question() { return window.findChild<QMessageBox*>(u"confirmQuitDialog"_s); }
    /** Closes the window as its close button does, and waits for the question it asks. */
    QMessageBox* closeAndAsk()
    {
        EXPECT_FALSE(window.close()) << "the window stays until the cashier answers";
        EXPECT_TRUE(test::waitUntil([&] { return question() != nullptr && question()->isVisible(); }));
        // Null when no question came up in time, since a failed EXPECT does not stop the helper;
        // callers assert on the pointer before using it.
        return question();
    }

    KorvelPosApp window;
};

TEST_F(KorvelPosAppCloseTest, ClosingWithCodesWaitingNamesThemAndAsksFirst)
{
    const QStringList waiting {u"7503000000016"_s, u"20000000"_s};
    services.activeTicket().setScansAwaitingTicket(waiting);

    QMessageBox* asked = closeAndAsk();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->text().contains(u"¿Cerrar Korvel POS?"_s)) << asked->text().toStdString();
    EXPECT_TRUE(asked->informativeText().contains(u"7503000000016 · 20000000"_s))
        << asked->informativeText().toStdString();
    // A scanner's Enter lands on the question too: it keeps the window and its codes.
    QTest::keyClick(asked, Qt::Key_Return);
    // Waits until the dialog is gone from the window's children, not merely hidden, so that the
    // second closeAndAsk() cannot pick up the one already answered.
    EXPECT_TRUE(test::waitUntil([&] { return question() == nullptr; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(services.activeTicket().scansAwaitingTicket(), waiting);

    asked = closeAndAsk();
    ASSERT_NE(asked, nullptr);
    QTest::mouseClick(asked->findChild<QPushButton*>(u"confirmQuitButton"_s), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
}

TEST_F(KorvelPosAppCloseTest, ClosingWithNothingWaitingAsksNothing)
{
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(question(), nullptr);
}

} // namespace
