/*
 * Pins the module keys, the ordered set that holds them and the kinds of business that recommend
 * them. Names matter as much as values here, because modules are written to JSON by name and a
 * giro is read back from stored text. The last test joins the parts: each giro leads to a profile
 * mode, a label and a ModuleSet, which is compared through its JSON.
 */
#include "core/constants/app_modules.h"
#include "core/constants/business_types.h"
#include "core/constants/module_set.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace korvel;

TEST(ModuleKeyTest, NamesAreTheDeclaredNamesAndReadBackExactly)
{
    // Adding or removing a module means changing this count, the one for distinct names below and
    // those in the listing order test.
    ASSERT_EQ(allModuleKeys().size(), 22);
    QSet<QString> names;
    for (ModuleKey key : allModuleKeys()) {
        names.insert(moduleKeyName(key));
        // This round trip alone would still pass if a name were changed in both directions at
        // once, so the literal names further down and in the JSON texts are what hold the
        // spelling.
        EXPECT_EQ(moduleKeyFromName(moduleKeyName(key)), key) << moduleKeyName(key).toStdString();
        EXPECT_FALSE(moduleKeyLabel(key).isEmpty());
    }
    // The set drops duplicates, so 22 entries prove that no two modules share a name.
    EXPECT_EQ(names.size(), 22);
    EXPECT_EQ(moduleKeyName(ModuleKey::batchesAndExpirations), QStringLiteral("batchesAndExpirations"));
    EXPECT_EQ(moduleKeyLabel(ModuleKey::mobileDevices), QStringLiteral("Korvel Inventario (app móvil)"));
    // Lookup is exact: a capital letter or an empty name gives no key, not a default.
    EXPECT_EQ(moduleKeyFromName(u"Inventory"), std::nullopt);
    EXPECT_EQ(moduleKeyFromName(u""), std::nullopt);
}

TEST(ModuleKeyTest, TheListingOrderHoldsEveryModuleOnce)
{
    const QList<ModuleKey>& order = moduleListingOrder();
    ASSERT_EQ(order.size(), 22);
    // The list has 22 entries and 22 distinct ones, so no module is repeated or left out.
    EXPECT_EQ(QSet<ModuleKey>(order.cbegin(), order.cend()).size(), 22);
    EXPECT_EQ(order.first(), ModuleKey::inventory);
    EXPECT_EQ(order.at(3), ModuleKey::quotes);
    EXPECT_EQ(order.last(), ModuleKey::holvano);
}

TEST(ModuleSetTest, KeepsInsertionOrderAndEachModuleOnce)
{
    // The repeated memberships is dropped and keeps its first place, ahead of inventory.
    ModuleSet modules {ModuleKey::memberships, ModuleKey::inventory, ModuleKey::memberships};
    EXPECT_EQ(modules.size(), 2);
    // insert returns whether the module was new, so a repeated one gives false and leaves the
    // order as it was.
    EXPECT_FALSE(modules.insert(ModuleKey::inventory));
    EXPECT_TRUE(modules.insert(ModuleKey::clients));
    EXPECT_EQ(modules.toJson(), QStringLiteral(R"(["memberships","inventory","clients"])"));
    EXPECT_TRUE(modules.remove(ModuleKey::inventory));
    EXPECT_FALSE(modules.contains(ModuleKey::inventory));
    EXPECT_EQ(modules.toJson(), QStringLiteral(R"(["memberships","clients"])"));
    EXPECT_EQ(ModuleSet().toJson(), QStringLiteral("[]"));
}

TEST(BusinessGiroTest, StoredTextsReadBack)
{
    // Missing, empty or wrongly cased text falls back to other and is not an error. The giro
    // otherQuickSale is read from two texts, its own name and ventaRapida, so both have to stay
    // readable.
    const std::vector<std::pair<std::optional<QString>, BusinessGiro>> cases {
        {std::nullopt, BusinessGiro::other},
        {QStringLiteral(""), BusinessGiro::other},
        {QStringLiteral("gym"), BusinessGiro::gym},
        {QStringLiteral("Gym"), BusinessGiro::other},
        {QStringLiteral("ventaRapida"), BusinessGiro::otherQuickSale},
        {QStringLiteral("otherQuickSale"), BusinessGiro::otherQuickSale},
        {QStringLiteral("fruteria"), BusinessGiro::fruteria},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(businessGiroFromStored(stored), expected) << stored.value_or(QStringLiteral("<none>")).toStdString();
    // Covers every giro, including those the table above does not spell out.
    for (BusinessGiro giro : allBusinessGiros())
        EXPECT_EQ(businessGiroFromStored(businessGiroName(giro)), giro);
}

TEST(BusinessGiroTest, ProfilesLabelsAndRecommendedModules)
{
    struct Case
    {
        BusinessGiro giro;
        BusinessProfileMode mode;
        // Labels are not unique: other and otherQuickSale are both "Otro negocio", so a giro
        // cannot be found from its label.
        const char16_t* label;
        // The order inside the JSON counts, since the set keeps insertion order: hardwareStore has
        // layaways before quotes, and electronicsStore has them the other way round.
        const char16_t* modulesJson;
    };
    using enum BusinessProfileMode;
    const std::vector<Case> cases {
        {BusinessGiro::groceryStore, comercio, u"Abarrotes",
         uR"(["inventory","families","priceUpdates","supplierImport"])"},
        {BusinessGiro::hardwareStore, comercio, u"Ferretería", uR"(["inventory","layaways","quotes","hardwareStore"])"},
        {BusinessGiro::stationeryStore, comercio, u"Papelería", uR"(["inventory","families"])"},
        {BusinessGiro::pharmacy, comercio, u"Farmacia", uR"(["inventory","batchesAndExpirations","detailedReports"])"},
        {BusinessGiro::autoPartsStore, comercio, u"Refaccionaria", uR"(["inventory","quotes"])"},
        {BusinessGiro::clothingStore, comercio, u"Tienda de ropa", uR"(["inventory","families"])"},
        {BusinessGiro::electronicsStore, comercio, u"Electrónica", uR"(["inventory","quotes","layaways"])"},
        {BusinessGiro::gym, comercio, u"Gimnasio", uR"(["memberships","inventory"])"},
        {BusinessGiro::veterinaryClinic, comercio, u"Veterinaria",
         uR"(["inventory","batchesAndExpirations","detailedReports"])"},
        {BusinessGiro::other, comercio, u"Otro negocio", uR"(["inventory"])"},
        {BusinessGiro::tortilleria, ventaRapida, u"Tortillería", uR"(["dailyProduction"])"},
        {BusinessGiro::bakery, ventaRapida, u"Panadería", uR"(["dailyProduction"])"},
        {BusinessGiro::butcherShop, ventaRapida, u"Carnicería", u"[]"},
        {BusinessGiro::cafe, ventaRapida, u"Cafetería", uR"(["dailyProduction"])"},
        {BusinessGiro::fruteria, ventaRapida, u"Frutería", uR"(["produceWholesale"])"},
        {BusinessGiro::otherQuickSale, ventaRapida, u"Otro negocio", u"[]"},
    };
    // Makes a new giro fail here until it has a row. The cast avoids comparing a signed size with
    // an unsigned one.
    ASSERT_EQ(cases.size(), size_t(allBusinessGiros().size()));
    for (const Case& c : cases) {
        // Adds the giro's name to a failure, which would otherwise point to the same line for all
        // rows.
        SCOPED_TRACE(businessGiroName(c.giro).toStdString());
        EXPECT_EQ(businessProfileModeOf(c.giro), c.mode);
        EXPECT_EQ(businessGiroLabel(c.giro), QString::fromUtf16(c.label));
        EXPECT_EQ(recommendedModules(c.giro).toJson(), QString::fromUtf16(c.modulesJson));
    }
    EXPECT_EQ(businessProfileModeLabel(comercio), QStringLiteral("Comercio con Inventario"));
    EXPECT_EQ(businessProfileModeLabel(ventaRapida), QStringLiteral("Venta Rápida"));
}
