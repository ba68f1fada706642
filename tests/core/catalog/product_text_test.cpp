// The limits of a product's texts, as the product form's fields apply them.
#include "core/catalog/product_text.h"
#include "support/case_name.h"

#include <QString>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

struct TextCase
{
    std::string name;
    QString text;
    // Fault::None means that the text is accepted.
    ProductText::Fault fault;
};

class ProductTextFaults : public ::testing::TestWithParam<TextCase>
{
};

// One fault is returned for a text, and each refused row breaks a single rule, so the table does
// not settle which fault wins when a text is both too long and has a control character.
TEST_P(ProductTextFaults, AreWhatTheFormRefuses)
{
    EXPECT_EQ(ProductText::faultOf(GetParam().text), GetParam().fault);
}

// The limit is inclusive: MaxLength characters pass and one more is TooLong. The Nul row builds a
// QString of seven characters with the NUL in sixth place, so a check that stopped at the
// terminator would miss it. Tab, carriage return and line feed are control characters too, but
// they are let through.
INSTANTIATE_TEST_SUITE_P(
    ProductText, ProductTextFaults,
    ::testing::Values(
        TextCase {"AccentsAndSymbols", QStringLiteral("Jabón «Rosa» ½ kg — 100%"), ProductText::Fault::None},
        TextCase {"AtTheLimit", QString(ProductText::MaxLength, u'x'), ProductText::Fault::None},
        TextCase {"OneBeyondTheLimit", QString(ProductText::MaxLength + 1, u'x'), ProductText::Fault::TooLong},
        TextCase {"Nul", QStringLiteral("Arroz") + QChar(u'\0') + QStringLiteral("x"),
                  ProductText::Fault::ControlCharacter},
        TextCase {"Escape", QStringLiteral("Arroz\x1b[2J"), ProductText::Fault::ControlCharacter},
        TextCase {"Delete", QStringLiteral("Arroz\u007F"), ProductText::Fault::ControlCharacter},
        TextCase {"NextLineOfLatin1", QStringLiteral("Arroz\u0085"), ProductText::Fault::ControlCharacter},
        TextCase {"TabAndLineBreaksAsPasted", QStringLiteral("Arroz\tblanco\r\nlargo"), ProductText::Fault::None}),
    CaseName());

} // namespace
} // namespace korvel::test
