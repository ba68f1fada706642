/*
 * Drives the client pricing page by keyboard and checks what the database then holds for one
 * client and one product. The fixture creates both records before a page exists, open() then
 * builds the page for that client, and the helpers find widgets by object name. Text is typed into
 * whichever widget has the focus, so the steps wait for the expected focus or dialog first.
 * price() bypasses the page and reads the repository, which lets a test compare the screen with
 * the stored value.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "clients_screen_fixture.h"
#include "korvel_register_shared/money.h"
#include "modules/clients/presentation/client_pricing_screen.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/product_repository.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class ClientPricingScreenTest : public ClientsScreenTest
{
protected:
    ClientPricingScreenTest()
        : ana(addClient({.name = u"Ana"_s}))
        , bread(runAndWait([](Repositories& r) {
            return r.products().create({.name = u"Pan de caja"_s, .salePriceCents = 4200, .unit = u"pieza"_s});
        }))
    { }

    // Returns void because the ASSERT_ macros need a void function. It must run before the helpers
    // that use screen, which is null until then.
    void open()
    {
        screen = new ClientPricingScreen(services, ana);
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return search()->hasFocus(); })) << "the page opens in its search field";
    }
    QLineEdit* search() const { return screen->findChild<QLineEdit*>(u"pricingSearchField"_s); }
    QList<QWidget*> priceRows() const { return screen->findChildren<QWidget*>(u"clientPriceRow"_s); }
    std::optional<qint64> price()
    {
        return runAndWait([id = ana.id, product = bread.id](Repositories& r) { return r.clientPricing().priceFor(id, product); });
    }
    /**
     * Searches the product, opens its price dialog from the result and types @p typed, then Enter. Text that is
     * no price (@p refusal) is said under the field and keeps the dialog open; it is then cancelled.
     */
    void priceBreadAs(const QString& typed, const QString& refusal = {})
    {
        // A dialog closed by an earlier call leaves the window without the keyboard, and type()
        // writes to the focused widget, so the window and then the field get the focus back first.
        reactivate();
        search()->setFocus();
        type(u"pan"_s);
        QPushButton* result = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            result = screen->findChild<QPushButton*>(u"productResult"_s);
            return result && result->isVisible();
        }));
        result->setFocus();
        QTest::keyClick(result, Qt::Key_Space);
        QDialog* priceDialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (priceDialog = dialog(screen, u"clientPriceDialog"_s)) != nullptr; }));
        EXPECT_EQ(priceDialog->windowTitle(), u"Pan de caja"_s);
        auto* field = priceDialog->findChild<QLineEdit*>(u"clientPriceField"_s);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        EXPECT_EQ(field->text(), QString()) << "a product from the search opens the dialog empty";
        type(typed);
        press(Qt::Key_Return);
        if (!refusal.isEmpty()) {
            auto* error = priceDialog->findChild<QLabel*>(u"clientPriceFieldError"_s);
            EXPECT_TRUE(error->isVisible());
            EXPECT_EQ(error->text(), refusal);
            EXPECT_EQ(dialog(screen, u"clientPriceDialog"_s), priceDialog) << "the dialog stays open";
            // A refused entry leaves the dialog open, so it is cancelled here; both paths then
            // meet in the wait below.
            priceDialog->reject();
        }
        ASSERT_TRUE(waitUntil([&] { return dialog(screen, u"clientPriceDialog"_s) == nullptr; }));
    }

    Client ana;
    Product bread;
    ClientPricingScreen* screen = nullptr;
};

TEST_F(ClientPricingScreenTest, SavesZeroAndCommaAmountsButNoNegativeOrGroupedOnes)
{
    open();
    EXPECT_TRUE(screen->findChild<QLabel*>(u"noPricesLabel"_s) != nullptr);
    struct Case
    {
        QString typed;
        std::optional<qint64> stored;
        QString refusal = {};
    };
    // The price expected in the database. It moves only after an accepted entry, so a refused one
    // is checked against the value from before it.
    std::optional<qint64> current;
    // The two refused texts come first, while no price exists, so they must leave price() empty.
    // Then 0 is stored as a real price, distinct from having none, and 12,5 replaces it as 1250
    // cents, the comma read as the decimal mark.
    for (const Case& c : {Case {u"-5"_s, std::nullopt, EntryBounds::negativeAmountMessage()},
                          Case {u"1,250.00"_s, std::nullopt, EntryBounds::unreadableAmountMessage()},
                          Case {u"0"_s, 0}, Case {u"12,5"_s, 1250}}) {
        priceBreadAs(c.typed, c.refusal);
        if (c.stored) {
            ASSERT_TRUE(waitUntil([&] { return search()->text().isEmpty(); })) << "a saved price empties the search";
            ASSERT_TRUE(waitUntil([&] {
                return priceRows().size() == 1 && text(priceRows().front(), u"clientPriceLabel"_s) == Money::format(*c.stored);
            })) << c.typed.toStdString();
        } else {
            // Nothing signals that a save did not happen, so a short wait gives a wrong one time
            // to reach the database. The search is then emptied by hand, as the page does itself
            // after a save.
            QTest::qWait(50);
            search()->clear();
        }
        if (c.stored)
            current = c.stored;
        EXPECT_EQ(price(), current) << c.typed.toStdString();
    }
    EXPECT_EQ(price(), 1250);
    EXPECT_EQ(text(priceRows().front(), u"pricedProductLabel"_s), u"Pan de caja"_s);
}

TEST_F(ClientPricingScreenTest, EditPrefillsTheCurrentPriceAndDeleteRemovesIt)
{
    // Stored before the page opens, so the row comes from the first load and not from a save in
    // the dialog.
    runAndWait([id = ana.id, product = bread.id](Repositories& r) { r.clientPricing().setPrice(id, product, 1250); });
    open();
    ASSERT_TRUE(waitUntil([&] { return priceRows().size() == 1; }));
    auto* edit = priceRows().front()->findChild<QPushButton*>(u"editPriceButton"_s);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Space);
    QDialog* priceDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (priceDialog = dialog(screen, u"clientPriceDialog"_s)) != nullptr; }));
    // The stored 1250 cents come back as an editable amount with two decimals and no currency
    // sign.
    EXPECT_EQ(priceDialog->findChild<QLineEdit*>(u"clientPriceField"_s)->text(), u"12.50"_s);
    ASSERT_TRUE(waitUntil([&] { return focusedName() == u"clientPriceField"_s; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog(screen, u"clientPriceDialog"_s) == nullptr; }));
    EXPECT_EQ(price(), 1250) << "Escape changes nothing";

    reactivate();
    auto* remove = priceRows().front()->findChild<QPushButton*>(u"removePriceButton"_s);
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return priceRows().isEmpty(); }));
    EXPECT_EQ(price(), std::nullopt);
    EXPECT_TRUE(search()->hasFocus()) << "the keyboard goes back to the search";
}

} // namespace
} // namespace korvel::test
