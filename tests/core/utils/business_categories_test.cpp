/*
 * Checks how a free-form category name is reduced to plain words, matched to a business category
 * key and turned into a label. The first test pins the reduced text alone. The second sends raw
 * names through the lookup, so it also depends on case, accents and spacing being folded on the
 * way. The third checks the key list and the two label functions, one taking a key and the other a
 * raw name.
 */
#include "core/utils/business_categories.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(BusinessCategoriesTest, NormalisedForms)
{
    // Other accented letters act as separators: in "Crème brûlée" the è and û become spaces while
    // the é is folded, giving "cr me br lee". Runs of separators shrink to one space and none
    // stays at the ends, so " -- " comes out empty.
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral("Café & Té"), QStringLiteral("cafe te")},
        {QStringLiteral("  FRUTAS  "), QStringLiteral("frutas")},
        {QStringLiteral("Chiles   secos"), QStringLiteral("chiles secos")},
        {QStringLiteral("Pañales/Higiene"), QStringLiteral("panales higiene")},
        {QStringLiteral("ÁÉÍÓÚÜÑ"), QStringLiteral("aeiouun")},
        {QStringLiteral("Crème brûlée"), QStringLiteral("cr me br lee")},
        {QStringLiteral("Bebidas\t2x1!"), QStringLiteral("bebidas 2x1")},
        {QStringLiteral(" -- "), QString()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalizeBusinessCategoryText(text), expected) << text.toStdString();
}

TEST(BusinessCategoriesTest, KeywordTable)
{
    // "Agua" is not matched as a plain prefix, or "Aguacate" would be a beverage. A name that
    // mentions two categories still gets one key: "Leche y pan" is dairy, not bakery.
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral("Verduras"), QStringLiteral("produce")},
        {QStringLiteral("  FRUTAS "), QStringLiteral("produce")},
        {QStringLiteral("Tubérculos"), QStringLiteral("produce")},
        {QStringLiteral("Chiles  secos"), QStringLiteral("produce")},
        {QStringLiteral("Frutas y verduras"), QStringLiteral("other")},
        {QStringLiteral("Abarrotes secos"), QStringLiteral("grocery")},
        {QStringLiteral("Agua"), QStringLiteral("beverage")},
        {QStringLiteral("Agua mineral"), QStringLiteral("beverage")},
        {QStringLiteral("Aguacate"), QStringLiteral("other")},
        {QStringLiteral("Bolsa de hielo"), QStringLiteral("beverage")},
        {QStringLiteral("Hielo"), QStringLiteral("beverage")},
        {QStringLiteral("Refrescos"), QStringLiteral("beverage")},
        {QStringLiteral("Sabritas"), QStringLiteral("snack")},
        {QStringLiteral("Lácteos"), QStringLiteral("dairy")},
        {QStringLiteral("Quesos finos"), QStringLiteral("dairy")},
        {QStringLiteral("Pollo"), QStringLiteral("meat")},
        {QStringLiteral("Panadería"), QStringLiteral("bakery")},
        {QStringLiteral("Pañales"), QStringLiteral("bakery")},
        {QStringLiteral("Hogar y limpieza"), QStringLiteral("household")},
        {QStringLiteral("Servicios"), QStringLiteral("service")},
        {QStringLiteral("Recargas Telcel"), QStringLiteral("recharge")},
        {QStringLiteral("Membresías"), QStringLiteral("membership")},
        {QStringLiteral("Leche y pan"), QStringLiteral("dairy")},
        {QString(), QStringLiteral("other")},
        {QStringLiteral("   "), QStringLiteral("other")},
        {QStringLiteral("Ferretería"), QStringLiteral("other")},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(businessCategoryForCategoryName(name), key) << name.toStdString();
}

TEST(BusinessCategoriesTest, Labels)
{
    // An ASSERT ends the test on a wrong size, so first() and last() are not reached on an empty
    // list.
    ASSERT_EQ(businessCategoryKeys().size(), 12);
    EXPECT_EQ(businessCategoryKeys().first(), QStringLiteral("produce"));
    EXPECT_EQ(businessCategoryKeys().last(), QStringLiteral("other"));
    EXPECT_EQ(businessCategoryLabelForCategoryName(QStringLiteral("  ")), QStringLiteral("General"));
    EXPECT_EQ(businessCategoryLabelForCategoryName(QStringLiteral("Verduras")), QStringLiteral("Verdura/fruta"));
    EXPECT_EQ(businessCategoryLabelForCategoryName(QStringLiteral("Limpieza")), QStringLiteral("Hogar/limpieza"));
    // An unknown key falls back to the label a blank name gets, not to an empty text.
    EXPECT_EQ(businessCategoryLabel(QStringLiteral("unknown")), QStringLiteral("General"));
}
