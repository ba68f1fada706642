/*
 * Checks which unit words isBulkUnit accepts and for which of them usesGramInput is true, whatever
 * their letter case.
 */
#include "korvel_register_shared/bulk_unit.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(BulkUnitTest, KnowsTheSixteenBulkWords)
{
    for (const char* word : {"kg", "kilo", "kilos", "kilogramo", "kilogramos", "g", "gr", "gramo", "gramos", "l", "lt",
                             "litro", "litros", "m", "metro", "metros"})
        EXPECT_TRUE(isBulkUnit(QString::fromLatin1(word))) << word;
    EXPECT_TRUE(isBulkUnit(QStringLiteral(" KG ")));
    // The whole word must match: "kgs" starts with "kg" and "ml" ends in "l", yet both are
    // refused.
    for (const char* word : {"pieza", "ml", "paquete", "", "kgs"})
        EXPECT_FALSE(isBulkUnit(QString::fromLatin1(word))) << word;
}

TEST(BulkUnitTest, ReadsGramsOnlyForKilogramWords)
{
    EXPECT_TRUE(usesGramInput(QStringLiteral("Kilos")));
    EXPECT_FALSE(usesGramInput(QStringLiteral("g")));
    EXPECT_FALSE(usesGramInput(QStringLiteral("litro")));
}

} // namespace
