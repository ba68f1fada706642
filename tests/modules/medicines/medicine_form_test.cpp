/*
 * Drives the page for a new medicine, opened from the medicines screen, and checks both what the
 * user sees and which rows the database holds afterwards. A test opens the form, enters its values
 * by key or straight into the fields, saves, and then waits, because the outcome comes later than
 * the key press. Whether the navigator can still pop tells if the page stayed open or closed. The
 * refusal tests add row counts, so a product stored without its registration would show.
 */
#include "medicines_screen_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** "Nuevo medicamento" opened from the medicines tab. */
class NewMedicineTest : public MedicinesScreenTest
{
protected:
    // Returns the page on top once the code field has the keyboard. The result is null if that
    // page is something else, and a failed wait does not stop the test.
    ProductFormScreen* openForm()
    {
        QWidget* screen = openScreen();
        pressSpaceOn(shownButton(screen, u"newMedicineButton"_s));
        // Only the keyboard in the code, not the lists: a person may type a code before they arrive.
        EXPECT_TRUE(waitUntil([&] { return focusName() == u"productCodeLineEdit"_s; }));
        return qobject_cast<ProductFormScreen*>(navigator->top());
    }

    // Sets the texts directly, without key events, so these tests do not depend on the focus
    // order. The price is the same for all of them because none looks at it.
    void fill(ProductFormScreen* form, const QString& code, const QString& name)
    {
        field(form, u"productCodeLineEdit"_s)->setText(code);
        field(form, u"productNameLineEdit"_s)->setText(name);
        field(form, u"productSalePriceLineEdit"_s)->setText(u"45"_s);
    }

    // Returns before the outcome is known; callers wait for a message, for isSaving() or for the
    // page to close.
    void save(ProductFormScreen* form)
    {
        pressSpaceOn(field<QPushButton>(form, u"saveProductButton"_s));
    }

    qint64 productCount()
    {
        return runAndWait([](Repositories& r) { return r.products().totalCount(); });
    }

    // Counts the registration rows themselves, so one left behind without its product would be
    // counted too.
    qint64 medicineCount()
    {
        return runAndWait([](Repositories& r) {
            return r.database().connection().scalar(u"SELECT COUNT(*) FROM medicine_products"_s)->toInteger();
        });
    }
};

TEST_F(NewMedicineTest, IsSavedByKeyboardAsAMedicineAndThePageCloses)
{
    ProductFormScreen* form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(field<QLabel>(form, u"productFormTitle"_s)->text(), u"Nuevo medicamento"_s);
    EXPECT_FALSE(field<QComboBox>(form, u"productFamilyComboBox"_s)->isVisibleTo(form));
    EXPECT_EQ(field<QPushButton>(form, u"saveProductButton"_s)->text(), u"Guardar medicamento"_s);

    // openForm left the keyboard in the code field, so this text lands there.
    typeInFocus(u"7501234"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focusName() == u"productNameLineEdit"_s; }));
    // The categories arrive apart from the rest of the form; until then Enter passes their hidden row.
    ASSERT_TRUE(waitUntil([&] { return field<QComboBox>(form, u"productCategoryComboBox"_s)->isVisibleTo(form); }));
    typeInFocus(u"Ibuprofeno 400"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), u"productCategoryComboBox"_s);
    press(Qt::Key_Return); // the category moves on to the cost: no family here
    EXPECT_EQ(focusName(), u"productCostPriceLineEdit"_s);
    typeInFocus(u"20"_s);
    press(Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier); // over any suggested price
    typeInFocus(u"35"_s);
    // Enter walks through the remaining fields without naming them. An empty focus name also ends
    // the loop, so a lost focus fails the assertion below and does not keep the test pressing
    // Enter.
    while (focusName() != u"saveProductButton"_s && focusName() != QString())
        press(Qt::Key_Return);
    ASSERT_EQ(focusName(), u"saveProductButton"_s);
    press(Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    const Product stored = storedProduct(u"7501234"_s);
    EXPECT_EQ(stored.name, u"Ibuprofeno 400"_s);
    // The typed 35 is stored in cents, 35 * 100 = 3500.
    EXPECT_EQ(stored.salePriceCents, 3500);
    EXPECT_TRUE(runAndWait([id = stored.id](Repositories& r) { return r.medicines().isMedicine(id); }));
}

TEST_F(NewMedicineTest, AProductWithoutInventoryIsRefusedBeforeAnythingIsStored)
{
    ProductFormScreen* form = openForm();
    fill(form, u"SRV-1"_s, u"Aplicación de inyección"_s);
    field<QCheckBox>(form, u"noInventoryCheckBox"_s)->setChecked(true);
    save(form);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Sólo un producto físico puede registrarse como medicamento."_s; }));
    EXPECT_EQ(productCount(), 0);
    EXPECT_TRUE(navigator->canPop());
}

TEST_F(NewMedicineTest, UsingASimilarServiceMovesNoCodeToIt)
{
    // Has the same name as the medicine typed below, which is what brings up the dialog about a
    // similar product, but it is a service and so cannot be a medicine.
    const Product service = runAndWait([](Repositories& r) {
        return r.products().create({.codes = {{u"OLD-1"_s, u"upc_primary"_s}},
                                    .name = u"Jarabe para la tos"_s,
                                    .salePriceCents = 9000,
                                    .unit = u"pieza"_s,
                                    .itemType = u"service"_s});
    });
    ProductFormScreen* form = openForm();
    fill(form, u"NEW-1"_s, u"Jarabe para la tos"_s);
    // Has to be set before saving, so that it is in place when the dialog appears.
    onNextDialog([](QDialog* dialog) { dialog->findChild<QPushButton*>(u"useSimilarProductButton"_s)->click(); });
    save(form);
    ASSERT_TRUE(waitUntil(
        [&] { return snack() == u"Error: Sólo un producto físico puede registrarse como medicamento."_s; }));
    // Still only OLD-1; NEW-1 moved to the service would make 2.
    EXPECT_EQ(runAndWait([id = service.id](Repositories& r) { return r.products().codes(id).size(); }), 1u);
    EXPECT_EQ(medicineCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return !form->isSaving(); }));
}

TEST_F(NewMedicineTest, AFailingRegistrationLeavesNoProductAndTheNextSaveCreatesOne)
{
    // Makes the database itself refuse the registration row, a failure that no check of the form's
    // values could foresee.
    executeAndWait(u"CREATE TRIGGER refuse_medicine BEFORE INSERT ON medicine_products"
                   " BEGIN SELECT RAISE(ABORT, 'registro rechazado'); END"_s);
    ProductFormScreen* form = openForm();
    fill(form, u"MED-9"_s, u"Omeprazol"_s);
    save(form);
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"Error: "_s); }));
    // The same form is saved again below, so the first attempt must have ended.
    ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
    EXPECT_EQ(productCount(), 0);
    EXPECT_TRUE(navigator->canPop());

    executeAndWait(u"DROP TRIGGER refuse_medicine"_s);
    save(form);
    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    // The form kept its values, and only the second attempt left rows: one product and one
    // registration.
    EXPECT_EQ(productCount(), 1);
    EXPECT_EQ(medicineCount(), 1);
}

} // namespace
