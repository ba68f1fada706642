/*
 * Pins down what a role, a stored permission list and an account's state allow together, along
 * with the table of keys, the role labels and priorities, and the JSON form in which a list is
 * stored. Most checks are plain calls with literal input and need neither a database nor an event
 * loop. The last test covers a separate rule, which decides who may enter a shift that is already
 * open.
 */
#include "core/access/permissions.h"
#include "core/access/shift_access.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** The fields of a user row that the rules read. */
struct User
{
    // The field names are part of the contract: the rules read them from the type they are given,
    // so renaming one here breaks the build.
    QString role;
    QString permissionsJson;
    bool active = true;
    bool deleted = false;
};

User user(const QString& role, const QString& permissionsJson, bool active = true, bool deleted = false)
{
    return User {role, permissionsJson, active, deleted};
}

} // namespace

TEST(PermissionsTest, AllowsByRoleListAndAccountState)
{
    struct Case
    {
        User user;
        QString key;
        bool allowed;
    };
    // The three administrative roles pass whatever the list holds, even when it is not JSON. The
    // others need the key as a string in a JSON array: {"kardex":true} grants nothing, while
    // [1,"kardex"] skips the number and grants kardex but not reports. Role names are
    // case-sensitive, so "Owner" is not "owner".
    const std::vector<Case> cases {
        {user(u"owner"_s, u"[]"_s), u"settings"_s, true},
        {user(u"manager"_s, u"[]"_s), u"devices"_s, true},
        {user(u"administrator"_s, u"not json"_s), u"catalog"_s, true},
        {user(u"cashier"_s, u"[]"_s), u"kardex"_s, false},
        {user(u"cashier"_s, u"not json"_s), u"kardex"_s, false},
        {user(u"cashier"_s, uR"({"kardex":true})"_s), u"kardex"_s, false},
        {user(u"cashier"_s, uR"([1,"kardex"])"_s), u"kardex"_s, true},
        {user(u"cashier"_s, uR"([1,"kardex"])"_s), u"reports"_s, false},
        {user(u"inventory"_s, uR"(["movements"])"_s), u"movements"_s, true},
        {user(u"Owner"_s, u"[]"_s), u"settings"_s, false},
        // An archived or deleted account holds nothing, whatever its role.
        {user(u"owner"_s, u"[]"_s, false), u"settings"_s, false},
        {user(u"owner"_s, u"[]"_s, false, true), u"settings"_s, false},
        {user(u"cashier"_s, uR"(["kardex"])"_s, false), u"kardex"_s, false},
        {user(u"cashier"_s, uR"(["kardex"])"_s, true, true), u"kardex"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Permissions::allows(c.user, c.key), c.allowed)
            << c.user.role.toStdString() << " " << c.user.permissionsJson.toStdString() << " active " << c.user.active
            << " deleted " << c.user.deleted << " " << c.key.toStdString();
    }
}

TEST(PermissionsTest, InventoryAppAccess)
{
    EXPECT_TRUE(Permissions::hasInventoryAppAccess(user(u"manager"_s, u"[]"_s)));
    EXPECT_TRUE(Permissions::hasInventoryAppAccess(user(u"cashier"_s, uR"(["inventory_app_daily_sales"])"_s)));
    // inventory_app_daily_sales alone opens the app, but receive_inventory does not, although it
    // also concerns inventory.
    EXPECT_FALSE(Permissions::hasInventoryAppAccess(user(u"cashier"_s, uR"(["receive_inventory"])"_s)));
    EXPECT_FALSE(Permissions::hasInventoryAppAccess(user(u"inventory"_s, uR"(["inventory_app"])"_s, false)));
}

TEST(PermissionsTest, KeysRolesAndRecommendations)
{
    ASSERT_EQ(Permissions::all().size(), 21);
    QSet<QString> keys;
    for (const PermissionInfo& info : Permissions::all())
        keys.insert(info.key);
    // A set drops repeats, so 21 keys out of 21 entries means that no key is listed twice.
    EXPECT_EQ(keys.size(), 21);
    EXPECT_EQ(Permissions::label(u"set_exact_inventory"_s), u"Fijar existencia exacta de inventario (Fijar Fijo)"_s);
    EXPECT_EQ(Permissions::label(u"settings"_s), u"Configuración"_s);

    EXPECT_EQ(Permissions::roleLabel(u"owner"_s), u"Dueño"_s);
    EXPECT_EQ(Permissions::roleLabel(u"inventory"_s), u"Inventarios"_s);
    EXPECT_EQ(Permissions::rolePriority(u"cashier"_s), 3);
    // 99 comes back for inventory as well as for an unknown role, so the priority alone cannot
    // tell whether a role exists.
    EXPECT_EQ(Permissions::rolePriority(u"inventory"_s), 99);
    EXPECT_EQ(Permissions::rolePriority(u"visitor"_s), 99);
    EXPECT_FALSE(Permissions::isValidRole(u"visitor"_s));

    EXPECT_EQ(
        Permissions::encode(Permissions::recommendedForRole(u"cashier"_s)),
        uR"(["change_prices","create_products","inventory_app_receive","inventory_app_watched_counts","receive_inventory"])"_s);
    EXPECT_EQ(
        Permissions::encode(Permissions::recommendedForRole(u"inventory"_s)),
        uR"(["inventory_adjustments","inventory_app","inventory_app_receive","inventory_app_warehouse_offline","inventory_app_watched_counts","receive_inventory"])"_s);
    // A manager needs no list, since the role alone is enough with an empty one.
    EXPECT_TRUE(Permissions::recommendedForRole(u"manager"_s).isEmpty());
    for (const QString& key : Permissions::recommendedForRole(u"inventory"_s))
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
}

TEST(PermissionsTest, DecodeAndEncode)
{
    // The number, the null and the second "a" are dropped, so five entries leave two keys.
    EXPECT_EQ(Permissions::decode(uR"(["b","a",2,null,"a"])"_s), (QSet<QString> {u"a"_s, u"b"_s}));
    EXPECT_TRUE(Permissions::decode(QString()).isEmpty());
    EXPECT_TRUE(Permissions::decode(u"\"kardex\""_s).isEmpty());
    EXPECT_EQ(Permissions::encode({}), u"[]"_s);
    // Keys are sorted by character code, where capitals come before small letters, so "Zeta"
    // precedes "catalog". A QSet has no fixed order of its own; sorting gives equal sets the same
    // text.
    EXPECT_EQ(Permissions::encode({u"kardex"_s, u"Zeta"_s, u"catalog"_s}), uR"(["Zeta","catalog","kardex"])"_s);
}

TEST(CanEnterOpenShiftTest, OwnShiftNoShiftOrAdministrativeRole)
{
    // The arguments are whose shift is open, or nullopt for none, then the role and the identity
    // of the person entering.
    EXPECT_TRUE(canEnterOpenShift(std::nullopt, u"cashier"_s, u"ana"_s));
    EXPECT_TRUE(canEnterOpenShift(u"ana"_s, u"cashier"_s, u"ana"_s));
    EXPECT_TRUE(canEnterOpenShift(u"beto"_s, u"manager"_s, u"ana"_s));
    EXPECT_FALSE(canEnterOpenShift(u"beto"_s, u"cashier"_s, u"ana"_s));
}
