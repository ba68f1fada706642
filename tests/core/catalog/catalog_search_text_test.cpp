/*
 * Checks the folding that makes catalog search ignore case, Spanish accents and outer blanks. Each
 * table row is fed to normalizeCatalogSearchText and compared with the folded text.
 */
#include "core/catalog/catalog_search_text.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace korvel::test {

namespace {

struct SearchTextCase
{
    std::string name;
    QString text;
    QString expected;
};

class CatalogSearchTextTest : public ::testing::TestWithParam<SearchTextCase>
{
};

TEST_P(CatalogSearchTextTest, FoldsCaseAndSpanishAccentsAndTrims)
{
    EXPECT_EQ(normalizeCatalogSearchText(GetParam().text), GetParam().expected);
}

// Folding is limited to the Spanish marks: ñ becomes n, while à keeps its grave accent and the
// hyphen stays. Blanks inside the text survive too, so the two groups of vowels remain apart.
// QString compares null and empty as equal, so the last row accepts either.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogSearchTextTest,
    ::testing::Values(
        SearchTextCase {"TrailingBlank", QStringLiteral("Limón "), QStringLiteral("limon")},
        SearchTextCase {"UpperCaseEnye", QStringLiteral("JALAPEÑO"), QStringLiteral("jalapeno")},
        SearchTextCase {"EveryAccent", QStringLiteral(" ÁÉÍÓÚÜ áéíóúü "), QStringLiteral("aeiouu aeiouu")},
        SearchTextCase {"OtherMarksStay", QStringLiteral("Piña-Colada à"), QStringLiteral("pina-colada à")},
        SearchTextCase {"Empty", QString(), QString()}),
    CaseName());

} // namespace

} // namespace korvel::test
