/*
 * Drives the sale mode sections of the product form with keyboard and mouse events, then compares
 * the chips on screen with the modes stored. A form for a new product holds drafts that are
 * written when the product is saved; a form opened on an existing product writes each mode at
 * once. The usual path is openAddDialog, typing inside its callback, a wait on chips(), a save
 * where there are drafts, and a read through storedModes(). Results arrive some time after the
 * event that causes them, so the tests poll with waitUntil before they read on. Widgets are found
 * by object name, so renaming one in the form breaks these tests.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "product_screens_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// Adds to the product screen fixture the steps that the sale mode tests share. The helpers hold no
// state of their own, so each test keeps its own section pointer and flags.
class SaleModeEditorsTest : public ProductScreensTest
{
protected:
    // Gives null when the form has no such section. One test relies on that to show that an
    // existing product's form has no draft section, and others poll until the section exists.
    QWidget* section(ProductFormScreen* form, const QString& name) { return form->findChild<QWidget*>(name); }

    QPushButton* addButton(QWidget* section) { return section->findChild<QPushButton*>(u"addSaleModeButton"_s); }

    /** The summaries of the chips on screen, in their order. */
    QStringList chips(QWidget* section)
    {
        QStringList shown;
        // Visibility is asked relative to the section, so a chip hidden inside it is left out,
        // while a section that is itself hidden or scrolled away does not empty the list.
        for (QLabel* label : section->findChildren<QLabel*>(u"saleModeSummaryLabel"_s))
            if (label->isVisibleTo(section))
                shown.append(label->text());
        return shown;
    }

    /** Gives @p widget the keyboard; its window takes the focus back from a closed dialog first. */
    void focusOn(QWidget* widget)
    {
        widget->window()->activateWindow();
        // Activation is answered by the window system later. Focus set in an inactive window would
        // not reach hasFocus(), and the wait below would run out.
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(waitUntil([&] { return widget->hasFocus(); }));
    }

    /**
     * Opens the section's add dialog with the keyboard and lets @p act type into it once the dialog
     * has the keyboard. A dialog left open by a failed check is closed, so the test ends instead of
     * waiting in it.
     */
    void openAddDialog(QWidget* section, std::function<void(QDialog*)> act)
    {
        // Registered before the key press, since that press opens the dialog the callback is meant
        // for. The callbacks capture locals of the test by reference, so a test has to wait for
        // their effect before it returns.
        onNextDialog([act = std::move(act)](QDialog* dialog) {
            // With nothing focused, focusWidget() is null and isAncestorOf() gives false, so this
            // also waits through the moment when focus passes from the form to the dialog.
            EXPECT_TRUE(waitUntil([dialog] { return dialog->isAncestorOf(QApplication::focusWidget()); }));
            act(dialog);
            // HasFailure() covers the whole test so far, not only this callback: an earlier failed
            // check also closes the dialog here.
            if (::testing::Test::HasFailure() && dialog->isVisible())
                dialog->reject();
        });
        focusOn(addButton(section));
        press(Qt::Key_Space);
    }

    /** In the promotion dialog: the quantity (focused at start) and the price, then Enter. */
    static void typePromotion(QDialog* dialog, const QString& quantity, const QString& price)
    {
        // Read once and checked for null before its name is taken; a wrong start field is reported
        // here, before the keys go astray.
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), u"promotionQuantityLineEdit"_s);
        QTest::keyClicks(focus, quantity);
        QTest::keyClick(focus, Qt::Key_Tab);
        // The focused widget is asked for again after Tab, because the keys have to go to the
        // price field and no longer to the quantity.
        QTest::keyClicks(QApplication::focusWidget(), price);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Q_UNUSED(dialog);
    }

    std::vector<SaleMode> storedModes(const QString& productId)
    {
        // The id is copied into the lambda, which is handed over to be run with the repositories.
        return runAndWait([productId](Repositories& r) { return r.products().saleModes(productId); });
    }

    // Leaves the unit as it is and sets a sale price of 20, which is 2000 cents: the $20.00 that
    // the preset estimate is worked out from.
    void fillNewProduct(ProductFormScreen* form, const QString& code, const QString& name)
    {
        field(form, u"productCodeLineEdit"_s)->setText(code);
        field(form, u"productNameLineEdit"_s)->setText(name);
        field(form, u"productSalePriceLineEdit"_s)->setText(u"20"_s);
    }

    // Waits for the success message, so rows read afterwards are the saved ones. Tests that expect
    // a refusal or another dialog press the button themselves, as this text would not come.
    void saveAndWait(ProductFormScreen* form)
    {
        QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return snack() == u"Producto guardado."_s; }));
    }
};

} // namespace

// One pass through both dialogs: a promotion is drafted while the unit is the piece, a preset
// after the switch to kilograms, and one save has to store the two although only the second is
// listed at that moment.
TEST_F(SaleModeEditorsTest, DraftsTypedByKeyboardAreStoredWithTheNewProductAndTheFormEmpties)
{
    ProductFormScreen* form = openEmbeddedForm();
    fillNewProduct(form, u"SM-1"_s, u"Chiles secos"_s);
    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    // Fatal, because the steps below put the keyboard on a button of this section.
    ASSERT_TRUE(drafts->isVisible());
    EXPECT_EQ(field<QLabel>(form, u"saleModesHeading"_s)->text(), u"Promociones"_s);
    EXPECT_EQ(addButton(drafts)->text(), u"Agregar promoción"_s);

    // Tab goes from "Stock mínimo" to the section's add button.
    focusOn(field(form, u"productMinStockLineEdit"_s));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), addButton(drafts));

    openAddDialog(drafts, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), u"Agregar promoción"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier); // back to the label
        QTest::keyClicks(QApplication::focusWidget(), u"3 por 15"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), u"3"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), u"15"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // "Automática"
        // Tab reaches "Cancelar", then "Agregar"; Enter presses the focused one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), u"cancelSaleModeButton"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), u"addSaleModeDialogButton"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    // The chip shows all four entries of the dialog: label, quantity, price and the automatic
    // choice.
    ASSERT_TRUE(waitUntil([&] { return chips(drafts) == QStringList {u"3 por 15 · 3 pzas · $15.00 · Automática"_s}; }));

    // Sold by the kilogram, the section lists presentations; the promotion stays pending, unseen.
    auto* unit = field<QComboBox>(form, u"productSaleUnitComboBox"_s);
    focusOn(unit);
    // One step down the unit list goes from the piece to the kilogram, which changes the heading,
    // the empty text and the dialog that the add button opens.
    press(Qt::Key_Down);
    ASSERT_EQ(field<QLabel>(form, u"saleModesHeading"_s)->text(), u"Presentaciones rápidas"_s);
    EXPECT_TRUE(chips(drafts).isEmpty());
    EXPECT_EQ(drafts->findChild<QLabel*>(u"saleModesEmptyLabel"_s)->text(), u"Sin presentaciones rápidas."_s);
    // Kept outside the callback, because the label belongs to the dialog and has to be read before
    // Enter closes it.
    QString estimate;
    openAddDialog(drafts, [&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), u"Agregar presentación"_s);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), u"presentationTypeComboBox"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), u"Bolsita"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the quantity stays empty
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), u"10"_s);
        estimate = dialog->findChild<QLabel*>(u"presentationEstimateLabel"_s)->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    ASSERT_TRUE(waitUntil([&] { return chips(drafts) == QStringList {u"Bolsita · $10.00"_s}; }));
    // 1000 cents at 2000 per kilogram is 0.5 kg, so the typed label plays no part in the estimate
    // and the empty quantity does not block it.
    EXPECT_EQ(estimate, u"Descontará aprox. 500 g según $20.00 por kg."_s);

    saveAndWait(form);
    const Product stored = storedProduct(u"SM-1"_s);
    const std::vector<SaleMode> modes = storedModes(stored.id);
    // Two rows, though the promotion's chip was out of sight at the save: the section filters what
    // it shows, not what it stores.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].modeType, u"promotion"_s);
    EXPECT_EQ(modes[0].label, u"3 por 15"_s);
    EXPECT_EQ(modes[0].presetQuantity, 3.0);
    EXPECT_EQ(modes[0].presetPriceCents, 1500);
    EXPECT_TRUE(modes[0].autoApply);
    EXPECT_EQ(modes[1].modeType, u"preset"_s);
    EXPECT_EQ(modes[1].label, u"Bolsita"_s);
    // The quantity skipped with Tab is stored as absent, not as 0.
    EXPECT_FALSE(modes[1].presetQuantity.has_value());
    EXPECT_EQ(modes[1].presetPriceCents, 1000);
    EXPECT_FALSE(modes[1].autoApply);
    EXPECT_EQ(modes[1].sortOrder, 0);
    // The next product starts without them.
    EXPECT_TRUE(chips(drafts).isEmpty());
    // The heading shows that the unit has gone back to the piece along with the emptied drafts.
    EXPECT_EQ(field<QLabel>(form, u"saleModesHeading"_s)->text(), u"Promociones"_s);
}

TEST_F(SaleModeEditorsTest, ThePromotionDialogStaysOpenUntilItsInputReadsAndADeleteRemovesTheClickedDraft)
{
    ProductFormScreen* form = openEmbeddedForm();
    fillNewProduct(form, u"SM-2"_s, u"Paletas"_s);
    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    // A pair of typed texts that the dialog must not accept. The last two read as numbers and are
    // refused only because the unit is the piece.
    struct Refused
    {
        QString quantity;
        QString price;
    };
    // Paletas are sold by the piece: a promotion of half a piece or of 2.5 pieces would sell a fraction of one.
    for (const Refused& typed :
         {Refused {u"0"_s, u"15"_s}, Refused {u"abc"_s, u"15"_s}, Refused {u"3"_s, u""_s}, Refused {u"-3"_s, u"15"_s},
          Refused {u"3"_s, u"-15"_s}, Refused {u"0.5"_s, u"9"_s}, Refused {u"2,5"_s, u"20"_s}}) {
        // Adds the typed pair to a failure message, since all rounds of the loop fail on the same
        // lines.
        SCOPED_TRACE(QString(typed.quantity + u" / "_s + typed.price).toStdString());
        bool stayedOpen = false;
        openAddDialog(drafts, [&](QDialog* dialog) {
            typePromotion(dialog, typed.quantity, typed.price);
            // Read before Escape, which closes the dialog whether or not the input was refused.
            stayedOpen = dialog->isVisible();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // "Cancelar"
        });
        // The next round opens a dialog of its own, so this one has to be gone first.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(chips(drafts).isEmpty());
    }

    // Two equal drafts: deleting the second chip removes that one draft, not both.
    for (int i = 0; i < 2; ++i) {
        // "2,0" has a decimal part but is a whole number, so the piece rule lets it through, and a
        // price of 0 is valid.
        openAddDialog(drafts, [](QDialog* dialog) { typePromotion(dialog, u"2,0"_s, u"0"_s); });
        ASSERT_TRUE(waitUntil([&] { return chips(drafts).size() == i + 1; }));
    }
    EXPECT_EQ(chips(drafts).front(), u"Promoción · 2 pzas · $0.00 · Manual F11"_s);
    // Chip names count from 0, so _1 is the second chip.
    auto* second = drafts->findChild<QWidget*>(u"saleModeChip_1"_s)->findChild<QToolButton*>();
    focusOn(second);
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return chips(drafts).size() == 1; }));
    EXPECT_EQ(QApplication::focusWidget(), addButton(drafts)); // the keyboard goes on from the add button

    saveAndWait(form);
    const std::vector<SaleMode> modes = storedModes(storedProduct(u"SM-2"_s).id);
    // One row left shows that the deleted draft was taken out of the pending list and not just off
    // the screen.
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].presetQuantity, 2.0);
    EXPECT_EQ(modes[0].presetPriceCents, 0);
}

TEST_F(SaleModeEditorsTest, WithoutSpecialRulesTheSectionIsHiddenAndDraftsAreNotStored)
{
    // This user may create products but lacks "special_rules", the right that the live section's
    // test grants.
    addUser(u"clerk-1"_s, u"cashier"_s, u"[\"create_products\"]"_s);
    ProductFormScreen* form = openEmbeddedForm();
    fillNewProduct(form, u"SM-3"_s, u"Mazapanes"_s);
    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    // Drafted before the change of user, while the section is still open to the one signed in; the
    // drafts therefore exist when the right is gone.
    openAddDialog(drafts, [](QDialog* dialog) { typePromotion(dialog, u"3"_s, u"15"_s); });
    ASSERT_TRUE(waitUntil([&] { return chips(drafts).size() == 1; }));

    signIn(u"clerk-1"_s);
    ASSERT_TRUE(waitUntil([&] { return !drafts->isVisible(); }));
    // The product itself is still saved: the missing right costs only the sale modes.
    saveAndWait(form);
    EXPECT_TRUE(storedModes(storedProduct(u"SM-3"_s).id).empty());
}

TEST_F(SaleModeEditorsTest, TheLiveSectionStoresAndRetiresModesAtOnceAndRechecksTheRights)
{
    const Product product = addProduct(u"Refresco de cola"_s, 2000, u"LIVE-1"_s);
    // Both rights are given here; the last part of the test takes "special_rules" away and leaves
    // "edit_products".
    addUser(u"editor-1"_s, u"cashier"_s, u"[\"edit_products\",\"special_rules\"]"_s);
    signIn(u"editor-1"_s);
    show(new QWidget);
    auto* form = new ProductFormScreen(services, product.id, false);
    navigator->push(form);
    QWidget* live = nullptr;
    // The section is not assumed to be there right after the push. Each condition guards the next,
    // as both lookups can give null.
    ASSERT_TRUE(waitUntil([&] {
        live = section(form, u"liveSaleModesSection"_s);
        return live && addButton(live) && addButton(live)->isVisible();
    }));
    EXPECT_EQ(section(form, u"draftSaleModesSection"_s), nullptr);
    EXPECT_EQ(live->findChild<QLabel*>(u"saleModesEmptyLabel"_s)->text(),
              u"Sin promociones. F11 no aplicará descuentos para este producto."_s);

    bool closed = false;
    openAddDialog(live, [&](QDialog* dialog) {
        typePromotion(dialog, u"2"_s, u"30"_s);
        // Connected after Enter has been pressed, so it counts on the dialog still being open at
        // that point: it closes once the write has succeeded.
        QObject::connect(dialog, &QDialog::finished, dialog, [&] { closed = true; });
    });
    ASSERT_TRUE(waitUntil([&] { return chips(live) == QStringList {u"Promoción · 2 pzas · $30.00 · Manual F11"_s}; }));
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    // Stored without any save of the form, which is what sets this section apart from the drafts.
    ASSERT_EQ(storedModes(product.id).size(), 1u);

    // There is a single chip, so the first remove button found is the right one.
    live->findChild<QToolButton*>(u"removeSaleModeButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return chips(live).isEmpty(); }));
    EXPECT_TRUE(storedModes(product.id).empty());

    // A right withdrawn after the page opened: the write is refused, said, and the dialog stays open.
    setPermissions(u"editor-1"_s, u"[\"edit_products\"]"_s);
    bool stillOpen = false;
    openAddDialog(live, [&](QDialog* dialog) {
        typePromotion(dialog, u"2"_s, u"30"_s);
        // Waited for inside the callback, because the test has to see the dialog still open after
        // the refusal has arrived.
        EXPECT_TRUE(waitUntil([&] { return snack() == u"Error: No tienes permiso para hacer este cambio."_s; }));
        stillOpen = dialog->isVisible();
        // The dialog does not close on a refused write, so the test closes it.
        dialog->reject();
    });
    // The flag is set only inside the callback, so this also proves that the dialog was opened and
    // reached its end.
    ASSERT_TRUE(waitUntil([&] { return stillOpen; }));
    EXPECT_TRUE(storedModes(product.id).empty());
}

TEST_F(SaleModeEditorsTest, ASaleModeThatCannotBeStoredLeavesNoProductSoSavingAgainCreatesOnlyOne)
{
    ProductFormScreen* form = openEmbeddedForm();
    fillNewProduct(form, u"SM-4"_s, u"Cacahuates"_s);
    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    openAddDialog(drafts, [](QDialog* dialog) { typePromotion(dialog, u"3"_s, u"15"_s); });
    ASSERT_TRUE(waitUntil([&] { return chips(drafts).size() == 1; }));
    // Makes SQLite abort each insert into sale_modes while products can still be inserted, so the
    // save fails on the modes alone.
    executeAndWait(u"CREATE TRIGGER refuse_modes BEFORE INSERT ON sale_modes "
                   "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"_s);

    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"Error: "_s); }));
    // A form still marked as saving could not take the second attempt below.
    EXPECT_FALSE(form->isSaving());
    // Zero products shows that product and modes are stored together or not at all. A product left
    // behind would make the next save a second one.
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.products().totalCount(); }), 0);
    EXPECT_EQ(field(form, u"productNameLineEdit"_s)->text(), u"Cacahuates"_s);
    EXPECT_EQ(chips(drafts).size(), 1);

    executeAndWait(u"DROP TRIGGER refuse_modes"_s);
    // Same form and same input, nothing typed again: the second attempt needs the fields and the
    // draft kept by the first.
    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
    // An emptied name field is the sign of success here, as the form starts over after a save.
    ASSERT_TRUE(waitUntil([&] { return field(form, u"productNameLineEdit"_s)->text().isEmpty(); }));
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.products().totalCount(); }), 1);
    EXPECT_EQ(storedModes(storedProduct(u"SM-4"_s).id).size(), 1u);
}

TEST_F(SaleModeEditorsTest, UsingAnExistingLookAlikeGivesItTheDrafts)
{
    // Has the name that the form is about to use but another code, so the save asks about a
    // similar product.
    const Product existing = addProduct(u"Refresco de cola"_s, 1800, u"EXIST-1"_s);
    ProductFormScreen* form = openEmbeddedForm();
    fillNewProduct(form, u"NEW-1"_s, u"Refresco de cola"_s);
    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    openAddDialog(drafts, [](QDialog* dialog) { typePromotion(dialog, u"2"_s, u"30"_s); });
    ASSERT_TRUE(waitUntil([&] { return chips(drafts).size() == 1; }));

    // Set up before the click on save, which brings up the question about the look-alike.
    onNextDialog([](QDialog* dialog) { dialog->findChild<QPushButton*>(u"useSimilarProductButton"_s)->click(); });
    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);
    // A page that can be popped means that another one has been opened over the embedded form, so
    // the choice has been carried out.
    ASSERT_TRUE(waitUntil([&] { return navigator->canPop(); }));
    const std::vector<SaleMode> modes = storedModes(existing.id);
    ASSERT_EQ(modes.size(), 1u);
    // "30" typed in the draft is 3000 cents, found on the existing product's id.
    EXPECT_EQ(modes[0].presetPriceCents, 3000);
    EXPECT_TRUE(chips(drafts).isEmpty()); // the embedded form starts over
}

// "Cantidad requerida" 0.5 of a soap sold by the piece was stored without a word, and from then on the soap
// could not be scanned.
TEST_F(SaleModeEditorsTest, APromotionOfAFractionOfAPieceIsRefusedUnderItsFieldAndTheDialogStaysOpen)
{
    const Product soap = addProduct(u"Jabón de barra"_s, 1000, u"SOAP-1"_s);
    auto* form = new ProductFormScreen(services, soap.id, false);
    show(new QWidget);
    navigator->push(form);
    QWidget* live = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        live = section(form, u"liveSaleModesSection"_s);
        return live && addButton(live) && addButton(live)->isVisible();
    }));

    QString refusal;
    bool stayedOpen = false;
    bool closed = false;
    openAddDialog(live, [&](QDialog* dialog) {
        typePromotion(dialog, u"0.5"_s, u"9"_s);
        // The message label is named after its field with "Error" added.
        auto* error = dialog->findChild<QLabel*>(u"promotionQuantityLineEditError"_s);
        // A label that is missing or hidden gives an empty text, so a refusal that is not on
        // screen fails the comparison below.
        refusal = error && error->isVisible() ? error->text() : QString();
        stayedOpen = dialog->isVisible();
        EXPECT_EQ(QApplication::focusWidget()->objectName(), u"promotionQuantityLineEdit"_s);
        // Corrected to a whole piece, the promotion is stored and the dialog closes.
        auto* quantity = dialog->findChild<QLineEdit*>(u"promotionQuantityLineEdit"_s);
        // Selecting first lets the typed 1 replace "0.5"; otherwise it would be added to the text
        // already there.
        quantity->selectAll();
        QTest::keyClicks(quantity, u"1"_s);
        // Connected before Enter, so the closing cannot be missed. The price typed earlier is
        // still in its field and is not typed again.
        QObject::connect(dialog, &QDialog::finished, dialog, [&] { closed = true; });
        QTest::keyClick(quantity, Qt::Key_Return);
    });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusal, u"Este producto se vende por pieza: la cantidad debe ser un número entero."_s);
    const std::vector<SaleMode> modes = storedModes(soap.id);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].presetQuantity, 1.0);
}

// A cheese sold by the kilogram in steps of a quarter, switched to "pieza": saved, and then every scan refused.
TEST_F(SaleModeEditorsTest, AUnitItsModesCannotSellInIsRefusedUnderTheUnitAndThePageStays)
{
    // Set up through the repositories instead of the form: a product in kilograms with a weight
    // mode in steps of 0.25, which cannot hold for whole pieces.
    const Product cheese = runAndWait([](Repositories& r) {
        const Product created
            = r.products().create({.name = u"Queso fresco"_s, .salePriceCents = 12000, .unit = u"kg"_s});
        r.products().addSaleMode({.productId = created.id, .modeType = u"weight"_s, .allowedIncrement = 0.25});
        return created;
    });
    show(new QWidget);
    auto* form = new ProductFormScreen(services, cheese.id, false);
    navigator->push(form);
    QWidget* live = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        live = section(form, u"liveSaleModesSection"_s);
        // Waits for the stored mode to show as a chip, so that the page has loaded it before the
        // unit is changed.
        return live && chips(live) == QStringList {u"Por peso · múltiplos de 0.25"_s};
    }));

    auto* unit = field<QComboBox>(form, u"productSaleUnitComboBox"_s);
    focusOn(unit);
    press(Qt::Key_Up); // "Por pieza / unidad"
    ASSERT_EQ(unit->currentData().toString(), u"pieza"_s);
    QTest::mouseClick(field<QPushButton>(form, u"saveProductButton"_s), Qt::LeftButton);

    auto* error = field<QLabel>(form, u"productSaleUnitComboBoxError"_s);
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    // The mode has no label, so the message names it with the same fallback as its chip, "Por
    // peso". A labelled mode is named by its label.
    EXPECT_EQ(error->text(),
              u"El modo de venta «Por peso» no sirve para vender por pieza: quítalo antes de venderlo por pieza."_s);
    EXPECT_EQ(navigator->top(), form) << "the page stays open";
    EXPECT_FALSE(form->isSaving());
    // Read back from the store, since the combo box on the page already shows the new unit.
    EXPECT_EQ(runAndWait([id = cheese.id](Repositories& r) { return r.products().getById(id)->unit; }), u"kg"_s);

    // Picking a unit again clears the line.
    focusOn(unit);
    press(Qt::Key_Down);
    EXPECT_FALSE(error->isVisible());
}

// "Crear (F5)" at 1366x768: a new cream sold by the kilo with a "Medio kilo" presentation, switched back to pieces
// and saved. Rightly refused, but the page stayed where it was, with "Cómo se vende" on its last pixels and the
// refusal below the edge: a highlighted field and no words. The unit field kept the keyboard, so nothing scrolled.
TEST_F(SaleModeEditorsTest, TheRefusalOfTheUnitIsInSightWithItsField)
{
    show(new QWidget);
    window.resize(1366, 768);
    auto* form = new ProductFormScreen(services, std::nullopt, false);
    navigator->push(form);
    ASSERT_TRUE(newFormReady(form));
    fillNewProduct(form, u"CREMA-1"_s, u"Crema ácida"_s);
    field(form, u"productCostPriceLineEdit"_s)->setText(u"20"_s);
    // Replaces the 20 set by fillNewProduct, which would equal the cost.
    field(form, u"productSalePriceLineEdit"_s)->setText(u"30"_s);
    auto* unit = field<QComboBox>(form, u"productSaleUnitComboBox"_s);
    focusOn(unit);
    press(Qt::Key_Down); // "Granel / kilogramo"
    ASSERT_EQ(unit->currentData().toString(), u"kg"_s);

    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    openAddDialog(drafts, [](QDialog*) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // from "Tipo" to the label
        QTest::keyClicks(QApplication::focusWidget(), u"Medio kilo"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), u"0.5"_s);
        // Entered with the price left empty: label and quantity are enough for a preset.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    ASSERT_TRUE(waitUntil([&] { return chips(drafts).size() == 1; }));
    focusOn(unit);
    press(Qt::Key_Up); // "Por pieza / unidad"
    ASSERT_EQ(unit->currentData().toString(), u"pieza"_s);
    // The owner is back at the top of the page, the unit field holding the keyboard; as in the app at 1366x768
    // (its bars take the rest of the height) the page ends on the field's last pixels.
    focusOn(unit);
    auto* scroll = field<QScrollArea>(form, u"productFormScroll"_s);
    // Put at the top first, because the position measured next depends on how far the page is
    // scrolled.
    scroll->verticalScrollBar()->setValue(0);
    // The first row below the field, in viewport coordinates, as the height is added to its top.
    const int unitBottom = unit->mapTo(scroll->viewport(), QPoint(0, unit->height())).y();
    // Takes away the old viewport height and adds the wanted one, keeping what the rest of the
    // window uses. With a window of 768, a viewport of 600 and unitBottom 400, the new height is
    // 768 - 600 + 401 = 569 and the viewport 401, so the field just fits and its message lies
    // below the edge.
    window.resize(1366, window.height() - scroll->viewport()->height() + unitBottom + 1);
    ASSERT_TRUE(waitUntil([&] { return scroll->viewport()->height() == unitBottom + 1; }));
    scroll->verticalScrollBar()->setValue(0);
    // click() presses the button without moving the focus, so the unit field keeps the keyboard as
    // the case requires.
    field<QPushButton>(form, u"saveProductButton"_s)->click();

    auto* error = field<QLabel>(form, u"productSaleUnitComboBoxError"_s);
    ASSERT_TRUE(waitUntil([&] { return error->isVisible() && !form->isSaving(); }));
    EXPECT_EQ(error->text(),
              u"El modo de venta «Medio kilo» no sirve para vender por pieza: quítalo antes de venderlo por pieza."_s);
    // The message counts as in sight only if its whole rectangle lies inside the viewport, and the
    // field must not be scrolled out to make room for it. Being visible is not enough, because
    // isVisible() stays true for a widget that is scrolled away.
    const QRect viewport = scroll->viewport()->rect();
    for (QWidget* shown : {static_cast<QWidget*>(unit), static_cast<QWidget*>(error)}) {
        const QRect place(shown->mapTo(scroll->viewport(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(viewport.contains(place)) << shown->objectName().toStdString() << " at y " << place.y() << "-"
                                              << place.bottom() << ", viewport to " << viewport.bottom();
    }
    // The refusal comes before anything is written: the new product does not exist.
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.products().totalCount(); }), 0);
}

// The dialog once took up to 999,999,999 and the store refused past 999,999 only at the product's save.
TEST_F(SaleModeEditorsTest, AQuantityPastTheStoresBoundIsRefusedUnderItsFieldInTheDialog)
{
    ProductFormScreen* form = openEmbeddedForm();
    fillNewProduct(form, u"SM-9"_s, u"Bolsas"_s);
    QWidget* drafts = section(form, u"draftSaleModesSection"_s);
    QString refusal;
    bool stayedOpen = false;
    openAddDialog(drafts, [&](QDialog* dialog) {
        // One past the largest quantity, 999999, and a whole number, so the piece rule is not what
        // refuses it.
        typePromotion(dialog, u"1000000"_s, u"15"_s);
        stayedOpen = dialog->isVisible();
        if (auto* error = dialog->findChild<QLabel*>(u"promotionQuantityLineEditError"_s))
            refusal = error->text();
        dialog->reject();
    });
    ASSERT_TRUE(waitUntil([&] { return !refusal.isEmpty(); }));
    EXPECT_TRUE(stayedOpen);
    // Compared with the shared message, so the dialog has to give the same words as the common
    // bound.
    EXPECT_EQ(refusal, EntryBounds::tooLargeQuantityMessage());
    EXPECT_TRUE(chips(drafts).isEmpty());
}
