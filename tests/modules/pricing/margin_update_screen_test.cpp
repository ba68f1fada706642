/*
 * Drives the margin update screen by keyboard and checks what it shows against what reaches the
 * database, then tests the row list of its preview alone. A screen test adds products, opens the
 * page, types a margin, previews, and in some cases applies; it then reads prices, stored settings
 * and audit rows back. Preview must come before apply, because the apply button is hidden until a
 * preview exists and an edited input drops that preview. Loading and writing finish later than the
 * key press, so the tests poll with a wait before they assert.
 */
#include "modules/pricing/presentation/bounded_product_list.h"
#include "modules/pricing/presentation/expandable_entry.h"
#include "modules/pricing/presentation/margin_preview_rows.h"
#include "modules/pricing/presentation/margin_preview_section.h"
#include "modules/pricing/presentation/margin_update_screen.h"
#include "pricing_screens_fixture.h"
#include "repositories/family_repository.h"
#include "shared/widgets/busy_button.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>

namespace korvel::test {

namespace {

// Adds to the pricing fixture the steps these tests share: opening the page, finding a child by
// object name, typing into a field and running a preview.
class MarginUpdateScreenTest : public PricingScreensTest
{
protected:
    // Fixes the rounding settings before a screen is built, since the tests expect prices exact to
    // the cent, such as 1429 for a cost of 1000 at 30 %.
    MarginUpdateScreenTest() { services.autoRoundingConfigController().setConfig({false, true}); }

    /** The screen as the rules screen opens it: a page pushed over the window's routes. */
    MarginUpdateScreen* open(const QList<ModuleKey>& modules = {ModuleKey::priceUpdates})
    {
        setModules(modules);
        // The plain widget is the route underneath. With it in place the pushed screen can be
        // popped, which the Escape test relies on.
        show(new QWidget);
        auto* screen = new MarginUpdateScreen(services);
        navigator->push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible(); }));
        return screen;
    }

    // A missing child is reported with its name, but the expectation doesn't stop the test and
    // null is still returned. The object names are therefore part of the contract between the
    // screen and these tests.
    template <typename T = QWidget> T* child(const QString& name)
    {
        auto* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    BusyButton* previewButton() { return child<BusyButton>(QStringLiteral("previewButton")); }
    BusyButton* applyButton() { return child<BusyButton>(QStringLiteral("applyMarginButton")); }
    MarginPreviewSection* section() { return child<MarginPreviewSection>(QStringLiteral("marginPreviewSection")); }

    void typeInto(const QString& fieldName, const QString& text)
    {
        auto* field = child<QLineEdit>(fieldName);
        // retype() works on whichever widget has the focus, not on a field passed to it, so the
        // focus has to move first.
        field->setFocus();
        retype(text);
    }

    /** "Ver vista previa" with Enter, then waits for the preview. */
    void preview()
    {
        // A failed ASSERT inside this helper leaves only the helper; the calling test carries on
        // with its next line.
        ASSERT_TRUE(previewButton()->isEnabled());
        press(previewButton(), Qt::Key_Return);
        // Both conditions are needed: the section has to be shown and the button has to have
        // finished its work before titles and rows are read.
        ASSERT_TRUE(waitUntil([&] { return section()->isVisible() && !previewButton()->isBusy(); }));
    }
};

// At 30 % gross margin the price is cost / 0.7. Leche: 1000 / 0.7 = 1428.57, so 1429. Pan: 700 /
// 0.7 = 1000, its present price. Chicle: 1 / 0.7 = 1.43, so 1 again. Bolsa costs 0 and gets no
// price. The archived product appears in neither count, which leaves three priced and one not.
TEST_F(MarginUpdateScreenTest, PreviewShowsTheNewPricesAndApplyWritesOnlyChangedOnes)
{
    const Product milk = addProduct(QStringLiteral("Leche"), 1000, 1000);
    const Product same = addProduct(QStringLiteral("Pan"), 700, 1000);
    const Product penny = addProduct(QStringLiteral("Chicle"), 1, 1);
    const Product zero = addProduct(QStringLiteral("Bolsa"), 0, 100);
    addProduct(QStringLiteral("Archivado"), 1000, 1000, true, true);
    open();
    typeInto(QStringLiteral("uniformMarginLineEdit"), QStringLiteral("30"));
    EXPECT_FALSE(applyButton()->isVisible());
    preview();
    EXPECT_EQ(section()->priceEntry()->title(), QStringLiteral("Se actualizarán (3)"));
    EXPECT_EQ(section()->noCostEntry()->title(), QStringLiteral("No se actualizarán (1)"));
    EXPECT_EQ(applyButton()->text(), QStringLiteral("Aplicar a 3 productos"));

    press(section()->priceEntry()->header(), Qt::Key_Space);
    auto* list = window.findChild<BoundedProductList*>(QStringLiteral("pricedList"));
    ASSERT_NE(list, nullptr);
    // The rows are built after the entry opens, so their number is awaited along with visibility.
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->builtRowCount() == 3; }));
    // Three rows of 56 pixels each.
    EXPECT_EQ(list->height(), 168);
    QStringList amounts;
    for (QLabel* label : list->findChildren<QLabel*>(QStringLiteral("previewRowAmount")))
        amounts << label->text();
    // findChildren() gives no promise about display order, so the texts are sorted and the test
    // checks which prices are shown, not where.
    amounts.sort();
    EXPECT_EQ(amounts, (QStringList {QStringLiteral("$0.01"), QStringLiteral("$10.00"), QStringLiteral("$14.29")}));

    // Any change of an input drops the preview.
    typeInto(QStringLiteral("uniformMarginLineEdit"), QStringLiteral("31"));
    EXPECT_FALSE(section()->isVisible());
    // Going back to the earlier value doesn't bring the old preview back; a new one is needed
    // before the apply button can be used.
    typeInto(QStringLiteral("uniformMarginLineEdit"), QStringLiteral("30"));
    preview();
    press(applyButton(), Qt::Key_Return);
    // The preview counted three products, yet one price is written: Pan and Chicle already have
    // the price the rule gives them. The message takes the singular form.
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, QStringLiteral("Se actualizó 1 precio.")));
    EXPECT_FALSE(section()->isVisible());
    EXPECT_EQ(productById(milk.id).salePriceCents, 1429);
    EXPECT_EQ(productById(same.id).salePriceCents, 1000);
    EXPECT_EQ(productById(penny.id).salePriceCents, 1); // 1 / 0.7 rounds back to its own price
    EXPECT_EQ(productById(zero.id).salePriceCents, 100);
    // Unchanged prices leave no audit row either, so the only match is Leche. The query also pins
    // the signed-in user and the reason text with its one decimal.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE field_name = 'salePriceCents' AND"
                                    " user_id = 'local-admin' AND reason = 'Actualización de precios: margen bruto"
                                    " sobre venta 30.0%'")),
              1);
}

// Gross margin divides the cost by one minus the margin, so 100 % would divide by zero and is
// refused. Markup has no such limit: switching to segment 0 makes the same typed 100 valid without
// retyping.
TEST_F(MarginUpdateScreenTest, MarginChecksKeepThePreviewButtonDisabled)
{
    open();
    auto* error = child<QLabel>(QStringLiteral("marginErrorLabel"));
    typeInto(QStringLiteral("uniformMarginLineEdit"), QString());
    EXPECT_EQ(error->text(), QStringLiteral("Captura un porcentaje válido."));
    EXPECT_FALSE(previewButton()->isEnabled());
    typeInto(QStringLiteral("uniformMarginLineEdit"), QStringLiteral("100"));
    EXPECT_EQ(error->text(), QStringLiteral("El margen bruto debe estar entre 0% y menos de 100%."));
    // The method chosen here decides, and leaves the stored one alone.
    press(child(QStringLiteral("pricingMethodChoiceSegment0")), Qt::Key_Space);
    EXPECT_TRUE(previewButton()->isEnabled());
    EXPECT_FALSE(error->isVisible());
    // The method is compared both in the running controller and in the repository, because a
    // choice made on this page must change neither.
    EXPECT_EQ(services.pricingMethodController().state(), PricingMethod::GrossMargin);
    EXPECT_EQ(services.pricingSettingsRepository().loadPricingMethod(), PricingMethod::GrossMargin);
}

// The rule reads: below $50.00 of cost use the first margin, from $50.00 up use 20 %. The two
// costs, 4999 and 5000 cents, sit on either side of that limit and show that the limit itself
// belongs to the upper tier.
TEST_F(MarginUpdateScreenTest, TieredRuleIsShownWithItsDecimalsAndStoredByThePreview)
{
    services.steppedMarginConfigController().setConfig({true, 50, 27.5, 20});
    const Product cheap = addProduct(QStringLiteral("Barato"), 4999, 100);
    const Product dear = addProduct(QStringLiteral("Caro"), 5000, 100);
    open();
    // The field is filled from the stored rule when the page opens, and 27.5 must not be cut to a
    // whole number.
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("belowMarginLineEdit"))->text(), QStringLiteral("27.5"));
    preview();
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(),
              (SteppedMarginConfig {true, 50, 27.5, 20}));
    typeInto(QStringLiteral("belowMarginLineEdit"), QStringLiteral("30"));
    preview();
    // Checked before the apply button is pressed, which shows that the preview alone stores the
    // edited rule.
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(), (SteppedMarginConfig {true, 50, 30, 20}));
    press(applyButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, QStringLiteral("Se actualizaron 2 precios.")));
    // 4999 / 0.7 = 7141.43, stored as 7141; the other product takes the upper tier, 5000 / 0.8 =
    // 6250.
    EXPECT_EQ(productById(cheap.id).salePriceCents, 7141);
    EXPECT_EQ(productById(dear.id).salePriceCents, 6250);
    // One audit row per product, both with the whole rule as reason, whichever tier set the price.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE reason = 'Actualización por reglas: <"
                                    " $50.00 -> 30.0% | ≥ $50.00 -> 20.0% (margen bruto sobre venta)'")),
              2);
}

// The page validates against the method chosen on it, the store against the saved one, so a rule
// can pass the first check and fail the second. The preview is still calculated and shown, but
// applying must leave both the price and the stored rule as they were.
TEST_F(MarginUpdateScreenTest, ATieredRuleTheStoreRefusesIsShownAndWritesNoPrice)
{
    // Markup chosen here accepts 150 %, the stored gross-margin method does not.
    const Product product = addProduct(QStringLiteral("Tornillo"), 1000, 1000);
    open();
    press(child(QStringLiteral("pricingMethodChoiceSegment0")), Qt::Key_Space);
    press(child(QStringLiteral("strategyChoiceSegment1")), Qt::Key_Space);
    typeInto(QStringLiteral("belowMarginLineEdit"), QStringLiteral("150"));
    preview();
    EXPECT_EQ(snack(), QStringLiteral("La regla escalonada contiene valores inválidos"));
    EXPECT_EQ(section()->priceEntry()->title(), QStringLiteral("Se actualizarán (1)"));
    press(applyButton(), Qt::Key_Return);
    // The expected outcome is that nothing happens, so there is no condition to wait for. The
    // pause gives a mistaken write time to show up before the price is read.
    QTest::qWait(100);
    EXPECT_FALSE(applyButton()->isBusy());
    EXPECT_EQ(productById(product.id).salePriceCents, 1000);
    // A default-constructed config is what the store returns when no tiered rule was ever saved.
    EXPECT_EQ(services.pricingSettingsRepository().loadSteppedMarginConfig(), SteppedMarginConfig {});
}

// Derives a cost from the sale price with the margin on the page: 1000 at 30 % gives 700. The 31
// products without a cost include one with a sale price of 0, from which no cost can be derived,
// so 30 are written and that one stays empty.
TEST_F(MarginUpdateScreenTest, CostFillWritesDerivedCostsAndRepreviews)
{
    std::vector<Product> unpriced;
    for (int i = 0; i < 30; ++i)
        unpriced.push_back(
            addProduct(QStringLiteral("Sin costo %1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, 1000));
    const Product free = addProduct(QStringLiteral("Regalo"), std::nullopt, 0);
    open();
    preview();
    EXPECT_EQ(section()->noCostEntry()->title(), QStringLiteral("No se actualizarán (31)"));
    // The extra label appears here because not one listed product has a cost.
    EXPECT_TRUE(child(QStringLiteral("previewNoCostAtAllLabel"))->isVisible());
    press(section()->noCostEntry()->header(), Qt::Key_Space);
    auto* fill = child<QPushButton>(QStringLiteral("costFillButton"));
    EXPECT_EQ(fill->text(), QStringLiteral("Calcular costo automático desde venta (31)"));
    QStringList progress;
    auto* label = child<QLabel>(QStringLiteral("costFillProgressLabel"));
    // Connected before the button is pressed so that no step is missed. The label's text is taken
    // at the moment the bar changes, so the label must already hold the text that belongs to the
    // new value.
    QObject::connect(child<QProgressBar>(QStringLiteral("costFillProgressBar")), &QProgressBar::valueChanged, label,
                     [&] { progress << label->text(); });
    press(fill, Qt::Key_Space);
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, QStringLiteral("Se asignó costo automático a 30 productos.")));
    // Only this intermediate step is asserted: 25 of the 31 products, counting the one that gets
    // no cost.
    EXPECT_TRUE(progress.contains(QStringLiteral("Calculando costos automáticos... 25 de 31 productos")))
        << progress.join(QLatin1Char('|')).toStdString();
    for (const Product& product : unpriced)
        EXPECT_EQ(productById(product.id).costPriceCents, 700);
    EXPECT_EQ(productById(free.id).costPriceCents, std::nullopt);
    // The fill triggers a new preview by itself. 700 / 0.7 gives 1000, equal to the present price,
    // and the title still counts those products, as it did with Pan above.
    ASSERT_TRUE(
        waitUntilEquals([&] { return section()->priceEntry()->title(); }, QStringLiteral("Se actualizarán (30)")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE field_name = 'costPriceCents' AND user_id ="
                                    " 'local-admin'")),
              30);
}

// Follows the scope choice as its module is granted and withdrawn while the page stays open; the
// screen has to react to both changes without being reopened.
TEST_F(MarginUpdateScreenTest, ScopeNeedsItsModuleAndFallsBackToAllProducts)
{
    auto* screen = open();
    Q_UNUSED(screen);
    EXPECT_FALSE(child(QStringLiteral("categoryScopeRadio"))->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("familyScopeRadio"))->isEnabled());

    // The family is written straight to the table before the module is switched on, so the combo
    // box has an entry to offer.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(
            QStringLiteral("INSERT INTO families (id, name) VALUES ('f-1', 'Refrescos')"));
    });
    setModules({ModuleKey::priceUpdates, ModuleKey::scopedPriceUpdates});
    auto* family = child<QRadioButton>(QStringLiteral("familyScopeRadio"));
    ASSERT_TRUE(waitUntil([&] { return family->isEnabled(); }));
    press(family, Qt::Key_Space);
    EXPECT_TRUE(family->isChecked());
    EXPECT_FALSE(previewButton()->isEnabled()); // no family chosen yet
    auto* families = child<QComboBox>(QStringLiteral("scopeFamilyComboBox"));
    ASSERT_TRUE(waitUntil([&] { return families->isVisible() && families->count() == 1; }));
    // The single entry isn't selected on its own; the Down key moves from no selection to that
    // first family and so enables the preview.
    press(families, Qt::Key_Down);
    ASSERT_TRUE(previewButton()->isEnabled());
    preview();
    // No product belongs to the new family, and the preview says so with its empty label.
    EXPECT_TRUE(child(QStringLiteral("previewEmptyLabel"))->isVisible());

    setModules({ModuleKey::priceUpdates});
    // Withdrawing the module clears the family choice and the preview built on it, so a scoped
    // preview can't be applied once the scope is gone.
    ASSERT_TRUE(waitUntil([&] { return child<QRadioButton>(QStringLiteral("allScopeRadio"))->isChecked(); }));
    EXPECT_FALSE(section()->isVisible());
}

TEST_F(MarginUpdateScreenTest, EscapeClosesThePage)
{
    auto* screen = open();
    // The focus is in a text field on purpose: Escape has to reach the page from there too.
    // Afterwards only the base route is left, so nothing more can be popped.
    child<QLineEdit>(QStringLiteral("uniformMarginLineEdit"))->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !navigator->canPop() && !screen->isVisible(); }));
}

// Each row takes 56 pixels. Zero rows still get the height of one, eight rows need 448, and from
// nine on (504) the height stops at 480.
TEST(BoundedProductListTest, HeightFollowsTheRowsBetweenOneRowAndTheCap)
{
    EXPECT_EQ(BoundedProductList::boundedHeight(0), 56);
    EXPECT_EQ(BoundedProductList::boundedHeight(1), 56);
    EXPECT_EQ(BoundedProductList::boundedHeight(3), 168);
    EXPECT_EQ(BoundedProductList::boundedHeight(8), 448);
    EXPECT_EQ(BoundedProductList::boundedHeight(100), 480);
    BoundedProductList list(100, [](int row) { return new QLabel(QString::number(row)); });
    list.resize(300, list.height());
    list.show();
    ASSERT_TRUE(waitUntil([&] { return list.builtRowCount() > 0; }));
    EXPECT_EQ(list.height(), 480);
    // 480 / 56 is about 8.6, so ten allows for rows partly in view and still fails if all hundred
    // were built.
    EXPECT_LE(list.builtRowCount(), 10); // only the rows in view
}

// The new sale price is the one number to check before applying; it was once cut by the list's own scroll
// bar ("$14.0(") while the row kept the product's long name whole.
TEST(BoundedProductListTest, TheNewPriceStaysWholeBesideTheScrollBarAndWithout)
{
    const std::optional<MarginRule> rule
        = MarginRule::read(MarginStrategy::Uniform, PricingMethod::GrossMargin, {.uniform = QStringLiteral("30")});
    ASSERT_TRUE(rule.has_value());
    Product product;
    product.name = QStringLiteral("Refresco de cola sabor original botella retornable de vidrio 2.5 litros");
    product.costPriceCents = 1000;
    product.salePriceCents = 1200;
    // Two rows (112 pixels) fit without a scroll bar; forty go past the cap and need one.
    for (int rows : {2, 40}) {
        BoundedProductList list(rows, [&](int) { return MarginPreviewRows::priceRow(product, *rule, 1429); });
        // Shown wide, then narrowed, as when the page's own scroll bar appears once the list opens.
        list.resize(600, list.height());
        list.show();
        ASSERT_TRUE(waitUntil([&] { return list.builtRowCount() > 0; }));
        list.resize(380, list.height());
        // Lets pending layout and resize events run, so that the label geometry below belongs to
        // the narrowed width.
        QCoreApplication::processEvents();
        EXPECT_EQ(list.verticalScrollBar()->isVisible(), rows > 8) << rows << " rows";
        const auto amounts = list.findChildren<QLabel*>(QStringLiteral("previewRowAmount"));
        ASSERT_FALSE(amounts.isEmpty());
        for (const QLabel* amount : amounts) {
            const QRect inView(amount->mapTo(list.viewport(), QPoint(0, 0)), amount->size());
            // Two separate ways to lose digits: the layout may squeeze the label below the width
            // its text needs, or a full-width label may run past the viewport's edge. The last
            // visible pixel is width - 1, because QRect::right() is inclusive.
            EXPECT_GE(amount->width(), amount->sizeHint().width()) << rows << " rows: " << amount->text().toStdString();
            EXPECT_LE(inView.right(), list.viewport()->width() - 1) << rows << " rows";
        }
    }
}

} // namespace

} // namespace korvel::test
