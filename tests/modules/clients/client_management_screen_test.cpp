/*
 * Drives the client management screen through real focus and key presses, then checks the result
 * in the list model, the dialogs and the repositories. Tests seed clients, plans and modules
 * through the base fixture, call open(), and wait for the model to catch up before reading it. The
 * helpers find rows by client name and run menu entries from the keyboard, and they all need
 * open() to have run. Expected texts are the Spanish strings shown to the user, so rewording the
 * interface breaks these tests.
 */
#include "clients_screen_fixture.h"
#include "modules/clients/presentation/client_management_screen.h"
#include "modules/clients/presentation/client_pricing_screen.h"
#include "modules/clients/presentation/client_list_model.h"
#include "support/widget_lookup.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class ClientManagementScreenTest : public ClientsScreenTest
{
protected:
    void open()
    {
        screen = new ClientManagementScreen(services);
        show(screen);
    }
    int rows() const { return screen->model().rowCount(); }
    QStringList names() const
    {
        QStringList names;
        for (const Client& client : screen->model().clients())
            names << client.name;
        return names;
    }
    // Looks the position up afresh on each call, so an index is never kept across a model change.
    // A name that is not listed gives position -1, which is no valid row, so wait for the client
    // to appear first.
    QModelIndex row(const QString& name) const
    {
        return screen->model().index(int(names().indexOf(name)));
    }
    QString subtitle(const QString& name) const { return row(name).data(ClientListModel::SubtitleRole).toString(); }
    /** Opens the row's menu with the keyboard, from the list, and answers its entries. */
    QMenu* openMenu(const QString& name)
    {
        QListView* list = screen->list();
        list->setFocus();
        list->setCurrentIndex(row(name));
        QTest::keyClick(list, Qt::Key_Space);
        QMenu* menu = nullptr;
        // The lambda assigns as it polls, so menu holds the pointer from the successful try.
        // ASSERT_TRUE cannot be used in a function that returns a value, so a timeout records a
        // failure and returns null, which callers must check.
        EXPECT_TRUE(waitUntil([&] { return (menu = visibleChild<QMenu>(screen, u"clientMenu"_s)) != nullptr; }));
        return menu;
    }
    static QStringList entries(QMenu* menu) { return menuEntries(menu); }
    // A fatal failure in here only leaves this helper, not the test that called it. The test then
    // carries on and usually fails at its next wait.
    void choose(const QString& name, const QString& entry)
    {
        QMenu* menu = openMenu(name);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                // Leaves before the FAIL below, which is reached only when no action has exactly
                // the wanted text.
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }
    // Dereferences the lookup result at once, so the id must belong to an existing client.
    // Archived clients can be read this way too.
    Client stored(const QString& id)
    {
        return *runAndWait([id](Repositories& r) { return r.clients().byId(id); });
    }

    ClientManagementScreen* screen = nullptr;
};

TEST_F(ClientManagementScreenTest, ThousandsOfClientsCostNoMoreWidgetsThanThree)
{
    setModules({ModuleKey::clients, ModuleKey::memberships});
    for (const QString& name : {u"Ana"_s, u"Beto"_s, u"Carla"_s})
        addClient({.name = name, .discountBps = 500});
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 3 && subtitle(u"Ana"_s) == u"Sin membresía"_s; }));
    // Lets late objects settle before the baseline count, since a straggler would make the later
    // comparison fail for the wrong reason.
    QTest::qWait(50);
    const qsizetype few = screen->findChildren<QObject*>().size();

    // Names are padded to four digits, Cliente 0000 to Cliente 1999, so text order equals number
    // order and 1999 is last.
    runAndWait([](Repositories& r) {
        for (int i = 0; i < 2000; ++i)
            r.clients().create({.name = u"Cliente %1"_s.arg(i, 4, 10, QLatin1Char('0'))});
    });
    ASSERT_TRUE(waitUntil([&] { return rows() == 2003; }));
    // Waiting for the last row's subtitle shows that membership data has reached the whole list,
    // so the object count is not taken too early.
    ASSERT_TRUE(waitUntil([&] { return subtitle(u"Cliente 1999"_s) == u"Sin membresía"_s; }));
    QTest::qWait(50);
    EXPECT_EQ(screen->findChildren<QObject*>().size(), few) << "no widget, watch or timer per client";
    EXPECT_EQ(names().front(), u"Ana"_s);
    EXPECT_EQ(names().back(), u"Cliente 1999"_s);
}

// Without memberships the subtitle is the phone, or the word Cliente when there is none. Enabling
// the module while the screen is open must change both subtitle and menu without reopening it.
TEST_F(ClientManagementScreenTest, TheMenuAndSubtitleFollowTheMembershipsModule)
{
    addClient({.name = u"Ana"_s, .phone = u"555 123"_s});
    addClient({.name = u"Beto"_s});
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 2; }));
    EXPECT_EQ(names(), (QStringList {u"Ana"_s, u"Beto"_s}));
    EXPECT_EQ(subtitle(u"Ana"_s), u"555 123"_s);
    EXPECT_EQ(subtitle(u"Beto"_s), u"Cliente"_s);
    QMenu* menu = openMenu(u"Ana"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList {u"Precios exclusivos"_s, u"Editar"_s, u"Archivar"_s}));
    // Closes this menu so that the next openMenu cannot pick it up as the visible one.
    QTest::keyClick(menu, Qt::Key_Escape);

    setModules({ModuleKey::clients, ModuleKey::memberships});
    ASSERT_TRUE(waitUntil([&] { return subtitle(u"Ana"_s) == u"Sin membresía"_s; }));
    menu = openMenu(u"Ana"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu),
              (QStringList {u"Vender / renovar plan"_s, u"Precios exclusivos"_s, u"Editar"_s, u"Archivar"_s}));
}

TEST_F(ClientManagementScreenTest, DiscountsShowAsPercentBadges)
{
    struct Case
    {
        QString name;
        std::optional<qint64> bps;
        QString badge;
    };
    // Discounts are hundredths of a percent: 1000 shows as 10, 750 as 7.50 and 1 as 0.01, with
    // decimals dropped for whole percents. Zero is a discount that was set and gets a badge, while
    // an absent one gives an empty text.
    const std::vector<Case> cases {{u"A"_s, 1000, u"-10%"_s}, {u"B"_s, 750, u"-7.50%"_s}, {u"C"_s, 1, u"-0.01%"_s},
                                   {u"D"_s, 0, u"-0%"_s},     {u"E"_s, std::nullopt, QString()}};
    for (const Case& c : cases)
        addClient({.name = c.name, .discountBps = c.bps});
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 5; }));
    for (const Case& c : cases)
        EXPECT_EQ(row(c.name).data(ClientListModel::DiscountRole).toString(), c.badge) << c.name.toStdString();
}

TEST_F(ClientManagementScreenTest, TheDialogReadsTheDiscountWithAPointAndWithinAHundredPercent)
{
    const Client ana = addClient({.name = u"Ana"_s, .discountBps = 1000});
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 1; }));
    struct Case
    {
        QString typed;
        std::optional<qint64> stored;
        bool refused;
    };
    // The cases edit the same client in turn, so their order matters. 12.345 percent is 1234.5
    // hundredths and is stored as 1235; the refused 150 must leave that 1235 in place. A comma
    // reads like a point, and a word that is no number clears the discount.
    for (const Case& c : {Case {u"7.5"_s, 750, false}, Case {u"12.345"_s, 1235, false},
                          Case {u"150"_s, 1235, true}, Case {u"7,5"_s, 750, false},
                          Case {u"siete"_s, std::nullopt, false}}) {
        choose(u"Ana"_s, u"Editar"_s);
        QDialog* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = dialog(screen, u"clientDialog"_s)) != nullptr; }));
        EXPECT_EQ(edit->windowTitle(), u"Editar cliente"_s);
        auto* name = edit->findChild<QLineEdit*>(u"clientNameField"_s);
        ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));
        EXPECT_EQ(name->text(), u"Ana"_s);
        // Three tabs lead from the name to the discount field; the focus check below catches a
        // changed tab order.
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        auto* discount = edit->findChild<QLineEdit*>(u"clientDiscountField"_s);
        ASSERT_EQ(QApplication::focusWidget(), discount);
        discount->selectAll();
        type(c.typed);
        press(Qt::Key_Return);
        if (c.refused) {
            // There is no event to wait for when a dialog should stay open, so a short pause gives
            // it time to close wrongly.
            QTest::qWait(50);
            ASSERT_TRUE(edit->isVisible()) << "an out-of-range discount keeps the dialog open";
            EXPECT_EQ(text(edit, u"clientDiscountErrorLabel"_s), u"El descuento debe estar entre 0 y 100 %."_s);
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return dialog(screen, u"clientDialog"_s) == nullptr; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return stored(ana.id).discountBps == c.stored; })) << c.typed.toStdString();
        }
        EXPECT_EQ(stored(ana.id).discountBps, c.stored) << c.typed.toStdString();
    }
}

TEST_F(ClientManagementScreenTest, NewClientByKeyboardAndArchiveFromTheMenu)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(u"emptyClientsLabel"_s)->isVisible(); }));
    auto* newClient = screen->findChild<QPushButton*>(u"newClientButton"_s);
    // The blank name goes first: its dialog closes like the other but must add no client. The
    // second name and the phone carry outer spaces that must be trimmed before saving.
    for (const QString& name : {u"   "_s, u"  Carla Ruiz "_s}) {
        newClient->setFocus();
        QTest::keyClick(newClient, Qt::Key_Space);
        QDialog* create = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (create = dialog(screen, u"clientDialog"_s)) != nullptr; }));
        EXPECT_EQ(create->windowTitle(), u"Nuevo cliente"_s);
        ASSERT_TRUE(waitUntil([&] { return focusedName() == u"clientNameField"_s; }));
        type(name);
        press(Qt::Key_Tab);
        type(u" 555 "_s);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return dialog(screen, u"clientDialog"_s) == nullptr; }));
    }
    ASSERT_TRUE(waitUntil([&] { return rows() == 1; }));
    // Takes a copy, because archiving empties the list and the id is still needed afterwards.
    const Client carla = screen->model().client(0);
    EXPECT_EQ(std::tuple(carla.name, carla.phone, carla.notes, carla.discountBps),
              std::tuple(u"Carla Ruiz"_s, std::optional(u"555"_s), std::optional<QString>(), std::optional<qint64>()));
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.clients().activeClients(); }).size(), 1u)
        << "a blank name saves nothing";

    choose(u"Carla Ruiz"_s, u"Archivar"_s);
    ASSERT_TRUE(waitUntil([&] { return rows() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(u"emptyClientsLabel"_s)->isVisible(); }));
    // Archiving only marks the client: it leaves the list but can still be read by id.
    EXPECT_TRUE(stored(carla.id).archived);
}

TEST_F(ClientManagementScreenTest, SellingAPlanShowsUntilWhenTheMembershipRuns)
{
    setModules({ModuleKey::clients, ModuleKey::memberships});
    addClient({.name = u"Ana"_s});
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 1; }));
    choose(u"Ana"_s, u"Vender / renovar plan"_s);
    // With no plan to sell, the entry answers with a hint instead of opening an empty dialog.
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Primero crea un plan en Ajustes → Planes de membresía."_s; }));
    EXPECT_EQ(dialog(screen, u"sellPlanDialog"_s), nullptr);

    // Prices are in cents, so 50000 shows as $500.00; the last argument is the length in days.
    // Mensualidad is added second yet is expected as the first option.
    addPlan(u"Visita"_s, 8000, 1);
    addPlan(u"Mensualidad"_s, 50000, 30);
    choose(u"Ana"_s, u"Vender / renovar plan"_s);
    QDialog* plans = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (plans = dialog(screen, u"sellPlanDialog"_s)) != nullptr; }));
    EXPECT_EQ(plans->windowTitle(), u"Plan para Ana"_s);
    const QList<QPushButton*> options = plans->findChildren<QPushButton*>(u"planOption"_s);
    ASSERT_EQ(options.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return options[0]->hasFocus(); }));
    EXPECT_EQ(options[0]->findChildren<QLabel*>()[0]->text(), u"Mensualidad"_s);
    EXPECT_EQ(options[0]->findChildren<QLabel*>()[1]->text(), u"$500.00"_s);
    // Return sells the focused first option, the 30-day plan, which is why the focus is awaited
    // above.
    press(Qt::Key_Return);

    // Ana has no earlier membership, so the 30 days count from today.
    const QString until = QDateTime::currentDateTime().addDays(30).toString(u"dd/MM/yyyy"_s);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Membresía de Ana vigente hasta "_s + until + u"."_s; }))
        << snack().toStdString();
    EXPECT_TRUE(waitUntil([&] { return subtitle(u"Ana"_s) == u"Vigente hasta "_s + until; }));
    EXPECT_EQ(row(u"Ana"_s).data(ClientListModel::SubtitleColourRole).toString(), u"#2E7D32"_s);
}

TEST_F(ClientManagementScreenTest, ExclusivePricesOpenAsAPage)
{
    addClient({.name = u"Ana"_s});
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 1; }));
    choose(u"Ana"_s, u"Precios exclusivos"_s);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ClientPricingScreen*>(navigator->top()) != nullptr; }));
    // The key press below goes to whatever has focus, so the search field must have it first.
    EXPECT_TRUE(waitUntil([&] { return focusedName() == u"pricingSearchField"_s; }));
    press(Qt::Key_Escape);
    // Escape must return to the root page: something is still on top, but nothing is left to pop.
    EXPECT_TRUE(waitUntil([&] { return navigator->top() != nullptr && !navigator->canPop(); }));
}

} // namespace
} // namespace korvel::test
