/*
 * Checks how a window's size follows onboarding: fixed and centred while it is pending, resizable
 * at a working size once it is finished. The tests put the guard over a plain 1000 × 700 widget
 * with an invented screen area, and poll because the guard reacts to the watched profile and not
 * to a direct call. Where nothing should change, they let events run for a while before looking.
 */
#include "app/window_size_guard.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services_fixture.h"
#include "services/business_profile_state.h"

#include <QWidget>

using namespace korvel;

namespace {

const QRect largeScreen(0, 0, 1920, 1080);
/** A 1366 × 768 screen less a 40-pixel panel: 820 pixels do not fit. */
const QRect smallScreen(0, 0, 1366, 728);

class WindowSizeGuardTest : public test::AppServicesFixture
{
protected:
    WindowSizeGuardTest() { window.resize(1000, 700); }

    void guardOn(QRect screen)
    {
        guard = std::make_unique<WindowSizeGuard>(&window, services.businessProfile(), [screen] { return screen; });
    }

    void completeOnboarding()
    {
        runAndWait([](Repositories& r) {
            r.businessProfile().completeOnboarding({ModuleKey::inventory}, QStringLiteral("Abarrotes"),
                                                   BusinessGiro::groceryStore);
        });
    }

    bool isFixed() const { return window.minimumSize() == window.maximumSize(); }
    bool isCentredOn(QRect screen) const
    {
        // QRect::center() rounds to whole pixels. manhattanLength() adds both offsets, so 2 leaves
        // room for one pixel on each axis.
        return (window.geometry().center() - screen.center()).manhattanLength() <= 2;
    }
    bool settles(const std::function<bool()>& done) { return test::waitUntil(done); }
    void letEventsRun()
    {
        // The condition never holds, so this runs the event loop for the whole 150 ms, time enough
        // for an unwanted resize to show.
        test::waitUntil([] { return false; }, 150);
    }

    QWidget window;
    std::unique_ptr<WindowSizeGuard> guard;
};

TEST_F(WindowSizeGuardTest, APendingInstallationGetsTheFixedOnboardingSizeCentred)
{
    guardOn(largeScreen);
    ASSERT_TRUE(settles([&] { return window.size() == QSize(760, 820); }));
    EXPECT_TRUE(isFixed());
    EXPECT_TRUE(isCentredOn(largeScreen));
}

TEST_F(WindowSizeGuardTest, OnASmallScreenTheOnboardingWindowIsClampedToTheAvailableArea)
{
    guardOn(smallScreen);
    // The height of 820 is cut to the 728 available, while the width of 760 fits in 1366 and
    // stays.
    ASSERT_TRUE(settles([&] { return window.size() == QSize(760, 728); })) << window.size().height();
    EXPECT_TRUE(isFixed());
    EXPECT_TRUE(isCentredOn(smallScreen));
}

TEST_F(WindowSizeGuardTest, FinishingOnboardingMakesItResizableAtTheWorkingSizeOnce)
{
    guardOn(largeScreen);
    ASSERT_TRUE(settles([&] { return window.size() == QSize(760, 820); }));

    completeOnboarding();
    ASSERT_TRUE(settles([&] { return window.size() == QSize(1280, 800); }));
    EXPECT_EQ(window.minimumSize(), QSize(900, 600));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(isCentredOn(largeScreen));

    // The user's own size stays through later writes that leave onboarding as it is.
    window.setGeometry(10, 10, 1000, 650);
    runAndWait([](Repositories& r) { r.businessProfile().setCashCountMode(QStringLiteral("advanced")); });
    letEventsRun();
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1000, 650));
}

TEST_F(WindowSizeGuardTest, AnInstallationStartedOnboardedKeepsItsSize)
{
    completeOnboarding();
    guardOn(largeScreen);
    // Waits for the decision because the size offers nothing to wait for: it should remain as it
    // was.
    ASSERT_TRUE(settles([&] { return guard->decision() == WindowSizeGuard::Decision::completed; }));
    letEventsRun();
    EXPECT_EQ(window.size(), QSize(1000, 700));
    EXPECT_FALSE(isFixed());
}

TEST_F(WindowSizeGuardTest, NothingHappensBeforeTheProfilesFirstValue)
{
    guardOn(largeScreen);
    // Looks without waiting: the event loop has not run since guardOn(), so no profile value can
    // have been delivered.
    EXPECT_EQ(guard->decision(), WindowSizeGuard::Decision::none);
    EXPECT_EQ(window.size(), QSize(1000, 700));
}

} // namespace
