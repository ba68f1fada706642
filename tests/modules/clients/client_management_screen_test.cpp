#include "clients_screen_fixture.h"
#include "modules/clients/presentation/client_management_screen.h"
#include "modules/clients/presentation/client_pricing_screen.h"
#include "modules/clients/presentation/client_tile.h"
#include "support/widget_lookup.h"

#include <QLineEdit>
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
    QList<ClientTile*> tiles() const { return screen->findChildren<ClientTile*>(); }
    ClientTile* tile(const QString& name) const
    {
        for (ClientTile* tile : tiles()) {
            if (tile->client().name == name)
                return tile;
        }
        return nullptr;
    }
    /** Opens the row's menu with the keyboard and answers its entries. */
    QMenu* openMenu(ClientTile* row)
    {
        return openMenuWithKey(row->findChild<QPushButton*>(u"clientMenuButton"_s), Qt::Key_Space, row,
                               u"clientMenu"_s);
    }
    static QStringList entries(QMenu* menu) { return menuEntries(menu); }
    void choose(ClientTile* row, const QString& entry)
    {
        QMenu* menu = openMenu(row);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }
    Client stored(const QString& id)
    {
        return *runAndWait([id](Repositories& r) { return r.clients().byId(id); });
    }

    ClientManagementScreen* screen = nullptr;
};

TEST_F(ClientManagementScreenTest, TheMenuAndSubtitleFollowTheMembershipsModule)
{
    addClient({.name = u"Ana"_s, .phone = u"555 123"_s});
    addClient({.name = u"Beto"_s});
    open();
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 2; }));
    EXPECT_EQ(tiles()[0]->client().name, u"Ana"_s);
    EXPECT_EQ(text(tile(u"Ana"_s), u"clientSubtitleLabel"_s), u"555 123"_s);
    EXPECT_EQ(text(tile(u"Beto"_s), u"clientSubtitleLabel"_s), u"Cliente"_s);
    QMenu* menu = openMenu(tile(u"Ana"_s));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList {u"Precios exclusivos"_s, u"Editar"_s, u"Archivar"_s}));
    QTest::keyClick(menu, Qt::Key_Escape);

    setModules({ModuleKey::clients, ModuleKey::memberships});
    ASSERT_TRUE(waitUntil([&] { return text(tile(u"Ana"_s), u"clientSubtitleLabel"_s) == u"Sin membresía"_s; }));
    menu = openMenu(tile(u"Ana"_s));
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
    const std::vector<Case> cases {{u"A"_s, 1000, u"-10%"_s}, {u"B"_s, 750, u"-7.50%"_s}, {u"C"_s, 1, u"-0.01%"_s},
                                   {u"D"_s, 0, u"-0%"_s},     {u"E"_s, std::nullopt, QString()}};
    for (const Case& c : cases)
        addClient({.name = c.name, .discountBps = c.bps});
    open();
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 5; }));
    for (const Case& c : cases) {
        auto* badge = tile(c.name)->findChild<QLabel*>(u"clientDiscountLabel"_s);
        EXPECT_EQ(badge->isVisible(), !c.badge.isEmpty()) << c.name.toStdString();
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(badge->text(), c.badge);
        }
    }
}

TEST_F(ClientManagementScreenTest, TheDialogReadsTheDiscountWithAPointAndWithinAHundredPercent)
{
    const Client ana = addClient({.name = u"Ana"_s, .discountBps = 1000});
    open();
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }));
    struct Case
    {
        QString typed;
        std::optional<qint64> stored;
        bool refused;
    };
    for (const Case& c : {Case {u"7.5"_s, 750, false}, Case {u"12.345"_s, 1235, false},
                          Case {u"150"_s, 1235, true}, Case {u"7,5"_s, std::nullopt, false}}) {
        choose(tiles().front(), u"Editar"_s);
        QDialog* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = dialog(screen, u"clientDialog"_s)) != nullptr; }));
        EXPECT_EQ(edit->windowTitle(), u"Editar cliente"_s);
        auto* name = edit->findChild<QLineEdit*>(u"clientNameField"_s);
        ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));
        EXPECT_EQ(name->text(), u"Ana"_s);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        auto* discount = edit->findChild<QLineEdit*>(u"clientDiscountField"_s);
        ASSERT_EQ(QApplication::focusWidget(), discount);
        discount->selectAll();
        type(c.typed);
        press(Qt::Key_Return);
        if (c.refused) {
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
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }));
    const Client carla = tiles().front()->client();
    EXPECT_EQ(std::tuple(carla.name, carla.phone, carla.notes, carla.discountBps),
              std::tuple(u"Carla Ruiz"_s, std::optional(u"555"_s), std::optional<QString>(), std::optional<qint64>()));
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.clients().activeClients(); }).size(), 1u)
        << "a blank name saves nothing";

    choose(tiles().front(), u"Archivar"_s);
    ASSERT_TRUE(waitUntil([&] { return tiles().isEmpty(); }));
    EXPECT_TRUE(stored(carla.id).archived);
}

TEST_F(ClientManagementScreenTest, SellingAPlanShowsUntilWhenTheMembershipRuns)
{
    setModules({ModuleKey::clients, ModuleKey::memberships});
    addClient({.name = u"Ana"_s});
    open();
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }));
    choose(tiles().front(), u"Vender / renovar plan"_s);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Primero crea un plan en Ajustes → Planes de membresía."_s; }));
    EXPECT_EQ(dialog(screen, u"sellPlanDialog"_s), nullptr);

    addPlan(u"Visita"_s, 8000, 1);
    addPlan(u"Mensualidad"_s, 50000, 30);
    choose(tiles().front(), u"Vender / renovar plan"_s);
    QDialog* plans = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (plans = dialog(screen, u"sellPlanDialog"_s)) != nullptr; }));
    EXPECT_EQ(plans->windowTitle(), u"Plan para Ana"_s);
    const QList<QPushButton*> options = plans->findChildren<QPushButton*>(u"planOption"_s);
    ASSERT_EQ(options.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return options[0]->hasFocus(); }));
    EXPECT_EQ(options[0]->findChildren<QLabel*>()[0]->text(), u"Mensualidad"_s);
    EXPECT_EQ(options[0]->findChildren<QLabel*>()[1]->text(), u"$500.00"_s);
    press(Qt::Key_Return);

    const QString until = QDateTime::currentDateTime().addDays(30).toString(u"dd/MM/yyyy"_s);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Membresía de Ana vigente hasta "_s + until + u"."_s; }))
        << snack().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return text(tiles().front(), u"clientSubtitleLabel"_s) == u"Vigente hasta "_s + until; }));
}

TEST_F(ClientManagementScreenTest, ExclusivePricesOpenAsAPage)
{
    addClient({.name = u"Ana"_s});
    open();
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }));
    choose(tiles().front(), u"Precios exclusivos"_s);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ClientPricingScreen*>(navigator->top()) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return focusedName() == u"pricingSearchField"_s; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return navigator->top() != nullptr && !navigator->canPop(); }));
}

} // namespace
} // namespace korvel::test
