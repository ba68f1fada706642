/*
 * Checks the letters that stand for a label in its monogram, with one named row per kind of label.
 * At most two letters come out, in upper case.
 */
#include "shared/widgets/artwork.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct MonogramCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    QString label;
    QString letters;
};

class MonogramLettersTest : public ::testing::TestWithParam<MonogramCase>
{
};

TEST_P(MonogramLettersTest, AreTheInitialsOfItsWordsAndNeverPunctuation)
{
    EXPECT_EQ(monogramLetters(GetParam().label), GetParam().letters);
}

// Short words are passed over when longer ones exist, so "Abarrotes La Esperanza" gives AE, yet
// "Jo" alone still gives J. A label of nothing but dots gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Labels, MonogramLettersTest,
    ::testing::Values(MonogramCase {"WordInBrackets", u"Ferretería (venta por metro y kilogramo)"_s, u"FV"_s},
                      MonogramCase {"ShortWordsSkipped", u"Abarrotes La Esperanza"_s, u"AE"_s},
                      MonogramCase {"UnitsWithDots", u"Presentaciones de producto (ml, g, kg...)"_s, u"PP"_s},
                      MonogramCase {"Slash", u"(por categoría/familia)"_s, u"PC"_s},
                      MonogramCase {"OneShortName", u"Jo"_s, u"J"_s}, MonogramCase {"LowerCase", u"ana"_s, u"A"_s},
                      MonogramCase {"BracketFirst", u"(x)"_s, u"X"_s}, MonogramCase {"DigitsOnly", u"007"_s, u"0"_s},
                      MonogramCase {"Nothing", u" ... "_s, QString()}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
