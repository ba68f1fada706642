/*
 * Checks the settings controllers against a real INI file in a temporary folder. A controller
 * loads its state from a repository when it is built and saves through that repository when a
 * setter is called, and the three repositories share one Preferences object. The tests therefore
 * compare two views after a change: the state the controller holds and what the repository or the
 * preferences return. Damaged or partial values are written around the controllers and then read
 * through newly opened Preferences.
 */
#include "korvel_register_shared/preferences.h"
#include "services/brand_settings_controller.h"
#include "services/pricing_settings_controllers.h"
#include "services/tax_settings_controller.h"
#include "support/temp_folder.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <limits>

namespace korvel::test {
namespace {

class SettingsControllersTest : public ::testing::Test
{
protected:
    QString file() const { return folder.filePath(QStringLiteral("prefs.ini")); }

    /** Writes raw values as another version of the program (or a person) could have left them. */
    void storeRaw(const QString& key, const QVariant& value)
    {
        // The QSettings object is local so that its destructor writes pending changes to disk
        // before this returns; a Preferences opened afterwards finds the value in the file.
        QSettings raw(file(), QSettings::IniFormat);
        raw.setValue(key, value);
    }

    // The order of these members matters: preferences calls file(), which uses folder, and the
    // repositories take preferences. Members are built from top to bottom and destroyed in
    // reverse, so the folder must stay first.
    TempFolder folder;
    Preferences preferences {file()};
    PricingSettingsRepository pricing {preferences};
    TaxSettingsRepository tax {preferences};
    BrandSettingsRepository brand {preferences};
};

TEST_F(SettingsControllersTest, AFreshInstallationReadsTheDefaults)
{
    EXPECT_EQ(PricingMethodController(pricing).state(), PricingMethod::GrossMargin);
    EXPECT_EQ(PricingSettingsController(pricing).state(), std::nullopt);
    // The extra parentheses keep the commas of the braced value from being read as separate macro
    // arguments.
    EXPECT_EQ(SteppedMarginConfigController(pricing).state(), (SteppedMarginConfig {false, 50, 30, 20}));
    EXPECT_EQ(ExchangeRateController(pricing).state(), std::nullopt);
    EXPECT_EQ(AutoRoundingConfigController(pricing).state(), (AutoRoundingConfig {true, true}));
    EXPECT_EQ(WeightedInventorySettingsController(pricing).state(), WeightedInventorySettings {});
    EXPECT_EQ(TaxSettingsController(tax).state(), std::nullopt);
    EXPECT_EQ(BrandSettingsController(brand).state(), BrandSettings {});
}

TEST_F(SettingsControllersTest, DefaultMarginFollowsTheStoredMethod)
{
    PricingMethodController method(pricing);
    // The method has to be stored before the margin, because the accepted range depends on it: 150
    // passes under markup, while under the default gross margin even 100 is refused, as a later
    // test shows.
    method.setMethod(PricingMethod::Markup);
    PricingSettingsController margin(pricing);
    margin.setDefaultMarginPercent(150);
    EXPECT_EQ(pricing.loadDefaultMarginPercent(), 150);
    method.setMethod(PricingMethod::GrossMargin);
    EXPECT_EQ(margin.state(), 150) << "controllers are not reloaded by a method change";
    // The repository judges the margin against the method stored at the time of the load, so the
    // same 150 that loaded under markup now reads as no value. The older controller keeps its
    // copy, and only a newly built one sees the difference.
    EXPECT_EQ(pricing.loadDefaultMarginPercent(), std::nullopt);
    EXPECT_EQ(PricingSettingsController(pricing).state(), std::nullopt);
}

TEST_F(SettingsControllersTest, RefusedSavesKeepThePreviousStateAndStore)
{
    SteppedMarginConfigController stepped(pricing);
    stepped.setConfig({true, 0, 0, 0});
    int notifications = 0;
    // Connected after the first save, so the count covers the refused call alone. That call
    // signals twice although the state ends where it began.
    QObject::connect(&stepped, &SettingsController::changed, [&] { ++notifications; });
    try {
        // The 120 is what gets refused; 50 and 20 are also the default values in their positions,
        // and the zeros saved above show that zero is allowed.
        stepped.setConfig({true, 50, 120, 20});
        FAIL() << "expected a refusal";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("La regla escalonada contiene valores inválidos"));
    }
    EXPECT_EQ(stepped.state(), (SteppedMarginConfig {true, 0, 0, 0}));
    EXPECT_EQ(pricing.loadSteppedMarginConfig(), (SteppedMarginConfig {true, 0, 0, 0}));
    EXPECT_EQ(notifications, 2);

    PricingSettingsController margin(pricing);
    // No method is stored here, so gross margin applies. A price is cost / (1 - margin), which has
    // no finite result at 100 percent.
    EXPECT_THROW(margin.setDefaultMarginPercent(100), ArgumentError);
    EXPECT_EQ(margin.state(), std::nullopt);
}

TEST_F(SettingsControllersTest, InvalidStoredTiersReadAsTheDefaultRuleSwitchedOff)
{
    // The switch is stored as on, yet one bad threshold discards the whole stored rule, the switch
    // included, instead of replacing just the bad number.
    storeRaw(QStringLiteral("korvel_stepped_margin_enabled"), true);
    storeRaw(QStringLiteral("korvel_stepped_threshold_amount"), -1.0);
    Preferences reread(file());
    PricingSettingsRepository repository(reread);
    EXPECT_EQ(repository.loadSteppedMarginConfig(), SteppedMarginConfig {});
    EXPECT_TRUE(reread.contains(PreferenceKey::SteppedThresholdAmount)) << "stored keys stay";
    // Qt converts the texts "inf" and "nan" to real doubles, so they get past a check that only
    // asks whether the text is a number. Infinity also passes a lower bound, and NaN makes every
    // ordered comparison false.
    storeRaw(QStringLiteral("korvel_stepped_threshold_amount"), QStringLiteral("inf"));
    storeRaw(QStringLiteral("korvel_default_margin_percent"), QStringLiteral("nan"));
    Preferences again(file());
    EXPECT_EQ(PricingSettingsRepository(again).loadSteppedMarginConfig(), SteppedMarginConfig {});
    EXPECT_EQ(PricingSettingsRepository(again).loadDefaultMarginPercent(), std::nullopt);
}

TEST_F(SettingsControllersTest, ExchangeRateKeepsOnlyUsableRates)
{
    ExchangeRateController rate(pricing);
    rate.setRate(17.5);
    EXPECT_EQ(rate.state(), 17.5);
    EXPECT_EQ(pricing.loadExchangeRate(), 17.5);
    // An unusable rate is no error: it clears the setting. The first pass removes the stored 17.5;
    // the later ones start without a key and show that nothing is written.
    for (double unusable : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        rate.setRate(unusable);
        EXPECT_EQ(rate.state(), std::nullopt);
        EXPECT_FALSE(preferences.contains(PreferenceKey::ExchangeRateMxnPerUsd));
    }
}

TEST_F(SettingsControllersTest, RoundingSwitchesReadOnIndependently)
{
    // Only one of the two keys is written. The missing one must still read as its default, true,
    // and not follow its neighbour.
    storeRaw(QStringLiteral("korvel_auto_rounding_enabled"), false);
    Preferences reread(file());
    EXPECT_EQ(PricingSettingsRepository(reread).loadAutoRoundingConfig(), (AutoRoundingConfig {false, true}));
}

TEST_F(SettingsControllersTest, WeightedCategoriesAreStoredSorted)
{
    WeightedInventorySettingsController weighted(pricing);
    weighted.setEnabled(true);
    // Added as b, a, a and stored as a, b: the order of the calls is lost and switching on a
    // category twice leaves one entry.
    weighted.toggleCategory(QStringLiteral("b"), true);
    weighted.toggleCategory(QStringLiteral("a"), true);
    weighted.toggleCategory(QStringLiteral("a"), true);
    EXPECT_EQ(preferences.stringListValue(PreferenceKey::WeightedInventoryCategoryIds),
              (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    weighted.toggleCategory(QStringLiteral("b"), false);
    EXPECT_EQ(pricing.loadWeightedInventorySettings(), (WeightedInventorySettings {true, {QStringLiteral("a")}}));
}

TEST_F(SettingsControllersTest, TaxAndLogoAreStoredAsGiven)
{
    TaxSettingsController rate(tax);
    rate.setDefaultTaxRateBps(1000);
    EXPECT_EQ(tax.loadDefaultTaxRateBps(), 1000);
    rate.setDefaultTaxRateBps(std::nullopt);
    EXPECT_EQ(tax.loadDefaultTaxRateBps(), std::nullopt);

    BrandSettingsController logo(brand);
    // The path is trimmed before it is kept. A path of blanks trims to nothing, which removes the
    // key instead of storing an empty text.
    logo.setLogoPath(QStringLiteral("  /tmp/logo.png "));
    EXPECT_EQ(logo.state().logoPath, QStringLiteral("/tmp/logo.png"));
    logo.setLogoPath(QStringLiteral("   "));
    EXPECT_EQ(logo.state(), BrandSettings {});
    EXPECT_FALSE(preferences.contains(PreferenceKey::BrandLogoPath));
}

} // namespace
} // namespace korvel::test
