/*
 * Tests the movement history screen with two audit entries, a sale of today and a price change
 * three days old, so that each filter has something to keep and something to drop. The fixture's
 * constructor writes them before any screen exists; open() then shows the screen and waits for
 * today's single line. The tests change the date, cashier or search filter and watch listed()
 * settle on the expected count. The last one also counts the statements sent to the database, to
 * check that typing is held back until a pause.
 */
#include "../shell_fixture.h"
#include "modules/management/presentation/movement_history_screen.h"
#include "modules/management/presentation/movement_list_model.h"
#include "repositories/audit_log_repository.h"
#include "services/worker_probes.h"
#include "shared/widgets/async_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class MovementHistoryScreenTest : public ShellFixture
{
protected:
    MovementHistoryScreenTest()
    {
        // Today: a sale by the owner; three days ago: a price change by the manager.
        runAndWait([](Repositories& r) {
            // The new value of a sale is its total in cents, so 12550 is what the list later shows
            // as $125.50.
            AuditEntry sale;
            sale.newValue = u"12550"_s;
            sale.reason = u"Venta F-1"_s;
            sale.userId = u"local-admin"_s;
            r.auditLog().record(u"sale-1"_s, u"sale"_s, sale);
            AuditEntry price;
            price.fieldName = u"salePriceCents"_s;
            price.oldValue = u"1200"_s;
            price.newValue = u"1500"_s;
            price.userId = u"manager-1"_s;
            r.auditLog().record(u"p-1"_s, u"product"_s, price);
        });
        // Both entries are recorded as of now, so the product's entry is moved back afterwards by
        // 3 * 86400 = 259200 seconds, which puts it outside today.
        executeAndWait(u"UPDATE audit_logs SET created_at = created_at - 3 * 86400 WHERE entity_type = 'product'"_s);
    }

    void open()
    {
        screen = new MovementHistoryScreen(services);
        show(screen);
        // One line means that the default filter has been applied: the sale is in and the older
        // price change is out.
        ASSERT_TRUE(waitUntil([&] { return listed() == 1; }));
    }

    // Returns the settled number of lines, or -1 while loading, so a wait cannot be satisfied by
    // rows left over from the previous filter. The visible empty label counts as 0, whatever the
    // model still holds.
    int listed() const
    {
        const auto* view = screen->findChild<AsyncView*>();
        if (view->isLoading())
            return -1;
        auto* empty = screen->findChild<QLabel*>(u"movementsEmptyLabel"_s);
        return empty->isVisible() ? 0 : list()->model()->rowCount();
    }

    QListView* list() const { return screen->findChild<QListView*>(u"movementsListView"_s); }

    QString chip(const QString& name) const { return screen->findChild<QPushButton*>(name)->text(); }

    // Null until open() has run; the helpers above use it unchecked.
    MovementHistoryScreen* screen = nullptr;
};

TEST_F(MovementHistoryScreenTest, OpensOnTodayAndClearingTheDateListsEverything)
{
    open();
    EXPECT_EQ(chip(u"movementDayChip"_s), QDate::currentDate().toString(u"dd/MM/yyyy"_s));
    EXPECT_EQ(chip(u"movementRangeChip"_s), u"Rango de fechas"_s);
    auto* clear = screen->findChild<QToolButton*>(u"clearMovementRangeButton"_s);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(list()->model()->index(0, 0).data(MovementListModel::AmountRole).toString(), u"$125.50"_s);
    EXPECT_TRUE(screen->findChild<QLineEdit*>(u"movementsSearchLineEdit"_s)->hasFocus());

    clear->click();
    EXPECT_TRUE(waitUntil([&] { return listed() == 2; }));
    EXPECT_EQ(chip(u"movementDayChip"_s), u"Un día"_s);
    EXPECT_EQ(chip(u"movementRangeChip"_s), u"Rango de fechas"_s);
    EXPECT_FALSE(clear->isVisible());

    // Four days back to today takes in the entry of three days ago, so both lines stay. The range
    // then appears on its own chip and the day chip returns to its neutral text.
    screen->setRange(MovementHistoryScreen::DayRange {QDate::currentDate().addDays(-4), QDate::currentDate()});
    EXPECT_TRUE(waitUntil([&] { return listed() == 2; }));
    EXPECT_EQ(chip(u"movementDayChip"_s), u"Un día"_s);
    EXPECT_TRUE(chip(u"movementRangeChip"_s).contains(u" – "_s));
}

TEST_F(MovementHistoryScreenTest, CashierWhoDidNothingTodayGivesTheEmptyText)
{
    open();
    auto* cashier = screen->findChild<QComboBox*>(u"movementCashierComboBox"_s);
    // The cashiers arrive after the screen has opened. findData() gives -1 for a missing entry,
    // and asking for more than 0 also rules out the first position.
    ASSERT_TRUE(waitUntil([&] { return cashier->findData(u"manager-1"_s) > 0; }));
    cashier->setFocus();
    cashier->setCurrentIndex(cashier->findData(u"manager-1"_s));
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user, so the test emits it itself.
    Q_EMIT cashier->activated(cashier->currentIndex());
    EXPECT_TRUE(waitUntil([&] { return listed() == 0; }));
    EXPECT_EQ(screen->findChild<QLabel*>(u"movementsEmptyLabel"_s)->text(), u"Sin movimientos para este filtro."_s);

    screen->findChild<QToolButton*>(u"clearMovementRangeButton"_s)->click();
    // Clearing the date keeps the cashier filter: only the manager's line appears, not both.
    EXPECT_TRUE(waitUntil([&] { return listed() == 1; })) << "the manager's older price change";
}

TEST_F(MovementHistoryScreenTest, SearchTextIsAParameterNotSql)
{
    open();
    screen->findChild<QToolButton*>(u"clearMovementRangeButton"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return listed() == 2; }));
    // Were this text pasted into the statement, its OR would match every line and leave 2 listed.
    // As a bound value it is merely a text that nothing contains, so 0 is right.
    QTest::keyClicks(screen->findChild<QLineEdit*>(u"movementsSearchLineEdit"_s), u"F-1' OR '1'='1"_s);
    EXPECT_TRUE(waitUntil([&] { return listed() == 0; }));
    auto* search = screen->findChild<QLineEdit*>(u"movementsSearchLineEdit"_s);
    search->setText(u"Venta F_1"_s); // "_" stays a wildcard
    // The underscore stands for any one character, here the hyphen of F-1, so the sale is found.
    EXPECT_TRUE(waitUntil([&] { return listed() == 1; }));
}

TEST_F(MovementHistoryScreenTest, ABurstOfKeysRunsOneSearchOnTheWorkerAfterThePause)
{
    open();
    screen->findChild<QToolButton*>(u"clearMovementRangeButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return listed() == 2; }));
    EXPECT_TRUE(list()->viewport()->findChildren<QWidget*>().isEmpty()) << "lines are painted, not built";
    auto* search = screen->findChild<QLineEdit*>(u"movementsSearchLineEdit"_s);
    auto* pause = screen->findChild<QTimer*>(u"searchPauseTimer"_s);
    ASSERT_NE(pause, nullptr);

    // The reads of the history: within dates, and of its search index over the whole history.
    StatementProbe searches(services, {"FROM audit_logs", "audit_search MATCH"});
    // What one search for the text reads: the text set at once is one change of the field.
    search->setText(u"Venta F-1"_s);
    // Waiting for the timer to be idle as well makes sure that no further search is still due when
    // the count is taken.
    ASSERT_TRUE(waitUntil([&] { return listed() == 1 && !pause->isActive(); }));
    // One search may take more than one statement, so its cost is measured here and not assumed to
    // be 1.
    const int oneSearch = searches.count();
    ASSERT_GE(oneSearch, 1);
    search->clear();
    // Clearing the field runs a search too; it has to finish before the next count is taken, or it
    // would be charged to the typing.
    ASSERT_TRUE(waitUntil([&] { return listed() == 2; }));

    const int beforeKeys = searches.count();
    // Nine key presses, each changing the text; searching on every one would cost about nine times
    // the measured amount.
    QTest::keyClicks(search, u"Venta F-1"_s);
    EXPECT_TRUE(pause->isActive());
    EXPECT_EQ(searches.count(), beforeKeys) << "no key sends a search while typing goes on";
    ASSERT_TRUE(waitUntil([&] { return listed() == 1; }));
    EXPECT_EQ(searches.count() - beforeKeys, oneSearch) << "the burst ran the last text's search only";
    // The history must be read on the worker thread only, so that a slow search cannot freeze the
    // window.
    EXPECT_EQ(searches.onWindowThread(), 0);
}

} // namespace
} // namespace korvel::test
