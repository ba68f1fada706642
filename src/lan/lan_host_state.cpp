#include "lan/lan_host_state.h"

namespace korvel {

bool lanHostFailed(LanHostState state)
{
    return state != LanHostState::stopped && state != LanHostState::running;
}

QString lanHostFailureCause(LanHostState state, int port)
{
    switch (state) {
    case LanHostState::missingKeys:
        // The installer sets the keys by hand in the preferences file (the README keeps the steps for
        // them); they are read when Korvel POS opens. The owner only needs to know whom to call.
        return QStringLiteral("faltan las claves de la red local. Llama a quien instaló Korvel POS para que las "
                              "agregue y después vuelve a abrir Korvel POS");
    case LanHostState::portUnavailable:
        return QStringLiteral("no se pudo abrir el puerto %1; revisa si otro programa lo usa").arg(port);
    case LanHostState::failed:
        return QStringLiteral("ocurrió un error inesperado. Cierra y vuelve a abrir Korvel POS");
    case LanHostState::stopped:
    case LanHostState::running:
        break;
    }
    return {};
}

QString lanHostStateText(LanHostState state, int port)
{
    switch (state) {
    case LanHostState::running:
        return QStringLiteral("El POS está visible en la red local para Korvel Holvane y las demás apps autorizadas.");
    case LanHostState::stopped:
        return QStringLiteral("El host LAN está apagado: ningún módulo de la red local está activo en Configuración "
                              "→ Datos del negocio.");
    case LanHostState::missingKeys:
    case LanHostState::portUnavailable:
    case LanHostState::failed:
        break;
    }
    return QStringLiteral("El host LAN no está activo: ") + lanHostFailureCause(state, port) + QStringLiteral(".");
}

} // namespace korvel
