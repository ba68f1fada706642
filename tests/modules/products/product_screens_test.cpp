/*
 * Drives the product form, its edit page, the product list and their dialogs with key presses and
 * clicks, then reads the repositories to see what was really stored. Loads and saves finish after
 * the key press that starts them, so a test waits with waitUntil for a visible sign, such as a
 * snack bar message or an emptied field, before it checks the result. Dialogs block inside exec(),
 * so the handler that answers one is armed with onNextDialog before the action that opens it.
 * Prices are typed in pesos and compared in centavos.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_text.h"
#include "modules/products/application/product_form_fields.h"
#include "modules/products/presentation/product_code_dialogs.h"
#include "modules/products/presentation/product_code_section.h"
#include "modules/products/presentation/product_form_screen.h"
#include "modules/products/presentation/product_list_screen.h"
#include "modules/products/presentation/product_tile.h"
#include "product_screens_fixture.h"
#include "support/keyboard.h"
#include "repositories/audit_log_repository.h"
#include "repositories/family_repository.h"
#include "repositories/product_repository.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/enter_clicks_buttons.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

// The presses follow the form's own field order, so a field added, moved or hidden shifts every
// later step. Category, family, wholesale price and brand are passed empty, which shows that Enter
// does not insist on them. Enter in the minimum stock, the last field, saves instead of moving on.
TEST_F(ProductScreensTest, AScannedProductIsSavedWithTheKeyboardAloneAndTheFormEmptiesForTheNext)
{
    ProductFormScreen* form = openEmbeddedForm();
    typeInFocus(u"7501000000017"_s);
    press(Qt::Key_Return);
    // Enter in the code field takes effect later than the key press, so the move to the name has
    // to be awaited. The later moves happen within the key press and are checked straight away.
    ASSERT_TRUE(waitUntil([&] { return focusName() == u"productNameLineEdit"_s; }));
    typeInFocus(u"Refresco de cola"_s);
    press(Qt::Key_Return); // → presentation value
    EXPECT_EQ(focusName(), u"productPresentationValueLineEdit"_s);
    typeInFocus(u"600"_s);
    press(Qt::Key_Return); // → presentation unit
    EXPECT_EQ(focusName(), u"productPresentationUnitComboBox"_s);
    press(Qt::Key_Return); // → category
    press(Qt::Key_Return); // → family
    EXPECT_EQ(focusName(), u"productFamilyComboBox"_s);
    press(Qt::Key_Return); // → cost
    EXPECT_EQ(focusName(), u"productCostPriceLineEdit"_s);
    typeInFocus(u"10"_s);
    press(Qt::Key_Return); // → sale
    EXPECT_EQ(focusName(), u"productSalePriceLineEdit"_s);
    typeInFocus(u"12.31"_s);
    press(Qt::Key_Return); // leaving the field rounds it; the special prices are skipped
    EXPECT_EQ(focusName(), u"productWholesalePriceLineEdit"_s);
    // 12.31 is just past the 12.30 that would still go down to 12.00, so it becomes 12.50. The
    // cost of 10.00 lies below both prices and has no say here.
    EXPECT_EQ(field(form, u"productSalePriceLineEdit"_s)->text(), u"12.50"_s);
    press(Qt::Key_Return);
    press(Qt::Key_Return); // → "Cómo se vende"
    EXPECT_EQ(focusName(), u"productSaleUnitComboBox"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), u"productBrandLineEdit"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), u"productMinStockLineEdit"_s);
    typeInFocus(u"3"_s);
    press(Qt::Key_Return); // saves

    // The message must come before the lookup: storedProduct dereferences what findByCode returns,
    // and before the save is through there is no product to find.
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Producto guardado."_s; }));
    const Product stored = storedProduct(u"7501000000017"_s);
    EXPECT_EQ(stored.name, u"Refresco de cola"_s);
    EXPECT_EQ(stored.salePriceCents, 1250);
    EXPECT_EQ(stored.costPriceCents, 1000);
    EXPECT_EQ(stored.presentationValue, 600.0);
    EXPECT_EQ(stored.minStockQuantity, 3.0);
    EXPECT_EQ(stored.reviewStatus, u"confirmed"_s);
    // An embedded form stays open after a save. An empty name and the focus back in the code mean
    // that the next product can be scanned without touching the mouse.
    EXPECT_TRUE(field(form, u"productNameLineEdit"_s)->text().isEmpty());
    EXPECT_EQ(focusName(), u"productCodeLineEdit"_s);
}

TEST_F(ProductScreensTest, TheSaveStoresTheRoundedPriceEvenWhenTheFieldKeptTheTypedOne)
{
    // setText fills the price without the field ever having the focus, so the rounding done on
    // leaving the field does not come into play. The stored amount therefore shows what the save
    // itself does with the typed price.
    struct Case
    {
        QString typed;
        qint64 stored;
    };
    ProductFormScreen* form = openEmbeddedForm();
    // Counts the cases from 1 and serves both the code and the name: the first pass makes code C-1
    // and takes names[0].
    int n = 0;
    for (const Case& c :
         {Case {u"12.30"_s, 1200}, Case {u"12.65"_s, 1250}, Case {u"12.66"_s, 1300}, Case {u"12.99"_s, 1300}}) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString code = u"C-%1"_s.arg(++n);
        // The names have to be unlike each other. A name similar to a stored one opens the
        // similar-product dialog, and this test arms no handler to answer it. A fifth case needs a
        // fifth name.
        const QStringList names {u"Galletas"_s, u"Jabon"_s, u"Cerillos"_s, u"Veladora"_s};
        field(form, u"productCodeLineEdit"_s)->setText(code);
        field(form, u"productNameLineEdit"_s)->setText(names[n - 1]);
        field(form, u"productSalePriceLineEdit"_s)->setText(c.typed);
        field<QPushButton>(form, u"saveProductButton"_s)->setFocus();
        press(Qt::Key_Space);
        // The emptied name is the sign that the save has finished. The next pass must not fill the
        // form before that, or its text would be wiped together with the old one.
        ASSERT_TRUE(waitUntil([&] { return field(form, u"productNameLineEdit"_s)->text().isEmpty(); }));
        EXPECT_EQ(storedProduct(code).salePriceCents, c.stored);
    }
}

TEST_F(ProductScreensTest, ACodeOfAnotherProductIsRefusedByBothDialogsAndNothingIsStored)
{
    addProduct(u"Aceite vegetal"_s, 4500, u"111"_s);
    ProductFormScreen* form = openEmbeddedForm();
    QStringList titles;
    // Notes the title and closes the dialog, so the titles end up in the order in which the
    // dialogs appeared. It is reused for all three refusals.
    const auto acknowledge = [&](QDialog* dialog) {
        titles.append(dialog->windowTitle());
        dialog->accept();
    };
    // Armed before Enter is pressed, since nothing after the dialog's exec() runs until the dialog
    // is closed.
    onNextDialog(acknowledge);
    typeInFocus(u"111"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 1; }));
    EXPECT_EQ(titles.front(), u"Código ya en existencia"_s);
    EXPECT_EQ(field(form, u"productCodeLineEdit"_s)->text(), u"111"_s); // kept for correction

    // Saving with the refused code still typed shows both refusals and stores nothing.
    onNextDialog([&](QDialog* dialog) {
        // Accepting the first dialog lets the save go on to the second. The poll started here
        // fires from the event loop later, when the first dialog is already hidden, so it meets
        // the second one.
        acknowledge(dialog);
        onNextDialog(acknowledge);
    });
    field(form, u"productNameLineEdit"_s)->setText(u"Harina"_s);
    field(form, u"productSalePriceLineEdit"_s)->setText(u"20"_s);
    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
    // One title from the Enter above plus two from this save make three.
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 3; }));
    EXPECT_EQ(titles[1], u"Código ya en existencia"_s);
    EXPECT_EQ(titles[2], u"Código ya registrado"_s);
    // The second dialog closes before the save has wound up, so the count waits until the form is
    // no longer saving.
    ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
    // The one product left is the one added at the start; "Harina" was not stored.
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.products().totalCount(); }), 1);
    EXPECT_EQ(field(form, u"productNameLineEdit"_s)->text(), u"Harina"_s);
}

TEST_F(ProductScreensTest, TheSimilarProductDialogDecidesWhatTheSaveDoes)
{
    const Product existing = addProduct(u"Refresco de cola"_s, 1800, u"EXIST-1"_s);
    ProductFormScreen* form = openEmbeddedForm();
    // Enter turns the typed code into a pending chip and empties the code field. The name and
    // price are filled in only after that. The name equals that of the existing product, which is
    // what brings up the dialog on saving.
    const auto fill = [&](const QString& code) {
        field(form, u"productCodeLineEdit"_s)->setText(code);
        QTest::keyClick(field(form, u"productCodeLineEdit"_s), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return field(form, u"productCodeLineEdit"_s)->text().isEmpty(); }));
        field(form, u"productNameLineEdit"_s)->setText(u"Refresco de cola"_s);
        field(form, u"productSalePriceLineEdit"_s)->setText(u"18"_s);
    };
    // Saves and answers the dialog by clicking the button with the given object name; an empty
    // name stands for Escape. The handler takes its copy of the name because it runs later, from
    // the poll's timer.
    const auto saveAnswering = [&](const QString& button) {
        onNextDialog([button](QDialog* dialog) {
            if (button.isEmpty())
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->findChild<QPushButton*>(button)->click();
        });
        QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
        // Both conditions are needed: the dialog may be gone while the save is still running, and
        // the save counts as running while the dialog is open.
        EXPECT_TRUE(waitUntil([&] { return !form->isSaving() && QApplication::activeModalWidget() == nullptr; }));
        // Lets events still queued by the save run before the caller looks at the form.
        QTest::qWait(50);
    };

    // Escape keeps everything typed, the pending code included.
    fill(u"NEW-1"_s);
    // The empty braces become an empty QString, so this save is answered with Escape.
    saveAnswering({});
    EXPECT_EQ(field(form, u"productNameLineEdit"_s)->text(), u"Refresco de cola"_s);
    EXPECT_NE(form->findChild<QWidget*>(u"pendingCodeChip_0"_s), nullptr);
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.products().totalCount(); }), 1);

    // "Crear nuevo producto independiente" stores it for review.
    saveAnswering(u"createIndependentButton"_s);
    // No new fill was needed, since Escape left the name, the price and the pending code in place.
    // NEW-1 is now stored beside the existing product, which makes two.
    ASSERT_TRUE(waitUntil([&] { return runAndWait([](Repositories& r) { return r.products().totalCount(); }) == 2; }));
    // A product saved with no similar one around is "confirmed", as in the first test; one created
    // in spite of a match waits for review.
    EXPECT_EQ(storedProduct(u"NEW-1"_s).reviewStatus, u"pending_review"_s);

    // "Usar este" moves the codes to the existing product and opens it.
    fill(u"NEW-2"_s);
    saveAnswering(u"useSimilarProductButton"_s);
    // Opening the existing product pushes its page, so the navigator has something to pop.
    ASSERT_TRUE(waitUntil([&] { return navigator->canPop(); }));
    // findChild returns the first button with that name, so the existing product has to be the
    // first one the dialog offers.
    EXPECT_EQ(storedProduct(u"NEW-2"_s).id, existing.id);
    // Still two: the code was attached to a stored product and no third one was created.
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.products().totalCount(); }), 2);
    EXPECT_EQ(navigator->top()->findChild<QLabel*>(u"productFormTitle"_s)->text(), u"Editar producto"_s);
}

TEST_F(ProductScreensTest, WithTheModulesOffAndWithoutSpecialRulesEnterSkipsTheHiddenFields)
{
    // Replaces the modules that the fixture's constructor turned on. Presentation and special
    // prices depend on them, so the walk below is shorter than the owner's in the first test.
    setModules({});
    // The clerk may create products and nothing more; the last argument is a JSON list of
    // permissions.
    addUser(u"clerk-1"_s, u"cashier"_s, u"[\"create_products\"]"_s);
    signIn(u"clerk-1"_s);
    ProductFormScreen* form = openEmbeddedForm();
    typeInFocus(u"99"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focusName() == u"productNameLineEdit"_s; }));
    // The categories arrive apart from the rest of the form; until then Enter passes their hidden row.
    auto* category = form->findChild<QComboBox*>(u"productCategoryComboBox"_s);
    ASSERT_TRUE(waitUntil([&] { return category->isVisibleTo(form); }));
    typeInFocus(u"Tornillo"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), u"productCategoryComboBox"_s);
    // The two Enters pass the category and the family, both left empty, and bring the focus to the
    // cost. The 1 typed next is the cost and the 2 after it the sale price, which is why 200 is
    // expected at the end.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    typeInFocus(u"1"_s);
    press(Qt::Key_Return);
    typeInFocus(u"2"_s);
    press(Qt::Key_Return); // no wholesale fields: straight to "Cómo se vende"
    EXPECT_EQ(focusName(), u"productSaleUnitComboBox"_s);
    press(Qt::Key_Return); // no brand nor minimum stock: the save button
    EXPECT_EQ(focusName(), u"saveProductButton"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Producto guardado."_s; }));
    EXPECT_EQ(storedProduct(u"99"_s).salePriceCents, 200);
    // A field that was never shown must leave no value, not a wholesale price of 0.
    EXPECT_FALSE(storedProduct(u"99"_s).wholesalePriceCents.has_value());
    Q_UNUSED(form);
}

TEST_F(ProductScreensTest, TheEditPageKeepsTheWholesalePriceAddsAndRemovesCodesAndClosesWithEscape)
{
    // The other product exists only to own code 111, which the edit below tries to take.
    addProduct(u"Aceite vegetal"_s, 4500, u"111"_s);
    const Product product = runAndWait([](Repositories& r) {
        Product created = r.products().create({.codes = {{u"222"_s, u"upc_primary"_s}},
                                               .name = u"Arroz"_s,
                                               .salePriceCents = 3000,
                                               .unit = u"pieza"_s,
                                               .wholesalePriceCents = 2500});
        return created;
    });
    addUser(u"editor-1"_s, u"cashier"_s, u"[\"edit_products\"]"_s);
    signIn(u"editor-1"_s);
    // A bare page to lie under the form. With it in place canPop() is true exactly while the form
    // is open, and the waits below use that as the sign that the page has closed.
    show(new QWidget);
    auto* form = new ProductFormScreen(services, product.id, false);
    navigator->push(form);
    ASSERT_TRUE(waitUntil([&] { return field(form, u"productNameLineEdit"_s)->text() == u"Arroz"_s; }));
    // With the focus on the page itself, a stray key or scan does not land in a field and change a
    // product that was only opened to look at.
    EXPECT_EQ(QApplication::focusWidget(), form) << "an edited product starts with no field focused";

    // A code of another product: the snack bar, and the code stays typed.
    QLineEdit* code = field(form, u"productCodeLineEdit"_s);
    code->setFocus();
    QTest::keyClicks(code, u"111"_s);
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Ese código ya pertenece a otro producto activo."_s; }));
    EXPECT_EQ(code->text(), u"111"_s);
    // The refused code stays in the field, so it has to be cleared or 333 would be typed after it
    // as 111333.
    code->clear();
    QTest::keyClicks(code, u"333"_s);
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return code->text().isEmpty(); }));
    // The original 222 and the new 333. On an edited product Enter stores the code at once,
    // without waiting for the save button, so the count is already two here.
    EXPECT_EQ(runAndWait([id = product.id](Repositories& r) { return r.products().codes(id).size(); }), 2u);

    // A chip's delete removes that code at once.
    QWidget* chip = nullptr;
    // The chips are built after the code is stored, so the search is repeated until a visible one
    // turns up. The loop keeps the last match; which of the two codes goes does not matter, since
    // only the number left is checked.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : form->findChildren<QWidget*>())
            if (w->objectName().startsWith(u"liveCodeChip_"_s) && w->isVisible())
                chip = w;
        return chip != nullptr;
    }));
    QTest::mouseClick(chip->findChild<QToolButton*>(u"removeCodeButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return runAndWait([id = product.id](Repositories& r) { return r.products().codes(id).size(); }) == 1u;
    }));

    // Without "special_rules" the hidden wholesale price survives the save.
    field(form, u"productSalePriceLineEdit"_s)->setText(u"31"_s);
    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
    // A successful save closes a pushed page, unlike the embedded form, which empties itself.
    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    const Product saved = *runAndWait([id = product.id](Repositories& r) { return r.products().getById(id); });
    EXPECT_EQ(saved.salePriceCents, 3100);
    // The editor never saw this price. If the save wrote the hidden field's emptiness back, the
    // 2500 given at creation would be lost.
    EXPECT_EQ(saved.wholesalePriceCents, 2500);

    // Escape closes the page.
    navigator->push(new ProductFormScreen(services, product.id, false));
    ASSERT_TRUE(navigator->canPop());
    // Gives the new page time to load and take the focus; press() fails when no widget has it.
    QTest::qWait(50);
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
}

TEST_F(ProductScreensTest, TheListFindsOpensPricesAndRemovesProducts)
{
    const Product product = addProduct(u"Azucar morena"_s, 2000, u"555"_s);
    auto* list = new ProductListScreen(services);
    show(list);
    QLineEdit* search = list->searchField();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    // Looks only at labels that are visible, because a widget may keep a hidden label with the
    // same text for another state of the list.
    const auto shownText = [&](const QString& text) {
        for (QLabel* label : list->findChildren<QLabel*>())
            if (label->text() == text && label->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(shownText(u"Escanea un código o escribe el nombre del producto que quieres modificar."_s));
    // Blanks alone do not count as a search, so the opening hint stays instead of "Sin
    // coincidencias.".
    QTest::keyClicks(search, u"   "_s);
    EXPECT_TRUE(shownText(u"Escanea un código o escribe el nombre del producto que quieres modificar."_s));
    search->clear();

    QTest::keyClicks(search, u"zzz"_s);
    ASSERT_TRUE(waitUntil([&] { return shownText(u"Sin coincidencias."_s); }));

    // Enter on a code opens the form; closing it gives the focus back with the code kept.
    search->clear();
    QTest::keyClicks(search, u"555"_s);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return navigator->canPop(); }));
    // Lets the pushed form finish opening before it is taken away again.
    QTest::qWait(50);
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    EXPECT_EQ(search->text(), u"555"_s);

    // The price dialog reads "12,5" as 1250 cents.
    addUser(u"pricer-1"_s, u"cashier"_s, u"[\"change_prices\"]"_s);
    // The same key on the same kept code now does something else: for a user who may change prices
    // but not edit products, Enter opens the price dialog instead of the form.
    signIn(u"pricer-1"_s);
    onNextDialog([](QDialog* dialog) {
        auto* price = dialog->findChild<QLineEdit*>(u"priceLineEdit"_s);
        // The dialog opens with the present price in the field. Selecting it makes the typed text
        // replace it instead of being added to it.
        price->selectAll();
        QTest::keyClicks(price, u"12,5"_s);
        QTest::keyClick(price, Qt::Key_Return);
    });
    QTest::keyClick(search, Qt::Key_Return);
    // Reads the price from the database again on each try, as the dialog stores it after it has
    // been accepted.
    ASSERT_TRUE(waitUntil([&] {
        return runAndWait([id = product.id](Repositories& r) { return r.products().getById(id)->salePriceCents; })
            == 1250;
    }));
}

// The quick price dialog once closed as if it had saved what it refused.
TEST_F(ProductScreensTest, TheQuickPriceDialogStaysOpenAndSaysWhyItRefusesAPrice)
{
    // The family suggests 1600 and its member starts with the same price, so any change of the
    // stored amount would show at the end.
    runAndWait([](Repositories& r) {
        const Family sodas = r.families().create(
            {.name = u"Refrescos"_s, .inventoryMode = u"detailed"_s, .suggestedSalePriceCents = 1600});
        return r.products().create({.codes = {{u"777"_s, u"upc_primary"_s}},
                                    .name = u"Cola"_s,
                                    .salePriceCents = 1600,
                                    .unit = u"pieza"_s,
                                    .familyId = sodas.id});
    });
    addUser(u"pricer-1"_s, u"cashier"_s, u"[\"change_prices\"]"_s);
    signIn(u"pricer-1"_s);
    auto* list = new ProductListScreen(services);
    show(list);
    QLineEdit* search = list->searchField();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));

    // The first four texts are refused for what they say. 18 is a sound price and is refused only
    // because the family sets it. Neighbouring cases have to expect different messages, or the
    // error left from one case would satisfy the wait of the next.
    const std::vector<std::pair<QString, QString>> cases {
        {u"100000000000.01"_s, EntryBounds::tooLargeAmountMessage()},
        {u"$18"_s, EntryBounds::unreadableAmountMessage()},
        {u"-5"_s, EntryBounds::negativeAmountMessage()},
        {u""_s, u"Escribe el precio de venta."_s},
        {u"18"_s, u"El precio lo fija la familia «Refrescos»."_s}};
    // Filled inside the dialog's handler and compared after the dialog has closed, when a mismatch
    // can be reported with the text that caused it.
    QStringList shown;
    bool alwaysOpen = true;
    onNextDialog([&](QDialog* dialog) {
        auto* price = dialog->findChild<QLineEdit*>(u"priceLineEdit"_s);
        auto* error = dialog->findChild<QLabel*>(u"priceLineEditError"_s);
        for (const auto& [typed, refusal] : cases) {
            price->clear();
            QTest::keyClicks(price, typed);
            QTest::keyClick(price, Qt::Key_Return);
            // A structured binding cannot be captured as such before C++20, hence the copy made in
            // the capture list. The result of the wait is not used: if the message never comes,
            // the text noted next differs from the expected one and the comparison below reports
            // it.
            waitUntil([&, refusal = refusal] { return error->isVisible() && error->text() == refusal; });
            shown << error->text();
            alwaysOpen = alwaysOpen && dialog->isVisible();
        }
        // Closes the dialog without accepting it; otherwise its exec() would not return and the
        // test could not go on.
        dialog->reject();
    });
    QTest::keyClicks(search, u"777"_s);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == qsizetype(cases.size()); }));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(shown[qsizetype(i)], cases[i].second) << cases[i].first.toStdString();
    EXPECT_TRUE(alwaysOpen);
    // After five attempts the stored price is the one it started with.
    EXPECT_EQ(storedProduct(u"777"_s).salePriceCents, 1600);
}

// A member's price typed over the family's once closed the page as if saved, keeping the family's price.
TEST_F(ProductScreensTest, ASaveThatKeepsTheFamilysPriceSaysSo)
{
    const Product cola = runAndWait([](Repositories& r) {
        const Family sodas = r.families().create(
            {.name = u"Refrescos 600"_s, .inventoryMode = u"detailed"_s, .suggestedSalePriceCents = 1800});
        return r.products().create({.codes = {{u"777"_s, u"upc_primary"_s}},
                                    .name = u"Cola"_s,
                                    .salePriceCents = 1800,
                                    .unit = u"pieza"_s,
                                    .familyId = sodas.id});
    });
    show(new QWidget);
    auto* form = new ProductFormScreen(services, cola.id, false);
    navigator->push(form);
    ASSERT_TRUE(waitUntil([&] { return field(form, u"productNameLineEdit"_s)->text() == u"Cola"_s; }));
    // 19.00 differs from the family's 18.00 and is a whole peso, so rounding cannot explain the
    // price that is stored.
    field(form, u"productSalePriceLineEdit"_s)->setText(u"19.00"_s);
    field(form, u"productNameLineEdit"_s)->setText(u"Cola 600"_s);
    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    // The message names the family and the price that holds, 1800 centavos written as $18.00, so
    // the user learns why the typed 19.00 is gone.
    EXPECT_EQ(snack(), u"Producto guardado. El precio lo fija la familia «Refrescos 600»: queda en $18.00."_s);
    const Product saved = storedProduct(u"777"_s);
    EXPECT_EQ(saved.name, u"Cola 600"_s) << "the rest of the edit is saved";
    EXPECT_EQ(saved.salePriceCents, 1800);
}

// The history once read "Familia: fa5c2e30-…", the family's id.
TEST_F(ProductScreensTest, TheHistoryNamesAFamilyByItsName)
{
    const Product cola = runAndWait([](Repositories& r) {
        const Family sodas = r.families().create({.name = u"Refrescos"_s, .inventoryMode = u"detailed"_s});
        const Family waters = r.families().create({.name = u"Aguas"_s, .inventoryMode = u"detailed"_s});
        // The product belongs to neither family. The two ids occur only in the history row, so the
        // names on the page have to come from looking those ids up.
        const Product created = r.products().create({.name = u"Cola"_s, .salePriceCents = 1800, .unit = u"pieza"_s});
        // The row a move from one family to the other writes.
        r.auditLog().record(created.id, u"product"_s,
                            {.fieldName = u"familyId"_s, .oldValue = sodas.id, .newValue = waters.id});
        return created;
    });
    show(new QWidget);
    auto* form = new ProductFormScreen(services, cola.id, false);
    navigator->push(form);
    // Finds the history line by its beginning and returns an empty string until it is there, which
    // lets the wait below use it directly.
    const auto familyLine = [&] {
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->text().startsWith(u"Familia: "_s))
                return label->text();
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !familyLine().isEmpty(); }));
    EXPECT_EQ(familyLine(), u"Familia: Refrescos → Aguas"_s);
}

TEST_F(ProductScreensTest, TheOwnerDeletesOrArchivesAManagerArchivesAndOnlyTheOwnerSeesArchived)
{
    const Product sold = addProduct(u"Leche entera"_s, 2600, u"L-1"_s);
    const Product plain = addProduct(u"Jabon de barra"_s, 1500, u"J-1"_s);
    // A production entry is history enough for the delete to refuse.
    executeAndWait(u"INSERT INTO daily_production_entries (id, product_id, quantity, created_by, device_id) "
                   "VALUES ('d1', '"_s
                   + sold.id + u"', 1, 'local-admin', 'KV')"_s);
    auto* list = new ProductListScreen(services);
    show(list);
    ASSERT_TRUE(list->findChild<QToolButton*>(u"archivedProductsButton"_s)->isVisible());

    // Searches, waits for the tile, arms the answer to the confirmation and presses the tile's
    // delete button. It returns before the removal is through, so each caller waits for its own
    // result.
    const auto removeFirstRow = [&](const QString& query) {
        list->searchField()->setText(query);
        ProductTile* tile = nullptr;
        // The list may still show tiles of the previous search, so a tile counts only when its
        // product's name starts with the query.
        EXPECT_TRUE(waitUntil([&] {
            for (ProductTile* candidate : list->findChildren<ProductTile*>())
                if (candidate->product().name.startsWith(query) && candidate->isVisible())
                    tile = candidate;
            return tile != nullptr;
        }));
        // Has to come before the click, because the confirmation blocks until it is answered.
        onNextDialog([](QDialog* dialog) { dialog->findChild<QPushButton*>(u"confirmButton"_s)->click(); });
        QTest::mouseClick(tile->findChild<QToolButton*>(u"deleteProductButton"_s), Qt::LeftButton);
    };
    removeFirstRow(u"Leche"_s);
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"El producto tiene historial"_s); }));
    // The owner asked for a delete, but the production entry refers to this product, so it is
    // archived and its row stays.
    EXPECT_TRUE(runAndWait([id = sold.id](Repositories& r) { return r.products().getById(id)->archived; }));

    // The list stays open while the user changes, so its archive button has to follow the new user
    // without the screen being built again.
    signIn(u"manager-1"_s);
    EXPECT_TRUE(waitUntil([&] { return !list->findChild<QToolButton*>(u"archivedProductsButton"_s)->isVisible(); }));
    removeFirstRow(u"Jabon"_s);
    // This product has no history that would prevent a delete. It is archived because a manager
    // asked, where the owner's request would have tried to delete it.
    ASSERT_TRUE(waitUntil(
        [&] { return runAndWait([id = plain.id](Repositories& r) { return r.products().getById(id)->archived; }); }));
}

// A minimum stock of "2,5" was once saved as none, where the catalogue files read it as 2.5.
TEST_F(ProductScreensTest, AMinimumStockWithADecimalCommaIsSavedAsTheFilesReadIt)
{
    ProductFormScreen* form = openEmbeddedForm();
    field(form, u"productCodeLineEdit"_s)->setText(u"C-MIN"_s);
    field(form, u"productNameLineEdit"_s)->setText(u"Queso Oaxaca"_s);
    field(form, u"productSalePriceLineEdit"_s)->setText(u"150"_s);
    // The fields above are filled directly; only this one gets real key presses, so that the comma
    // goes through whatever the field does with typed input.
    field(form, u"productMinStockLineEdit"_s)->setFocus();
    typeInFocus(u"2,5"_s);
    press(Qt::Key_Return); // saves

    ASSERT_TRUE(waitUntil([&] { return snack() == u"Producto guardado."_s; }));
    EXPECT_EQ(storedProduct(u"C-MIN"_s).minStockQuantity, 2.5);
}

namespace {

// One text that one field must refuse, with the message expected below it. The name becomes the
// end of the test's name, so it has to be unique and made of letters and digits.
struct UnreadablePriceCase
{
    const char* name;
    QString fieldName;
    QString typed;
    QString message;
};

// Takes the parameter through WithParamInterface because the fixture already derives from gtest's
// Test; TestWithParam would bring in that base a second time.
class UnreadablePriceTest : public ProductScreensTest, public ::testing::WithParamInterface<UnreadablePriceCase>
{
};

} // namespace

// A price the form cannot read says why under its field, keeps the text and stops the save; corrected,
// the product saves.
TEST_P(UnreadablePriceTest, ShowsTheFieldErrorAndKeepsTheText)
{
    ProductFormScreen* form = openEmbeddedForm();
    field(form, u"productCodeLineEdit"_s)->setText(u"C-PRICE"_s);
    field(form, u"productNameLineEdit"_s)->setText(u"Galletas"_s);
    // A good sale price is needed in the cases that test another field, so that only the field
    // under test can stop the save. Where the sale price itself is tested, the 15 is cleared again
    // below.
    field(form, u"productSalePriceLineEdit"_s)->setText(u"15"_s);
    QLineEdit* price = field(form, GetParam().fieldName);
    price->clear();
    typeAnyText(price, GetParam().typed);
    // The form names each error label after its field with "Error" added, so a field added to the
    // table needs a label named that way.
    auto* error = form->findChild<QLabel*>(GetParam().fieldName + u"Error"_s);
    ASSERT_NE(error, nullptr);
    // The message shows while typing, before any attempt to save.
    EXPECT_TRUE(error->isVisibleTo(form));
    EXPECT_EQ(error->text(), GetParam().message);

    field<QPushButton>(form, u"saveProductButton"_s)->setFocus();
    press(Qt::Key_Space);
    // The focus was on the save button when Space was pressed, so finding it in the field shows
    // that the save sent it there.
    EXPECT_EQ(focusName(), GetParam().fieldName) << "the save stops at the field";
    EXPECT_EQ(price->text(), GetParam().typed);
    EXPECT_FALSE(runAndWait([](Repositories& r) { return r.products().findByCode(u"C-PRICE"_s); }).has_value());

    // 12 is accepted by each field in the table, whether it holds a price, a presentation value or
    // a quantity. A case for a field that refuses 12 would need another correction here.
    price->setText(u"12"_s);
    // The error goes as soon as the text changes, without waiting for the next save.
    EXPECT_FALSE(error->isVisibleTo(form));
    field<QPushButton>(form, u"saveProductButton"_s)->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Producto guardado."_s; }));
    EXPECT_EQ(storedProduct(u"C-PRICE"_s).name, u"Galletas"_s);
}

// The cases cover the limits from both sides of each rule. 100000000000.01 is one centavo above
// the largest amount, while the 21 nines would not even fit in 64-bit centavos, yet both give the
// same message. The wholesale quantity must be above 0, whereas a minimum stock may be 0 and is
// refused only below it. "2,500" and "1,000" could mean thousands or decimals, so the message
// spells out both ways of writing them.
INSTANTIATE_TEST_SUITE_P(
    Prices, UnreadablePriceTest,
    ::testing::Values(
        UnreadablePriceCase {"SaleLetters", u"productSalePriceLineEdit"_s, u"doce"_s,
                             EntryBounds::unreadableAmountMessage()},
        UnreadablePriceCase {"SaleNegative", u"productSalePriceLineEdit"_s, u"-5"_s,
                             EntryBounds::negativeAmountMessage()},
        UnreadablePriceCase {"CostLetters", u"productCostPriceLineEdit"_s, u"10 pesos"_s,
                             EntryBounds::unreadableAmountMessage()},
        UnreadablePriceCase {"SpecialPriceLetters", u"productSpecialPrice1LineEdit"_s, u"x"_s,
                             EntryBounds::unreadableAmountMessage()},
        UnreadablePriceCase {"SaleAboveTheLargestAmount", u"productSalePriceLineEdit"_s, u"100000000000.01"_s,
                             u"El importe máximo permitido es $100,000,000,000.00."_s},
        UnreadablePriceCase {"CostBeyond64BitCents", u"productCostPriceLineEdit"_s, u"999999999999999999999"_s,
                             u"El importe máximo permitido es $100,000,000,000.00."_s},
        // "Desde cuántas unidades": once saved without its rule, or from 1.2e16 units, with
        // "Producto guardado.".
        UnreadablePriceCase {"WholesaleFromBelowZero", u"productWholesaleMinQuantityLineEdit"_s, u"-1"_s,
                             u"El mayoreo se aplica desde una cantidad mayor que 0."_s},
        UnreadablePriceCase {"WholesaleFromArabicDigits", u"productWholesaleMinQuantityLineEdit"_s, u"\u0661\u0662"_s,
                             QuantityText::unreadableMessage()},
        UnreadablePriceCase {"WholesaleFromSeventeenDigits", u"productWholesaleMinQuantityLineEdit"_s,
                             u"12345678901234567"_s, EntryBounds::tooLargeQuantityMessage()},
        // "Stock mínimo": once saved as no minimum at all, with "Producto guardado.".
        UnreadablePriceCase {"MinimumStockWithAThousandsComma", u"productMinStockLineEdit"_s, u"2,500"_s,
                             u"Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal)."_s},
        UnreadablePriceCase {"MinimumStockInPieces", u"productMinStockLineEdit"_s, u"10 pzas"_s,
                             QuantityText::unreadableMessage()},
        UnreadablePriceCase {"MinimumStockBelowZero", u"productMinStockLineEdit"_s, u"-1"_s,
                             u"El stock mínimo no puede ser negativo."_s},
        UnreadablePriceCase {"MinimumStockPastTheLargest", u"productMinStockLineEdit"_s, u"12345678901234567890"_s,
                             u"La cantidad máxima permitida es 999,999."_s},
        UnreadablePriceCase {"PresentationWithAThousandsComma", u"productPresentationValueLineEdit"_s, u"1,000"_s,
                             u"Escribe 1000 (sin coma de miles) o 1.000 (con punto decimal)."_s}),
    [](const auto& row) { return std::string(row.param.name); });

// With a default margin, each typed digit of the cost suggests a price; a cost of 17 digits once threw
// out of that suggestion and ended the application.
TEST_F(ProductScreensTest, ACostTooLargeToPriceShowsTheBoundUnderItsFieldAndSuggestsNothing)
{
    // Without a default margin no price is suggested, and the typing below would test nothing.
    services.pricingSettingsRepository().saveDefaultMarginPercent(30.0);
    ProductFormScreen* form = openEmbeddedForm();
    QLineEdit* cost = field(form, u"productCostPriceLineEdit"_s);
    QLineEdit* sale = field(form, u"productSalePriceLineEdit"_s);
    cost->setFocus();
    // Typed key by key, so a suggestion is attempted at each length. The full cost is 8e18
    // centavos, which a qint64 still holds, but 30 % on top makes 1.04e19, past its largest value
    // of about 9.2e18.
    QTest::keyClicks(cost, u"80000000000000000"_s);
    EXPECT_EQ(cost->text(), u"80000000000000000"_s);
    EXPECT_EQ(form->findChild<QLabel*>(u"productCostPriceLineEditError"_s)->text(),
              u"El importe máximo permitido es $100,000,000,000.00."_s);
    // What was suggested while the cost still fit stays a price that may be entered.
    const std::optional<qint64> suggested = ProductFormFields::readMoney(sale->text());
    ASSERT_TRUE(suggested.has_value()) << sale->text().toStdString();
    // The suggestion needs its own check besides that of the cost: 80,000,000,000 is an accepted
    // cost, but with 30 % on top the price is 104,000,000,000, above the limit.
    EXPECT_TRUE(EntryBounds::isAcceptedAmount(*suggested));
}

// Imported catalogues bring code kinds the form does not offer; their chip once read "ACEL · internal".
TEST(ProductCodeSectionLabels, NameEveryCodeKindInSpanishNeverByItsKey)
{
    // The last kind is made up and stands for any key the form does not know. It must get a label
    // as well, not an empty text or the key itself.
    for (const QString& kind :
         {u"upc_primary"_s, u"upc_previous"_s, u"internal"_s, u"supplier"_s, u"some_future_kind"_s}) {
        const QString label = ProductCodeSection::typeLabel(kind);
        EXPECT_FALSE(label.isEmpty()) << kind.toStdString();
        EXPECT_NE(label, kind);
        EXPECT_FALSE(label.contains(u'_')) << label.toStdString();
        // Catches a kind that falls back to the plain key "internal": such a label differs from
        // the kind and has no underscore, so the checks above would let it through.
        EXPECT_NE(label, u"internal"_s);
    }
}

namespace {

/** The button the keyboard rests on when Enter is pressed in "Coincidencias de productos encontradas". */
struct SimilarEnterCase
{
    const char* name;
    // The object name of the widget to focus, optionally followed by "@" and a product id when the
    // widget is inside that product's card.
    const char* focused;
    SimilarProductDecision::Choice choice;
    /** The product picked, for UseExisting. */
    const char* productId;
};

class SimilarProductDialogEnter : public ::testing::TestWithParam<SimilarEnterCase>
{
};

// Fills in only an identity, a name and a price, enough to make a card for the dialog without a
// database.
Product similarProduct(const QString& id, const QString& name)
{
    Product product;
    product.id = id;
    product.internalCode = u"I-"_s + id;
    product.name = name;
    product.salePriceCents = 1800;
    return product;
}

} // namespace

TEST_P(SimilarProductDialogEnter, PressesTheFocusedButton)
{
    const SimilarEnterCase& c = GetParam();
    EnterClicksButtons enter;
    QWidget parent;
    parent.show();
    const std::vector<ProductSimilarityMatch> matches {{similarProduct(u"p-1"_s, u"Refresco de cola"_s), 0.92},
                                                       {similarProduct(u"p-2"_s, u"Refresco de limón"_s), 0.71}};
    // Starts as false so that the test fails if the timer's code never gets as far as measuring
    // the cards.
    bool cardsWhole = false;
    // Queued before the dialog is opened and run by the dialog's own event loop, since the call
    // that shows it does not return until it is closed.
    QTimer::singleShot(0, &parent, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The sizes and the focus checked below mean something only once the window is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Every "Usar este" lies whole inside its card.
        cardsWhole = true;
        for (QPushButton* use : dialog->findChildren<QPushButton*>(u"useSimilarProductButton"_s)) {
            const QWidget* card = use->parentWidget();
            // The button's geometry is given in its parent's coordinates, and so is the card's
            // rect(), so the two can be compared directly.
            cardsWhole = cardsWhole && card->rect().contains(use->geometry());
        }
        // "useSimilarProductButton@p-2" is the "Usar este" of the card of p-2.
        const QStringList path = QString::fromLatin1(c.focused).split(u'@');
        // Each card has a button with the same object name, so the card is found first and the
        // button only inside it. Other targets are unique in the dialog and are looked up
        // directly.
        QWidget* target = path.size() == 2
            ? dialog->findChild<QWidget*>(u"similarProductCard_"_s + path[1])->findChild<QWidget*>(path[0])
            : dialog->findChild<QWidget*>(path[0]);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        // Sent to the widget that really has the focus, as a key press would be, and not to the
        // target, which may have passed the focus on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A press that did nothing leaves the dialog open: close it so the test ends.
        QTimer::singleShot(50, dialog, &QDialog::reject);
    });
    const SimilarProductDecision decision = showSimilarProductDialog(&parent, matches);
    EXPECT_TRUE(cardsWhole);
    EXPECT_EQ(decision.choice, c.choice);
    // A decision without a product counts as an empty id, which is what the CreateNew and Cancel
    // rows expect.
    EXPECT_EQ(decision.product ? decision.product->id : QString(), QString::fromLatin1(c.productId));
}

// The picks use the second match, p-2, so that a dialog which simply took the first one would
// fail. Enter on a card itself must choose the same product as Enter on the button inside it.
INSTANTIATE_TEST_SUITE_P(Buttons, SimilarProductDialogEnter,
                         ::testing::Values(SimilarEnterCase {"UsarEsteOfTheSecondMatch", "useSimilarProductButton@p-2",
                                                             SimilarProductDecision::Choice::UseExisting, "p-2"},
                                           SimilarEnterCase {"TheSecondCard", "similarProductCard_p-2",
                                                             SimilarProductDecision::Choice::UseExisting, "p-2"},
                                           SimilarEnterCase {"CreateNew", "createIndependentButton",
                                                             SimilarProductDecision::Choice::CreateNew, ""},
                                           SimilarEnterCase {"Cancel", "cancelSimilarButton",
                                                             SimilarProductDecision::Choice::Cancel, ""}),
                         CaseName());
