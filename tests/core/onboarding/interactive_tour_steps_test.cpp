/*
 * Covers the guided tour: which steps a user gets, where the card that explains a step is placed,
 * and what is remembered afterwards. The repository test works on a preferences file in a
 * temporary folder.
 */
#include "core/onboarding/guided_tour_repository.h"
#include "core/onboarding/interactive_tour_steps.h"
#include "korvel_register_shared/preferences.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvel {
namespace {

TEST(InteractiveTourSteps, TheConfigurationStepIsOnlyForWhoMayOpenTheSettings)
{
    const auto without = interactiveTourSteps(false);
    const auto with = interactiveTourSteps(true);
    // These sizes are asserted first because std::equal below walks the longer list by the length
    // of the shorter one and would run past its end if it were too short.
    ASSERT_EQ(without.size(), 12u);
    ASSERT_EQ(with.size(), 13u);
    // The extra step is added at the end, so the shared steps keep their numbers.
    EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin()));
    EXPECT_EQ(with.back().target, TourTarget::SettingsGear);
    EXPECT_EQ(with.back().title, u"Configuración y módulos"_s);
    EXPECT_EQ(without.front().target, TourTarget::SearchField);
    EXPECT_EQ(tourProgressText(3, 12), u"3 de 12"_s);
}

struct PlacementCase
{
    const char* name;
    QRect target;
    QSize window;
    QPoint expected;
};

class CoachCardPlacement : public ::testing::TestWithParam<PlacementCase>
{ };

TEST_P(CoachCardPlacement, FollowsTheRoomBelowAndStaysInsideTheWindow)
{
    EXPECT_EQ(coachCardPosition(GetParam().target, GetParam().window, 150), GetParam().expected);
}

// The numbers follow from a card 380 wide and 150 high, with a gap of 14 to the target and a
// margin of 16 to the window. Centred on x 450 it starts at 450 - 190 = 260, and above the target
// at 500 - 150 - 14 = 336. Near the left edge 20 - 190 is negative and becomes 16; on the right
// the limit is 900 - 380 - 16 = 504.
INSTANTIATE_TEST_SUITE_P(
    , CoachCardPlacement,
    ::testing::Values(
        // Target from y 100 to 140, centre x 450: the card starts 14 under it, centred.
        PlacementCase {"Below", QRect(400, 100, 100, 40), QSize(1280, 800), QPoint(260, 154)},
        // 220 below the bottom (540 + 220 = 760) is not more than the height: the card goes above.
        PlacementCase {"AboveWhenExactly220Remain", QRect(400, 500, 100, 40), QSize(1280, 760), QPoint(260, 336)},
        PlacementCase {"BelowWithOneMorePixel", QRect(400, 500, 100, 40), QSize(1280, 761), QPoint(260, 554)},
        PlacementCase {"ClampedToTheLeftEdge", QRect(0, 10, 40, 20), QSize(900, 700), QPoint(16, 44)},
        PlacementCase {"ClampedToTheRightEdge", QRect(860, 10, 40, 20), QSize(900, 700), QPoint(504, 44)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuidedTourRepository, RemembersEachUserAndTheDismissal)
{
    test::TempFolder folder;
    Preferences preferences(folder.filePath(u"preferencias.ini"_s));
    GuidedTourRepository tours(preferences);
    tours.markTourSeen(u"user-1"_s);
    EXPECT_TRUE(tours.tourSeen(u"user-1"_s));
    EXPECT_FALSE(tours.tourSeen(u"user-2"_s));
    // The user's id is part of the stored name, which keeps one user's tour apart from another's.
    EXPECT_EQ(Preferences::storedName(PreferenceKey::TourSeen, u"user-1"_s), u"korvel_tour_seen_user-1"_s);

    EXPECT_FALSE(tours.isDismissed());
    tours.dismissForever();
    // A second Preferences object on the same path has to see the dismissal, so it must not live
    // just in the first object's memory.
    EXPECT_TRUE(Preferences(preferences.filePath()).boolValue(PreferenceKey::GuidedTourDismissed));
    tours.reactivate();
    EXPECT_FALSE(tours.isDismissed());
}

} // namespace
} // namespace korvel
