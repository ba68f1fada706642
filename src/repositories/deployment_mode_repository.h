#pragma once

#include <QString>
#include <optional>

namespace korvel {

class Preferences;

/** How this installation runs: a register by itself, or the central computer of several registers. */
enum class PosDeploymentMode
{
    standalone, ///< "Una sola caja": this computer works by itself
    host, ///< "Cerebro multicaja": keeps all the data; remote registers connect to it
};

/** The stored name of a mode, "standalone" or "host". */
QString deploymentModeName(PosDeploymentMode mode);

/**
 * The deployment mode in the preferences store under "korvel_pos_deployment_mode_v1". Absent until
 * chosen; readers treat absent like standalone. Uses the preferences on their thread (the UI thread).
 */
class DeploymentModeRepository
{
public:
    explicit DeploymentModeRepository(Preferences& preferences);

    /** The mode whose name is stored exactly (case-sensitive), or nothing. */
    std::optional<PosDeploymentMode> load() const;
    /** Stores the mode's name, replacing what was there; throws PreferencesError when it cannot be written. */
    void save(PosDeploymentMode mode);

private:
    Preferences& _preferences;
};

} // namespace korvel
