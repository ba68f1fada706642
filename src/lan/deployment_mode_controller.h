#pragma once

#include "repositories/deployment_mode_repository.h"

#include <QObject>
#include <QString>
#include <optional>

namespace korvel {

/**
 * The deployment mode as the multi-register settings screen shows it: loading at first, then the
 * stored mode (or none), or the error of a failed read. select() saves a mode; the LAN host picks it
 * up at its next synchronisation, not through this object. UI thread only.
 */
class DeploymentModeController : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Loading,
        Data,
        Error
    };

    /** Starts in Loading and reads the stored mode once the event loop runs. */
    explicit DeploymentModeController(DeploymentModeRepository repository, QObject* parent = nullptr);

    Status status() const { return _status; }
    /** The mode while in Data (none when not chosen yet). */
    std::optional<PosDeploymentMode> mode() const { return _mode; }
    /** The failure message while in Error. */
    const QString& error() const { return _error; }

    /**
     * Saves @p mode: Loading meanwhile, then Data with it. A failing save is rethrown and leaves the
     * state at Loading.
     */
    void select(PosDeploymentMode mode);

Q_SIGNALS:
    void changed();

private:
    void load();
    void setState(Status status, std::optional<PosDeploymentMode> mode = std::nullopt, QString error = {});

    DeploymentModeRepository _repository;
    Status _status = Status::Loading;
    std::optional<PosDeploymentMode> _mode;
    QString _error;
};

} // namespace korvel
