/*
 * Keeps the guides' state as two boolean preferences. TourSeen is read and written with a user id,
 * so one user's answer does not stand for another's, while GuidedTourDismissed is used without
 * one. Undoing either writes false instead of removing the entry.
 */
#include "core/onboarding/guided_tour_repository.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

bool GuidedTourRepository::tourSeen(const QString& userId) const
{
    return _preferences.boolValue(PreferenceKey::TourSeen, userId);
}

void GuidedTourRepository::markTourSeen(const QString& userId)
{
    _preferences.setBool(PreferenceKey::TourSeen, true, userId);
}

void GuidedTourRepository::offerTourAgain(const QString& userId)
{
    _preferences.setBool(PreferenceKey::TourSeen, false, userId);
}

bool GuidedTourRepository::isDismissed() const
{
    return _preferences.boolValue(PreferenceKey::GuidedTourDismissed);
}

void GuidedTourRepository::dismissForever()
{
    _preferences.setBool(PreferenceKey::GuidedTourDismissed, true);
}

void GuidedTourRepository::reactivate()
{
    _preferences.setBool(PreferenceKey::GuidedTourDismissed, false);
}

} // namespace korvel
