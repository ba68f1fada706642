/*
 * Checks the rules that turn what is typed in the product form into stored values and back, with
 * no screen or database involved. The readers return an optional whose empty state means the text
 * was refused, the writers turn stored numbers into field text, and priceToStore applies the
 * rounding rule in between. Money is held in centavos as qint64 throughout, so 12.50 is 1250. The
 * last test changes one PriceSuggestionRules object step by step, so its expectations depend on
 * the settings made above them.
 */
#include "modules/products/application/product_form_fields.h"

#include <gtest/gtest.h>
#include <limits>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// The text typed, the centavos expected with rounding on, and the cost, absent unless the rule's
// lower limit is under test.
struct RoundingCase
{
    const char* typed;
    qint64 roundedOn;
    std::optional<qint64> cost = std::nullopt;
};

class SalePriceRounding : public ::testing::TestWithParam<RoundingCase>
{
};

} // namespace

TEST_P(SalePriceRounding, FiftyCentavoRuleOnlyWithTheSwitchOn)
{
    // Dereferenced unchecked, so a new row needs a text that readMoney accepts.
    const qint64 typed = *ProductFormFields::readMoney(QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(ProductFormFields::priceToStore(typed, GetParam().cost, {.enabled = true}), GetParam().roundedOn);
    EXPECT_EQ(ProductFormFields::priceToStore(typed, GetParam().cost, {.enabled = false}), typed);
}

// 12.31 and 12.65 both settle at 12.50, while 12.66 goes up to 13.00. A cost of 1210 forbids 1200,
// so 12.30 becomes 1250. 0.30 would go down to 0 and goes up to 50 instead.
INSTANTIATE_TEST_SUITE_P(Prices, SalePriceRounding,
                         ::testing::Values(RoundingCase {"12.30", 1200}, RoundingCase {"12.31", 1250},
                                           RoundingCase {"12.65", 1250}, RoundingCase {"12.66", 1300},
                                           RoundingCase {"12.99", 1300}, RoundingCase {"0", 0},
                                           // Down only while it stays at the cost or above, and never to nothing.
                                           RoundingCase {"12.30", 1200, 1200}, RoundingCase {"12.30", 1250, 1210},
                                           RoundingCase {"0.30", 50}, RoundingCase {"0.25", 50, 20}));

TEST(ProductFormFieldReading, EachFieldReadsOnlyWhatItAccepts)
{
    // Money: a comma is a decimal point; negative, unreadable and non-finite texts read as nothing.
    EXPECT_EQ(ProductFormFields::readMoney(u"12,5"_s), 1250);
    EXPECT_EQ(ProductFormFields::readMoney(u"0"_s), 0);
    // "1e300" is a finite double, yet far more centavos than a qint64 holds.
    for (const QString& bad : {u""_s, u"-1"_s, u"1.2.3"_s, u"abc"_s, u"inf"_s, u"1e300"_s})
        EXPECT_FALSE(ProductFormFields::readMoney(bad).has_value()) << bad.toStdString();
    // Presentation value and minimum stock: read as the files read them, a decimal comma included.
    EXPECT_EQ(ProductFormFields::readDecimal(u" 2.5 "_s), 2.5);
    EXPECT_EQ(ProductFormFields::readDecimal(u"0,5"_s), 0.5);
    // "2,500" is refused although "0,5" is read: three digits after the comma could be thousands.
    for (const QString& bad : {u"nan"_s, u"2,500"_s, u"1e3"_s, u"10 pzas"_s})
        EXPECT_FALSE(ProductFormFields::readDecimal(bad).has_value()) << bad.toStdString();
    // Wholesale minimum: a comma reads as a point; negative is unreadable.
    EXPECT_EQ(ProductFormFields::readQuantity(u"1,5"_s), 1.5);
    EXPECT_FALSE(ProductFormFields::readQuantity(u"-2"_s).has_value());
    EXPECT_FALSE(ProductFormFields::readOptionalText(u"   "_s).has_value());
}

TEST(ProductFormFieldWriting, MoneyWithTwoDecimalsAndStockInItsShortestForm)
{
    EXPECT_EQ(ProductFormFields::writeMoney(1250), u"12.50"_s);
    EXPECT_EQ(ProductFormFields::writeMoney(5), u"0.05"_s);
    // In whole numbers -50 / 100 is 0, which has no sign, so the minus needs its own care.
    EXPECT_EQ(ProductFormFields::writeMoney(-50), u"-0.50"_s);
    EXPECT_EQ(ProductFormFields::writeMoney(std::nullopt), QString());
    EXPECT_EQ(ProductFormFields::writeStock(5.0), u"5"_s);
    EXPECT_EQ(ProductFormFields::writeStock(2.5), u"2.5"_s);
}

TEST(ProductFormLines, MarginAndDisplayNamePreview)
{
    // The margin is a share of the sale price, not of the cost: (1500 - 1000) / 1500 is 33.3%.
    EXPECT_EQ(ProductFormFields::marginLine(1500, 1000), u"Margen: 33.3%"_s);
    EXPECT_EQ(ProductFormFields::marginLine(1000, 1500), u"Margen: -50.0%"_s);
    // A price of 0 would be the divisor, so there is no line.
    EXPECT_EQ(ProductFormFields::marginLine(0, 1000), QString());
    EXPECT_EQ(ProductFormFields::marginLine(std::nullopt, 1000), QString());
    EXPECT_EQ(ProductFormFields::displayNamePreview(u" Coca-Cola "_s, u"600"_s, u"ml"_s), u"Coca-Cola 600 ml"_s);
    EXPECT_EQ(ProductFormFields::displayNamePreview(u"Coca-Cola"_s, u"0,5"_s, u"l"_s), u"Coca-Cola 0.5 l"_s);
    // An unreadable value drops its unit too.
    EXPECT_EQ(ProductFormFields::displayNamePreview(u"Coca-Cola"_s, u"grande"_s, u"ml"_s), u"Coca-Cola"_s);
    EXPECT_EQ(ProductFormFields::displayNamePreview(u"  "_s, u"600"_s, u"ml"_s), u"—"_s);
}

TEST(PriceSuggestion, NothingWithoutAMarginAndTheTierByCost)
{
    PriceSuggestionRules rules;
    rules.rounding.enabled = false;
    EXPECT_FALSE(rules.salePriceForCost(1000).has_value());
    EXPECT_FALSE(rules.costForSalePrice(1000).has_value());

    rules.method = PricingMethod::Markup;
    // The threshold is in pesos, the costs below in centavos: 50 means 5000.
    rules.stepped = {.enabled = true, .thresholdAmount = 50, .marginBelowPercent = 30, .marginAbovePercent = 20};
    EXPECT_EQ(rules.salePriceForCost(4000), 5200); // 30 % below 50 pesos
    EXPECT_EQ(rules.salePriceForCost(5000), 6000); // 20 % from 50 pesos on
    EXPECT_FALSE(rules.salePriceForCost(0).has_value());

    rules.stepped.enabled = false;
    rules.defaultMarginPercent = 25;
    EXPECT_EQ(rules.salePriceForCost(1000), 1250);
    EXPECT_EQ(rules.costForSalePrice(1250), 1000);

    // With rounding on, a few centavos of cost are never suggested a price of $0.00.
    rules.rounding.enabled = true;
    rules.defaultMarginPercent = 30;
    // 23 plus 30 % is about 30 centavos, which would round down to 0.
    EXPECT_EQ(rules.salePriceForCost(23), 50);
}
