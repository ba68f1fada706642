#pragma once

#include <QString>

namespace korvel {

class Preferences;

/**
 * What the two welcome guides remember, in the preferences file of this computer: per user whether
 * the interactive tour was taken or declined for good, and whether the welcome dialog was dismissed.
 * Writes throw PreferencesError when the file cannot be written. UI thread only, as Preferences.
 */
class GuidedTourRepository
{
public:
    explicit GuidedTourRepository(Preferences& preferences)
        : _preferences(preferences)
    {
    }

    /** True once @p userId went through the interactive tour or asked not to be offered it again. */
    bool tourSeen(const QString& userId) const;
    void markTourSeen(const QString& userId);
    /** The user asked for the tour again: it is offered at the next start of the main window. */
    void offerTourAgain(const QString& userId);

    bool isDismissed() const;
    /** "No volver a mostrar" of the welcome dialog. */
    void dismissForever();
    /** Opening the welcome dialog from the settings clears the dismissal. */
    void reactivate();

private:
    Preferences& _preferences;
};

} // namespace korvel
