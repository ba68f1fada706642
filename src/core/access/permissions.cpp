/*
 * Holds the fixed tables of permissions and roles and answers access questions from them. A check
 * first rejects a user who is not usable, then lets an administrative role through, and only then
 * decodes the stored JSON list. Role questions go through findRole(), so an unknown role gets the
 * fallback of each method: not valid, not administrative, last in lists. Nothing here changes
 * after the tables are built, and keys and roles are compared exactly, including case.
 */
#include "core/access/permissions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace korvel {

namespace {

// Any one of these opens the inventory app in hasInventoryAppAccess(). The list is matched key by
// key, not by prefix, so a new "inventory_app_…" permission added to all() counts there only once
// it is added here too.
const QStringList inventoryAppKeys {
    QStringLiteral("inventory_app"),
    QStringLiteral("inventory_app_receive"),
    QStringLiteral("inventory_app_watched_counts"),
    QStringLiteral("inventory_app_warehouse_offline"),
    QStringLiteral("inventory_app_daily_sales"),
};

// The pointer leads into the static list of roles(), so it stays valid after the return. It is
// null for an unknown role, and callers must test it.
const RoleInfo* findRole(const QString& role)
{
    for (const RoleInfo& info : Permissions::roles()) {
        if (info.key == role)
            return &info;
    }
    return nullptr;
}

QSet<QString> keySet(std::initializer_list<const char16_t*> keys)
{
    QSet<QString> result;
    for (const char16_t* key : keys)
        result.insert(QString::fromUtf16(key));
    return result;
}

} // namespace

const QList<PermissionInfo>& Permissions::all()
{
    // Built on the first call and kept until the program ends, so the returned reference and its
    // items can be held. The order here is the order on screen.
    static const QList<PermissionInfo> keys {
        {QStringLiteral("clients"), QStringLiteral("Clientes")},
        {QStringLiteral("settings"), QStringLiteral("Configuración")},
        {QStringLiteral("reports"), QStringLiteral("Reportes")},
        {QStringLiteral("create_products"), QStringLiteral("Crear productos")},
        {QStringLiteral("edit_products"), QStringLiteral("Editar datos de productos")},
        {QStringLiteral("delete_products"), QStringLiteral("Eliminar productos")},
        {QStringLiteral("inventory_app"), QStringLiteral("Korvel Inventory: hacer inventarios")},
        {QStringLiteral("inventory_app_receive"), QStringLiteral("Korvel Inventory: recibir proveedores")},
        {QStringLiteral("inventory_app_watched_counts"),
         QStringLiteral("Korvel Inventory: contar productos vigilados")},
        {QStringLiteral("inventory_app_warehouse_offline"),
         QStringLiteral("Korvel Inventory: preparar entradas sin conexión (bodega)")},
        {QStringLiteral("inventory_app_daily_sales"), QStringLiteral("Korvel Inventory: ver corte del día en vivo")},
        {QStringLiteral("devices"), QStringLiteral("Ver dispositivos conectados")},
        {QStringLiteral("change_prices"), QStringLiteral("Cambiar precios de productos")},
        {QStringLiteral("manage_families"), QStringLiteral("Crear y editar familias")},
        {QStringLiteral("receive_inventory"), QStringLiteral("Recibir y agregar inventario")},
        {QStringLiteral("inventory_adjustments"), QStringLiteral("Ajustar inventario")},
        {QStringLiteral("set_exact_inventory"), QStringLiteral("Fijar existencia exacta de inventario (Fijar Fijo)")},
        {QStringLiteral("kardex"), QStringLiteral("Kardex")},
        {QStringLiteral("movements"), QStringLiteral("Movimientos")},
        {QStringLiteral("catalog"), QStringLiteral("Importar y exportar catálogos")},
        {QStringLiteral("special_rules"), QStringLiteral("Reglas especiales")},
    };
    return keys;
}

QString Permissions::label(const QString& key)
{
    for (const PermissionInfo& info : all()) {
        if (info.key == key)
            return info.label;
    }
    return key;
}

const QList<RoleInfo>& Permissions::roles()
{
    // "inventory" has the same 99 that rolePriority() gives to an unknown role, so the two tie in
    // a list sorted by it.
    static const QList<RoleInfo> list {
        {QStringLiteral("owner"), QStringLiteral("Dueño"), true, 0},
        {QStringLiteral("manager"), QStringLiteral("Gerente"), true, 1},
        {QStringLiteral("administrator"), QStringLiteral("Administrador"), true, 2},
        {QStringLiteral("cashier"), QStringLiteral("Cajero"), false, 3},
        {QStringLiteral("inventory"), QStringLiteral("Inventarios"), false, 99},
    };
    return list;
}

bool Permissions::isValidRole(const QString& role)
{
    return findRole(role) != nullptr;
}

QString Permissions::roleLabel(const QString& role)
{
    const RoleInfo* info = findRole(role);
    return info ? info->label : role;
}

int Permissions::rolePriority(const QString& role)
{
    const RoleInfo* info = findRole(role);
    return info ? info->listPriority : 99;
}

bool Permissions::isAdminRole(const QString& role)
{
    const RoleInfo* info = findRole(role);
    return info && info->administrative;
}

// Text that does not parse yields a null document, which is no array, so it ends as the empty set
// too. In ["kardex", 5, "kardex"] the number is skipped and the repeat merges, leaving one key.
// Keys are not checked against all(): an unknown one is kept.
QSet<QString> Permissions::decode(const QString& permissionsJson)
{
    QSet<QString> keys;
    const QJsonDocument document = QJsonDocument::fromJson(permissionsJson.toUtf8());
    if (!document.isArray())
        return keys;
    for (const QJsonValue& item : document.array()) {
        if (item.isString())
            keys.insert(item.toString());
    }
    return keys;
}

QString Permissions::encode(const QSet<QString>& keys)
{
    QStringList sorted(keys.cbegin(), keys.cend());
    // A QSet has no dependable order; sorting makes equal sets give the same text.
    std::sort(sorted.begin(), sorted.end());
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
}

// The order of the tests matters: an archived owner is refused before the role is looked at. An
// administrative role passes for any key, even one that all() does not list, and its JSON is not
// read.
bool Permissions::allows(const QString& role, const QString& permissionsJson, bool usable, const QString& key)
{
    if (!usable)
        return false;
    return isAdminRole(role) || decode(permissionsJson).contains(key);
}

bool Permissions::hasInventoryAppAccess(const QString& role, const QString& permissionsJson, bool usable)
{
    if (!usable)
        return false;
    if (isAdminRole(role))
        return true;
    // Decoded once here, instead of calling allows() for each key, which would parse the list each
    // time.
    const QSet<QString> keys = decode(permissionsJson);
    return std::any_of(inventoryAppKeys.cbegin(), inventoryAppKeys.cend(),
                       [&](const QString& key) { return keys.contains(key); });
}

// Only a suggestion of keys: the checks above read the user's stored list, not this one.
// Administrative roles need none because they pass by role; an unknown role gets the empty set as
// well.
QSet<QString> Permissions::recommendedForRole(const QString& role)
{
    // The two "inventory_app_…" keys are enough for hasInventoryAppAccess(), although the plain
    // "inventory_app" is left out.
    if (role == u"cashier")
        return keySet({u"create_products", u"change_prices", u"receive_inventory", u"inventory_app_receive",
                       u"inventory_app_watched_counts"});
    if (role == u"inventory")
        return keySet({u"receive_inventory", u"inventory_adjustments", u"inventory_app", u"inventory_app_receive",
                       u"inventory_app_watched_counts", u"inventory_app_warehouse_offline"});
    return {};
}

} // namespace korvel
