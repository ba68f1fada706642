#pragma once

#include <QFuture>

namespace korvel {

class AppServices;

/**
 * The start-up task that starts the LAN host services the active modules and the deployment mode
 * call for. The future ends when the host is configured; a failure (thrown or in the future) is
 * written by the start-up tasks as "No se pudo iniciar el host LAN de inventario: " and the
 * application runs without the host.
 */
QFuture<void> syncLanHostAtStartup(AppServices& services);

} // namespace korvel
