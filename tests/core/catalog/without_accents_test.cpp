/*
 * Checks that withoutAccents strips marks from letters and leaves case, blanks and symbols alone.
 * Each row goes from UTF-8 to QString, through the function, and is compared exactly.
 */
#include "core/catalog/without_accents.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct AccentCase
{
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const AccentCase& c, std::ostream* out)
{
    *out << c.name;
}

class WithoutAccentsTest : public testing::TestWithParam<AccentCase>
{
};

TEST_P(WithoutAccentsTest, TakesTheMarksOffLettersOnly)
{
    EXPECT_EQ(withoutAccents(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().expected));
}

// The bytes cc 81 are the combining acute accent in UTF-8, so that row holds an e followed by a
// separate mark, which must go as well. Ø and ß have no canonical decomposition and stay. Hangul
// syllables do decompose, so they must not be left split into their parts.
INSTANTIATE_TEST_SUITE_P(
    Texts, WithoutAccentsTest,
    testing::Values(AccentCase {"acute", "Azúcar a granel", "Azucar a granel"},
                    AccentCase {"capitals_keep_their_case", "ÉXITO Ángel", "EXITO Angel"},
                    AccentCase {"tilde_and_diaeresis", "Piña pingüino", "Pina pinguino"},
                    AccentCase {"already_decomposed", "cafe\xcc\x81", "cafe"},
                    AccentCase {"plain_ascii", "Jabon 500 g %_", "Jabon 500 g %_"},
                    AccentCase {"letters_without_a_base_letter_stay", "Øre ß", "Øre ß"},
                    AccentCase {"syllables_stay_whole", "한글", "한글"}, AccentCase {"empty", "", ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
