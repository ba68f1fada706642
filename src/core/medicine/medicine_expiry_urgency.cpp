/*
 * Ranks how near an expiry is and supplies the day arithmetic behind it. The limits are tested in
 * rising order, so each test relies on the earlier ones having returned: 10 days gives Immediate,
 * 11 gives Critical and 61 gives Notice.
 */
#include "core/medicine/medicine_expiry_urgency.h"

namespace korvel {

MedicineExpiryUrgency medicineExpiryUrgency(int daysLeft)
{
    if (daysLeft < 0)
        return MedicineExpiryUrgency::Expired;
    if (daysLeft <= 10)
        return MedicineExpiryUrgency::Immediate;
    if (daysLeft <= 30)
        return MedicineExpiryUrgency::Critical;
    if (daysLeft <= 60)
        return MedicineExpiryUrgency::Urgent;
    return MedicineExpiryUrgency::Notice;
}

QDateTime startOfLocalDay(const QDateTime& moment)
{
    // The conversion to local time comes before date(), because the calendar day depends on the
    // zone.
    return moment.toLocalTime().date().startOfDay();
}

int daysUntil(const QDateTime& today, const QDateTime& expiresAt)
{
    constexpr qint64 msecsPerDay = 86'400'000;
    // Integer division truncates toward zero, as the alert rule asks.
    return int((expiresAt.toMSecsSinceEpoch() - today.toMSecsSinceEpoch()) / msecsPerDay);
}

} // namespace korvel
