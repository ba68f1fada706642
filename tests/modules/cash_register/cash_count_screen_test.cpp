#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/cash_count_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 HalfOfTheLargestCents = std::numeric_limits<qint64>::max() / 2 + 1;

/** A count screen on its own, with every saved count kept. */
class CashCountScreenTest : public ::testing::Test
{
protected:
    void open(CashCountScreen::Options options)
    {
        screen = std::make_unique<CashCountScreen>(std::move(options));
        QObject::connect(screen.get(), &CashCountScreen::saved, screen.get(),
                         [this](const CashCount& count) { saved.push_back(count); });
        screen->resize(700, 900);
        screen->show();
    }

    static CashCountScreen::Options advanced(bool secondCurrency = false)
    {
        return {.title = u"Contar efectivo"_s,
                .mode = u"advanced"_s,
                .offerSecondCurrency = secondCurrency,
                .settingsExchangeRate = secondCurrency ? std::optional(17.5) : std::nullopt};
    }

    QLineEdit* field(const QString& name) { return screen->findChild<QLineEdit*>(name); }
    QLabel* label(const QString& name) { return screen->findChild<QLabel*>(name); }
    /** The text of an error line, empty while it is hidden. */
    QString errorUnder(const QString& fieldName)
    {
        QLabel* error = label(fieldName + u"Error"_s);
        return error && error->isVisibleTo(screen.get()) ? error->text() : QString();
    }
    void save() { QTest::mouseClick(screen->findChild<QPushButton*>(u"saveCountButton"_s), Qt::LeftButton); }

    std::unique_ptr<CashCountScreen> screen;
    std::vector<CashCount> saved;
};

struct UnreadableAmountCase
{
    const char* name;
    bool simple;
    QString fieldName;
};

class UnreadableAmountTest : public CashCountScreenTest, public ::testing::WithParamInterface<UnreadableAmountCase>
{
};

// Letters in an amount field say so under the field, keep what was typed and are not saved as 0; once
// corrected, the count saves.
TEST_P(UnreadableAmountTest, ExplainsKeepsTheTextAndDoesNotSave)
{
    open(GetParam().simple ? CashCountScreen::Options {.title = u"Contar efectivo"_s} : advanced(true));
    QLineEdit* amount = field(GetParam().fieldName);
    ASSERT_NE(amount, nullptr);
    QTest::keyClicks(amount, u"12a"_s);
    EXPECT_EQ(errorUnder(GetParam().fieldName), EntryBounds::unreadableAmountMessage());
    save();
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(amount->text(), u"12a"_s);

    QTest::keyClick(amount, Qt::Key_Backspace);
    EXPECT_EQ(errorUnder(GetParam().fieldName), QString());
    save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_GT(saved[0].totalCents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, UnreadableAmountTest,
                         ::testing::Values(UnreadableAmountCase {"SimpleTotal", true, u"simpleTotalLineEdit"_s},
                                           UnreadableAmountCase {"Bags", false, u"bagsLineEdit"_s},
                                           UnreadableAmountCase {"SecondCurrency", false,
                                                                 u"secondaryAmountLineEdit"_s}),
                         [](const auto& row) { return std::string(row.param.name); });

class CommaThousandsTest : public CashCountScreenTest, public ::testing::WithParamInterface<UnreadableAmountCase>
{
};

// "2,500" once counted as $2.50: a comma before three digits is refused under the field, with how to write it.
TEST_P(CommaThousandsTest, IsRefusedUnderTheFieldAndNeverCountedAThousandTimesShort)
{
    open(GetParam().simple ? CashCountScreen::Options {.title = u"Contar efectivo"_s} : advanced());
    QLineEdit* amount = field(GetParam().fieldName);
    ASSERT_NE(amount, nullptr);
    QTest::keyClicks(amount, u"2,500"_s);
    EXPECT_EQ(errorUnder(GetParam().fieldName), u"Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal)."_s);
    EXPECT_NE(label(u"totalLabel"_s)->text(), u"$2.50"_s);
    save();
    EXPECT_TRUE(saved.empty());

    amount->selectAll();
    QTest::keyClicks(amount, u"2500"_s);
    EXPECT_EQ(errorUnder(GetParam().fieldName), QString());
    EXPECT_EQ(label(u"totalLabel"_s)->text(), u"$2,500.00"_s);
    save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].totalCents(), 250000);
}

INSTANTIATE_TEST_SUITE_P(Fields, CommaThousandsTest,
                         ::testing::Values(UnreadableAmountCase {"SimpleTotal", true, u"simpleTotalLineEdit"_s},
                                           UnreadableAmountCase {"Bags", false, u"bagsLineEdit"_s}),
                         [](const auto& row) { return std::string(row.param.name); });

class NegativeCountTest : public CashCountScreenTest, public ::testing::WithParamInterface<UnreadableAmountCase>
{
};

// "-500" once passed the field and closed a shift counted at -$500.00: a count is 0 or more.
TEST_P(NegativeCountTest, IsRefusedUnderTheFieldAndNeverSaved)
{
    open(GetParam().simple ? CashCountScreen::Options {.title = u"Contar efectivo"_s} : advanced(true));
    QLineEdit* amount = field(GetParam().fieldName);
    ASSERT_NE(amount, nullptr);
    QTest::keyClicks(amount, u"-500"_s);
    EXPECT_EQ(errorUnder(GetParam().fieldName), EntryBounds::negativeAmountMessage());
    save();
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(amount->text(), u"-500"_s);
}

INSTANTIATE_TEST_SUITE_P(Fields, NegativeCountTest,
                         ::testing::Values(UnreadableAmountCase {"SimpleTotal", true, u"simpleTotalLineEdit"_s},
                                           UnreadableAmountCase {"Bags", false, u"bagsLineEdit"_s},
                                           UnreadableAmountCase {"SecondCurrency", false,
                                                                 u"secondaryAmountLineEdit"_s}),
                         [](const auto& row) { return std::string(row.param.name); });

// The second currency's amount is money text like every other: a decimal comma reads, a thousands comma does not.
TEST_F(CashCountScreenTest, TheSecondCurrencyIsReadAsEveryAmount)
{
    open(advanced(true));
    QLineEdit* dollars = field(u"secondaryAmountLineEdit"_s);
    QTest::keyClicks(dollars, u"2,500"_s);
    EXPECT_EQ(errorUnder(u"secondaryAmountLineEdit"_s), Money::thousandsSeparatorMessage(u"2,500"_s));
    save();
    EXPECT_TRUE(saved.empty());

    dollars->selectAll();
    QTest::keyClicks(dollars, u"12,5"_s);
    EXPECT_EQ(errorUnder(u"secondaryAmountLineEdit"_s), QString());
    save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].secondaryAmount, 12.5);
    EXPECT_EQ(saved[0].totalCents(), 21875);
}

struct PastTheLargestCase
{
    const char* name;
    bool simple;
    /** Field names and what is typed in each. */
    std::vector<std::pair<QString, QString>> typed;
    /** The line that says so. */
    QString errorLabel;
};

class PastTheLargestAmountTest : public CashCountScreenTest, public ::testing::WithParamInterface<PastTheLargestCase>
{
};

// A count past the largest amount is refused where it is typed, not only when the register closes.
TEST_P(PastTheLargestAmountTest, SaysSoAndSavesNothing)
{
    open(GetParam().simple ? CashCountScreen::Options {.title = u"Contar efectivo"_s} : advanced());
    for (const auto& [name, text] : GetParam().typed)
        QTest::keyClicks(field(name), text);
    QLabel* error = label(GetParam().errorLabel);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), EntryBounds::tooLargeAmountMessage());
    EXPECT_TRUE(error->isVisibleTo(screen.get()));
    save();
    EXPECT_TRUE(saved.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PastTheLargestAmountTest,
    ::testing::Values(
        PastTheLargestCase {
            "SimpleTotal", true, {{u"simpleTotalLineEdit"_s, u"100000000000.01"_s}}, u"simpleTotalLineEditError"_s},
        PastTheLargestCase {"Bags", false, {{u"bagsLineEdit"_s, u"100000000000.01"_s}}, u"bagsLineEditError"_s},
        PastTheLargestCase {"BagsAndBills",
                            false,
                            {{u"bagsLineEdit"_s, u"100000000000"_s}, {u"quantityLineEdit_100000"_s, u"1"_s}},
                            u"countErrorLabel"_s}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CashCountScreenTest, AQuantityTakesNoMorePiecesThanADrawerHolds)
{
    open(advanced());
    QLineEdit* thousands = field(u"quantityLineEdit_100000"_s);
    QTest::keyClicks(thousands, u"999999999999999"_s);
    EXPECT_EQ(thousands->text(), u"99999"_s);
    EXPECT_EQ(label(u"totalLabel"_s)->text(), u"$99,999,000.00"_s);
    save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].totalCents(), 9999900000);
}

struct TooLargeCase
{
    const char* name;
    QList<qint64> bills;
    QString fieldName;
    QString typed;
};

class TooLargeCountTest : public CashCountScreenTest, public ::testing::WithParamInterface<TooLargeCase>
{
};

// A count whose total does not fit in cents is refused with a message instead of wrapping around.
TEST_P(TooLargeCountTest, SaysSoAndSavesNothing)
{
    CashCountScreen::Options options = advanced(true);
    options.billValues = GetParam().bills;
    // A currency worth a trillion pesos: the largest amount that may be typed converts past 64-bit cents.
    options.settingsExchangeRate = 1e12;
    open(options);
    QTest::keyClicks(field(GetParam().fieldName), GetParam().typed);
    ASSERT_NE(label(u"countErrorLabel"_s), nullptr);
    EXPECT_EQ(label(u"countErrorLabel"_s)->text(), CashCount::tooLargeMessage());
    EXPECT_TRUE(label(u"countErrorLabel"_s)->isVisibleTo(screen.get()));
    EXPECT_EQ(label(u"totalLabel"_s)->text(), u"—"_s);
    save();
    EXPECT_TRUE(saved.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TooLargeCountTest,
    ::testing::Values(
        // A bill value has no upper limit in the settings: two bills of half the largest amount overflow.
        TooLargeCase {
            "BillTimesQuantity", {HalfOfTheLargestCents}, u"quantityLineEdit_%1"_s.arg(HalfOfTheLargestCents), u"2"_s},
        TooLargeCase {"SecondCurrencyConversion", {100000}, u"secondaryAmountLineEdit"_s, u"100000000000"_s}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace

namespace {

// The last count comes prefilled and focused: what the cashier types replaces it, and an amount with a
// third decimal is refused under the field instead of rounding into the total.
TEST_F(CashCountScreenTest, APrefilledCountIsReplacedByWhatIsTypedAndAThirdDecimalIsRefused)
{
    // The screen opens inside a window that already has the keyboard, as it does on the way to a shift.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.resize(700, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CashCount last;
    last.simpleTotalCents = 52800;
    auto* count = new CashCountScreen({.title = u"Contar efectivo"_s, .initial = last});
    QObject::connect(count, &CashCountScreen::saved, count, [this](const CashCount& c) { saved.push_back(c); });
    layout->addWidget(count);
    count->show();
    auto* total = count->findChild<QLineEdit*>(u"simpleTotalLineEdit"_s);
    auto* totalLabel = count->findChild<QLabel*>(u"totalLabel"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return total->hasFocus(); }));
    EXPECT_EQ(total->text(), u"528.00"_s);

    QTest::keyClicks(QApplication::focusWidget(), u"530"_s);
    EXPECT_EQ(total->text(), u"530"_s);
    EXPECT_EQ(totalLabel->text(), u"$530.00"_s);

    total->selectAll();
    QTest::keyClicks(total, u"528.00528"_s);
    auto* error = count->findChild<QLabel*>(u"simpleTotalLineEditError"_s);
    EXPECT_EQ(error->text(), EntryBounds::tooManyDecimalsMessage());
    EXPECT_TRUE(error->isVisibleTo(count));
    EXPECT_EQ(totalLabel->text(), u"—"_s);
    QTest::mouseClick(count->findChild<QPushButton*>(u"saveCountButton"_s), Qt::LeftButton);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(total->text(), u"528.00528"_s);
}

} // namespace
