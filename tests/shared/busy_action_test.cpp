/*
 * Checks a button tied to a pending result: it is disabled and shows the busy text until the
 * future ends, then gets its own text back. The fixture starts the work in its constructor, so
 * each test begins with a busy button and decides how the promise ends.
 */
#include "shared/widgets/busy_action.h"
#include "support/event_loop.h"

#include <QPromise>
#include <QWidget>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

class BusyActionTest : public ::testing::Test
{
protected:
    BusyActionTest()
    {
        window.resize(600, 400);
        // The window is the button's parent and deletes it, so the fixture holds a plain pointer.
        button = new BusyButton(QStringLiteral("Guardar"), &window);
        promise.start();
        runBusy(button, QStringLiteral("Guardando..."), promise.future(), [this](int value) { received = value; });
    }

    QWidget window;
    BusyButton* button;
    QPromise<int> promise;
    std::optional<int> received;
};

TEST_F(BusyActionTest, TheButtonIsBusyUntilTheResultArrives)
{
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Guardando..."));

    promise.addResult(42);
    promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(*received, 42);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Guardar"));
}

TEST_F(BusyActionTest, AFailureShowsItsMessageInTheSnackBarAndTheButtonWorksAgain)
{
    promise.setException(std::make_exception_ptr(StateError(QStringLiteral("La caja ya está cerrada."))));
    promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !button->isBusy(); }));
    // The callback is skipped on failure; the message goes to the snack bar of the button's
    // window.
    EXPECT_FALSE(received.has_value());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(SnackBar::of(&window)->currentMessage(), QStringLiteral("La caja ya está cerrada."));
}

TEST_F(BusyActionTest, AButtonThatIsNotAvailableStaysDisabledAfterItsWork)
{
    // Changed while the work is running: the end of the work must respect it and not simply enable
    // the button.
    button->setAvailable(false);
    promise.addResult(1);
    promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }));
    EXPECT_FALSE(button->isEnabled());
}

} // namespace
