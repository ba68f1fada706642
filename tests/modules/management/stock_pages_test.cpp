/*
 * Works the inventory tab, the family entry page, the negative stock page and the full shell
 * through keys and clicks, then checks both what they show and what the database holds. Every
 * fixture builds on StockScreensTest, whose helpers seed products and families, show a screen and
 * read stock back. Keys go to whatever has the focus, so tests wait for the expected field before
 * they type. The closing test joins the pages: a product refused at the till is received in the
 * inventory tab and then sold.
 */
#include "modules/management/presentation/family_inventory_entry_screen.h"
#include "modules/management/presentation/inventory_home_screen.h"
#include "modules/management/presentation/management_screen.h"
#include "modules/management/presentation/negative_stock_screen.h"
#include "modules/sales/presentation/sales_screen.h"
#include "modules/shell/presentation/app_shell_screen.h"
#include "repositories/cash_register_repository.h"
#include "services/worker_probes.h"
#include "shared/widgets/menu_row_delegate.h"
#include "stock_screens_fixture.h"
#include "support/case_name.h"
#include "support/statement_counter.h"

#include <QListView>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// --- The inventory tab ---

class InventoryTabTest : public StockScreensTest
{
protected:
    // The two products collide on purpose: "ab12" is the whole code of one and the start of the
    // other's name. A search for it lists both, but only Zeta matches it as a code.
    InventoryTabTest()
    {
        zeta = addProduct(QStringLiteral("Zeta"), QStringLiteral("ab12"), 800, 1);
        galleta = addProduct(QStringLiteral("ab12 galleta"), QStringLiteral("999"), 800, 1);
    }

    // Ends with the focus in the search field, so that a test can type straight away.
    void openTab()
    {
        screen = new InventoryHomeScreen(services);
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("inventorySearchLineEdit"); }));
    }
    QLineEdit* search() { return screen->findChild<QLineEdit*>(QStringLiteral("inventorySearchLineEdit")); }
    // Waits for a visible list with exactly this many rows; a longer or shorter list keeps it
    // waiting until it gives up.
    bool shows(int matches)
    {
        return waitUntil([&] {
            auto* list = screen->findChild<QListView*>(QStringLiteral("inventoryMatchesList"));
            return list->isVisible() && list->model()->rowCount() == matches;
        });
    }
    /** Each family row's name and the stock it shows, in the list's order. */
    QStringList familyRows() const
    {
        QStringList rows;
        const QAbstractItemModel* model = screen->findChild<QListView*>(QStringLiteral("familyStockList"))->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            // Joined by a space with the stock last, as in "Refrescos 3". The statement count test
            // relies on this when it takes the last word as the quantity.
            rows << index.data().toString() + u' ' + index.data(MenuRowDelegate::BadgeRole).toString();
        }
        return rows;
    }
    // Gives an empty string while no dialog is open, so it can be polled before the dialog exists.
    QString openedTitle() { return adjustDialog() ? adjustDialog()->windowTitle() : QString(); }
    // Sends the key to the focused widget, or to the window when nothing has the focus, so that
    // arrows travel the way a user's would.
    void pressOnScreen(Qt::Key k)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, k);
    }

    Product zeta;
    Product galleta;
    InventoryHomeScreen* screen = nullptr;
};

TEST_F(InventoryTabTest, AnExactCodeInAnyCaseWinsOverTheHighlight)
{
    openTab();
    type(QStringLiteral("AB12"));
    ASSERT_TRUE(shows(2));
    // Moves the highlight off the first row, so Enter has a highlighted row competing with the
    // exact code.
    pressOnScreen(Qt::Key_Down);
    EXPECT_EQ(screen->highlight(), 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openedTitle() == QStringLiteral("Zeta"); }));
    // Opening a product empties the search, which leaves the field ready for the next code.
    EXPECT_EQ(search()->text(), QString());
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return adjustDialog() == nullptr; }));

    // An internal code typed in lower case opens its product the same way.
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("inventorySearchLineEdit"); }));
    type(galleta.internalCode.toLower());
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return openedTitle() == QStringLiteral("ab12 galleta"); }));
}

// Enter follows the text with no wait for the list, so the screen has to remember the key and act
// on it once the matches arrive.
TEST_F(InventoryTabTest, EnterBeforeTheSearchAnswersOpensTheFirstMatch)
{
    openTab();
    type(QStringLiteral("galle"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return openedTitle() == QStringLiteral("ab12 galleta"); }));

    // A text that matches nothing opens nothing and stays.
    key(Qt::Key_Escape);
    // Closing the dialog and getting the focus back are both awaited; otherwise the next text
    // could be typed into nothing.
    ASSERT_TRUE(waitUntil([&] { return adjustDialog() == nullptr && focusName() == u"inventorySearchLineEdit"; }));
    type(QStringLiteral("nada"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        auto* message = screen->findChild<QLabel*>(QStringLiteral("inventoryMatchesMessage"));
        return message->isVisible() && message->text() == QStringLiteral("Sin resultados.");
    }));
    // There is no condition to wait for when nothing should happen. The short pause gives a late
    // dialog time to appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(adjustDialog(), nullptr);
    EXPECT_EQ(search()->text(), QStringLiteral("nada"));
}

TEST_F(InventoryTabTest, ArrowsMoveTheHighlightWithinTheMatchesOnly)
{
    openTab();
    pressOnScreen(Qt::Key_Down);
    EXPECT_EQ(screen->highlight(), 0) << "no query: the arrows are not the screen's";
    type(QStringLiteral("ab"));
    ASSERT_TRUE(shows(2));
    // From row 0, Up has to stay put; wrapping round two rows would land on 1.
    pressOnScreen(Qt::Key_Up);
    EXPECT_EQ(screen->highlight(), 0);
    // Three presses over two rows end on 1, the last valid index.
    for (int i = 0; i < 3; ++i)
        pressOnScreen(Qt::Key_Down);
    EXPECT_EQ(screen->highlight(), 1);

    // Under the dialog no key of the screen acts, even with matches listed behind it.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return adjustDialog() != nullptr; }));
    EXPECT_EQ(search()->text(), QString());
    // Set directly because typed keys would go to the dialog. The list fills again behind it, so
    // the Down key below would have rows to move through if the screen reacted.
    search()->setText(QStringLiteral("ab"));
    ASSERT_TRUE(shows(2));
    QTest::keyClick(modal(), Qt::Key_Down);
    EXPECT_EQ(screen->highlight(), 0);
}

// The list rounds the pool's 2.5 to 3. Choosing a member of a shared family leads to the family's
// page and not to the adjustment dialog.
TEST_F(InventoryTabTest, FamiliesShowRoundedStockAndAMemberOpensItsFamilyPage)
{
    addFamily(QStringLiteral("f-1"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    executeAndWait(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b-1', 'f-1', 2.5)"));
    addProduct(QStringLiteral("Refresco cola"), QStringLiteral("7501"), 800, 0, QStringLiteral("f-1"));
    openTab();
    EXPECT_TRUE(waitUntil([&] { return familyRows() == QStringList {u"Refrescos 3"_s}; }));
    type(QStringLiteral("7501"));
    key(Qt::Key_Return);
    // The page is pushed on the navigator, so it is looked for there; the dialog check after it
    // rules out both opening together.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<FamilyInventoryEntryScreen*>(navigator->top()) != nullptr; }));
    EXPECT_EQ(adjustDialog(), nullptr);
    EXPECT_EQ(navigator->top()->findChild<QLabel*>(QStringLiteral("familyInventoryTitle"))->text(),
              QStringLiteral("Inventario: Refrescos"));
}

// Protects the cost of the family list: one change means one read for all families together, and a
// hidden tab reads nothing until it is shown again.
TEST_F(InventoryTabTest, AllFamiliesStockIsReadInOneStatementPerChangeAndNoneWhileHidden)
{
    // Stock equals the family's number, so the quantities start as 1, 2, 3 and each later change
    // shows in its own place.
    for (const int i : {1, 2, 3}) {
        const QString family = QStringLiteral("f-%1").arg(i);
        addFamily(family, QStringLiteral("Familia %1").arg(i), QStringLiteral("individual"));
        addProduct(QStringLiteral("Miembro %1").arg(i), QStringLiteral("80%1").arg(i), 800, i, family);
    }
    openTab();
    // Family names here contain a space, so only the last word is taken: "Familia 1 5" gives 5.
    const auto shownQuantities = [&] {
        QStringList texts;
        for (const QString& row : familyRows())
            texts << row.section(u' ', -1);
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return shownQuantities() == QStringList {u"1"_s, u"2"_s, u"3"_s}; }));
    // Any statement that sums family members' stock, one family's or all of them.
    auto sums = std::make_unique<StatementProbe>(services, std::initializer_list<const char*> {"total(s.quantity)"});
    const auto setStock = [&](int member, int quantity) {
        executeAndWait(QStringLiteral("UPDATE product_stock SET quantity = %1 WHERE product_id ="
                                      " (SELECT id FROM products WHERE name = 'Miembro %2')")
                           .arg(quantity)
                           .arg(member));
    };

    setStock(1, 5);
    ASSERT_TRUE(waitUntil([&] { return shownQuantities() == QStringList {u"5"_s, u"2"_s, u"3"_s}; }));
    // Three families are on display, so one statement per family would have given 3.
    EXPECT_EQ(sums->count(), 1);

    // Behind another page (the till selling), stock changes read nothing; shown again, one read.
    screen->hide();
    setStock(2, 7);
    setStock(3, 9);
    // The condition never holds, so this simply waits out its 100 ms and gives an unwanted read
    // the time to happen. The result is ignored on purpose.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(sums->count(), 1);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return shownQuantities() == QStringList {u"5"_s, u"7"_s, u"9"_s}; }));
    // Both changes made while hidden are covered by the single read on showing, which takes the
    // count from 1 to 2.
    EXPECT_EQ(sums->count(), 2);
}

// Compares widget counts at a small and a large number of rows. Equal counts show that the rows
// are painted by the list and not built as widgets.
TEST_F(InventoryTabTest, ThousandsOfFamiliesAndMatchesCostNoMoreWidgetsThanThree)
{
    // Covers from up to, but not including, to: (0, 3) and (3, 1500) together make 1500 families
    // with no id used twice.
    const auto addFamilies = [&](int from, int to) {
        // One transaction each: a busy disk makes a row's own commit slow enough to outlast the waits.
        runAndWait([from, to](Repositories& r) {
            r.database().connection().transaction([&] {
                for (int i = from; i < to; ++i) {
                    // Numbers are padded to four digits, as in "Familia 0007", so that sorting by
                    // name keeps them in numeric order.
                    r.database().connection().execute(
                        QStringLiteral("INSERT INTO families (id, name, inventory_mode) VALUES (?, ?, 'individual')"),
                        {QStringLiteral("f-%1").arg(i), QStringLiteral("Familia %1").arg(i, 4, 10, QLatin1Char('0'))});
                }
            });
        });
    };
    const auto families = [&] {
        return screen->findChild<QListView*>(QStringLiteral("familyStockList"))->model()->rowCount();
    };
    addFamilies(0, 3);
    openTab();
    ASSERT_TRUE(waitUntil([&] { return families() == 3; }));
    // Lets pending work settle first, so that the baseline is not taken halfway through building
    // the tab.
    QTest::qWait(50);
    const qsizetype few = screen->findChildren<QWidget*>().size();

    addFamilies(3, 1500);
    ASSERT_TRUE(waitUntil([&] { return families() == 1500; }));
    QTest::qWait(50);
    EXPECT_EQ(screen->findChildren<QWidget*>().size(), few) << "no widget per family";

    // Nor per product matched by a name search.
    type(QStringLiteral("ab"));
    ASSERT_TRUE(shows(2));
    // A second baseline, because showing search results may add widgets of its own; only the
    // growth from 2 to 122 matches is being judged.
    const qsizetype twoMatches = screen->findChildren<QWidget*>().size();
    runAndWait([](Repositories& r) {
        r.database().connection().transaction([&] {
            // These 120 names join the two products of the fixture, which makes the 122 matches
            // expected below.
            for (int i = 0; i < 120; ++i)
                r.products().create(
                    {.name = QStringLiteral("ab %1").arg(i), .salePriceCents = 100, .unit = u"pieza"_s});
        });
    });
    // Emptied before the same text is typed again, so the search runs afresh and sees the new
    // products.
    search()->clear();
    type(QStringLiteral("ab"));
    ASSERT_TRUE(shows(122));
    EXPECT_EQ(screen->findChildren<QWidget*>().size(), twoMatches) << "no widget per match";
}

// --- The family entry page ---

class FamilyEntryTest : public StockScreensTest
{
protected:
    // A plain widget is shown first as the bottom of the stack. The page is pushed over it, so
    // there is something to return to when the page closes itself.
    FamilyInventoryEntryScreen* openPage(const Family& family)
    {
        show(new QWidget);
        auto* page = new FamilyInventoryEntryScreen(services, family);
        navigator->push(page);
        return page;
    }
    QString sharedLine(QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("familySharedLine"))->text(); }
    // Once the page is popped only the bottom widget is left and canPop() turns false. That makes
    // this the sign of a completed save.
    bool pageClosed()
    {
        return waitUntil([&] { return !navigator->canPop(); });
    }
};

// The second Enter arrives before the first save has finished. It must not add 1.5 again, so the
// bag ends at 1.5 with a single audit row.
TEST_F(FamilyEntryTest, TheSharedBagReceivesOnceForTwoQuickEnters)
{
    const Family family = addFamily(QStringLiteral("f-1"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    FamilyInventoryEntryScreen* page = openPage(family);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familySharedQuantityLineEdit"); }));
    // Waits for the current stock to be loaded, as the line after typing is computed from it and
    // is checked without a wait.
    ASSERT_TRUE(waitUntil([&] { return sharedLine(page) == QStringLiteral("Hay 0. Quedarán 0."); }));
    // A comma with one digit after it is taken as a decimal, so "1,5" means 1.5. "2,500" is
    // refused in a later test.
    type(QStringLiteral("1,5"));
    EXPECT_EQ(sharedLine(page), QStringLiteral("Hay 0. Quedarán 1.500."));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(pageClosed());
    EXPECT_EQ(bagOf(QStringLiteral("f-1")), 1.5);
    EXPECT_EQ(stockAuditRows(), 1);
}

// -5 + 2 = -3 is still below zero, so the receipt is turned down. The page has to stay open with
// its text and a working save button, and the stock and audit rows must be untouched.
TEST_F(FamilyEntryTest, ABagStillNegativeAfterTheReceiptIsRefusedAndShown)
{
    const Family family = addFamily(QStringLiteral("f-1"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    executeAndWait(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b-1', 'f-1', -5)"));
    FamilyInventoryEntryScreen* page = openPage(family);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familySharedQuantityLineEdit"); }));
    type(QStringLiteral("2"));
    key(Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return snack() == QStringLiteral("La operación dejaría el inventario en negativo."); }));
    EXPECT_EQ(navigator->top(), page);
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("familySharedQuantityLineEdit"))->text(), QStringLiteral("2"));
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("saveFamilyEntryButton"))->isEnabled());
    EXPECT_EQ(bagOf(QStringLiteral("f-1")), -5.0);
    EXPECT_EQ(stockAuditRows(), 0);
}

// Enter walks down the members and saves from the last one. A member left empty is passed over,
// and the confirmation speaks of the sum of all entries.
TEST_F(FamilyEntryTest, MembersAreTypedDownTheListAndALargeSumIsConfirmed)
{
    const Family family = addFamily(QStringLiteral("f-1"), QStringLiteral("Jabones"), QStringLiteral("detailed"));
    // The names begin with A, B and C so that the order in which Enter visits them is known.
    const Product a = addProduct(QStringLiteral("A jabón"), QStringLiteral("1"), 800, 2.5, QStringLiteral("f-1"));
    const Product b = addProduct(QStringLiteral("B jabón"), QStringLiteral("2"), 800, 0, QStringLiteral("f-1"));
    const Product c = addProduct(QStringLiteral("C jabón"), QStringLiteral("3"), 800, 0, QStringLiteral("f-1"));
    FamilyInventoryEntryScreen* page = openPage(family);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familyMemberQuantityLineEdit"); }));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("currentStockLabel"))->text(),
              QStringLiteral("Existencia actual: 3"));
    type(QStringLiteral("1"));
    // The stock label rounds 2.5 to 3, but the remainder is worked out from the exact figure: 2.5
    // + 1 = 3.500, not 4.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("remainingStockLabel"))->text(), QStringLiteral("Quedará 3.500"));
    retype(QStringLiteral("300"));
    key(Qt::Key_Return);
    EXPECT_EQ(target()->property("productId").toString(), b.id);
    type(QStringLiteral("300"));
    key(Qt::Key_Return);
    EXPECT_EQ(target()->property("productId").toString(), c.id);
    // Enter on the last member, still empty, triggers the save. 300 + 300 = 600 is large enough to
    // ask first.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return modal() && modal()->objectName() == u"mouseOnlyConfirmDialog"; }));
    EXPECT_EQ(modal()->findChild<QLabel*>(QStringLiteral("largeQuantityLabel"))->text(),
              QStringLiteral("Estás a punto de ingresar 600 unidades."));
    clickInModal(QStringLiteral("largeQuantityConfirmButton"));
    ASSERT_TRUE(pageClosed());
    // The exact 2.5 is kept in storage, so 300 more gives 302.5; the empty entry leaves its
    // product at 0.
    EXPECT_EQ(stockOf(a.id), 302.5);
    EXPECT_EQ(stockOf(b.id), 300.0);
    EXPECT_EQ(stockOf(c.id), 0.0);
}

// Enter on "2,500" once did nothing and said nothing.
TEST_F(FamilyEntryTest, ABagEntryThatIsNoQuantityIsSaidUnderItsFieldAndKept)
{
    const Family family = addFamily(QStringLiteral("f-1"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    FamilyInventoryEntryScreen* page = openPage(family);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familySharedQuantityLineEdit"); }));
    // Three digits after the comma could mean 2500 or 2.5, so the page asks and does not pick one.
    type(QStringLiteral("2,500"));
    key(Qt::Key_Return);

    auto* error = page->findChild<QLabel*>(QStringLiteral("familySharedQuantityLineEditError"));
    ASSERT_NE(error, nullptr);
    // isVisibleTo() asks whether the label is hidden within the page, whatever the state of the
    // window around it.
    EXPECT_TRUE(error->isVisibleTo(page));
    EXPECT_EQ(error->text(), QStringLiteral("Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal)."));
    EXPECT_EQ(focusName(), QStringLiteral("familySharedQuantityLineEdit"));
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("familySharedQuantityLineEdit"))->text(),
              QStringLiteral("2,500"));
    retype(QStringLiteral("2500"));
    // The message leaves as soon as the text is changed, with no Enter in between.
    EXPECT_FALSE(error->isVisibleTo(page));
}

// A member's "2,500" was once dropped without a word while the other members' quantities were saved.
TEST_F(FamilyEntryTest, AMemberEntryThatIsNoQuantityHoldsTheWholeSave)
{
    const Family family = addFamily(QStringLiteral("f-1"), QStringLiteral("Jabones"), QStringLiteral("detailed"));
    const Product a = addProduct(QStringLiteral("A jabón"), QStringLiteral("1"), 800, 2, QStringLiteral("f-1"));
    const Product b = addProduct(QStringLiteral("B jabón"), QStringLiteral("2"), 800, 0, QStringLiteral("f-1"));
    FamilyInventoryEntryScreen* page = openPage(family);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("familyMemberQuantityLineEdit"); }));
    // Kept because the refusal must bring the focus back to this same field after it has moved on.
    QWidget* first = target();
    type(QStringLiteral("2,500"));
    // Enter moves on even though this entry is no quantity; it is judged only when the whole page
    // is saved. That is how the 3 below reaches the second member.
    key(Qt::Key_Return);
    type(QStringLiteral("3"));
    key(Qt::Key_Return); // the last one saves

    EXPECT_EQ(target(), first) << "the refused entry takes the focus";
    EXPECT_EQ(qobject_cast<QLineEdit*>(first)->text(), QStringLiteral("2,500"));
    QLabel* said = nullptr;
    // Each member has an error label under the same name, so the one on display is searched for
    // and the hidden ones are skipped.
    for (QLabel* error : page->findChildren<QLabel*>(QStringLiteral("familyMemberQuantityLineEditError")))
        if (error->isVisibleTo(page))
            said = error;
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->text(), QStringLiteral("Escribe 2500 (sin coma de miles) o 2.500 (con punto decimal)."));

    retype(QStringLiteral("2500"));
    // The first Enter goes to the second member, which still holds its 3, and the next one saves.
    // 2500 + 3 again calls for the confirmation.
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return modal() && modal()->objectName() == u"mouseOnlyConfirmDialog"; }));
    clickInModal(QStringLiteral("largeQuantityConfirmButton"));
    ASSERT_TRUE(pageClosed());
    // 2 + 2500 = 2502. The other member has 3 and not 6, so the refused attempt stored nothing.
    EXPECT_EQ(stockOf(a.id), 2502.0);
    EXPECT_EQ(stockOf(b.id), 3.0) << "received once, with the corrected entry";
}

// The right to adjust stock does not include receiving it. The page then offers only the refusal:
// neither the field nor the save button is created.
TEST_F(FamilyEntryTest, WithoutTheRightToReceiveThePageSavesNothing)
{
    setPermissions(QStringLiteral("cashier-1"), QStringLiteral(R"(["inventory_adjustments"])"));
    signIn(QStringLiteral("cashier-1"));
    const Family family = addFamily(QStringLiteral("f-1"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    FamilyInventoryEntryScreen* page = openPage(family);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("familyInventoryRefusal"))->text(),
              QStringLiteral("No tienes permiso para recibir inventario."));
    EXPECT_EQ(page->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("saveFamilyEntryButton")), nullptr);
}

// --- Negative stock ---

struct ResetCase
{
    // Labels the case in the test output; the other members give the negative products, the
    // negative bags and the message expected after the reset.
    const char* name;
    int products;
    int bags;
    const char* snack;
};

// Found by GoogleTest through the type's namespace, so it has to stay beside ResetCase. Failures
// then print the case's name in place of its raw bytes.
void PrintTo(const ResetCase& c, std::ostream* out)
{
    *out << c.name;
}

class NegativeStockTest : public StockScreensTest, public testing::WithParamInterface<ResetCase>
{
};

// Runs once per case and treats products and shared bags as one total in the title, the question
// and the final message.
TEST_P(NegativeStockTest, ResetsEveryNegativeStockAfterTheConfirmation)
{
    const ResetCase& c = GetParam();
    for (int i = 0; i < c.products; ++i)
        addProduct(QStringLiteral("Producto %1").arg(i), QStringLiteral("80%1").arg(i), 800, -3);
    for (int i = 0; i < c.bags; ++i) {
        const QString id = QStringLiteral("f-%1").arg(i);
        addFamily(id, QStringLiteral("Familia %1").arg(i), QStringLiteral("shared"));
        // %1 appears twice, so the bag of family f-0 gets the id bf-0.
        executeAndWait(
            QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b%1', '%1', -1.25)").arg(id));
    }
    auto* screen = new NegativeStockScreen(services);
    show(screen);
    const int total = c.products + c.bags;
    ASSERT_TRUE(waitUntil([&] {
        return screen->findChild<QLabel*>(QStringLiteral("negativeStockTitle"))->text()
            == QStringLiteral("Productos negativos: %1").arg(total);
    }));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("resetNegativeStockButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return modal() != nullptr; }));
    // This is the name Qt gives the informative text of a QMessageBox. One stock is worded in the
    // singular and more in the plural, so both forms are needed.
    EXPECT_TRUE(modal()
                    ->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))
                    ->text()
                    .startsWith(total == 1 ? QStringLiteral("Se corregirá 1 existencia negativa.")
                                           : QStringLiteral("Se corregirán %1 existencias negativas.").arg(total)));
    clickInModal(QStringLiteral("confirmResetButton"));
    // The message is kept as plain characters in the case and has to be decoded as UTF-8 for the
    // comparison.
    ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.snack); })) << snack().toStdString();
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(QStringLiteral("negativeStockEmpty")) != nullptr; }));
    // Each corrected stock leaves its own audit row: one product and two bags give 3.
    EXPECT_EQ(stockAuditRows(), total);
}

// One case for the singular wording, and one for the plural that also mixes products with bags.
INSTANTIATE_TEST_SUITE_P(Counts, NegativeStockTest,
                         testing::Values(ResetCase {"OneProduct", 1, 0, "1 existencia negativa se restableció a cero."},
                                         ResetCase {"AProductAndTwoBags", 1, 2,
                                                    "3 existencias negativas se restablecieron a cero."}),
                         CaseName());

TEST_F(StockScreensTest, NegativeStockIsForAdministratorsOnly)
{
    signIn(QStringLiteral("cashier-1"));
    auto* screen = new NegativeStockScreen(services);
    show(screen);
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("negativeStockRefusal"))->isVisible());
    // The reset button exists but is hidden for a cashier, unlike on the family page, where the
    // save button is not there at all.
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("resetNegativeStockButton"))->isVisible());
}

// --- The whole road in the window ---

class StockRoadTest : public StockScreensTest
{
protected:
    // The register is opened and the user marked as signed in before the shell is built. It then
    // waits for an active ticket, so that a scanned product has somewhere to go.
    void openShell()
    {
        const QString device = services.deviceId();
        runAndWait([device](Repositories& r) { r.cashRegisters().open(device, 0, QStringLiteral("local-admin")); });
        services.currentUser().setAuthenticated();
        shell = new AppShellScreen(services);
        show(shell);
        ASSERT_TRUE(waitUntil([&] { return !shell->destinations().empty(); }));
        ASSERT_TRUE(waitUntil([&] {
            auto* sales = qobject_cast<SalesScreen*>(shell->screenOf(ShellDestinationKind::Sales));
            return sales && sales->activeTicketId().has_value();
        }));
    }
    // Valid only once the destinations are filled, which openShell() waits for.
    QString selected() const { return shell->destinations()[size_t(shell->selectedIndex())].label; }
    // Counts the stored lines and not the ones on display, so a refused sale can be told from one
    // that is merely not drawn yet.
    qint64 ticketLines()
    {
        return runAndWait([](Repositories& r) {
            return r.database().connection().scalar(QStringLiteral("SELECT count(*) FROM ticket_items"))->toInteger();
        });
    }
    InventoryHomeScreen* inventoryTab() { return shell->findChild<InventoryHomeScreen*>(); }

    AppShellScreen* shell = nullptr;
};

// One run through the shell in the order a shop would follow: refused sale, receipt, second look
// at the stock, sale. Later steps need the stock and prices stored by earlier ones.
TEST_F(StockRoadTest, ANewProductIsReceivedHereAndThenSold)
{
    const Product product = addProduct(QStringLiteral("Galletas"), QStringLiteral("7501055"), 800, 0);
    // Its name also contains an "a", so the one-letter search further down finds two products.
    addProduct(QStringLiteral("Agua"), QStringLiteral("7502"), 800, 0);
    openShell();
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("salesSearchLineEdit"); }));
    type(QStringLiteral("7501055"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return snack().endsWith(QStringLiteral("no tiene existencia. Registra una entrada de inventario."));
    })) << snack().toStdString();
    // The refusal has to leave the ticket empty; the sale at the end is measured against this
    // zero.
    EXPECT_EQ(ticketLines(), 0);

    key(Qt::Key_F4);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("inventorySearchLineEdit"); }));
    type(QStringLiteral("7501055"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("adjustQuantityLineEdit"); }));
    // Enter takes the entry through the quantity, the cost of 9.00 and the price of 21.00, and one
    // more Enter finishes it. The money fields are retyped so that earlier contents are replaced.
    type(QStringLiteral("5"));
    key(Qt::Key_Return);
    retype(QStringLiteral("9.00"));
    key(Qt::Key_Return);
    retype(QStringLiteral("21.00"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return adjustDialog() == nullptr; }));
    EXPECT_EQ(stockOf(product.id), 5.0);
    // Amounts are stored in cents, so 21.00 becomes 2100 and the cost of 9.00 becomes 900.
    EXPECT_EQ(productById(product.id).salePriceCents, 2100);
    EXPECT_EQ(productById(product.id).costPriceCents, 900);

    // Reopened, the dialog tells the stock.
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("inventorySearchLineEdit"); }));
    type(QStringLiteral("7501055"));
    key(Qt::Key_Return);
    // The dialog and its text are tested in one condition, since the dialog may open before the
    // stock line is filled in.
    ASSERT_TRUE(waitUntil([&] {
        return adjustDialog()
            && adjustDialog()->findChild<QLabel*>(QStringLiteral("adjustStockLine"))->text()
            == QStringLiteral("Hay 5 en este momento.");
    }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return adjustDialog() == nullptr; }));

    // The arrows belong to this tab only while it is shown.
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("inventorySearchLineEdit"); }));
    // Leaves two matches listed before the tab is changed, so that an arrow handled by the hidden
    // tab would have a row to move to.
    type(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil(
        [&] { return inventoryTab()->findChild<QListView*>(QStringLiteral("inventoryMatchesList"))->model()->rowCount() == 2; }));
    key(Qt::Key_F6);
    ASSERT_TRUE(waitUntil([&] { return !inventoryTab()->isVisible(); }));
    // Sent to the window itself, so no focused field can take the key first.
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(inventoryTab()->highlight(), 0);

    key(Qt::Key_F4);
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("inventorySearchLineEdit"); }));
    // Pressed with the inventory search in focus, to show that the shortcut to the till works from
    // inside a text field.
    key(Qt::Key_F1);
    ASSERT_TRUE(waitUntil([&] { return selected() == QStringLiteral("Ventas"); }));
    ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("salesSearchLineEdit"); }));
    retype(QStringLiteral("7501055")); // the refused code is still in the field
    key(Qt::Key_Return);
    // The same code that was refused at the start now adds a line, because 5 pieces are in stock.
    EXPECT_TRUE(waitUntil([&] { return ticketLines() == 1; })) << snack().toStdString();
}

} // namespace
} // namespace korvel::test
