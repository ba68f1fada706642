/*
 * Tests the screen that gives produce a wholesale price from a minimum quantity on. The fixture
 * creates one category with four products that differ in wholesale price and active state, and the
 * tests tick products, type a quantity, apply the rule and read the resulting sale modes and audit
 * rows back. A parameterised suite reuses that fixture to check which quantities enable the apply
 * button and what is said about the others. The last test changes the department overrides and
 * builds the screen itself.
 */
#include "modules/pricing/presentation/produce_wholesale_rule_screen.h"
#include "pricing_screens_fixture.h"
#include "repositories/category_department_overrides_repository.h"
#include "repositories/category_repository.h"
#include "shared/widgets/busy_button.h"
#include "support/case_name.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace korvel::test {

namespace {

// Creates the category and its products in the constructor, so that they are in the database
// before a test opens the screen.
class ProduceRuleScreenTest : public PricingScreensTest
{
protected:
    ProduceRuleScreenTest()
    {
        fruits = runAndWait([](Repositories& r) { return r.categories().create(QStringLiteral("Frutas")); });
        // The last argument is the wholesale price, which decides whether a product can be ticked:
        // apple 2000, pear 0, plum 1800 but inactive, lime none. Apple and plum can take the rule,
        // pear and lime can't.
        apple = addProduct(QStringLiteral("Manzana"), 1500, 2500, true, false, fruits.id, 2000);
        pear = addProduct(QStringLiteral("Pera"), 1500, 2500, true, false, fruits.id, 0);
        plum = addProduct(QStringLiteral("Ciruela"), 1500, 2500, false, false, fruits.id, 1800);
        lime = addProduct(QStringLiteral("Limón"), 1500, 2500, true, false, fruits.id);
    }

    ProduceWholesaleRuleScreen* open()
    {
        show(new QWidget);
        auto* screen = new ProduceWholesaleRuleScreen(services);
        navigator->push(screen);
        // The product rows appear some time after the page is pushed. Apple's tick stands for the
        // loaded list, so this helper fits only tests where apple counts as produce.
        EXPECT_TRUE(waitUntil([&] { return tick(apple) && tick(apple)->isVisible(); }));
        return screen;
    }

    // Null when the product isn't listed. The tests use that to tell a product left out from one
    // that is listed but can't be ticked.
    QCheckBox* tick(const Product& product)
    {
        return window.findChild<QCheckBox*>(QStringLiteral("produceTick_") + product.id);
    }
    BusyButton* applyButton() { return window.findChild<BusyButton*>(QStringLiteral("applyProduceRuleButton")); }
    QLineEdit* quantity() { return window.findChild<QLineEdit*>(QStringLiteral("produceMinQuantityLineEdit")); }

    /** The active wholesale-threshold rules of a product as "quantity@price". */
    QStringList activeRules(const Product& product)
    {
        return runAndWait([id = product.id](Repositories& r) {
            QStringList rules;
            // Other sale modes are skipped. The label follows the price after a space, giving for
            // example "2.5@2000 Mayoreo por kg", and a missing quantity or price shows as 0.
            for (const SaleMode& mode : r.products().saleModes(id))
                if (mode.modeType == QStringLiteral("wholesale_threshold"))
                    rules << QString::number(mode.presetQuantity.value_or(0)) + QLatin1Char('@')
                            + QString::number(mode.presetPriceCents.value_or(0)) + QLatin1Char(' ')
                            + mode.label.value_or(QString());
            return rules;
        });
    }

    void applyRule()
    {
        ASSERT_TRUE(applyButton()->isEnabled());
        press(applyButton(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QStringLiteral("Regla aplicada")); }, 10000));
        // Puts an empty message after the success message. Without it a second applyRule() would
        // find the old "Regla aplicada" at once and return before its own write had finished.
        SnackBar::showError(&window, QString());
    }

    Category fruits;
    Product apple;
    Product pear;
    Product plum;
    Product lime;
};

TEST_F(ProduceRuleScreenTest, OpensWithTenKilosAndEveryPricedProductTicked)
{
    open();
    EXPECT_EQ(quantity()->text(), QStringLiteral("10"));
    EXPECT_TRUE(tick(apple)->isChecked());
    EXPECT_TRUE(tick(plum)->isChecked()); // inactive products take part
    EXPECT_FALSE(tick(pear)->isChecked());
    EXPECT_FALSE(tick(pear)->isEnabled()); // a wholesale price of 0 is none
    EXPECT_FALSE(tick(lime)->isEnabled());
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    // Pear's row still shows its stored price of $0.00, although the product counts as having
    // none.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text().endsWith(QStringLiteral(" · Mayoreo: $0.00")); }));
    // The two selected are apple and plum; the two without a wholesale price are pear and lime.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("produceSelectionCount"))->text(),
              QStringLiteral("2 seleccionados · 2 sin precio de mayoreo"));
    EXPECT_EQ(applyButton()->text(), QStringLiteral("Aplicar regla a 2 productos"));
}

// A comma followed by one digit is read as a decimal, so "2,5" is stored as 2.5. The second apply
// must replace the first rule, not add another, or each list would hold two entries.
TEST_F(ProduceRuleScreenTest, CommaQuantityAppliesAndASecondApplyLeavesOneActiveRule)
{
    open();
    quantity()->setFocus();
    retype(QStringLiteral("2,5"));
    applyRule();
    applyRule();
    EXPECT_EQ(activeRules(apple), (QStringList {QStringLiteral("2.5@2000 Mayoreo por kg")}));
    EXPECT_EQ(activeRules(plum), (QStringList {QStringLiteral("2.5@1800 Mayoreo por kg")}));
    EXPECT_TRUE(activeRules(pear).isEmpty());
    // The audit log keeps both rounds: two products times two applies.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE field_name = 'saleMode' AND new_value ="
                                    " 'Mayoreo desde 2.5' AND user_id = 'local-admin'")),
              4);
}

// With nothing ticked the button is disabled even though the quantity is valid. Ticking plum alone
// enables it again, and apple must stay without a rule.
TEST_F(ProduceRuleScreenTest, NoneThenOneTickAppliesToThatProductOnly)
{
    open();
    press(window.findChild<QPushButton*>(QStringLiteral("selectNoProduceButton")), Qt::Key_Space);
    EXPECT_FALSE(applyButton()->isEnabled());
    press(tick(plum), Qt::Key_Space);
    EXPECT_EQ(applyButton()->text(), QStringLiteral("Aplicar regla a 1 producto"));
    applyRule();
    EXPECT_TRUE(activeRules(apple).isEmpty());
    EXPECT_EQ(activeRules(plum).size(), 1);
}

// One row of the quantity table: the text typed, whether it may be applied, and the message
// expected.
struct QuantityCase
{
    std::string name;
    QString text;
    bool enabled;
    /** What the line under the field says; empty for nothing. */
    QString refusal;
};

// Joins the screen fixture with GoogleTest's parameter interface, so each case runs on a freshly
// opened screen with its own products.
class ProduceQuantityTest : public ProduceRuleScreenTest, public ::testing::WithParamInterface<QuantityCase>
{
};

// The kilos read as every quantity reads: what cannot be a wholesale minimum greys the button and says why.
TEST_P(ProduceQuantityTest, OnlyAReadablePositiveQuantityEnablesTheApply)
{
    open();
    quantity()->setFocus();
    retype(GetParam().text);
    EXPECT_EQ(applyButton()->isEnabled(), GetParam().enabled);
    auto* error = window.findChild<QLabel*>(QStringLiteral("produceMinQuantityLineEditError"));
    ASSERT_NE(error, nullptr);
    // A hidden label counts as no message, whatever text it may still hold.
    EXPECT_EQ(error->isVisible() ? error->text() : QString(), GetParam().refusal);
    // The typed text stays as it was: a refused entry is explained, not corrected or cleared.
    EXPECT_EQ(quantity()->text(), GetParam().text);
}

// Shared by the plain word and both exponent cases. "1e1" and "25e-1" are numbers to a usual
// parser (10 and 2.5), but are refused here as unreadable.
const QString unreadable = QStringLiteral("Escribe la cantidad solo con números y punto decimal, sin comas de miles (ej. 2.5).");

// Zero and negative share one message, while an empty field disables the button silently. The
// digits after the comma matter: "0,5" is a decimal, "2,500" could mean two quantities and is
// refused with both spellings offered. 1000000 is one more than the largest quantity allowed.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProduceQuantityTest,
    ::testing::Values(
        QuantityCase {"Zero", QStringLiteral("0"), false,
                      QStringLiteral("El mayoreo se aplica desde una cantidad mayor que 0.")},
        QuantityCase {"Negative", QStringLiteral("-3"), false,
                      QStringLiteral("El mayoreo se aplica desde una cantidad mayor que 0.")},
        QuantityCase {"Empty", QString(), false, QString()},
        QuantityCase {"Text", QStringLiteral("diez"), false, unreadable},
        QuantityCase {"Decimal", QStringLiteral("0,5"), true, QString()},
        // Two thousand five hundred kilos to a Mexican reader, never a rule from 2.5 kg.
        QuantityCase {"ThousandsComma", QStringLiteral("2,500"), false,
                      QStringLiteral("Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal).")},
        QuantityCase {"Exponent", QStringLiteral("1e1"), false, unreadable},
        QuantityCase {"NegativeExponent", QStringLiteral("25e-1"), false, unreadable},
        QuantityCase {"PastTheLargestQuantity", QStringLiteral("1000000"), false,
                      QStringLiteral("La cantidad máxima permitida por línea es 999,999.")}),
    CaseName());

// Swaps the two categories: the drinks are declared produce and the fruit grocery, against what
// their names suggest. Agua must then be listed and apple must not.
TEST_F(ProduceRuleScreenTest, DepartmentOverridesDecideWhatCountsAsProduce)
{
    const Category drinks
        = runAndWait([](Repositories& r) { return r.categories().create(QStringLiteral("Bebidas")); });
    const Product agua = addProduct(QStringLiteral("Agua de jamaica"), 500, 1000, true, false, drinks.id, 800);
    CategoryDepartmentOverridesRepository overrides(services.preferences());
    overrides.setOverride(drinks.id, QStringLiteral("produce"));
    overrides.setOverride(fruits.id, QStringLiteral("grocery"));
    // open() can't be used here, since it waits for apple's tick and apple is not listed in this
    // test. The overrides are stored before the screen is built.
    show(new QWidget);
    navigator->push(new ProduceWholesaleRuleScreen(services));
    ASSERT_TRUE(waitUntil([&] { return tick(agua) != nullptr; }));
    EXPECT_EQ(tick(apple), nullptr);
    auto* departments = window.findChild<QComboBox*>(QStringLiteral("produceDepartmentComboBox"));
    // The first entry covers the whole department and the second is the one category now in it;
    // "Frutas" is gone from the choices.
    EXPECT_EQ(departments->count(), 2);
    EXPECT_EQ(departments->itemText(0), QStringLiteral("Frutas y verduras"));
    EXPECT_EQ(departments->itemText(1), QStringLiteral("Bebidas"));
}

} // namespace

} // namespace korvel::test
