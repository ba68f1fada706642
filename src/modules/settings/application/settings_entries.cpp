/*
 * Builds the settings menu as plain data and turns stored role names into Spanish labels.
 * settingsEntries starts with four fixed entries, adds those that depend on active modules, then
 * appends four more fixed ones, so the order of the pushes is the order shown. The list is built
 * anew on each call and does not follow later changes to the modules.
 */
#include "modules/settings/application/settings_entries.h"

#include <QHash>

namespace korvel {

std::vector<SettingsEntry> settingsEntries(const ShellAccess& access)
{
    using Kind = SettingsEntryKind;
    const bool clients = access.moduleActive(ModuleKey::clients);
    std::vector<SettingsEntry> list {
        {Kind::Business, QStringLiteral("Datos del negocio"), QStringLiteral("Nombre, giro y módulos activos")},
        {Kind::Multiregister, QStringLiteral("Multicaja"), QStringLiteral("Una caja, cerebro o caja conectada")},
        {Kind::Appearance, QStringLiteral("Apariencia"), QStringLiteral("Tema normal o acentos de color Korvel")},
        {Kind::Users, QStringLiteral("Usuarios"), QStringLiteral("Crear, cambiar rol, desactivar, resetear PIN")},
    };
    // An inactive module leaves no gap: with recharges off and clients on, "Clientes" moves up to
    // fifth place. The list therefore holds from 8 to 11 entries, and a position in it does not
    // identify an entry; kind does.
    if (access.moduleActive(ModuleKey::recharges)) {
        list.push_back({Kind::Recharges, QStringLiteral("Recargas"),
                        QStringLiteral("Crear recargas por operador, monto y comisión")});
    }
    if (clients) {
        list.push_back({Kind::Clients, QStringLiteral("Clientes"),
                        QStringLiteral("Miembros y clientes frecuentes, con su membresía vigente")});
    }
    // Plans need both modules, so memberships active without clients adds nothing here.
    if (clients && access.moduleActive(ModuleKey::memberships)) {
        list.push_back({Kind::MembershipPlans, QStringLiteral("Planes de membresía"),
                        QStringLiteral("Planes que se venden a un cliente (mensualidad, visita...)")});
    }
    list.push_back({Kind::ProductReview, QStringLiteral("Artículos por revisar"),
                    QStringLiteral("Duplicados posibles detectados al crear")});
    list.push_back(
        {Kind::Categories, QStringLiteral("Categorías"), QStringLiteral("Crear, renombrar, archivar/reactivar")});
    list.push_back(
        {Kind::Backup, QStringLiteral("Respaldo"), QStringLiteral("Copia de seguridad de toda la base de datos")});
    list.push_back(
        {Kind::Printer, QStringLiteral("Impresora"), QStringLiteral("Impresora térmica instalada en el sistema")});
    return list;
}

QString settingsRoleLabel(const std::optional<QString>& role)
{
    // Built once, on the first call. The lookup is exact and case-sensitive: "owner" gives
    // "Dueño", while "Owner" falls back to "—".
    static const QHash<QString, QString> labels {
        {QStringLiteral("owner"), QStringLiteral("Dueño")},
        {QStringLiteral("manager"), QStringLiteral("Gerente")},
        {QStringLiteral("administrator"), QStringLiteral("Administrador")},
        {QStringLiteral("cashier"), QStringLiteral("Cajero")},
        {QStringLiteral("inventory"), QStringLiteral("Inventario")},
    };
    return role ? labels.value(*role, QStringLiteral("—")) : QStringLiteral("—");
}

} // namespace korvel
