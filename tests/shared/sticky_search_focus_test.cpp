/*
 * Checks when a screen's search field takes the keyboard focus back from another widget. The
 * fixture puts the screen under a RootNavigator and attaches a StickySearchFocus; each test then
 * moves the focus, lets events run through nextFrames() and looks at who holds it. The return is
 * delayed, so a check made before nextFrames() sees the old state.
 */
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/sticky_search_focus.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

/** A screen with a search field and another field, under a root navigator. */
class StickySearchFocusTest : public ::testing::Test
{
protected:
    StickySearchFocusTest()
        : screen(new QWidget)
        , search(new QLineEdit(screen))
        , other(new QLineEdit(screen))
        , navigator(screen)
    {
        auto* layout = new QVBoxLayout(screen);
        layout->addWidget(search);
        layout->addWidget(other);
        // The lambda reads the member when it is called, so a test can switch the behaviour off
        // after construction.
        new StickySearchFocus(screen, search, [this] { return enabled; });
        navigator.show();
        QApplication::setActiveWindow(&navigator);
        search->setFocus();
    }

    /** Lets the frame after the focus change pass. */
    static void nextFrames()
    {
        // The condition never holds, so events are processed for the full 60 ms.
        test::waitUntil([] { return false; }, 60);
    }

    QWidget* screen;
    QLineEdit* search;
    QLineEdit* other;
    RootNavigator navigator;
    bool enabled = true;
};

TEST_F(StickySearchFocusTest, TheSearchFieldTakesTheFocusBackOneFrameLater)
{
    other->setFocus();
    EXPECT_TRUE(other->hasFocus()) << "not at once";
    nextFrames();
    EXPECT_TRUE(search->hasFocus());
}

TEST_F(StickySearchFocusTest, NothingIsTakenWhileSwitchedOff)
{
    enabled = false;
    other->setFocus();
    nextFrames();
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(StickySearchFocusTest, NothingIsTakenUnderADialogOrAPushedPage)
{
    // Starts as true so that the test fails if the timer callback never runs.
    bool searchHadFocusUnderDialog = true;
    QDialog dialog(&navigator);
    auto* field = new QLineEdit(&dialog);
    // exec() blocks in its own event loop, so the checks are queued beforehand and run while the
    // dialog is open; accept() then ends it.
    QTimer::singleShot(0, &dialog, [&] {
        field->setFocus();
        nextFrames();
        searchHadFocusUnderDialog = search->hasFocus();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_FALSE(searchHadFocusUnderDialog);

    QApplication::setActiveWindow(&navigator);
    auto* page = new QLineEdit;
    navigator.push(page);
    nextFrames();
    EXPECT_TRUE(page->hasFocus()) << "the pushed page keeps the focus";
}

} // namespace
