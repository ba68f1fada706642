/*
 * Checks three steps in comparing products: joining a product's parts into one text, scoring two
 * texts from 0 to 1, and picking up to two search words from a text. The score takes the best of
 * several measures, based on shared words and on shared letter pairs, so the expected values are
 * written as formulas.
 */
#include "core/utils/product_similarity.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

TEST(ProductSimilarityTextTest, KeepsTheNonBlankPartsInOrder)
{
    struct Case
    {
        ProductSimilarityParts parts;
        QString expected;
    };
    const std::vector<Case> cases {
        {{.name = u"Jabón de barra"_s, .brand = u"Rosa"_s, .presentationValue = 400.0, .presentationUnit = u"g"_s},
         u"Rosa Jabón de barra 400.0 g"_s},
        {{.name = u"Refresco"_s, .variant = u"Cola"_s, .presentationValue = 1.5, .presentationUnit = u"l"_s},
         u"Refresco Cola 1.5 l"_s},
        {{.name = u"Sal"_s, .presentationValue = 0.25}, u"Sal 0.25"_s},
        {{.name = u"Pan"_s, .brand = u"   "_s, .variant = QString(), .presentationUnit = u""_s}, u"Pan"_s},
        // Kept parts are not trimmed: the catalogue import compares these texts exactly.
        {{.name = u" Arroz "_s, .brand = u" Rosa"_s}, u" Rosa  Arroz "_s},
        {{.name = u"  "_s}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(productSimilarityText(c.parts), c.expected) << c.expected.toStdString();
}

TEST(ProductSimilarityScoreTest, ScoresAreSymmetricAndFollowTheBestMeasure)
{
    struct Case
    {
        QString a;
        QString b;
        double expected;
    };
    // "Tortillas" has 8 letter pairs and "Tortilla" 7, all 7 shared: 0.9 x 14/15 = 0.84. The two
    // Refresco texts have five words each (the "0" after the point counts), four shared out of six
    // distinct: half of 4/6 plus half of 4/5 is about 0.733.
    const std::vector<Case> cases {
        {u"Tortillas"_s, u"Tortilla"_s, 0.9 * 14.0 / 15.0},  // bigrams only
        {u"Pan"_s, u"Pan dulce"_s, 0.88},                    // 0.88 x overlap
        {u"Refresco Cola 600.0 ml"_s, u"Refresco Cola 355.0 ml"_s, 0.5 * 4.0 / 6.0 + 0.5 * 0.8},
        {u"JABÓN"_s, u"jabon"_s, 1.0},
        {u"Agua 1 l"_s, u"Agua 1"_s, 1.0},  // "l" is no token, the digit "1" is
        {u"a"_s, u"b"_s, 0.0},
        {u"5"_s, u"5"_s, 1.0},
        {u""_s, u"Pan"_s, 0.0},
        {u"¿?"_s, u"¿?"_s, 0.0},
        {u"Leche entera"_s, u"Detergente"_s, 0.9 * 2.0 * 4.0 / 20.0},  // bigrams "en", "nt", "te", "er"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.a + u" / "_s + c.b).toStdString());
        EXPECT_NEAR(productSimilarityScore(c.a, c.b), c.expected, 1e-9);
        EXPECT_DOUBLE_EQ(productSimilarityScore(c.a, c.b), productSimilarityScore(c.b, c.a));
    }
}

TEST(ProductSimilarityPrefilterTest, FirstTwoWordsLongerThanTwoCharacters)
{
    // Symbols split words too, and pieces of one or two characters are skipped, so "50% OFF; x'"
    // yields only "off".
    const std::vector<std::pair<QString, QStringList>> cases {
        {u"Rosa Jabón de barra 400.0 g"_s, {u"rosa"_s, u"jab"_s}},  // the accent splits "jabón"
        {u"Leche light entera"_s, {u"leche"_s, u"light"_s}},
        {u"Té 1 kg"_s, {}},
        {u"50% OFF; x'; DROP--"_s, {u"off"_s, u"drop"_s}},
        {u"Agua 600.0"_s, {u"agua"_s, u"600"_s}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(productSimilarityPrefilterWords(text), expected) << text.toStdString();
}
