/*
 * Checks, without opening a window, the plain functions behind sale modes: the text of a chip, the
 * estimate of what a preset deducts, the reading of typed input into a DraftSaleMode, and which
 * list a mode type belongs to. Chip texts, estimates and promotion input run as tables: a struct
 * holds one row, an empty fixture carries it, and CaseName turns its name into the test's name.
 * Presentation input and unit kinds are plain tests. Prices are typed in currency units but held
 * in cents, so "15" becomes 1500.
 */
#include "modules/products/application/sale_mode_input.h"
#include "modules/products/application/sale_mode_kind.h"
#include "modules/products/application/sale_mode_summary.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct SummaryCase
{
    // CaseName returns this as the test's suffix, so it must be unique within its table and hold
    // only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    DraftSaleMode mode;
    QString summary;
};

class SaleModeChipSummary : public ::testing::TestWithParam<SummaryCase>
{
};

struct EstimateCase
{
    const char* name;
    qint64 fixedPriceCents;
    // Empty when there is no sale price; a price of zero is a separate row, and both must end
    // without an estimate.
    std::optional<qint64> salePriceCents;
    QString unit;
    // Empty when no estimate can be written, which is not the same as an empty text.
    std::optional<QString> text;
};

class PresetEstimate : public ::testing::TestWithParam<EstimateCase>
{
};

struct PromotionCase
{
    const char* name;
    QString quantity;
    QString price;
    /** Nothing: "Agregar" leaves the dialog open. */
    std::optional<std::pair<double, qint64>> added;
};

class PromotionReading : public ::testing::TestWithParam<PromotionCase>
{
};

/** Names each row of a table after its name field. */
struct CaseName
{
    // GoogleTest passes a TestParamInfo, whose param is the row; the template lets one functor
    // serve the three tables as long as each row type has a name field.
    template <typename Row> std::string operator()(const Row& row) const { return row.param.name; }
};

} // namespace

TEST_P(SaleModeChipSummary, ReadsAsTheChipShowsIt)
{
    EXPECT_EQ(saleModeSummary(GetParam().mode), GetParam().summary);
}

// The rows vary the optional parts. A missing label falls back to a text for the type, a price of
// 0 is still written as $0.00, and an absent quantity or price is skipped together with its
// separator. A wholesale rule shows its label alone although it has a quantity and a price, and an
// unknown type without a label shows its raw name.
INSTANTIATE_TEST_SUITE_P(
    Types, SaleModeChipSummary,
    ::testing::Values(
        SummaryCase {"AutomaticPromotion",
                     {.modeType = u"promotion"_s,
                      .label = u"3 por 15"_s,
                      .presetQuantity = 3,
                      .presetPriceCents = 1500,
                      .autoApply = true},
                     u"3 por 15 · 3 pzas · $15.00 · Automática"_s},
        SummaryCase {"ManualPromotionWithoutLabel",
                     {.modeType = u"promotion"_s, .presetQuantity = 2.5, .presetPriceCents = 0},
                     u"Promoción · 2.5 pzas · $0.00 · Manual F11"_s},
        SummaryCase {"WeightWithIncrement",
                     {.modeType = u"weight"_s, .allowedIncrement = 0.25},
                     u"Por peso · múltiplos de 0.25"_s},
        SummaryCase {
            "WeightLabelledWithoutIncrement", {.modeType = u"weight"_s, .label = u"Por gramos"_s}, u"Por gramos"_s},
        SummaryCase {"PresetWithQuantityAndPrice",
                     {.modeType = u"preset"_s, .label = u"Bolsita"_s, .presetQuantity = 0.2, .presetPriceCents = 1000},
                     u"Bolsita · 0.2 u · $10.00"_s},
        SummaryCase {
            "PresetWithPriceOnly", {.modeType = u"preset"_s, .presetPriceCents = 1050}, u"Presentación · $10.50"_s},
        SummaryCase {"Amount", {.modeType = u"amount"_s}, u"Por importe"_s},
        SummaryCase {"WholesaleRuleShowsItsLabel",
                     {.modeType = u"wholesale_threshold"_s,
                      .label = u"Precio de mayoreo"_s,
                      .presetQuantity = 10,
                      .presetPriceCents = 900},
                     u"Precio de mayoreo"_s},
        SummaryCase {"UnknownTypeWithoutLabel", {.modeType = u"combo"_s}, u"combo"_s}),
    CaseName());

TEST_P(PresetEstimate, WritesWhatOneSaleDeducts)
{
    EXPECT_EQ(presetEstimateText(GetParam().fixedPriceCents, GetParam().salePriceCents, GetParam().unit),
              GetParam().text);
}

// The amount is the fixed price divided by the sale price: 1000 / 2000 is 0.5 kg, written as 500
// g, and 500 / 2000 is 0.25 of a piece. 25 / 2000 is 0.0125 kg, or 12.5 g, which becomes 13; that
// row also has "Kilos" treated as a kilogram unit. With no sale price, or 0, there is nothing to
// divide by and no text.
INSTANTIATE_TEST_SUITE_P(Units, PresetEstimate,
                         ::testing::Values(EstimateCase {"KilogramsInGrams", 1000, 2000, u"kg"_s,
                                                         u"Descontará aprox. 500 g según $20.00 por kg."_s},
                                           EstimateCase {"OtherUnitsAsTheQuantity", 500, 2000, u"pieza"_s,
                                                         u"Descontará aprox. 0.25 pieza según $20.00 por pieza."_s},
                                           EstimateCase {"GramsRoundHalfAwayFromZero", 25, 2000, u"Kilos"_s,
                                                         u"Descontará aprox. 13 g según $20.00 por Kilos."_s},
                                           EstimateCase {"NoSalePrice", 1000, std::nullopt, u"kg"_s, std::nullopt},
                                           EstimateCase {"SalePriceZero", 1000, 0, u"kg"_s, std::nullopt}),
                         CaseName());

TEST_P(PromotionReading, AddsOnlyAQuantityAboveZeroWithAReadablePrice)
{
    // The label has spaces around it in every row, so the label check below also proves that it is
    // trimmed.
    const std::optional<DraftSaleMode> mode = SaleModeInput::promotion(
        {.label = u" 3 por 15 "_s, .quantity = GetParam().quantity, .price = GetParam().price});
    // Has to stop the test on a mismatch, because the lines after it dereference both optionals.
    ASSERT_EQ(mode.has_value(), GetParam().added.has_value());
    if (!mode)
        return;
    EXPECT_EQ(mode->presetQuantity, GetParam().added->first);
    EXPECT_EQ(mode->presetPriceCents, GetParam().added->second);
    EXPECT_EQ(mode->label, u"3 por 15"_s);
    EXPECT_EQ(mode->modeType, u"promotion"_s);
}

// In the last field the outer braces fill the optional and the inner ones the pair of quantity and
// cents. A price of 0 is taken but a quantity of 0 is not, and the upper bound is inclusive:
// 999999 reads, 1000000 does not. Unlike a preset, a promotion needs both numbers, so an empty
// price refuses it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PromotionReading,
    ::testing::Values(PromotionCase {"CommaQuantity", u"2,5"_s, u"10"_s, {{2.5, 1000}}},
                      PromotionCase {"PriceZeroIsAccepted", u"3"_s, u"0"_s, {{3.0, 0}}},
                      PromotionCase {"QuantityZero", u"0"_s, u"15"_s, std::nullopt},
                      PromotionCase {"QuantityNotANumber", u"abc"_s, u"15"_s, std::nullopt},
                      PromotionCase {"NegativeQuantity", u"-3"_s, u"15"_s, std::nullopt},
                      PromotionCase {"HugeQuantity", u"1e12"_s, u"15"_s, std::nullopt},
                      // One bound for one quantity: the store's.
                      PromotionCase {"TheLargestQuantity", u"999999"_s, u"15"_s, {{999'999.0, 1500}}},
                      PromotionCase {"PastTheLargestQuantity", u"1000000"_s, u"15"_s, std::nullopt},
                      PromotionCase {"InfiniteQuantity", u"inf"_s, u"15"_s, std::nullopt},
                      PromotionCase {"EmptyPrice", u"3"_s, u""_s, std::nullopt},
                      PromotionCase {"NegativePrice", u"3"_s, u"-15"_s, std::nullopt},
                      PromotionCase {"PriceNotANumber", u"3"_s, u"quince"_s, std::nullopt}),
    CaseName());

TEST(PresentationReading, APresetNeedsALabelAQuantityOrAPriceAndUnreadableNumbersAreLeftOut)
{
    // Passes an increment with each preset, yet no expected draft below holds one: only a weight
    // mode keeps it.
    const auto preset = [](const QString& label, const QString& quantity, const QString& price) {
        return SaleModeInput::presentation(
            {.modeType = u"preset"_s, .label = label, .quantity = quantity, .price = price, .increment = u"0.5"_s});
    };
    // A label of spaces counts as empty, so this preset has none of the three and is refused.
    EXPECT_FALSE(preset(u"  "_s, u""_s, u""_s));
    EXPECT_FALSE(preset(u""_s, u"-1"_s, u"-10"_s)); // negative numbers do not read
    EXPECT_EQ(preset(u"Bolsita"_s, u""_s, u""_s), (DraftSaleMode {.modeType = u"preset"_s, .label = u"Bolsita"_s}));
    // One readable value is enough: a quantity alone, here with a decimal comma, makes a preset.
    EXPECT_EQ(preset(u""_s, u"0,2"_s, u""_s), (DraftSaleMode {.modeType = u"preset"_s, .presetQuantity = 0.2}));
    // "abc" is dropped instead of refusing the whole input, because the price still reads. A
    // promotion with that quantity is refused.
    EXPECT_EQ(preset(u""_s, u"abc"_s, u"10"_s), (DraftSaleMode {.modeType = u"preset"_s, .presetPriceCents = 1000}));

    // A weight mode keeps only its increment, and is accepted with nothing typed; an empty type is a preset.
    EXPECT_EQ(SaleModeInput::presentation({.modeType = u"weight"_s, .quantity = u"3"_s, .increment = u"0,25"_s}),
              (DraftSaleMode {.modeType = u"weight"_s, .allowedIncrement = 0.25}));
    // An increment that does not read is dropped, and the weight mode stays valid without one.
    EXPECT_EQ(SaleModeInput::presentation({.modeType = u"weight"_s, .increment = u"-1"_s}),
              (DraftSaleMode {.modeType = u"weight"_s}));
    EXPECT_EQ(SaleModeInput::presentation({.label = u"Medio kilo"_s})->modeType, u"preset"_s);
}

TEST(SaleModeKinds, BulkUnitsListPresentationsAndOthersPromotions)
{
    EXPECT_EQ(saleModeKindForUnit(u"kg"_s), SaleModeKind::Presentations);
    EXPECT_EQ(saleModeKindForUnit(u"pieza"_s), SaleModeKind::Promotions);
    // The checks come in pairs, so that each of the five types ends up in exactly one of the two
    // lists.
    for (const QString& type : {u"preset"_s, u"weight"_s, u"amount"_s, u"wholesale_threshold"_s}) {
        EXPECT_TRUE(saleModeKindLists(SaleModeKind::Presentations, type));
        EXPECT_FALSE(saleModeKindLists(SaleModeKind::Promotions, type));
    }
    EXPECT_TRUE(saleModeKindLists(SaleModeKind::Promotions, u"promotion"_s));
    EXPECT_FALSE(saleModeKindLists(SaleModeKind::Presentations, u"promotion"_s));
}
