/*
 * Stores and reads the register's name as one preference, trimming it both ways so that a blank
 * name never reaches the caller.
 */
#include "korvel_register_shared/register_name_repository.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

RegisterNameRepository::RegisterNameRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

void RegisterNameRepository::save(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        _preferences.setString(PreferenceKey::RegisterName, trimmed);
}

std::optional<QString> RegisterNameRepository::load() const
{
    // Trimmed again on reading, so a stored value of spaces alone counts as no name.
    const QString trimmed = _preferences.stringValue(PreferenceKey::RegisterName).trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace korvel
