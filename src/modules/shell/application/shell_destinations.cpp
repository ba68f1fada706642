/*
 * Turns the answers of the access callbacks into the ordered tab list of the main window, and
 * finds a tab in that list by its label. The callbacks are asked anew on each call and nothing is
 * stored, so the caller compares two lists to notice a change.
 */
#include "modules/shell/application/shell_destinations.h"

namespace korvel {

std::vector<ShellDestination> shellDestinations(const ShellAccess& access)
{
    using Kind = ShellDestinationKind;
    // Needs both the permission and the module; it also gates "Apartados", so layaways without
    // clients adds no tab.
    const bool clients = access.can(QStringLiteral("clients")) && access.moduleActive(ModuleKey::clients);

    std::vector<ShellDestination> list;
    list.push_back({Kind::Sales, QStringLiteral("Ventas"), QStringLiteral("F1")});
    if (clients) {
        list.push_back({Kind::Clients, QStringLiteral("Clientes")});
        list.push_back({Kind::Receivables, QStringLiteral("Cobranza")});
        if (access.moduleActive(ModuleKey::layaways))
            list.push_back({Kind::Layaways, QStringLiteral("Apartados")});
    }
    list.push_back({Kind::Management, QStringLiteral("Gestión"), QStringLiteral("F4")});
    if (access.moduleActive(ModuleKey::batchesAndExpirations))
        list.push_back({Kind::Medicines, QStringLiteral("Medicamentos")});
    // Settings and reports stay in the list when not permitted, only disabled, so the tabs after
    // them keep their positions.
    list.push_back({Kind::Settings, QStringLiteral("Configuración"), {}, access.can(QStringLiteral("settings")), true});
    list.push_back({Kind::CashRegister, QStringLiteral("Corte")});
    list.push_back(
        {Kind::Reports, QStringLiteral("Reportes"), QStringLiteral("Ctrl+R"), access.can(QStringLiteral("reports"))});
    if (access.can(QStringLiteral("devices")))
        list.push_back({Kind::Devices, QStringLiteral("Dispositivos")});
    if (access.moduleActive(ModuleKey::quotes))
        list.push_back({Kind::Quotes, QStringLiteral("Pedidos")});
    if (access.moduleActive(ModuleKey::supplierImport))
        list.push_back({Kind::Distribution, QStringLiteral("Distribución")});
    return list;
}

int destinationIndex(const std::vector<ShellDestination>& destinations, QStringView label, int fallback)
{
    for (size_t i = 0; i < destinations.size(); ++i) {
        // Exact comparison: a label changed above must change in the callers' lookups too, or they
        // get the fallback.
        if (destinations[i].label == label)
            return int(i);
    }
    return fallback;
}

} // namespace korvel
