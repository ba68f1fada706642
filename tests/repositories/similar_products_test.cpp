/*
 * Tests the search that offers catalogue products resembling a proposed one. The fixture fills a
 * catalogue and turns the matches into names in the order returned, so a test can check ranking,
 * limit, threshold, exclusion and which products are candidates at all.
 */
#include "product_test_fixture.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

class SimilarProductsTest : public ProductTest
{
protected:
    Product add(const QString& name, std::optional<QString> brand = {}, std::optional<double> value = {},
                std::optional<QString> unit = {})
    {
        // The unit parameter is the presentation's, such as "g"; the unit of sale stays "pieza".
        return products().create({.name = name,
                                  .salePriceCents = 1000,
                                  .unit = u"pieza"_s,
                                  .brand = std::move(brand),
                                  .presentationUnit = std::move(unit),
                                  .presentationValue = value});
    }

    QStringList similarNames(const ProductSimilarityParts& proposal, const std::optional<QString>& exclude = {},
                             int limit = 5, double threshold = 0.45)
    {
        QStringList names;
        for (const ProductSimilarityMatch& match : products().findSimilarProducts(proposal, exclude, limit, threshold))
            names.append(match.product.name);
        return names;
    }
};

} // namespace

TEST_F(SimilarProductsTest, FindsTheSameArticleInOtherWordsBestFirst)
{
    add(u"jabon barra"_s, u"rosa"_s, 400, u"g"_s);
    add(u"Jabón de barra"_s, u"Rosa"_s, 900, u"g"_s);
    add(u"Refresco de cola"_s);
    const std::vector<ProductSimilarityMatch> matches = products().findSimilarProducts(
        {.name = u"Jabón de barra"_s, .brand = u"Rosa"_s, .presentationValue = 400.0, .presentationUnit = u"g"_s});
    ASSERT_EQ(matches.size(), 2u);
    // The presentation decides here: the 400 g product wins despite lacking the accent, the
    // capital and "de", which the 900 g one has.
    EXPECT_EQ(matches[0].product.presentationValue, 400.0);
    EXPECT_GT(matches[0].score, matches[1].score);
    // With the threshold at 0, the limit of 1 is what keeps the list to one match.
    EXPECT_EQ(products().findSimilarProducts({.name = u"Jabón"_s}, {}, 1, 0.0).size(), 1u);
}

TEST_F(SimilarProductsTest, CandidatesAndTheirLimits)
{
    const Product self = add(u"Leche light entera"_s);
    add(u"Entera"_s);                     // no prefilter word in name or brand
    add(u"Bebida"_s, u"Leche Light"_s);   // found through the brand
    const Product archived = add(u"Leche light entera"_s, u"Archivada"_s);
    products().archive(archived, {});
    const Product inactive = add(u"Leche light"_s);
    products().setActive(inactive, false, {});

    // Threshold 0 rules nothing out by score, so what is absent was never a candidate: the
    // excluded product, the archived one, and "Entera" although the proposal has that word. The
    // deactivated product still appears.
    EXPECT_EQ(similarNames({.name = u"Leche light entera"_s}, self.id, 5, 0.0),
              QStringList({u"Leche light"_s, u"Bebida"_s}));
    EXPECT_TRUE(similarNames({.name = u"Leche light entera"_s}, self.id, 0, 0.0).isEmpty());
    EXPECT_EQ(similarNames({.name = u"Leche light entera"_s}, {}, 1, 0.0), QStringList({u"Leche light entera"_s}));
}

TEST_F(SimilarProductsTest, AScoreEqualToTheThresholdQualifies)
{
    add(u"Pan dulce"_s);
    const double score = productSimilarityScore(u"Pan"_s, u"Pan dulce"_s);
    // The bound is inclusive: the exact score passes, and 1e-9 more shuts the product out.
    EXPECT_EQ(similarNames({.name = u"Pan"_s}, {}, 5, score), QStringList({u"Pan dulce"_s}));
    EXPECT_TRUE(similarNames({.name = u"Pan"_s}, {}, 5, score + 1e-9).isEmpty());
}

TEST_F(SimilarProductsTest, ShortWordsScoreTheWholeCatalogue)
{
    add(u"Té verde"_s, {}, 1, u"kg"_s);
    add(u"Azúcar"_s);
    // Two letters are enough to find a product; "Azúcar" stays below the default threshold.
    EXPECT_EQ(similarNames({.name = u"Té"_s, .presentationValue = 1.0, .presentationUnit = u"kg"_s}),
              QStringList({u"Té verde"_s}));
}

TEST_F(SimilarProductsTest, BlankProposalsAndQuotesAreHarmless)
{
    add(u"O'Brien's 100% jugo"_s);
    // Blank text gives no matches instead of the whole catalogue.
    EXPECT_TRUE(products().findSimilarProducts({.name = u"   "_s}).empty());
    // Wildcards and quotes never reach the statement text; "%" is no prefilter character.
    EXPECT_EQ(similarNames({.name = u"O'Brien's 100% jugo"_s}), QStringList({u"O'Brien's 100% jugo"_s}));
    EXPECT_TRUE(similarNames({.name = u"'%' OR 1=1 --"_s}).isEmpty());
}
