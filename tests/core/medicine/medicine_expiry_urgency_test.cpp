/*
 * Checks how the days left before a medicine expires become an urgency level, and how those days
 * are counted. The day count starts from local midnight, so startOfLocalDay comes before
 * daysUntil.
 */
#include "core/medicine/medicine_expiry_urgency.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

class MedicineExpiryUrgencyTest : public ::testing::TestWithParam<std::pair<int, MedicineExpiryUrgency>>
{
};

TEST_P(MedicineExpiryUrgencyTest, FollowsTheDaysLeft)
{
    EXPECT_EQ(medicineExpiryUrgency(GetParam().first), GetParam().second);
}

// Each level is tested at its edges: below 0 is Expired, 0 to 10 Immediate, 11 to 30 Critical, 31
// to 60 Urgent, and 61 is already Notice. The day of expiry itself is not yet Expired.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, MedicineExpiryUrgencyTest,
    ::testing::Values(std::pair {-1, MedicineExpiryUrgency::Expired}, std::pair {0, MedicineExpiryUrgency::Immediate},
                      std::pair {10, MedicineExpiryUrgency::Immediate}, std::pair {11, MedicineExpiryUrgency::Critical},
                      std::pair {30, MedicineExpiryUrgency::Critical}, std::pair {31, MedicineExpiryUrgency::Urgent},
                      std::pair {60, MedicineExpiryUrgency::Urgent}, std::pair {61, MedicineExpiryUrgency::Notice}));

TEST(MedicineExpiryDaysTest, CountsWholeDaysFromLocalMidnight)
{
    // At 22:15 the next midnight is under two hours away, yet it must count as one day; hence the
    // time is dropped first.
    const QDateTime evening(QDate(2027, 1, 30), QTime(22, 15));
    const QDateTime today = startOfLocalDay(evening);
    EXPECT_EQ(today, QDateTime(QDate(2027, 1, 30), QTime(0, 0)));
    EXPECT_EQ(daysUntil(today, QDateTime(QDate(2027, 1, 31), QTime(0, 0))), 1);
    EXPECT_EQ(daysUntil(today, today), 0);
    EXPECT_EQ(daysUntil(today, QDateTime(QDate(2027, 1, 29), QTime(0, 0))), -1);
}

} // namespace
} // namespace korvel
