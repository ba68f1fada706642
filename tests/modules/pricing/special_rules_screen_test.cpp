#include "korvel_register_shared/entry_bounds.h"
#include "modules/pricing/application/margin_rule.h"
#include "modules/pricing/presentation/default_tax_card.h"
#include "modules/pricing/presentation/rule_tile.h"
#include "modules/pricing/presentation/special_rules_screen.h"
#include "pricing_screens_fixture.h"
#include "repositories/category_repository.h"
#include "services/tax_settings_controller.h"
#include "support/case_name.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace korvel::test {

namespace {

const QString grossMessage = QStringLiteral("El margen bruto debe estar entre 0% y menos de 100%.");

class SpecialRulesScreenTest : public PricingScreensTest
{
protected:
    SpecialRulesScreen* open(const QList<ModuleKey>& modules)
    {
        setModules(modules);
        auto* screen = new SpecialRulesScreen(services);
        show(screen);
        return screen;
    }

    template <typename T = QWidget> T* child(const QString& name)
    {
        auto* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    /** Opens a tile's dialog with Enter. */
    void openTile(const QString& tileName, const QString& dialogName)
    {
        press(child<RuleTile>(tileName), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return modalNamed(dialogName) && modal()->focusWidget() != nullptr; }));
    }

    /** Sets the default margin to 30 in its dialog and answers yes to recalculating the catalogue. */
    void setMarginThirtyAndRecalculate()
    {
        openTile(QStringLiteral("defaultMarginTile"), QStringLiteral("defaultMarginDialog"));
        retype(QStringLiteral("30"));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return modalNamed(QStringLiteral("recalculateCatalogueQuestion")); }));
        pressInModal(QStringLiteral("questionYesButton"));
    }

    std::optional<double> storedMargin() { return services.pricingSettingsRepository().loadDefaultMarginPercent(); }
};

TEST_F(SpecialRulesScreenTest, WithoutModulesOnlyTheExchangeRateTaxAndHintShow)
{
    open({});
    EXPECT_TRUE(child(QStringLiteral("specialRulesHeading"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("exchangeRateTile"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("defaultTaxCard"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("specialRulesHint"))->isVisible());
    for (const char* hidden :
         {"produceWholesaleTile", "produceImportTile", "steppedMarginRuleCard", "massPriceUpdateTile",
          "defaultMarginTile", "pricingMethodCard", "autoRoundingRuleCard", "weightedInventoryRuleCard"})
        EXPECT_FALSE(child(QString::fromLatin1(hidden))->isVisible()) << hidden;

    setModules({ModuleKey::priceUpdates, ModuleKey::produceWholesale, ModuleKey::weightedInventory});
    EXPECT_TRUE(waitUntil([&] { return child(QStringLiteral("massPriceUpdateTile"))->isVisible(); }));
    for (const char* shown : {"produceWholesaleTile", "produceImportTile", "steppedMarginRuleCard", "defaultMarginTile",
                              "pricingMethodCard", "autoRoundingRuleCard", "weightedInventoryRuleCard"})
        EXPECT_TRUE(child(QString::fromLatin1(shown))->isVisible()) << shown;
    EXPECT_FALSE(child(QStringLiteral("specialRulesHint"))->isVisible());
}

/** How a default-margin dialog is ended. */
enum class Ending
{
    SaveWithEnter,
    Remove,
    Cancel,
    Escape,
};

struct MarginDialogCase
{
    std::string name;
    PricingMethod method;
    std::optional<double> before;
    /** Typed over the field, or left as shown when empty. */
    QString typed;
    Ending ending;
    std::optional<double> after;
    bool asksToRecalculate;
    QString snack;
    bool staysOpen = false;
    /** Said under the field of a dialog that stays open. */
    QString fieldError = QStringLiteral("Captura un número válido.");
};

class DefaultMarginDialogTest : public SpecialRulesScreenTest, public ::testing::WithParamInterface<MarginDialogCase>
{
};

TEST_P(DefaultMarginDialogTest, StoresOnlyAValidNumberAndAsksAboutTheCatalogue)
{
    const MarginDialogCase& row = GetParam();
    services.pricingMethodController().setMethod(row.method);
    services.pricingSettingsController().setDefaultMarginPercent(row.before);
    open({ModuleKey::priceUpdates});
    openTile(QStringLiteral("defaultMarginTile"), QStringLiteral("defaultMarginDialog"));
    if (row.before) {
        EXPECT_EQ(qobject_cast<QLineEdit*>(target())->text(), marginFieldText(*row.before));
    }
    if (!row.typed.isNull())
        retype(row.typed);
    switch (row.ending) {
    case Ending::SaveWithEnter:
        key(Qt::Key_Return);
        break;
    case Ending::Remove:
        pressInModal(QStringLiteral("removeValueButton"));
        break;
    case Ending::Cancel:
        pressInModal(QStringLiteral("cancelValueButton"));
        break;
    case Ending::Escape:
        key(Qt::Key_Escape);
        break;
    }
    if (row.staysOpen) {
        QTest::qWait(50);
        ASSERT_TRUE(modalNamed(QStringLiteral("defaultMarginDialog")));
        EXPECT_EQ(modal()->findChild<QLabel*>(QStringLiteral("decimalValueError"))->text(), row.fieldError);
        key(Qt::Key_Escape);
    }
    if (row.asksToRecalculate) {
        ASSERT_TRUE(waitUntil([&] { return modalNamed(QStringLiteral("recalculateCatalogueQuestion")); }));
        key(Qt::Key_Escape);
    }
    EXPECT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_EQ(services.pricingSettingsController().state(), row.after);
    EXPECT_EQ(storedMargin(), row.after);
    EXPECT_EQ(snack(), row.snack);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultMarginDialogTest,
    ::testing::Values(
        MarginDialogCase {"CommaDecimalIsStoredAndAsks",
                          PricingMethod::GrossMargin,
                          std::nullopt,
                          QStringLiteral("30,5"),
                          Ending::SaveWithEnter,
                          30.5,
                          true,
                          {}},
        MarginDialogCase {
            "RemoveAsksNothing", PricingMethod::GrossMargin, 25.0, {}, Ending::Remove, std::nullopt, false, {}},
        MarginDialogCase {
            "CancelKeepsIt", PricingMethod::GrossMargin, 25.0, QStringLiteral("40"), Ending::Cancel, 25.0, false, {}},
        MarginDialogCase {
            "EscapeKeepsIt", PricingMethod::GrossMargin, 25.0, QStringLiteral("40"), Ending::Escape, 25.0, false, {}},
        MarginDialogCase {"EmptyFieldRemovesIt",
                          PricingMethod::GrossMargin,
                          25.0,
                          QStringLiteral(""),
                          Ending::SaveWithEnter,
                          std::nullopt,
                          false,
                          {}},
        MarginDialogCase {"TypoChangesNothing",
                          PricingMethod::GrossMargin,
                          25.0,
                          QStringLiteral("3o"),
                          Ending::SaveWithEnter,
                          25.0,
                          false,
                          {},
                          true},
        MarginDialogCase {"HundredRefusedUnderGrossMargin", PricingMethod::GrossMargin, 25.0, QStringLiteral("100"),
                          Ending::SaveWithEnter, 25.0, false, grossMessage},
        MarginDialogCase {"RoundingToHundredRefusedUnderGrossMargin", PricingMethod::GrossMargin, 25.0,
                          QStringLiteral("99.995"), Ending::SaveWithEnter, 25.0, false, grossMessage},
        // A markup may pass 999: "1,500" has two readings and is stored as neither; "1500" is 1,500 %.
        MarginDialogCase {"ThousandsCommaRefusedUnderMarkup",
                          PricingMethod::Markup,
                          25.0,
                          QStringLiteral("1,500"),
                          Ending::SaveWithEnter,
                          25.0,
                          false,
                          {},
                          true,
                          QStringLiteral("Escribe 1500 (sin coma de miles) o 1.500 (con punto decimal).")},
        MarginDialogCase {"FifteenHundredStoredUnderMarkup",
                          PricingMethod::Markup,
                          25.0,
                          QStringLiteral("1500"),
                          Ending::SaveWithEnter,
                          1500.0,
                          true,
                          {}},
        MarginDialogCase {"ThreeDecimalsAfterACommaStayDecimalUnderGrossMargin",
                          PricingMethod::GrossMargin,
                          25.0,
                          QStringLiteral("12,500"),
                          Ending::SaveWithEnter,
                          12.5,
                          true,
                          {}},
        MarginDialogCase {"HundredStoredUnderMarkup",
                          PricingMethod::Markup,
                          25.0,
                          QStringLiteral("100"),
                          Ending::SaveWithEnter,
                          100.0,
                          true,
                          {}}),
    CaseName());

TEST_F(SpecialRulesScreenTest, RecalculationRepricesActiveAndInactiveProductsButNotArchivedOnes)
{
    services.autoRoundingConfigController().setConfig({false, true});
    std::vector<Product> changed;
    for (int i = 0; i < 11; ++i)
        changed.push_back(addProduct(QStringLiteral("Activo %1").arg(i), 1000));
    changed.push_back(addProduct(QStringLiteral("Inactivo"), 1000, 1000, false));
    const Product archived = addProduct(QStringLiteral("Archivado"), 1000, 1000, true, true);
    const Product same = addProduct(QStringLiteral("Ya en precio"), 700, 1000);
    const Product noCost = addProduct(QStringLiteral("Sin costo"), std::nullopt, 500);
    open({ModuleKey::priceUpdates});

    ASSERT_NO_FATAL_FAILURE(setMarginThirtyAndRecalculate());

    ASSERT_TRUE(
        waitUntilEquals([&] { return snack(); }, QStringLiteral("Se actualizaron 12 productos al 30.0% de ganancia.")));
    for (const Product& product : changed)
        EXPECT_EQ(productById(product.id).salePriceCents, 1429) << product.name.toStdString();
    EXPECT_EQ(productById(archived.id).salePriceCents, 1000);
    EXPECT_EQ(productById(same.id).salePriceCents, 1000);
    EXPECT_EQ(productById(noCost.id).salePriceCents, 500);
    // Every repricing row names the signed-in owner.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE field_name = 'salePriceCents' AND"
                                    " user_id = 'local-admin' AND reason = 'Actualización por nueva ganancia predeterminada"
                                    " (30.0%)'")),
              12);
    EXPECT_EQ(child<RuleTile>(QStringLiteral("defaultMarginTile"))->subtitle(), QStringLiteral("30.0%"));
}

TEST_F(SpecialRulesScreenTest, EnterOnTheRecalculationQuestionKeepsEveryPrice)
{
    const Product rice = addProduct(QStringLiteral("Arroz"), 1000, 2500);
    open({ModuleKey::priceUpdates});
    openTile(QStringLiteral("defaultMarginTile"), QStringLiteral("defaultMarginDialog"));
    retype(QStringLiteral("12.25"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return modalNamed(QStringLiteral("recalculateCatalogueQuestion")); }));
    auto* no = modal()->findChild<QPushButton*>(QStringLiteral("questionNoButton"));
    auto* yes = modal()->findChild<QPushButton*>(QStringLiteral("questionYesButton"));
    ASSERT_TRUE(no && yes);
    EXPECT_EQ(no->text(), QStringLiteral("No, solo para nuevos"));
    EXPECT_EQ(yes->text(), QStringLiteral("Sí, recalcular catálogo"));
    ASSERT_TRUE(waitUntil([&] { return no->isVisible() && yes->isVisible(); }));
    EXPECT_LT(no->mapToGlobal(QPoint()).x(), yes->mapToGlobal(QPoint()).x()) << "the harmless answer comes first";
    EXPECT_TRUE(no->isDefault());

    // The keyboard-first owner confirms the margin with Enter and presses it once more.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_EQ(productById(rice.id).salePriceCents, 2500);
    EXPECT_EQ(storedMargin(), 12.25);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE field_name = 'salePriceCents'")), 0);
}

TEST_F(SpecialRulesScreenTest, RepricingWithoutThePriceRightIsRefusedAndWritesNothing)
{
    addUser(QStringLiteral("rules-only"), QStringLiteral("cashier"), QStringLiteral("[\"special_rules\"]"));
    signIn(QStringLiteral("rules-only"));
    const Product product = addProduct(QStringLiteral("Leche"), 1000);
    open({ModuleKey::priceUpdates});
    ASSERT_NO_FATAL_FAILURE(setMarginThirtyAndRecalculate());
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, QStringLiteral("No tienes permiso para hacer este cambio.")));
    EXPECT_EQ(productById(product.id).salePriceCents, 1000);
}

TEST_F(SpecialRulesScreenTest, ExchangeRateReadsACommaAndZeroOrRemovalDropsIt)
{
    open({});
    auto* tile = child<RuleTile>(QStringLiteral("exchangeRateTile"));
    EXPECT_EQ(
        tile->subtitle(),
        QStringLiteral("Sin definir · en una contingencia, Korvel Holvane le pedirá al cajero el tipo de cambio"));
    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    retype(QStringLiteral("17,5"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntilEquals([&] { return tile->subtitle(); }, QStringLiteral("$17.50 por dólar")));
    EXPECT_EQ(services.pricingSettingsRepository().loadExchangeRate(), 17.5);

    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(target())->text(), QStringLiteral("17.50"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_EQ(services.exchangeRateController().state(), 17.5);

    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    retype(QStringLiteral("0"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntilEquals(
        [&] { return tile->subtitle(); },
        QStringLiteral("Sin definir · en una contingencia, Korvel Holvane le pedirá al cajero el tipo de cambio")));
    EXPECT_EQ(services.pricingSettingsRepository().loadExchangeRate(), std::nullopt);

    services.exchangeRateController().setRate(18.0);
    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    pressInModal(QStringLiteral("removeValueButton"));
    ASSERT_TRUE(waitUntil([&] { return !services.exchangeRateController().state().has_value(); }));
}

struct RateDialogCase
{
    const char* name;
    QString typed;
    std::optional<double> stored;
    /** Said under the field of a dialog that stays open, the rate kept; empty when it is stored. */
    QString fieldError;
};

class ExchangeRateDialogTest : public SpecialRulesScreenTest, public ::testing::WithParamInterface<RateDialogCase>
{
};

// The rate reads a comma as the markup on the same page does: "17,500" has two readings and is stored as neither,
// where it once became 17.5 without a word; "17,5" stays decimal.
TEST_P(ExchangeRateDialogTest, ReadsACommaAsTheMarkupDoes)
{
    const RateDialogCase& row = GetParam();
    services.exchangeRateController().setRate(18.0);
    open({});
    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    retype(row.typed);
    key(Qt::Key_Return);
    if (!row.fieldError.isEmpty()) {
        QTest::qWait(50);
        ASSERT_TRUE(modalNamed(QStringLiteral("exchangeRateDialog")));
        EXPECT_EQ(modal()->findChild<QLabel*>(QStringLiteral("decimalValueError"))->text(), row.fieldError);
        key(Qt::Key_Escape);
    }
    EXPECT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_EQ(services.exchangeRateController().state(), row.stored);
    EXPECT_EQ(services.pricingSettingsRepository().loadExchangeRate(), row.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExchangeRateDialogTest,
    ::testing::Values(
        RateDialogCase {"ThousandsCommaRefusedNamingBothReadings", QStringLiteral("17,500"), 18.0,
                        QStringLiteral("Escribe 17500 (sin coma de miles) o 17.500 (con punto decimal).")},
        RateDialogCase {"CommaDecimal", QStringLiteral("17,5"), 17.5, {}},
        RateDialogCase {"TwoDecimalsAfterAComma", QStringLiteral("17,25"), 17.25, {}},
        RateDialogCase {"ThreeDecimalsAfterAPoint", QStringLiteral("17.500"), 17.5, {}},
        RateDialogCase {"Typo", QStringLiteral("17,5o"), 18.0, QStringLiteral("Captura un número válido.")},
        // A sale stores the rate in thousandths: a fourth decimal is refused naming what can be kept.
        RateDialogCase {"AThousandth", QStringLiteral("17.235"), 17.235, {}},
        RateDialogCase {"AFourthDecimalThatIsZero", QStringLiteral("17,2350"), 17.235, {}},
        RateDialogCase {"AFourthDecimalRefusedNamingWhatCanBeKept", QStringLiteral("17.2345"), 18.0,
                        QStringLiteral("El tipo de cambio lleva como máximo tres decimales, los que guarda cada venta: "
                                       "escribe 17.234 o 17.235.")}),
    CaseName());

// A rate kept to the thousandth once read "$17.24 por dólar" and came back into the field as 17.24, so that
// "Guardar" without a change moved it: the tile and the field show the rate a sale takes.
TEST_F(SpecialRulesScreenTest, ARateToTheThousandthShowsAsASaleTakesIt)
{
    services.exchangeRateController().setRate(17.235);
    open({});
    auto* tile = child<RuleTile>(QStringLiteral("exchangeRateTile"));
    EXPECT_EQ(tile->subtitle(), QStringLiteral("$17.235 por dólar"));
    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(target())->text(), QStringLiteral("17.235"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_EQ(services.exchangeRateController().state(), 17.235);

    // A fourth decimal stored before it was refused: shown and offered as the thousandth the sales take.
    services.exchangeRateController().setRate(18.1234);
    ASSERT_TRUE(waitUntilEquals([&] { return tile->subtitle(); }, QStringLiteral("$18.123 por dólar")));
    openTile(QStringLiteral("exchangeRateTile"), QStringLiteral("exchangeRateDialog"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(target())->text(), QStringLiteral("18.123"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    EXPECT_EQ(services.exchangeRateController().state(), 18.1234);
}

TEST_F(SpecialRulesScreenTest, DefaultTaxShowsOtherRatesInBasisPointsAndSinIvaRemovesIt)
{
    services.taxSettingsController().setDefaultTaxRateBps(1000);
    open({});
    EXPECT_EQ(child<QLabel>(QStringLiteral("defaultTaxSubtitle"))->text(), QStringLiteral("1000 bps"));
    auto* rates = child<QComboBox>(QStringLiteral("defaultTaxComboBox"));
    rates->setFocus();
    QTest::keyClick(rates, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return !services.taxSettingsController().state().has_value(); }));
    EXPECT_EQ(child<QLabel>(QStringLiteral("defaultTaxSubtitle"))->text(), QStringLiteral("Sin IVA"));
    EXPECT_EQ(services.taxSettingsRepository().loadDefaultTaxRateBps(), std::nullopt);
    QTest::keyClick(rates, Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return services.taxSettingsController().state() == 1600; }));
    EXPECT_EQ(DefaultTaxCard::rateText(800), QStringLiteral("8%"));
    EXPECT_EQ(DefaultTaxCard::rateText(0), QStringLiteral("0%"));
}

TEST_F(SpecialRulesScreenTest, TieredCardSavesEachEditAndRefusesBadValues)
{
    open({ModuleKey::priceUpdates});
    auto* toggle = child<QCheckBox>(QStringLiteral("steppedMarginSwitch"));
    auto* threshold = child<QLineEdit>(QStringLiteral("steppedThresholdLineEdit"));
    EXPECT_FALSE(threshold->isVisible());
    press(toggle, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return threshold->isVisible(); }));
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(), (SteppedMarginConfig {true, 50, 30, 20}));

    // The limit is saved once its field is left (Enter here). A cleared limit once saved the default $50 without a
    // word: it is refused under the field and the stored limit stays.
    auto* thresholdError = child<QLabel>(QStringLiteral("steppedThresholdLineEditError"));
    services.steppedMarginConfigController().setConfig({true, 45, 30, 20});
    threshold->setFocus();
    threshold->selectAll();
    QTest::keyClick(threshold, Qt::Key_Backspace);
    EXPECT_EQ(threshold->text(), QString());
    QTest::keyClick(threshold, Qt::Key_Return);
    EXPECT_EQ(thresholdError->text(), QStringLiteral("Escribe el costo límite (ej. 50)."));
    EXPECT_TRUE(thresholdError->isVisible());
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig().thresholdAmount, 45);
    QTest::keyClicks(threshold, QStringLiteral("80"));
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == QStringLiteral("Costo < $80"); }));
    QTest::keyClick(threshold, Qt::Key_Return);
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig().thresholdAmount, 80);

    // A limit that is no amount is refused under the field and stores nothing, not even from its first key:
    // "2,500" once left 2 stored, and "1,000.50" the default 50.
    const std::pair<QString, QString> refused[]
        = {{QStringLiteral("-5"), QStringLiteral("El costo límite debe ser cero o mayor.")},
           {QStringLiteral("2,500"), QStringLiteral("Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal).")},
           {QStringLiteral("1,000.50"), EntryBounds::unreadableAmountMessage()},
           {QStringLiteral("12.345"), EntryBounds::tooManyDecimalsMessage()}};
    for (const auto& [text, refusal] : refused) {
        SCOPED_TRACE(text.toStdString());
        retype(text);
        QTest::keyClick(threshold, Qt::Key_Return);
        EXPECT_EQ(thresholdError->text(), refusal);
        EXPECT_TRUE(thresholdError->isVisible());
        EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig().thresholdAmount, 80);
    }
    // Margins typed beside a refused limit were once dropped without a word: they are saved with the stored limit,
    // the refusal still under its field.
    auto* below = child<QLineEdit>(QStringLiteral("steppedBelowLineEdit"));
    press(below, Qt::Key_End);
    retype(QStringLiteral("25"));
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(), (SteppedMarginConfig {true, 80, 25, 20}));
    EXPECT_TRUE(thresholdError->isVisible());
    press(threshold, Qt::Key_End);
    // A decimal comma reads.
    retype(QStringLiteral("2,5"));
    QTest::keyClick(threshold, Qt::Key_Return);
    EXPECT_FALSE(thresholdError->isVisible());
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig().thresholdAmount, 2.5);

    retype(QStringLiteral("60"));
    press(below, Qt::Key_End);
    retype(QStringLiteral("100"));
    EXPECT_EQ(snack(), grossMessage);
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(), (SteppedMarginConfig {true, 60, 10, 20}));

    retype(QStringLiteral("35"));
    press(toggle, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !threshold->isVisible(); }));
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(),
              (SteppedMarginConfig {false, 60, 35, 20}));
}

TEST_F(SpecialRulesScreenTest, WeightedCardListsCategoriesAndStoresATickAtOnce)
{
    services.weightedInventorySettingsController().setEnabled(true);
    open({ModuleKey::weightedInventory});
    auto* message = child<QLabel>(QStringLiteral("weightedInventoryMessage"));
    ASSERT_TRUE(waitUntilEquals([&] { return message->text(); },
                                QStringLiteral("Crea departamentos antes de activar ponderado.")));
    const Category granel = runAndWait([](Repositories& r) { return r.categories().create(QStringLiteral("Granel")); });
    QCheckBox* tick = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tick = window.findChild<QCheckBox*>(QStringLiteral("weightedCategory_") + granel.id);
        return tick != nullptr;
    }));
    press(tick, Qt::Key_Space);
    EXPECT_EQ(services.pricingSettingsRepository().loadWeightedInventorySettings().categoryIds,
              (QSet<QString> {granel.id}));
    EXPECT_TRUE(tick->isChecked());
    press(child<QCheckBox>(QStringLiteral("weightedInventorySwitch")), Qt::Key_Space);
    EXPECT_FALSE(services.weightedInventorySettingsController().state().enabled);
    EXPECT_FALSE(tick->isVisible());
}

TEST_F(SpecialRulesScreenTest, ProduceImportCountsAddedAndSkippedProducts)
{
    open({ModuleKey::produceWholesale});
    for (const QString& expected : {QStringLiteral("Catálogo base: 59 agregados, 0 omitidos."),
                                    QStringLiteral("Catálogo base: 0 agregados, 59 omitidos.")}) {
        press(child<RuleTile>(QStringLiteral("produceImportTile")), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return modalNamed(QStringLiteral("produceImportQuestion")); }));
        pressInModal(QStringLiteral("questionYesButton"));
        // The second message waits for the first one's four seconds.
        ASSERT_TRUE(waitUntil([&] { return snack() == expected; }, 15000)) << snack().toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM products")), 59);
}

} // namespace

} // namespace korvel::test
