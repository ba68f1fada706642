/*
 * Checks when repeated login failures block a key and when the block ends. The timeline test plays
 * failures and questions against a clock the test moves by hand, with one table row for each
 * story. The last test uses the throttle's default limits and shows that a success starts the
 * count again.
 */
#include "lan/lan_login_throttle.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

/** Failures at the given seconds, then isBlocked asked at others. */
struct ThrottleCase
{
    const char* name;
    std::vector<int> failuresAt;
    std::vector<std::pair<int, bool>> blockedAt;
};

class LanLoginThrottleTimeline : public ::testing::TestWithParam<ThrottleCase>
{
};

TEST_P(LanLoginThrottleTimeline, BlocksFiveFailuresWithinAMinuteForFiveMinutes)
{
    const ThrottleCase& c = GetParam();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    int second = 0;
    // The clock lambda reads second by reference, so assigning to it moves the throttle's time
    // without any waiting.
    LanLoginThrottle throttle(5, 60, 300, Clock([&] { return start.addSecs(second); }));
    for (const int at : c.failuresAt) {
        second = at;
        throttle.recordFailure(QStringLiteral("k"));
    }
    for (const auto& [at, blocked] : c.blockedAt) {
        second = at;
        EXPECT_EQ(throttle.isBlocked(QStringLiteral("k")), blocked) << "second " << at;
    }
    // Failures are counted by key: one that never failed stays open whatever happened to "k".
    EXPECT_FALSE(throttle.isBlocked(QStringLiteral("otra")));
}

// In the first row the fifth failure at 59 blocks for 300 seconds, up to 359, so 358 is blocked
// and 360 is free. In the second, the failure at 0 is 61 seconds old when the fifth arrives, which
// leaves four in the window.
INSTANTIATE_TEST_SUITE_P(Timelines, LanLoginThrottleTimeline,
                         ::testing::Values(ThrottleCase {"fiveWithinTheWindow",
                                                         {0, 10, 20, 30, 59},
                                                         {{100, true}, {358, true}, {360, false}}},
                                           ThrottleCase {"fifthAfterTheWindow", {0, 10, 20, 30, 61}, {{62, false}}},
                                           ThrottleCase {"fourOnly", {0, 1, 2, 3}, {{4, false}}}),
                         test::CaseName());

TEST(LanLoginThrottle, ASuccessClearsTheCount)
{
    LanLoginThrottle throttle;
    for (int i = 0; i < 4; ++i)
        throttle.recordFailure(QStringLiteral("k"));
    throttle.clear(QStringLiteral("k"));
    // Without the clear these would bring the count to eight and block the key.
    for (int i = 0; i < 4; ++i)
        throttle.recordFailure(QStringLiteral("k"));
    EXPECT_FALSE(throttle.isBlocked(QStringLiteral("k")));
    throttle.recordFailure(QStringLiteral("k"));
    EXPECT_TRUE(throttle.isBlocked(QStringLiteral("k")));
}

} // namespace
