/*
 * Keeps the deployment mode as a word in the preferences, with deploymentModeName as the one
 * mapping used both to write it and to recognise it.
 */
#include "repositories/deployment_mode_repository.h"

#include "korvel_register_shared/preferences.h"

namespace korvel {

QString deploymentModeName(PosDeploymentMode mode)
{
    return mode == PosDeploymentMode::host ? QStringLiteral("host") : QStringLiteral("standalone");
}

DeploymentModeRepository::DeploymentModeRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

std::optional<PosDeploymentMode> DeploymentModeRepository::load() const
{
    const QString stored = _preferences.stringValue(PreferenceKey::DeploymentMode);
    // A mode added to the enum must be listed here too, or load would report its stored name as
    // absent.
    for (const PosDeploymentMode mode : {PosDeploymentMode::standalone, PosDeploymentMode::host}) {
        if (stored == deploymentModeName(mode))
            return mode;
    }
    return std::nullopt;
}

void DeploymentModeRepository::save(PosDeploymentMode mode)
{
    _preferences.setString(PreferenceKey::DeploymentMode, deploymentModeName(mode));
}

} // namespace korvel
