/*
 * Exercises the quotes screen through real key events and then checks both what is shown and what
 * is stored. A fixture signs a user in, seeds products through the repositories and opens the
 * screen; its helpers type into whichever widget has the focus, so they wait for a dialog or field
 * to hold the keyboard before sending keys. Screen updates arrive some time after an action, which
 * is why most checks poll instead of comparing once. Two tests need no screen: one feeds the draft
 * amounts beyond 64 bits, the other reads the status line of a single tile. The last suites cover
 * quotes held by a ticket and the conversion to a sale inside the whole shell.
 */
#include "../shell_fixture.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "modules/quotes/application/quote_draft.h"
#include "modules/quotes/presentation/quote_editor.h"
#include "modules/quotes/presentation/quote_tile.h"
#include "modules/quotes/presentation/quotes_screen.h"
#include "modules/shell/presentation/app_shell_screen.h"
#include "modules/shell/presentation/shell_tab_button.h"
#include "repositories/quote_repository.h"
#include "repositories/ticket_repository.h"
#include "services/active_ticket_state.h"
#include "services/printing_services.h"
#include "shared/widgets/snack_bar.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// Fixture shared by the screen tests and, through inheritance, by the held-quote and conversion
// suites. Tests seed their data first and then call open(), or set the screen pointer themselves,
// because nearly all the helpers read through that pointer.
class QuotesScreenTest : public ShellFixture
{
protected:
    // Runs before each test body, so the user and the modules are in place when a screen is
    // created. A test that needs other modules calls setModules again before open().
    QuotesScreenTest()
    {
        signIn(u"local-admin"_s);
        setModules({ModuleKey::quotes, ModuleKey::specialPrices});
    }

    /** A product with a code and stock; @p special1 is its "Precio Especial 1". */
    void addProduct(const QString& id, const QString& name, qint64 price, std::optional<qint64> special1 = {},
                    bool active = true)
    {
        // Writes three rows: the product, its code and a stock of 50. The code is "75" followed by
        // the id, so product "01" is found by typing 7501. The lambda copies its arguments, so it
        // holds no references to the caller's strings.
        runAndWait([=](Repositories& r) {
            SqlConnection& db = r.database().connection();
            ProductsCompanion row = ProductsCompanion::insert(id, u"INT-"_s + id, name, price);
            // Without a value the product has no special price, which is how the tests reach the
            // fallback to the sale price.
            row.specialPrice1Cents = special1;
            row.active = active;
            db.insert(ProductsTable(), row);
            db.insert(ProductCodesTable(), ProductCodesCompanion::insert(u"code-"_s + id, id, u"75"_s + id));
            db.execute(u"INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, 50)"_s,
                       {QString(u"stock-"_s + id), id});
        });
    }

    void open()
    {
        screen = new QuotesScreen(services, [this] { ++salesOpened; });
        show(screen);
    }

    QuoteEditor* editor() const { return screen->editor(); }
    QLineEdit* search() const { return editor()->searchField(); }
    template <typename Dialog = QDialog> Dialog* dialog(const QString& name) const
    {
        // Answers null while no such dialog is visible, so the tests use it both to wait for a
        // dialog and to see that it has closed.
        return visibleChild<Dialog>(screen, name);
    }
    QString snack() const { return SnackBar::of(screen)->currentMessage(); }
    /** Types @p text key by key; letters beyond ASCII ("ñ") arrive as text keys, as a keyboard layout sends them. */
    void type(const QString& text)
    {
        for (const QChar character : text) {
            // The focus is looked up again for each character, since a key may move it. With no
            // focused widget the key goes to the window.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            // keyClick takes a plain char, which cannot carry "ñ" or "ó"; those go out as an
            // unknown key with the letter as its text.
            if (character.unicode() < 128)
                QTest::keyClick(target, char(character.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
    void press(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
    }
    // A closed dialog does not hand the keyboard back by itself here, and without an active window
    // the next keys would miss the field meant to get them.
    void reactivate()
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    /** Waits for a dialog, types into its focused field (replacing the preset) and presses Enter. */
    void answer(const QString& name, const QString& text)
    {
        // The dialog can appear before its field has the focus, so both are awaited; keys sent in
        // between would land in the widget behind it. A failed ASSERT leaves only this helper, and
        // the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return dialog(name) != nullptr; })) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return dialog(name)->isAncestorOf(QApplication::focusWidget()); }));
        // Selecting everything lets the typed text replace the preset. With an empty text nothing
        // is typed, so the preset stays and only Enter is sent.
        if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            field->selectAll();
        type(text);
        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return dialog(name) == nullptr; }));
        reactivate();
    }
    /** Types into the editor's search field and presses Enter; the piece dialog then takes @p pieces. */
    void addFromSearch(const QString& text, const QString& pieces)
    {
        // type() follows the focus, so the search field must have it back from the previous dialog
        // before the next product is typed.
        ASSERT_TRUE(waitUntil([&] { return search()->hasFocus(); })) << "the search field holds the keyboard";
        type(text);
        press(Qt::Key_Return);
        answer(u"pieceQuantityDialog"_s, pieces);
    }
    QStringList lineTexts() const
    {
        QStringList texts;
        // Labels that are hidden inside the editor are skipped. isVisibleTo asks only about the
        // widgets between label and editor, so the answer does not depend on the editor itself
        // being shown.
        for (QLabel* label : editor()->findChildren<QLabel*>(u"quoteLineDetail"_s)) {
            if (label->isVisibleTo(editor()))
                texts << label->text();
        }
        return texts;
    }
    QString total() const { return editor()->findChild<QLabel*>(u"quoteTotalLabel"_s)->text(); }
    // Returns the tiles in the order findChildren meets them, which the test of the long list
    // relies on as the order of the rows.
    QList<QuoteTile*> tiles() const
    {
        QList<QuoteTile*> shown;
        for (QuoteTile* tile : screen->findChildren<QuoteTile*>()) {
            if (tile->isVisibleTo(screen))
                shown << tile;
        }
        return shown;
    }
    // Searches the tiles anew at each call and gives null when the folio is not shown, so a
    // condition that polls never keeps a pointer to a tile from an earlier read of the list.
    QuoteTile* tile(const QString& folio) const
    {
        for (QuoteTile* shown : tiles()) {
            if (shown->quote().folio == folio)
                return shown;
        }
        return nullptr;
    }
    /** Opens the tile's menu with the menu key. */
    QMenu* openMenu(QuoteTile* row)
    {
        return openMenuWithKey(row->findChild<QPushButton*>(u"quoteMenuButton"_s), Qt::Key_Menu, row, u"quoteMenu"_s);
    }
    static QStringList entries(QMenu* menu) { return menuEntries(menu); }
    /** Opens the menu of the quote @p folio (the only one by default) and picks @p entry with the arrows and Enter. */
    void choose(const QString& entry, const QString& folio = u"C000001"_s)
    {
        ASSERT_TRUE(waitUntil([&] { return tile(folio) != nullptr; }));
        QMenu* menu = openMenu(tile(folio));
        ASSERT_NE(menu, nullptr);
        // Walks down from the highlighted entry until the text matches. If the Down key leaves the
        // highlight where it was, the assertion ends the walk instead of looping on an entry that
        // is not there.
        while (menu->activeAction() && menu->activeAction()->text() != entry) {
            const QAction* before = menu->activeAction();
            QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_NE(menu->activeAction(), before) << "no entry " << entry.toStdString();
        }
        QTest::keyClick(menu, Qt::Key_Return);
    }
    // Reads the items of the first quote that watchAll returns, so at least one quote must be
    // stored: front() of an empty list is undefined. Tests that use it keep a single quote.
    std::vector<QuoteItem> storedItems()
    {
        return runAndWait([](Repositories& r) { return r.quotes().watchItems(r.quotes().watchAll().front().id); });
    }
    Quote storedQuote()
    {
        return runAndWait([](Repositories& r) { return r.quotes().watchAll().front(); });
    }

    QuotesScreen* screen = nullptr;
    int salesOpened = 0;
};

// Follows one quote through its life: named, filled, priced by hand and by tier, saved, reopened,
// shortened and renamed. Each stage builds on the one before, so the steps cannot be reordered.
TEST_F(QuotesScreenTest, AQuoteIsBuiltSavedEditedAndRenamedFromTheKeyboard)
{
    // The codes become 7501, 7502 and 7503. Only the first product has a special price, and the
    // third is inactive.
    addProduct(u"01"_s, u"Jabón"_s, 1000, 800);
    addProduct(u"02"_s, u"Galletas"_s, 333);
    addProduct(u"03"_s, u"Cloro"_s, 2000, std::nullopt, false);
    open();

    screen->findChild<QPushButton*>(u"newQuoteButton"_s)->setFocus();
    press(Qt::Key_Space);
    answer(u"quoteNameDialog"_s, u"Doña Mary"_s);
    ASSERT_TRUE(editor()->isVisible());
    EXPECT_EQ(editor()->findChild<QLabel*>(u"quoteCustomerBanner"_s)->text(), u"Cliente / Pedido: Doña Mary"_s);

    addFromSearch(u"7501"_s, u"3"_s); // the code
    addFromSearch(u"Galle"_s, u"3"_s); // the best match of the name
    EXPECT_TRUE(waitUntilEquals([&] { return lineTexts(); }, QStringList {u"3 × $10.00"_s, u"3 × $3.33"_s}));
    // 3 × 1000 plus 3 × 333 is 3999 cents, shown as $40.00, while the line itself keeps its exact
    // unit price.
    EXPECT_EQ(total(), u"Total: $40.00"_s) << "3 × $3.33 = $9.99 is cash-rounded into the total";

    type(u"7503"_s); // an inactive product's code
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, u"El producto está inactivo."_s));
    // Clearing the text does not move the focus, so the Tabs below still start from the search
    // field.
    search()->clear();

    // Tab from the search reaches the tiers, then the first line's pencil: a typed price...
    press(Qt::Key_Tab);
    // The number of Tabs depends on the focusable widgets between the search field and the pencil.
    // Adding one there changes the count, and the check of the object name below reports it.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), u"editQuoteLineButton"_s);
    press(Qt::Key_Space);
    // The dialog opens on the quantity; one Tab leads to the price, whose preset is selected so
    // that 9.50 replaces it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget()->objectName() == u"lineQuantityField"_s; }));
    press(Qt::Key_Tab);
    static_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
    type(u"9.50"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog(u"quoteLineDialog"_s) == nullptr; }));
    reactivate();
    // value(0) gives an empty string when there is no line, so polling goes on where an index
    // would fail.
    EXPECT_TRUE(waitUntilEquals([&] { return lineTexts().value(0); }, u"3 × $9.50"_s));
    // ...gives way to the tier's price; a product without a special price keeps its sale price.
    editor()->findChild<QPushButton*>(u"tierSpecial1Button"_s)->setFocus();
    press(Qt::Key_Space);
    // The tier replaces the typed $9.50 with the stored special price of 800 cents. Galletas has
    // none and stays at 333.
    EXPECT_TRUE(waitUntilEquals([&] { return lineTexts(); }, QStringList {u"3 × $8.00"_s, u"3 × $3.33"_s}));

    // A printer name that does not exist makes printing fail on purpose: the quote must be stored
    // and listed all the same, with the failure told in the snack bar.
    services.printing().settings().setPrinter(u"no_existe"_s, u"no_existe"_s);
    editor()->findChild<QPushButton*>(u"saveAndPrintQuoteButton"_s)->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }));
    EXPECT_TRUE(
        waitUntilEquals([&] { return snack(); }, u"No se pudo imprimir: La impresora USB no está disponible."_s));
    Quote quote = storedQuote();
    EXPECT_EQ(quote.folio, u"C000001"_s);
    EXPECT_EQ(quote.notes, u"Doña Mary"_s);
    // 3 × 800 plus 3 × 333 is 3399 cents, rounded to 3400.
    EXPECT_EQ(quote.totalCents, 3400);
    ASSERT_EQ(storedItems().size(), 2u);
    EXPECT_EQ(storedItems()[0].unitPriceCents, 800);

    choose(u"Editar productos"_s);
    // The lines are awaited together with the editor, since both must be there before the checks
    // below mean anything.
    ASSERT_TRUE(waitUntil([&] { return editor()->isVisible() && lineTexts().size() == 2; }));
    reactivate();
    EXPECT_EQ(editor()->findChild<QLabel*>(u"appBarTitle"_s)->text(), u"Editando C000001"_s);
    EXPECT_TRUE(editor()->findChild<QPushButton*>(u"tierNormalButton"_s)->isChecked()) << "the save reset the tier";
    EXPECT_EQ(lineTexts().front(), u"3 × $8.00"_s) << "stored prices are not re-priced by the tier";
    QPushButton* remove = nullptr;
    // Takes the first visible delete button, which belongs to the Jabón line; the check that
    // follows expects only Galletas to remain.
    for (QPushButton* button : editor()->findChildren<QPushButton*>(u"deleteQuoteLineButton"_s)) {
        if (!remove && button->isVisible())
            remove = button;
    }
    ASSERT_NE(remove, nullptr);
    remove->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntilEquals([&] { return lineTexts(); }, QStringList {u"3 × $3.33"_s}));
    editor()->findChild<QPushButton*>(u"saveQuoteButton"_s)->setFocus();
    press(Qt::Key_Space);
    // The printer's failure before it stays its whole time.
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, u"Cotización C000001 actualizada correctamente."_s, 10000));
    // The remaining line is worth 999 cents and rounds to 1000, so the saved total was worked out
    // again from the edited lines.
    EXPECT_EQ(storedQuote().totalCents, 1000);

    choose(u"Cambiar nombre de cliente"_s);
    answer(u"quoteNameDialog"_s, u"Cocina Lupita"_s);
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); }, u"Nombre de cotización C000001 actualizado."_s));
    EXPECT_EQ(storedQuote().notes, u"Cocina Lupita"_s);
}

TEST_F(QuotesScreenTest, EscapeInADialogCancelsItAndKeepsTheDraft)
{
    addProduct(u"01"_s, u"Jabón"_s, 1000);
    open();
    screen->findChild<QPushButton*>(u"newQuoteButton"_s)->setFocus();
    press(Qt::Key_Space);
    // An empty answer accepts the name dialog as it stands, so a quote can be started without a
    // customer name.
    answer(u"quoteNameDialog"_s, QString());
    addFromSearch(u"7501"_s, u"2"_s);

    // The same code is entered again, so that cancelling its piece dialog has an existing line it
    // could wrongly change.
    type(u"7501"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget()->objectName() == u"pieceQuantityField"_s; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog(u"pieceQuantityDialog"_s) == nullptr; }));
    reactivate();
    // With the dialog gone this second Escape reaches the editor, which must stay open with its
    // line of 2 pieces.
    press(Qt::Key_Escape);
    EXPECT_TRUE(editor()->isVisible()) << "Escape never leaves the editor";
    EXPECT_TRUE(waitUntilEquals([&] { return lineTexts(); }, QStringList {u"2 × $10.00"_s}));
    ASSERT_TRUE(waitUntil([&] { return search()->hasFocus(); }));
}

TEST_F(QuotesScreenTest, TheRowMenuFollowsTheStatusAndTheLayawaysModule)
{
    // The layaways module is on here, and the open quote's menu is expected to offer "Convertir en
    // apartado".
    setModules({ModuleKey::quotes, ModuleKey::layaways, ModuleKey::clients});
    addProduct(u"01"_s, u"Jabón"_s, 1000);
    const QString deviceId = services.deviceId();
    runAndWait([deviceId](Repositories& r) {
        SqlConnection& db = r.database().connection();
        const Product soap = *db.selectOne<ProductsTable>(u"SELECT * FROM products"_s);
        // Three quotes in a row get the folios C000001 to C000003, none with a client. The second
        // is then marked as converted directly in the table, which gives its status without making
        // a ticket or a sale.
        for (int i = 0; i < 3; ++i)
            r.quotes().create(AutoRoundingConfig {}, std::nullopt, deviceId, {{soap, 1, 1000}}, std::nullopt,
                              u"local-admin"_s);
        db.execute(u"UPDATE quotes SET status = 'converted' WHERE folio = 'C000002'"_s);
        return true;
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 3; }));
    QMenu* menu = openMenu(tile(u"C000001"_s));
    EXPECT_EQ(entries(menu),
              (QStringList {u"Editar productos"_s, u"Cambiar nombre de cliente"_s, u"Convertir a venta"_s,
                            u"Convertir en apartado"_s, u"Cancelar"_s, u"Imprimir"_s, u"Eliminar"_s}));
    // The popup holds the keyboard while it is open, so it is closed and the window activated
    // before the next menu.
    QTest::keyClick(menu, Qt::Key_Escape);
    reactivate();
    menu = openMenu(tile(u"C000002"_s));
    EXPECT_EQ(entries(menu), (QStringList {u"Imprimir"_s, u"Eliminar"_s}));
    QTest::keyClick(menu, Qt::Key_Escape);
    reactivate();

    choose(u"Convertir en apartado"_s);
    // The refusal must leave the quote open, because the next step still needs "Cancelar" in its
    // menu.
    EXPECT_TRUE(waitUntilEquals([&] { return snack(); }, u"Asigna un cliente antes de crear el apartado."_s));
    choose(u"Cancelar"_s);
    ASSERT_TRUE(waitUntil([&] { return tile(u"C000001"_s) && tile(u"C000001"_s)->quote().status == u"cancelled"; }));
    EXPECT_EQ(entries(openMenu(tile(u"C000001"_s))), (QStringList {u"Imprimir"_s, u"Eliminar"_s}));
    // The menu opened for the comparison above was not kept in a variable, so it is reached as the
    // active popup.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    reactivate();

    choose(u"Eliminar"_s, u"C000003"_s);
    // Deleting asks first; the quote goes only once the confirm button is clicked, and the other
    // two remain.
    ASSERT_TRUE(waitUntil([&] { return dialog<QMessageBox>(u"deleteQuoteDialog"_s) != nullptr; }));
    dialog<QMessageBox>(u"deleteQuoteDialog"_s)->findChild<QPushButton*>(u"confirmDeleteQuoteButton"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return tiles().size() == 2 && tile(u"C000003"_s) == nullptr; }));
}

TEST_F(QuotesScreenTest, AListLongerThanTheScreenShowsEveryQuoteAndAFocusedRowKeepsTheKeyboardAcrossAChange)
{
    const QString deviceId = services.deviceId();
    runAndWait([deviceId](Repositories& r) {
        // The rows go straight into the table so that each gets its own creation time: i = 1 lies
        // 59 seconds back and i = 30 only 30 seconds, making C000030 the newest. The folio is
        // padded to six digits, so 7 becomes C000007.
        for (int i = 1; i <= 30; ++i)
            r.database().connection().insert(QuotesTable(), [&] {
                QuotesCompanion row = QuotesCompanion::insert(u"q-%1"_s.arg(i), u"C%1"_s.arg(i, 6, 10, QChar(u'0')),
                                                              100 * i, u"local-admin"_s, deviceId);
                row.createdAt = QDateTime::currentDateTime().addSecs(i - 60);
                return row;
            }());
        return true;
    });
    open();
    QStringList expected;
    for (int i = 30; i >= 1; --i)
        expected << u"C%1"_s.arg(i, 6, 10, QChar(u'0'));
    // Lists the folios in tile order, so one comparison finds a missing, repeated or misplaced
    // row.
    const auto folios = [&] {
        QStringList shown;
        for (QuoteTile* row : tiles())
            shown << row->quote().folio;
        return shown;
    };
    ASSERT_TRUE(waitUntilEquals(folios, expected)) << "newest first, each once";

    // The 20th row, far below the first screen's worth, holds the keyboard while the list is read again.
    tile(u"C000011"_s)->findChild<QPushButton*>(u"quoteMenuButton"_s)->setFocus();
    // The status is changed in the database without telling the screen, which has to notice the
    // change and read the list again.
    runAndWait([](Repositories& r) {
        r.database().connection().execute(u"UPDATE quotes SET status = 'cancelled' WHERE folio = 'C000030'"_s);
        return true;
    });
    ASSERT_TRUE(waitUntil([&] { return tile(u"C000030"_s) && tile(u"C000030"_s)->quote().status == u"cancelled"; }));
    EXPECT_TRUE(waitUntilEquals(folios, expected));
    // The button is looked up again after the refresh, so the check holds whether the tile was
    // kept or a new one took over the focus.
    EXPECT_EQ(QApplication::focusWidget(), tile(u"C000011"_s)->findChild<QPushButton*>(u"quoteMenuButton"_s));
}

// The sale price of 5 × 10^18 cents fits in 64 signed bits, whose limit is about 9.22 × 10^18, but
// twice that price does not. The special price of 100 lets the draft hold two lines before the
// failing calls.
TEST(QuoteDraftTest, AnAmountTooLargeToKeepLeavesTheDraftAsItWas)
{
    Product soap {};
    soap.id = u"p-1"_s;
    soap.name = u"Jabón"_s;
    soap.salePriceCents = 5000000000000000000;
    soap.specialPrice1Cents = 100;
    QuoteDraft draft;
    draft.changeTier(SpecialPriceTier::special1);
    draft.add(soap, 1, true);
    draft.add(soap, 1, true);
    const std::vector<QuoteLine> before = draft.lines();

    // Each call fails in its own way: 2 pieces at the sale price give 10^19, a quantity of 1e300
    // is beyond the range at any price of a cent or more, and the normal tier gives two lines that
    // fit alone but not when added.
    EXPECT_THROW(draft.add(soap, 2, false), ArgumentError) << "one line past 64-bit cents";
    EXPECT_THROW(draft.replace(0, {soap, 1e300, 100}), ArgumentError);
    EXPECT_THROW(draft.changeTier(SpecialPriceTier::normal), ArgumentError) << "two lines whose sum wraps";
    // A refused change must leave nothing half done: the lines, the tier and the total of 2 × 100
    // cents are all as before.
    EXPECT_EQ(draft.lines(), before);
    EXPECT_EQ(draft.tier(), SpecialPriceTier::special1);
    EXPECT_EQ(draft.amounts(AutoRoundingConfig {}).totalCents, 200);
}

TEST(QuoteTileTest, TheStatusSaysWhatTheQuoteBecame)
{
    struct Case
    {
        QString status;
        std::optional<QString> saleId;
        QString label;
    };
    // "converted" alone does not settle the label: with a sale id the quote became a sale, without
    // one a layaway. The date is written day first with leading zeros.
    for (const Case& c :
         {Case {u"open"_s, std::nullopt, u"Vigente"_s}, Case {u"converted"_s, u"sale-1"_s, u"Convertida en venta"_s},
          Case {u"converted"_s, std::nullopt, u"Convertida en apartado"_s},
          Case {u"cancelled"_s, std::nullopt, u"Cancelada"_s}}) {
        Quote quote {};
        quote.folio = u"C000001"_s;
        quote.status = c.status;
        quote.convertedSaleId = c.saleId;
        quote.createdAt = QDateTime(QDate(2025, 6, 15), QTime(9, 6));
        const QuoteTile tile(quote, true);
        EXPECT_EQ(tile.findChild<QLabel*>(u"quoteStatusLabel"_s)->text(), c.label + u" · 15/06/2025 09:06"_s)
            << c.status.toStdString();
    }
}

/** A menu entry that would change a quote that an open ticket holds. */
class HeldQuoteTest : public QuotesScreenTest, public ::testing::WithParamInterface<const char*>
{
};

// The refusal comes as the entry is chosen, naming the ticket as "Ventas" shows it, before anything is typed.
TEST_P(HeldQuoteTest, IsRefusedWhenChosenNamingTheTicket)
{
    addProduct(u"01"_s, u"Jabón"_s, 1000);
    const QString deviceId = services.deviceId();
    // Converting the quote to a ticket, and leaving that ticket unpaid, is what puts the quote in
    // the held state under test.
    runAndWait([deviceId](Repositories& r) {
        const Product soap = *r.database().connection().selectOne<ProductsTable>(u"SELECT * FROM products"_s);
        const Quote quote = r.quotes().create(AutoRoundingConfig {}, std::nullopt, deviceId, {{soap, 2, 900}},
                                              u"Doña Mary"_s, u"local-admin"_s);
        return r.quotes().convertToTicket(quote, deviceId, u"local-admin"_s);
    });
    open();
    choose(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(waitUntilEquals([&] { return snack(); },
                                u"La cotización está en el ticket «Cotización C000001»: cóbralo o quítalo en Ventas "
                                "antes de editarla."_s));
    // Neither the editor nor the name dialog may have opened, which shows that the refusal came
    // before either step began.
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(dialog(u"quoteNameDialog"_s), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Entries, HeldQuoteTest, ::testing::Values("Editar productos", "Cambiar nombre de cliente"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             // Test names may not contain spaces, so the entry is mapped to a
                             // plain word by its first letter. A third entry needs its own branch,
                             // since two cases with the same name are rejected.
                             return std::string(row.param[0] == 'E' ? "EditarProductos" : "CambiarNombre");
                         });

class QuoteConversionTest : public QuotesScreenTest
{
};

TEST_F(QuoteConversionTest, ConvertingToASaleSelectsVentasWithTheQuotesTicket)
{
    addProduct(u"01"_s, u"Jabón"_s, 1000);
    const QString deviceId = services.deviceId();
    runAndWait([deviceId](Repositories& r) {
        const Product soap = *r.database().connection().selectOne<ProductsTable>(u"SELECT * FROM products"_s);
        return r.quotes().create(AutoRoundingConfig {}, std::nullopt, deviceId, {{soap, 2, 900}}, std::nullopt,
                                 u"local-admin"_s);
    });
    // The whole shell is shown instead of the screen alone, because the conversion must also
    // switch the selected tab.
    auto* shell = new AppShellScreen(services);
    show(shell);
    ASSERT_TRUE(waitUntil([&] { return !shell->destinations().empty(); }));
    for (ShellTabButton* tab : shell->findChildren<ShellTabButton*>()) {
        if (tab->label() == u"Pedidos")
            tab->click();
    }
    // Pointing the fixture at the shell's own screen lets choose() and the tile helpers work on
    // it. The cast relies on the destination kind to give the right type.
    screen = static_cast<QuotesScreen*>(shell->screenOf(ShellDestinationKind::Quotes));
    ASSERT_NE(screen, nullptr);
    choose(u"Convertir a venta"_s);

    // Both conditions are awaited together, as the tab and the active ticket may change at
    // different moments; the id is dereferenced only afterwards.
    ASSERT_TRUE(waitUntil([&] {
        return shell->destinations()[size_t(shell->selectedIndex())].label == u"Ventas"
            && services.activeTicket().ticketId();
    }));
    const QString ticketId = *services.activeTicket().ticketId();
    const Ticket ticket = *runAndWait([ticketId](Repositories& r) { return r.tickets().watchOne(ticketId); });
    EXPECT_EQ(ticket.name, u"Cotización C000001"_s);
    // 2 × 900 is the price agreed in the quote; the product's sale price would have given 2000.
    EXPECT_EQ(ticket.frozenTotalCents, 1800);
}

} // namespace
} // namespace korvel::test
