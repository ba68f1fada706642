/*
 * Checks the membership plans page and the settings entries that lead to it. The first test fills
 * the new-plan dialog by keyboard once per case and compares the stored plans, read through the
 * repository, with the count and values expected so far. The second opens the settings hub and
 * switches modules while it is shown, checking which entries appear and which page each one puts
 * on top of the navigator. Both build on the clients fixture, which signs in the owner with only
 * the clients module on.
 */
#include "clients_screen_fixture.h"
#include "modules/clients/presentation/client_management_screen.h"
#include "modules/clients/presentation/membership_plans_screen.h"
#include "modules/settings/presentation/settings_page.h"
#include "modules/settings/presentation/settings_hub_screen.h"

#include <QLineEdit>
#include <algorithm>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class MembershipPlansScreenTest : public ClientsScreenTest
{
protected:
    void open()
    {
        screen = new MembershipPlansScreen(services);
        show(screen);
    }
    QList<QWidget*> rows() const { return screen->findChildren<QWidget*>(u"planRow"_s); }
    std::vector<Product> plans()
    {
        return runAndWait([](Repositories& r) { return r.memberships().watchPlans(); });
    }

    MembershipPlansScreen* screen = nullptr;
};

TEST_F(MembershipPlansScreenTest, CreatesAPlanOnlyFromANameAPriceAboveZeroAndDays)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(u"emptyPlansLabel"_s) != nullptr; }));
    struct Case
    {
        QString name, price, days;
        /** The price and days of the plan created, or nothing. */
        std::optional<std::pair<qint64, int>> created;
    };
    // The first three cases must create nothing: a price of zero, zero days, and a name of spaces
    // alone. In the others an emptied days field gives 30 days, 30.5 is stored as 30, and 99,50
    // becomes 9950 cents.
    const std::vector<Case> cases {
        {u"Sin precio"_s, u"0"_s, u"30"_s, std::nullopt},
        {u"Cero dias"_s, u"150"_s, u"0"_s, std::nullopt},
        {u"   "_s, u"150"_s, u"30"_s, std::nullopt},
        {u"Mensualidad"_s, u"150"_s, QString(), std::pair(qint64 {15000}, 30)},
        {u"Quincena"_s, u"99,50"_s, u"30.5"_s, std::pair(qint64 {9950}, 30)},
        {u"Visita"_s, u"40"_s, u"1"_s, std::pair(qint64 {4000}, 1)},
    };
    auto* newPlan = screen->findChild<QPushButton*>(u"newPlanButton"_s);
    size_t made = 0;
    for (const Case& c : cases) {
        newPlan->setFocus();
        QTest::keyClick(newPlan, Qt::Key_Space);
        QDialog* create = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (create = dialog(screen, u"newPlanDialog"_s)) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return focusedName() == u"planNameField"_s; }));
        type(c.name);
        press(Qt::Key_Tab);
        type(c.price);
        press(Qt::Key_Tab);
        auto* days = create->findChild<QLineEdit*>(u"planDaysField"_s);
        EXPECT_EQ(days->text(), u"30"_s);
        // The field starts at 30, so its text is selected for the typing to replace it. An empty
        // case needs Backspace, because typing nothing would leave the 30 in place.
        days->selectAll();
        if (c.days.isEmpty())
            press(Qt::Key_Backspace);
        else
            type(c.days);
        press(Qt::Key_Return);
        // The dialog closes for refused entries too, so its closing does not tell the outcome; the
        // number of stored plans does.
        ASSERT_TRUE(waitUntil([&] { return dialog(screen, u"newPlanDialog"_s) == nullptr; }));
        if (c.created) {
            ++made;
            ASSERT_TRUE(waitUntil([&] { return rows().size() == int(made); })) << c.name.toStdString();
        } else {
            // A refused entry adds no row to wait for, so this leaves time for a wrongly created
            // plan to be stored before the count.
            QTest::qWait(50);
        }
        ASSERT_EQ(plans().size(), made) << c.name.toStdString();
        if (c.created) {
            const auto stored = plans();
            // Found by name, since the position of the new plan among the stored ones depends on
            // their order.
            const auto plan = std::find_if(stored.begin(), stored.end(), [&](const Product& p) { return p.name == c.name; });
            ASSERT_NE(plan, stored.end());
            EXPECT_EQ(std::pair(plan->salePriceCents, MembershipRepository::planDurationDays(*plan)), *c.created);
        }
    }
    // By name, each with its length and price.
    const QList<QWidget*> listed = rows();
    // Three of the six cases create a plan, made in the order Mensualidad, Quincena, Visita, which
    // is also their order by name.
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(text(listed[0], u"planNameLabel"_s), u"Mensualidad"_s);
    EXPECT_EQ(text(listed[0], u"planLengthLabel"_s), u"30 días de vigencia"_s);
    EXPECT_EQ(text(listed[0], u"planPriceLabel"_s), u"$150.00"_s);
    EXPECT_EQ(text(listed[2], u"planNameLabel"_s), u"Visita"_s);
    EXPECT_EQ(text(listed[2], u"planLengthLabel"_s), u"1 días de vigencia"_s);
}

TEST_F(MembershipPlansScreenTest, SettingsOpensClientsAndPlansWhileTheirModulesAreOn)
{
    show(new SettingsHubScreen(services));
    // Finds a visible button by its tooltip, or null, so it can serve both as a wait condition and
    // as proof that an entry is absent.
    const auto entry = [&](const QString& title) -> QPushButton* {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->toolTip() == title && button->isVisible())
                return button;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return entry(u"Clientes"_s) != nullptr; }));
    EXPECT_EQ(entry(u"Planes de membresía"_s), nullptr);
    entry(u"Clientes"_s)->click();
    auto* page = qobject_cast<SettingsPage*>(navigator->top());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<ClientManagementScreen*>(), nullptr);
    navigator->pop();

    // The hub is still the page on show after the pop, so the new entry has to appear without the
    // screen being built again.
    setModules({ModuleKey::clients, ModuleKey::memberships});
    ASSERT_TRUE(waitUntil([&] { return entry(u"Planes de membresía"_s) != nullptr; }));
    entry(u"Planes de membresía"_s)->click();
    page = qobject_cast<SettingsPage*>(navigator->top());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<MembershipPlansScreen*>(), nullptr);
}

} // namespace
} // namespace korvel::test
