/*
 * Drives the recharge settings screen through its own widgets and checks the result twice, in the
 * row texts and in the repository. The tests on the screen itself call open() first, because
 * row(), field() and fill() search under the screen it creates. A click only starts a change: the
 * tests then wait for a row count, a row text or a stored value before they compare. The last test
 * takes the other way in, from the settings hub, and needs no open().
 */
#include "../shell_fixture.h"
#include "modules/recharges/presentation/recharge_amount_edit_dialog.h"
#include "modules/recharges/presentation/recharge_amount_row.h"
#include "modules/recharges/presentation/recharge_management_screen.h"
#include "modules/settings/presentation/settings_hub_screen.h"
#include "modules/settings/presentation/settings_page.h"
#include "repositories/recharge_repository.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class RechargeManagementScreenTest : public ShellFixture
{
protected:
    // Waits until the eight amounts of a fresh database are listed, so later row() calls find
    // them. A failed assertion here returns from open() only, and the calling test goes on.
    void open()
    {
        screen = new RechargeManagementScreen(services);
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return rows().size() == 8; }));
    }

    QList<RechargeAmountRow*> rows() const { return screen->findChildren<RechargeAmountRow*>(); }
    // Hidden rows are skipped, since rows() returns them as well. The result is null when no
    // visible row has the amount.
    RechargeAmountRow* row(qint64 amountCents) const
    {
        for (RechargeAmountRow* row : rows()) {
            if (row->amount().amountCents == amountCents && row->isVisible())
                return row;
        }
        return nullptr;
    }
    static QString text(QWidget* row, const QString& name) { return row->findChild<QLabel*>(name)->text(); }

    QLineEdit* field(const QString& name) const { return screen->findChild<QLineEdit*>(name); }
    void fill(const QString& amount, const QString& commission, const QString& rebate)
    {
        field(u"rechargeAmountField"_s)->setText(amount);
        field(u"rechargeCommissionField"_s)->setText(commission);
        field(u"rechargeRebateField"_s)->setText(rebate);
    }

    // Reads through the repository and blocks until the answer is in. Tests index into the result,
    // so they rely on its order: 2000 cents at index 1 and 5000 at index 3.
    std::vector<RechargeAmount> stored()
    {
        return runAndWait([](Repositories& r) { return r.recharges().watchAmounts(); });
    }

    RechargeManagementScreen* screen = nullptr;
};

TEST_F(RechargeManagementScreenTest, ListsEveryAmountWithItsCommissionAndRebate)
{
    open();
    RechargeAmountRow* ten = row(1000);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(text(ten, u"rechargeAmountTitle"_s), u"Recarga $10.00"_s);
    EXPECT_EQ(text(ten, u"rechargeAmountSubtitle"_s), u"Comisión $0.00 · Rebaja de saldo $0.00"_s);
    EXPECT_TRUE(ten->findChild<QCheckBox*>()->isChecked());
    EXPECT_EQ(ten->findChild<QToolButton*>(u"editRechargeAmountButton"_s)->toolTip(), u"Editar comisión y descuento"_s);
}

TEST_F(RechargeManagementScreenTest, AddAmountStoresReadableValuesAndKeepsTheFields)
{
    open();
    // The form opens filled in: 100 here, and the commission of 4 and rebate of 2 that the new row
    // shows below.
    EXPECT_EQ(field(u"rechargeAmountField"_s)->text(), u"100"_s);
    QTest::mouseClick(screen->findChild<BusyButton*>(u"addRechargeAmountButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 9; }));
    EXPECT_EQ(SnackBar::of(screen)->currentMessage(), u"Recarga de $100.00 agregada."_s);
    EXPECT_EQ(text(rows().last(), u"rechargeAmountSubtitle"_s), u"Comisión $4.00 · Rebaja de saldo $2.00"_s);
    EXPECT_EQ(field(u"rechargeCommissionField"_s)->text(), u"4"_s);

    struct Case
    {
        QString amount, commission, rebate;
        bool stored;
    };
    // A zero, unreadable or negative value is refused, while a blank commission or rebate counts
    // as zero, so only the last case is stored. 50 pesos is also among the initial amounts, so the
    // tenth row shows that a repeated amount gets an entry of its own.
    for (const Case& c : {Case {u"0"_s, u"4"_s, u"2"_s, false}, Case {u"abc"_s, u"4"_s, u"2"_s, false},
                          Case {u"50"_s, u"-1"_s, u""_s, false},
                          // A rebate that is no amount is said under its field, never read as 0.
                          Case {u"50"_s, u""_s, u"x"_s, false}, Case {u"50"_s, u""_s, u""_s, true}}) {
        fill(c.amount, c.commission, c.rebate);
        EXPECT_EQ(screen->addAmount(), c.stored) << c.amount.toStdString() << " " << c.commission.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 10; }));
    const RechargeAmount last = stored().back();
    EXPECT_EQ(std::tuple(last.amountCents, last.commissionCents, last.dealerRebateCents),
              std::tuple(qint64 {5000}, qint64 {0}, qint64 {0}));
}

TEST_F(RechargeManagementScreenTest, TheSwitchAndTheEditDialogChangeTheStoredAmount)
{
    open();
    QCheckBox* active = row(2000)->findChild<QCheckBox*>();
    // Aims near the left edge, because a QCheckBox reacts only over its box and label and the
    // centre of a wide one can miss both.
    QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(8, active->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return !stored()[1].active; }));
    // Looks the row up again, so the check does not depend on the old widget outliving the update.
    EXPECT_FALSE(row(2000)->findChild<QCheckBox*>()->isChecked());

    QTest::mouseClick(row(5000)->findChild<QToolButton*>(u"editRechargeAmountButton"_s), Qt::LeftButton);
    // The click returns while the dialog is still open, so the test can drive it directly.
    auto* dialog = screen->findChild<RechargeAmountEditDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Recarga $50.00"_s);
    auto* commission = dialog->findChild<QLineEdit*>(u"editCommissionField"_s);
    auto* rebate = dialog->findChild<QLineEdit*>(u"editRebateField"_s);
    EXPECT_EQ(commission->text(), u"0.00"_s);
    auto* save = dialog->findChild<QPushButton*>(u"saveRechargeAmountButton"_s);
    commission->setText(u"abc"_s);
    save->click();
    EXPECT_TRUE(dialog->isVisible()) << "an unreadable amount does nothing";

    commission->setText(u"3.50"_s);
    rebate->setText(u"1"_s);
    save->click();
    ASSERT_TRUE(waitUntil(
        [&] { return text(row(5000), u"rechargeAmountSubtitle"_s) == u"Comisión $3.50 · Rebaja de saldo $1.00"_s; }));
    // The edit leaves the amount itself and its place in the list unchanged.
    EXPECT_EQ(stored()[3].amountCents, 5000);
}

TEST_F(RechargeManagementScreenTest, TheSettingsEntryShowsOnlyWithTheModuleAndOpensTheScreen)
{
    signIn(u"local-admin"_s);
    show(new SettingsHubScreen(services));
    // Searched afresh on each call, because the button appears only once the module is active;
    // null means no visible entry.
    const auto entry = [&]() -> QPushButton* {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->toolTip() == u"Recargas"_s && button->isVisible())
                return button;
        }
        return nullptr;
    };
    EXPECT_EQ(entry(), nullptr);
    setModules({ModuleKey::recharges});
    ASSERT_TRUE(waitUntil([&] { return entry() != nullptr; }));
    entry()->click();
    auto* page = qobject_cast<SettingsPage*>(navigator->top());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<RechargeManagementScreen*>(), nullptr);
}

} // namespace
} // namespace korvel::test
