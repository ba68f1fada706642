#pragma once

#include <QDateTime>

namespace korvel {

/**
 * How close a medicine lot is to its expiry, in rising order of urgency: screens compare the
 * underlying values, so the order of the enumerators is part of the contract.
 */
enum class MedicineExpiryUrgency
{
    Notice = 0, ///< more than 60 days left
    Urgent = 1, ///< 31 to 60 days
    Critical = 2, ///< 11 to 30 days
    Immediate = 3, ///< 0 to 10 days
    Expired = 4, ///< already past its expiry day
};

/** The urgency of a lot with @p daysLeft whole days to go (negative once expired). */
MedicineExpiryUrgency medicineExpiryUrgency(int daysLeft);

/** Midnight, local time, of the calendar day of @p moment. */
QDateTime startOfLocalDay(const QDateTime& moment);

/**
 * Whole days from @p today (a local midnight) to @p expiresAt, the fraction cut off toward zero. Lots
 * expire at local midnight, so the difference is whole except across a change of the UTC offset.
 */
int daysUntil(const QDateTime& today, const QDateTime& expiresAt);

/** How far ahead expiry alerts look: 90 days of 24 hours, in seconds. */
inline constexpr qint64 MedicineExpiryWindowSeconds = 7'776'000;

} // namespace korvel
