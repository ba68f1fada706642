/*
 * Feeds typed quantities to QuantityText::read and passes what it returns to both
 * StockQuantityTexts formatters, so each row pins the parsed number and its two display texts
 * together.
 */
#include "korvel_register_shared/quantity_text.h"
#include "modules/management/application/stock_quantity_texts.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

struct TextCase
{
    const char* name;
    const char* typed;
    std::optional<double> read;
    const char* rounded;
    const char* fixed;
};

// gtest calls this overload to print a parameter, so a failure shows the row's name instead of its
// raw bytes.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class StockQuantityTextsTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(StockQuantityTextsTest, ReadsAndWritesQuantities)
{
    const TextCase& c = GetParam();
    const std::optional<double> read = QuantityText::read(QString::fromUtf8(c.typed));
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(StockQuantityTexts::rounded(read), QString::fromUtf8(c.rounded));
    EXPECT_EQ(StockQuantityTexts::fixed(read), QString::fromUtf8(c.fixed));
}

// Comma and point both serve as the decimal mark, so "1,5" reads as 1.5, but "2,500" is refused
// rather than guessed as 2.5 or 2500. Refused and empty texts give std::nullopt, which both
// formatters show as a dash.
INSTANTIATE_TEST_SUITE_P(Texts, StockQuantityTextsTest,
                         testing::Values(TextCase {"Whole", " 3 ", 3.0, "3", "3"},
                                         TextCase {"CommaDecimal", "1,5", 1.5, "2", "1.500"},
                                         TextCase {"HalfRoundsAwayFromZero", "2.5", 2.5, "3", "2.500"},
                                         TextCase {"NegativeHalf", "-1,25", -1.25, "-1", "-1.250"},
                                         TextCase {"GroupedThousands", "1.234,5", std::nullopt, "—", "—"},
                                         TextCase {"ThousandsComma", "2,500", std::nullopt, "—", "—"},
                                         TextCase {"Empty", "", std::nullopt, "—", "—"}),
                         CaseName());

} // namespace
} // namespace korvel::test
