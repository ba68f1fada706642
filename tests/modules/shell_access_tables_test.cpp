/*
 * Checks the tables that decide what a user may reach: shell destinations, management tabs,
 * settings entries and role labels. No window or database is involved. A Who value describes the
 * user, accessOf() turns it into the callbacks that the table functions ask, and the answer is
 * compared with a written-out list. Lists are compared whole, so a wrong order or an extra entry
 * fails as surely as a missing one.
 */
#include "modules/management/application/management_tabs.h"
#include "modules/settings/application/settings_entries.h"
#include "modules/shell/application/shell_destinations.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvel {
namespace {

/** A user by role and permission keys, and the modules that are on. */
struct Who
{
    // Names the generated test and labels failures, so in the parameterised cases it must be
    // unique and free of spaces.
    const char* name;
    // Grants each permission key, whatever the set below holds, but switches no module on.
    bool admin;
    QSet<QString> permissions;
    QSet<ModuleKey> modules;
};

// Each callback keeps its own copy of the user, so the result stays valid when it was made from a
// temporary.
ShellAccess accessOf(const Who& who)
{
    return {
        .can = [who](const QString& key) { return who.admin || who.permissions.contains(key); },
        .isAdmin = [who] { return who.admin; },
        .moduleActive = [who](ModuleKey key) { return who.modules.contains(key); },
    };
}

/** "Label" for an enabled tab, "Label-" for a disabled one. */
QStringList tabs(const ShellAccess& access)
{
    QStringList labels;
    for (const ShellDestination& d : shellDestinations(access))
        labels.append(d.enabled ? d.label : d.label + u'-');
    return labels;
}

struct DestinationCase
{
    Who who;
    QStringList expected;
};

// The instantiation below is registered as Users/ShellDestinationsTest, so the plain TEST with the
// same suite name does not clash with it.
class ShellDestinationsTest : public ::testing::TestWithParam<DestinationCase>
{
};

TEST_P(ShellDestinationsTest, FollowPermissionsAndModules)
{
    EXPECT_EQ(tabs(accessOf(GetParam().who)), GetParam().expected);
}

// Five keys and not the whole enum: memberships and recharges, for example, are not in it.
const QSet<ModuleKey> everyModule {ModuleKey::clients, ModuleKey::layaways, ModuleKey::batchesAndExpirations,
                                   ModuleKey::quotes, ModuleKey::supplierImport};

// "Configuración" and "Reportes" stay listed but disabled without their permission, while other
// tabs drop out. The second user has the clients and layaways modules but no permission for them,
// so "Clientes", "Cobranza" and "Apartados" are missing; "Medicamentos", "Pedidos" and
// "Distribución" appear for that user on the module alone. "Dispositivos" shows just for the two
// administrators.
INSTANTIATE_TEST_SUITE_P(
    Users, ShellDestinationsTest,
    ::testing::Values(DestinationCase {{"CashierNoModules", false, {}, {}},
                                       {u"Ventas"_s, u"Gestión"_s, u"Configuración-"_s, u"Corte"_s, u"Reportes-"_s}},
                      DestinationCase {{"CashierClientsModuleWithoutPermission", false, {u"settings"_s}, everyModule},
                                       {u"Ventas"_s, u"Gestión"_s, u"Medicamentos"_s, u"Configuración"_s, u"Corte"_s,
                                        u"Reportes-"_s, u"Pedidos"_s, u"Distribución"_s}},
                      DestinationCase {
                          {"CashierWithClients", false, {u"clients"_s, u"reports"_s}, {ModuleKey::clients}},
                          {u"Ventas"_s, u"Clientes"_s, u"Cobranza"_s, u"Gestión"_s, u"Configuración-"_s, u"Corte"_s,
                           u"Reportes"_s}},
                      DestinationCase {{"ManagerPharmacy", true, {}, {ModuleKey::batchesAndExpirations}},
                                       {u"Ventas"_s, u"Gestión"_s, u"Medicamentos"_s, u"Configuración"_s, u"Corte"_s,
                                        u"Reportes"_s, u"Dispositivos"_s}},
                      DestinationCase {{"OwnerEverything", true, {}, everyModule},
                                       {u"Ventas"_s, u"Clientes"_s, u"Cobranza"_s, u"Apartados"_s, u"Gestión"_s,
                                        u"Medicamentos"_s, u"Configuración"_s, u"Corte"_s, u"Reportes"_s,
                                        u"Dispositivos"_s, u"Pedidos"_s, u"Distribución"_s}}),
    [](const ::testing::TestParamInfo<DestinationCase>& row) { return std::string(row.param.who.name); });

TEST(ShellDestinationsTest, OnlyTheGearSitsAtTheRightEndAndKeysAreHinted)
{
    const auto list = shellDestinations(accessOf({"Owner", true, {}, everyModule}));
    for (const ShellDestination& d : list) {
        EXPECT_EQ(d.trailing, d.kind == ShellDestinationKind::Settings) << d.label.toStdString();
        const QString hint = d.kind == ShellDestinationKind::Sales ? u"F1"_s
            : d.kind == ShellDestinationKind::Management           ? u"F4"_s
            : d.kind == ShellDestinationKind::Reports              ? u"Ctrl+R"_s
                                                                   : QString();
        // Compared for all destinations, so one without a key must have an empty hint.
        EXPECT_EQ(d.keyHint, hint);
    }
    // Counted from zero, "Gestión" follows "Ventas", "Clientes", "Cobranza" and "Apartados", which
    // gives 4. An unknown label gives back the last argument, here 2.
    EXPECT_EQ(destinationIndex(list, u"Gestión", 2), 4);
    EXPECT_EQ(destinationIndex(list, u"Nada", 2), 2);
}

TEST(ManagementTabsTest, GatesFollowPermissionsAndTheAdministrativeRule)
{
    // Which of the nine tabs each user may open, as a string of 0/1 in tab order.
    const struct
    {
        Who who;
        // The position is the tab number. Tab 2 is open even to the cashier with no permissions;
        // receive_inventory adds tab 0, turning 001000000 into 101000000. Tab 6 opens in none of
        // these cases but the administrator's.
        const char* allowed;
    } cases[] = {
        {{"Cashier", false, {}, {}}, "001000000"},
        {{"Receiver", false, {u"receive_inventory"_s}, {}}, "101000000"},
        {{"Adjuster", false, {u"inventory_adjustments"_s, u"create_products"_s}, {}}, "111000000"},
        {{"Inventory",
          false,
          {u"manage_families"_s, u"kardex"_s, u"movements"_s, u"catalog"_s, u"special_rules"_s},
          {}},
         "001111011"},
        {{"Manager", true, {}, {}}, "111111111"},
    };
    for (const auto& c : cases) {
        const ShellAccess access = accessOf(c.who);
        std::string allowed;
        for (int tab = 0; tab < ManagementTabCount; ++tab)
            allowed += canOpenManagementTab(tab, access) ? '1' : '0';
        // The lengths are compared too, so adding a management tab fails each case until its
        // string gets a tenth digit.
        EXPECT_EQ(allowed, c.allowed) << c.who.name;
    }
}

TEST(SettingsEntriesTest, ModuleEntriesNeedTheirModules)
{
    // The user is an administrator each time, so differences between the lists come from the
    // modules alone.
    const auto titles = [](const QSet<ModuleKey>& modules) {
        QStringList list;
        for (const SettingsEntry& entry : settingsEntries(accessOf({"Owner", true, {}, modules})))
            list.append(entry.title);
        return list;
    };
    const QStringList base {u"Datos del negocio"_s,     u"Multicaja"_s,  u"Apariencia"_s, u"Usuarios"_s,
                            u"Artículos por revisar"_s, u"Categorías"_s, u"Respaldo"_s,   u"Impresora"_s};
    EXPECT_EQ(titles({}), base);
    // Memberships without clients show neither entry.
    EXPECT_EQ(titles({ModuleKey::memberships}), base);
    QStringList all = base;
    // The indexes apply to the list as it grows, so the order of these inserts matters. The three
    // entries end up between "Usuarios" and "Artículos por revisar".
    all.insert(4, u"Recargas"_s);
    all.insert(5, u"Clientes"_s);
    all.insert(6, u"Planes de membresía"_s);
    EXPECT_EQ(titles({ModuleKey::memberships, ModuleKey::clients, ModuleKey::recharges}), all);
}

TEST(SettingsEntriesTest, RoleLabels)
{
    EXPECT_EQ(settingsRoleLabel(u"owner"_s), u"Dueño"_s);
    EXPECT_EQ(settingsRoleLabel(u"inventory"_s), u"Inventario"_s);
    // Role keys are case-sensitive: "Owner" is unknown and gets the same dash as a missing role.
    EXPECT_EQ(settingsRoleLabel(u"Owner"_s), u"—"_s);
    EXPECT_EQ(settingsRoleLabel(std::nullopt), u"—"_s);
}

} // namespace
} // namespace korvel
