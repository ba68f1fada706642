/*
 * Passes each state change after construction through one setter, which stores status, mode and
 * error together and then signals. The first read waits for the event loop, which leaves the
 * creator time to connect to changed().
 */
#include "lan/deployment_mode_controller.h"

#include <QTimer>

namespace korvel {

DeploymentModeController::DeploymentModeController(DeploymentModeRepository repository, QObject* parent)
    : QObject(parent)
    , _repository(std::move(repository))
{
    QTimer::singleShot(0, this, &DeploymentModeController::load);
}

void DeploymentModeController::load()
{
    try {
        setState(Status::Data, _repository.load());
    } catch (const std::exception& error) {
        setState(Status::Error, std::nullopt, QString::fromUtf8(error.what()));
    }
}

void DeploymentModeController::select(PosDeploymentMode mode)
{
    setState(Status::Loading);
    _repository.save(mode);
    setState(Status::Data, mode);
}

void DeploymentModeController::setState(Status status, std::optional<PosDeploymentMode> mode, QString error)
{
    // Omitted arguments clear their fields, so entering Loading drops the previous mode and error.
    _status = status;
    _mode = mode;
    _error = std::move(error);
    Q_EMIT changed();
}

} // namespace korvel
