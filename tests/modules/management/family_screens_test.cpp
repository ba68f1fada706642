/*
 * Tests the family screens of the management module against a real service stack: the margin
 * calculation as a plain table, then the list, detail, form and assign dialog as a user drives
 * them. Most screen tests seed rows, open the management screen, push a page or press keys, and
 * read the outcome from widgets and again from the database through familyNamed(). Pages load and
 * save asynchronously, so results are awaited with waitUntil() before they are checked. The
 * helpers reach the widgets through the management pointer, so openManagement() or
 * openFamiliesTab() has to run before list() or rows().
 */
#include "korvel_register_shared/entry_bounds.h"
#include "modules/management/application/management_tabs.h"
#include "modules/management/presentation/family_assign_dialog.h"
#include "modules/management/presentation/family_detail_screen.h"
#include "modules/management/presentation/family_form_screen.h"
#include "modules/management/presentation/family_list_screen.h"
#include "modules/management/presentation/management_screen.h"
#include "repositories/family_repository.h"
#include "shared/widgets/shortcut_registry.h"
#include "stock_screens_fixture.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

namespace korvel::test {
namespace {

// --- The margin the form stores ---

struct MarginCase
{
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    // Sale and cost are in cents and margin is in basis points of the sale price. An empty sale or
    // cost means no price was given, and an empty margin means none can be computed.
    std::optional<qint64> sale, cost, margin;
};

class FamilyMarginTest : public testing::TestWithParam<MarginCase>
{ };

TEST_P(FamilyMarginTest, IsTheGrossMarginInBasisPointsHalvesAwayFromZero)
{
    // The margin is (sale - cost) * 10000 / sale: 2000 and 1500 give 500 * 10000 / 2000 = 2500.
    // With 4000 and 3999 the result is 2.5 and becomes 3, and with 4001 it is -2.5 and becomes -3,
    // so both signs round away from zero. A sale of zero would divide by zero and therefore has no
    // margin.
    EXPECT_EQ(FamilyFormScreen::marginBps(GetParam().sale, GetParam().cost), GetParam().margin);
}

INSTANTIATE_TEST_SUITE_P(Prices, FamilyMarginTest,
                         testing::Values(MarginCase {"SaleTwentyCostFifteen", 2000, 1500, 2500},
                                         MarginCase {"ThirdRoundsDown", 300, 200, 3333},
                                         MarginCase {"HalfRoundsAwayFromZero", 4000, 3999, 3},
                                         MarginCase {"NegativeHalfRoundsAwayFromZero", 4000, 4001, -3},
                                         MarginCase {"CostAboveSaleIsNegative", 1000, 1500, -5000},
                                         MarginCase {"SaleZeroHasNone", 0, 1500, std::nullopt},
                                         MarginCase {"NoCostHasNone", 2000, std::nullopt, std::nullopt},
                                         MarginCase {"NoSaleHasNone", std::nullopt, 1500, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- The screens, by keyboard ---

class FamilyScreensTest : public StockScreensTest
{
protected:
    // Sets the management pointer that list() and rows() go through. The tests seed their rows
    // before calling it, so the first load already sees them.
    void openManagement()
    {
        management = new ManagementScreen(services);
        show(management);
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which would then go on
    // without the list.
    void openFamiliesTab()
    {
        openManagement();
        key(Qt::Key_F7);
        ASSERT_TRUE(waitUntil([&] { return management->currentTab() == int(ManagementTab::Family); }));
        // The selected tab and the visible list are awaited apart; list() is tested for null first
        // because findChild() returns null as long as no such widget exists.
        ASSERT_TRUE(waitUntil([&] { return list() && list()->isVisible(); }));
    }
    FamilyListScreen* list() { return management->findChild<FamilyListScreen*>(); }
    // Dereferences the list and its widget unchecked, so call it only after openFamiliesTab() has
    // succeeded.
    int rows() { return list()->findChild<QListWidget*>(QStringLiteral("familyList"))->count(); }
    QWidget* top() { return navigator->top(); }
    // Gives null when the top page is of another type, so the tests use it both to fetch a page
    // and to ask which page is showing.
    template <typename Page> Page* topPage() { return qobject_cast<Page*>(navigator->top()); }
    /** Whether the shortcut table takes @p k now, as a key press in the window would ask it. */
    bool consumes(Qt::Key k)
    {
        // Dispatching by hand yields the yes or no that a simulated key press would not return. A
        // key that is taken still performs its action, so a true result can open a page.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        return services.shortcuts().dispatch(press);
    }
    std::optional<Family> familyNamed(const QString& name)
    {
        // The name is captured by value, so the callback does not depend on the caller's
        // reference. The comparison is exact and case-sensitive, and the first match is returned,
        // or nothing.
        return runAndWait([name](Repositories& r) -> std::optional<Family> {
            for (const Family& family : r.families().getAll())
                if (family.name == name)
                    return family;
            return std::nullopt;
        });
    }
    /** Answers the next confirmation with the button named @p button. */
    void answerNextConfirmation(const QString& button)
    {
        // The timer fires only when an event loop next runs, so this must be called before the
        // action that opens the question. That way the answer can come even if the action blocks
        // until the dialog closes. The button name is captured by value because this function has
        // returned by then.
        QTimer::singleShot(0, [this, button] {
            waitUntil([&] { return modal() != nullptr; });
            clickInModal(button);
        });
    }

    // Null until openManagement() has run.
    ManagementScreen* management = nullptr;
};

TEST_F(FamilyScreensTest, F7ShowsTheListWhoseKeysActAtOnceAndClamp)
{
    // The three names are already in alphabetical order, which lets the test expect Jugos in the
    // middle row, index 1.
    for (const QString& name : {QStringLiteral("Aguas"), QStringLiteral("Jugos"), QStringLiteral("Refrescos")})
        addFamily(QStringLiteral("fam-") + name, name, QStringLiteral("individual"));
    openFamiliesTab();
    ASSERT_TRUE(waitUntil([&] { return rows() == 3; }));
    // Focus is on the screen and not on the list, so the arrows below must work through the
    // shortcut table without a click or a Tab first.
    EXPECT_EQ(focusName(), QStringLiteral("managementScreen"));

    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // Row 2 is the last of three, so the highlight may not run past it.
    EXPECT_EQ(list()->highlighted(), 2);
    // Four presses from row 2 are two more than needed, so the highlight has to stop at 0 and not
    // turn negative or wrap round.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(list()->highlighted(), 0);

    // One step down from row 0 highlights row 1, which is why the detail must open on Jugos.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return topPage<FamilyDetailScreen>() != nullptr; }));
    // The page is on top before its family has been read, so the title gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        return top()->findChild<QLabel*>(QStringLiteral("familyDetailTitle"))->text() == QStringLiteral("Jugos");
    }));
    // Under the detail the list's keys are still.
    key(Qt::Key_F12);
    EXPECT_EQ(topPage<FamilyFormScreen>(), nullptr);
    key(Qt::Key_Escape);
    // canPop() turning false shows that the pushed page is gone and the management screen is on
    // top again.
    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));

    // Another tab selected: F12 and the arrows are left alone.
    key(Qt::Key_F6);
    // The list must really be hidden before the keys are tried, or they could still be taken by
    // the tab being left.
    ASSERT_TRUE(waitUntil([&] { return !list()->isVisible(); }));
    EXPECT_FALSE(consumes(Qt::Key_F12));
    EXPECT_FALSE(consumes(Qt::Key_Down));
    // Confirms that the refused F12 did not push a form either.
    EXPECT_FALSE(navigator->canPop());
}

TEST_F(FamilyScreensTest, WithNoFamiliesOnlyF12IsTaken)
{
    openFamiliesTab();
    // The empty label shows that the load has finished without rows. Without this wait the refused
    // keys below might only mean that the list had not loaded yet.
    ASSERT_TRUE(waitUntil([&] {
        auto* empty = list()->findChild<QLabel*>(QStringLiteral("familyListEmpty"));
        return empty && empty->isVisible();
    }));
    EXPECT_FALSE(consumes(Qt::Key_Down));
    EXPECT_FALSE(consumes(Qt::Key_Up));
    EXPECT_FALSE(consumes(Qt::Key_Return));
    EXPECT_FALSE(consumes(Qt::Key_Enter));
    // This call also carries out the shortcut, and the next line depends on it having opened the
    // form.
    EXPECT_TRUE(consumes(Qt::Key_F12));
    EXPECT_TRUE(waitUntil([&] { return topPage<FamilyFormScreen>() != nullptr; }));
}

TEST_F(FamilyScreensTest, ANewFamilyIsTypedAndSavedWithEnter)
{
    openFamiliesTab();
    key(Qt::Key_F12);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familyNameLineEdit"); }));
    EXPECT_EQ(top()->findChild<QLabel*>(QStringLiteral("familyFormTitle"))->text(), QStringLiteral("Nueva familia"));
    type(QStringLiteral("Coca-Cola 600 ml"));
    // Enter moves on from field to field, in the order name, category, inventory mode, cost, sale
    // price, and saves from the last one. The focus checks pin that order.
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("familyCategoryComboBox"));
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("familyMode_individual"));
    // Two presses go from the first mode past one other to the detailed one. Moving the focus also
    // checks the button, so no separate key is needed to select it.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(focusName(), QStringLiteral("familyMode_detailed"));
    EXPECT_TRUE(top()->findChild<QRadioButton*>(QStringLiteral("familyMode_detailed"))->isChecked());
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("familyCostLineEdit"));
    // Cost comes before sale price in the form; the typed amounts are stored as 1500 and 2000
    // cents.
    type(QStringLiteral("15.00"));
    key(Qt::Key_Return);
    type(QStringLiteral("20.00"));
    key(Qt::Key_Return);

    // The form closes itself after a successful save, so the database is read only after that.
    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    const std::optional<Family> saved = familyNamed(QStringLiteral("Coca-Cola 600 ml"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->inventoryMode, QStringLiteral("detailed"));
    EXPECT_EQ(saved->suggestedSalePriceCents, 2000);
    EXPECT_EQ(saved->suggestedCostPriceCents, 1500);
    // The margin was never typed. It follows from the two prices: (2000 - 1500) * 10000 / 2000 =
    // 2500.
    EXPECT_EQ(saved->suggestedMarginBps, 2500);
    // The list that lay under the form has to pick up the new family without being reopened.
    EXPECT_TRUE(waitUntil([&] { return rows() == 1; }));
}

// The form shows its way back: a click on it leaves without saving, as Escape does.
TEST_F(FamilyScreensTest, TheNewFamilyFormHasAVisibleWayBack)
{
    openFamiliesTab();
    key(Qt::Key_F12);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familyNameLineEdit"); }));
    // Leaves something unsaved in the form, so that the final lookup can tell leaving from saving.
    type(QStringLiteral("Sin guardar"));
    auto* back = top()->findChild<QPushButton*>(QStringLiteral("familyFormBackButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
    EXPECT_FALSE(familyNamed(QStringLiteral("Sin guardar")));
}

TEST_F(FamilyScreensTest, ARefusedSaveKeepsTheFormOpenWithItsReason)
{
    const Family family = addFamily(QStringLiteral("fam-a"), QStringLiteral("Analgésicos"), QStringLiteral("individual"));
    const Product medicine = addProduct(QStringLiteral("Paracetamol"), QStringLiteral("750100"), 800, 0, family.id);
    // The row in medicine_products is what makes the product a medicine; its membership in the
    // family is what makes the shared mode refusable.
    executeAndWait(QStringLiteral("INSERT INTO medicine_products (product_id) VALUES ('%1')").arg(medicine.id));
    openManagement();
    // Giving the form an existing family opens it for editing, without going through the list and
    // the detail.
    navigator->push(new FamilyFormScreen(services, family));
    auto* form = topPage<FamilyFormScreen>();
    form->findChild<QRadioButton*>(QStringLiteral("familyMode_shared"))->setChecked(true);
    form->save();
    auto* error = form->findChild<QLabel*>(QStringLiteral("familyFormError"));
    // The refusal is awaited because it shows up only some time after save() has been called.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Error: Un medicamento no puede usar inventario familiar compartido."));
    EXPECT_EQ(top(), form);
    // The radio button still shows the shared mode, so the stored mode is read from the database
    // to prove that nothing was written.
    EXPECT_EQ(familyNamed(QStringLiteral("Analgésicos"))->inventoryMode, QStringLiteral("individual"));
}

// "-16" once priced every member of the family at -$16.00.
TEST_F(FamilyScreensTest, ANegativeSuggestedPriceIsSaidUnderItsFieldAndNothingIsSaved)
{
    const Family family = addFamily(QStringLiteral("fam-r"), QStringLiteral("Refrescos"), QStringLiteral("detailed"));
    // The member's price of 800 is the value that a wrongly accepted family price would overwrite;
    // it is compared at the end.
    const Product member = addProduct(QStringLiteral("Cola"), QStringLiteral("750200"), 800, 0, family.id);
    openManagement();
    navigator->push(new FamilyFormScreen(services, family));
    auto* form = topPage<FamilyFormScreen>();
    // Each field is tried alone and cleared at the end of its round, so the error seen in the
    // second round can only come from the cost field.
    for (const QString& field : {QStringLiteral("familySaleLineEdit"), QStringLiteral("familyCostLineEdit")}) {
        auto* edit = form->findChild<QLineEdit*>(field);
        edit->setText(QStringLiteral("-16"));
        form->save();
        auto* error = form->findChild<QLabel*>(field + QStringLiteral("Error"));
        // There is no wait here: the amount has to be rejected within save() itself, before any
        // work is sent off.
        EXPECT_TRUE(error->isVisible()) << field.toStdString();
        EXPECT_EQ(error->text(), EntryBounds::negativeAmountMessage());
        EXPECT_EQ(top(), form);
        edit->clear();
    }
    // Gives a write that was queued by mistake time to land, so that the unchanged prices below
    // mean something.
    QTest::qWait(50);
    EXPECT_EQ(familyNamed(QStringLiteral("Refrescos"))->suggestedSalePriceCents, std::nullopt);
    EXPECT_EQ(runAndWait([id = member.id](Repositories& r) { return r.products().getById(id)->salePriceCents; }),
              member.salePriceCents);
}

TEST_F(FamilyScreensTest, TheStockHeaderRoundsTheSharedBagAndDeleteIsRefusedWhileMembersRemain)
{
    const Family family = addFamily(QStringLiteral("fam-r"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    // A quantity of 2.5 lies halfway between two whole numbers and has to be displayed as 3.
    executeAndWait(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b1', 'fam-r', 2.5)"));
    addProduct(QStringLiteral("Cola"), QStringLiteral("7501"), 800, 0, family.id);
    openManagement();
    auto* detail = new FamilyDetailScreen(services, family.id);
    navigator->push(detail);
    auto* quantity = detail->findChild<QLabel*>(QStringLiteral("familyStockQuantity"));
    ASSERT_TRUE(waitUntil([&] { return quantity->isVisible() && quantity->text() == QStringLiteral("3"); }))
        << quantity->text().toStdString();

    // Scheduled before confirmDelete(), because the question may hold up that call until it is
    // answered.
    answerNextConfirmation(QStringLiteral("confirmButton"));
    detail->confirmDelete();
    ASSERT_TRUE(waitUntil([&] {
        return snack() == QStringLiteral("No se puede eliminar la familia porque aún tiene 1 productos asociados.");
    })) << snack().toStdString();
    // A refused delete leaves the user on the same detail page, with the family still stored.
    EXPECT_EQ(top(), detail);
    EXPECT_TRUE(familyNamed(QStringLiteral("Refrescos")));
}

TEST_F(FamilyScreensTest, AssigningMovesAProductFromOneFamilyToAnother)
{
    const Family a = addFamily(QStringLiteral("fam-a"), QStringLiteral("Aguas"), QStringLiteral("individual"));
    const Family b = addFamily(QStringLiteral("fam-b"), QStringLiteral("Bebidas"), QStringLiteral("individual"));
    // Cola starts in the other family, so assigning it has to replace an existing membership and
    // not just fill an empty one.
    const Product cola = addProduct(QStringLiteral("Cola"), QStringLiteral("7501"), 800, 0, a.id);
    addProduct(QStringLiteral("Limonada"), QStringLiteral("7502"), 800, 0, b.id);
    openManagement();
    auto* detail = new FamilyDetailScreen(services, b.id);
    navigator->push(detail);
    auto* members = detail->findChild<QListWidget*>(QStringLiteral("familyMemberList"));
    auto* title = detail->findChild<QLabel*>(QStringLiteral("familyDetailTitle"));
    // The family and its members arrive apart; assigning needs the family itself.
    ASSERT_TRUE(waitUntil([&] { return members->count() == 1 && title->text() == b.name; }));

    detail->openAssign();
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("assignSearchLineEdit"); }));
    auto* dialog = detail->findChild<FamilyAssignDialog*>();
    auto* offered = dialog->findChild<QListWidget*>(QStringLiteral("assignList"));
    // The family's own member is not offered.
    ASSERT_TRUE(waitUntil([&] { return offered->count() == 1; }));
    EXPECT_TRUE(offered->item(0)->text().contains(QStringLiteral("Cola")));
    // Enter in the search field assigns straight away, with no need to move into the list of
    // offered products.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snackIn(dialog) == QStringLiteral("Cola asignado a la familia."); }));
    // Checks the stored product first; the two lists refresh on their own and are awaited next.
    EXPECT_EQ(productById(cola.id).familyId, b.id);
    // Members go from 1 to 2 and offers from 1 to 0, since a product leaves the offers once it
    // belongs to this family.
    EXPECT_TRUE(waitUntil([&] { return members->count() == 2 && offered->count() == 0; }));
    // The dialog stays open so that further products can be assigned.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(FamilyScreensTest, TheHistoryReadsFieldsInSpanishMoneyAsMoneyAndTheModeInWords)
{
    const Family family = addFamily(QStringLiteral("fam-f"), QStringLiteral("Frijol"), QStringLiteral("shared"));
    // Two updates are needed: the first sets a price where there was none, and the second moves it
    // from 1400 to 1600, giving a history line with both an old and a new amount.
    runAndWait([family](Repositories& r) {
        FamilyInput values {
            .name = family.name, .inventoryMode = family.inventoryMode, .suggestedSalePriceCents = 1400};
        r.families().update(family, values);
        // The family is read again because update() is given the family as it stood before the
        // change; the original object has no suggested price yet.
        const Family priced = *r.families().getById(family.id);
        values.suggestedSalePriceCents = 1600;
        r.families().update(priced, values);
        return true;
    });
    openManagement();
    auto* detail = new FamilyDetailScreen(services, family.id);
    navigator->push(detail);
    // Collects the labels anew on each call, because the history lines are added only once their
    // data has arrived.
    const auto texts = [&] {
        QStringList shown;
        for (const QLabel* label : detail->findChildren<QLabel*>())
            shown.append(label->text());
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] {
        return texts().contains(QStringLiteral("Precio de venta sugerido: $14.00 → $16.00"));
    })) << texts().join(u'|').toStdString();
    EXPECT_TRUE(texts().contains(QStringLiteral("Precio familiar propagado hacia todos los integrantes "
                                                "(Inventario compartido)")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Precio de venta: $14.00 → $16.00")));
    // No line may show a raw field name ending in Cents or the stored code of the mode in
    // brackets.
    for (const QString& text : texts())
        EXPECT_FALSE(text.contains(QStringLiteral("Cents")) || text.contains(QStringLiteral("(shared)")))
            << text.toStdString();
}

TEST_F(FamilyScreensTest, LeavingSharedStockAsksFirstAndSaysWhereTheStockStays)
{
    const Family family = addFamily(QStringLiteral("fam-f"), QStringLiteral("Frijol"), QStringLiteral("shared"));
    executeAndWait(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b1', 'fam-f', 24)"));
    openManagement();
    // Opens a fresh form, switches it to the detailed mode, saves, gives the named answer and
    // returns the text of the question. An empty result means that no question appeared.
    const auto switchToDetailed = [&](const QString& answer) {
        navigator->push(new FamilyFormScreen(services, family));
        auto* form = topPage<FamilyFormScreen>();
        form->findChild<QRadioButton*>(QStringLiteral("familyMode_detailed"))->setChecked(true);
        QString question;
        // The question opens once the database answered; a watcher answers it from inside its own loop.
        QTimer watcher;
        // Capturing by reference is sound because the watcher is a local declared after the
        // question text and is destroyed before it. The wait below keeps both alive until the
        // answer is given.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!modal())
                return;
            // Stopped before the click so that a later tick cannot read or answer the question a
            // second time.
            watcher.stop();
            for (const QLabel* label : modal()->findChildren<QLabel*>())
                question += label->text();
            clickInModal(answer);
        });
        // The watcher runs before save() is called, so it can also answer a dialog that blocks
        // inside that call.
        watcher.start(10);
        form->save();
        EXPECT_TRUE(waitUntil([&] { return !question.isEmpty(); }));
        return question;
    };
    const QString question = switchToDetailed(QStringLiteral("cancelButton"));
    EXPECT_TRUE(question.contains(QStringLiteral("El inventario compartido (24) se quedará guardado en la familia")))
        << question.toStdString();
    // Cancelling must leave the stored mode alone, even though the form has the detailed one
    // selected.
    EXPECT_EQ(familyNamed(QStringLiteral("Frijol"))->inventoryMode, QStringLiteral("shared"));
    // The cancelled form is still open and is removed by hand, so that the second round starts
    // from the management screen.
    navigator->pop();

    switchToDetailed(QStringLiteral("confirmButton"));
    // Polls the database because the write ends some time after the question has been confirmed.
    EXPECT_TRUE(waitUntil([&] { return familyNamed(QStringLiteral("Frijol"))->inventoryMode == u"detailed"; }));
}

} // namespace
} // namespace korvel::test
