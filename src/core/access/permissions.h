#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace korvel {

/** One permission key with the Spanish label the user management screen shows beside it. */
struct PermissionInfo
{
    QString key;
    QString label;
};

/** One role with its Spanish label and its place in user lists. */
struct RoleInfo
{
    QString key;
    QString label;
    bool administrative;
    int listPriority;
};

/**
 * Roles and permissions. A user's permissions are the JSON array of keys in permissionsJson; an
 * administrative role ("owner", "manager", "administrator") holds every permission whatever the list
 * says. An archived or deleted user holds none.
 *
 * The checks of a user take any row with the fields role, permissionsJson, active and deleted (the
 * users table's row), so these rules need no storage.
 */
class Permissions
{
public:
    Permissions() = delete;

    /** The 21 permission keys with their labels, in the order the user management screen lists them. */
    static const QList<PermissionInfo>& all();
    /** The label of a key, or the key itself when it is not one of the 21. */
    static QString label(const QString& key);

    /** The five roles: owner, manager, administrator, cashier, inventory. */
    static const QList<RoleInfo>& roles();
    static bool isValidRole(const QString& role);
    /** The label of a role, or the text itself when it is no role. */
    static QString roleLabel(const QString& role);
    /** Place in user lists: owner 0, manager 1, administrator 2, cashier 3, anything else 99. */
    static int rolePriority(const QString& role);
    /** True for "owner", "manager" and "administrator". */
    static bool isAdminRole(const QString& role);

    /** The string items of a JSON array; anything that is not such an array gives the empty set. Never throws. */
    static QSet<QString> decode(const QString& permissionsJson);
    /** The stored form of a set: a compact JSON array sorted by code unit, e.g. ["change_prices","kardex"]. */
    static QString encode(const QSet<QString>& keys);

    /**
     * True when the user is active, not deleted, and either administrative or holding @p key in their
     * permission list.
     */
    template <typename UserRow> static bool allows(const UserRow& user, const QString& key)
    {
        return allows(user.role, user.permissionsJson, user.active && !user.deleted, key);
    }
    static bool allows(const QString& role, const QString& permissionsJson, bool usable, const QString& key);
    /**
     * True when the user is active, not deleted, and either administrative or holding any of the
     * "inventory_app" keys.
     */
    template <typename UserRow> static bool hasInventoryAppAccess(const UserRow& user)
    {
        return hasInventoryAppAccess(user.role, user.permissionsJson, user.active && !user.deleted);
    }
    static bool hasInventoryAppAccess(const QString& role, const QString& permissionsJson, bool usable);

    /** The permissions a new user of @p role starts with (none for the administrative roles). */
    static QSet<QString> recommendedForRole(const QString& role);
};

} // namespace korvel
