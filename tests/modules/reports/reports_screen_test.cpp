// The reports screen offscreen: the tabs that follow "Reportes avanzados", the range and its headings,
// the export, the cached answers, and the two detailed tabs.
#include "modules/reports/presentation/range_reports_tab.h"
#include "modules/reports/presentation/report_refresh.h"
#include "modules/reports/presentation/reports_screen.h"
#include "modules/reports/presentation/stale_products_tab.h"
#include "modules/reports/presentation/weekday_sales_tab.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/app_services_fixture.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/worker_probes.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/snack_bar.h"
#include "support/keyboard.h"
#include "support/statement_counter.h"
#include "support/statement_hook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>

using namespace korvel;
using namespace korvel::test;

namespace {

// Each test calls show() itself, so that it can first switch the module and write products or
// sales. Members of this class are destroyed before those of the base fixture, so the window and
// the screen in it go before the services they use.
class ReportsScreenTest : public AppServicesFixture
{
protected:
    void SetUp() override
    {
        // The sales written below carry this user's id. The current user arrives some time after
        // the write, hence the wait that follows.
        runAndWait([](Repositories& r) { r.users().ensureDefaultUser(); });
        ASSERT_TRUE(waitUntil([&] { return services.currentUser().currentUser().has_value(); }));
    }

    // Writes the whole module list, so switching this one also drops any other. The wait covers
    // the profile state only; a screen already open may change its tabs a moment later, so tests
    // with an open screen wait for tabNames() too.
    void setDetailedReports(bool on)
    {
        executeAndWait(QStringLiteral("INSERT INTO business_profiles (id, active_modules) VALUES ('local', '%1')"
                                      " ON CONFLICT(id) DO UPDATE SET active_modules = excluded.active_modules")
                           .arg(on ? QStringLiteral("[\"detailedReports\"]") : QStringLiteral("[]")));
        ASSERT_TRUE(
            waitUntil([&] { return services.businessProfile().moduleActive(ModuleKey::detailedReports) == on; }));
    }

    // Call it once per test, after the writes that the first read should see. Exports are sent to
    // the temporary folder before anything can be clicked, so no test writes to the user's own
    // documents.
    void show()
    {
        screen = new ReportsScreen(services);
        screen->setDocumentsFolder(documents.path());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(screen);
        window.resize(1100, 900);
        window.show();
    }

    QStringList tabNames() const
    {
        QStringList names;
        for (int i = 0; i < screen->tabs()->count(); ++i)
            names << screen->tabs()->tabText(i);
        return names;
    }

    // Searches the whole window, including tabs that are not in front, and returns null when
    // nothing has the name.
    template <typename Widget = QWidget> Widget* find(const QString& name) { return window.findChild<Widget*>(name); }

    QString text(const QString& labelName)
    {
        QLabel* label = find<QLabel>(labelName);
        return label ? label->text() : QString();
    }

    /** A widget of what @p viewName shows now (a replaced content lingers until deleted, so look only here). */
    template <typename Widget> Widget* shown(const QString& viewName, const QString& childName)
    {
        auto* view = find<AsyncView>(viewName);
        return view && view->content() ? view->content()->findChild<Widget*>(childName) : nullptr;
    }

    // Empty while the view is loading, because it has no content then. Tests can therefore poll
    // this text through a reload without a null check.
    QString profitText(const QString& labelName)
    {
        auto* label = shown<QLabel>(QStringLiteral("profitView"), labelName);
        return label ? label->text() : QString();
    }

    // A view that does not exist yet counts as not loaded, so a wait on it goes on instead of
    // passing too early.
    bool loaded(const QString& viewName)
    {
        auto* view = find<AsyncView>(viewName);
        return view && !view->isLoading();
    }

    // Id and name are placed straight into the SQL text, so neither may hold an apostrophe. The id
    // also forms the internal code, and the price is the same for every product.
    void addProduct(const QString& id, const QString& name)
    {
        executeAndWait(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES"
                                      " ('%1', 'I-%1', '%2', 1000)")
                           .arg(id, name));
    }

    // The subtotal covers the whole line but the cost is per unit: quantity 2, subtotal 3000 and
    // cost 1000 give a profit of 3000 - 2 × 1000 = 1000 cents. Without a cost the line still
    // counts as revenue, but not in the profit.
    void sell(const QString& productId, const QDateTime& when, double quantity, qint64 subtotal,
              std::optional<qint64> cost = std::nullopt)
    {
        runAndWait(saleWrite(productId, when, quantity, subtotal, cost));
    }

    /** The write of a sale, for the worker (sell() waits for it). */
    std::function<void(Repositories&)> saleWrite(const QString& productId, const QDateTime& when, double quantity,
                                                 qint64 subtotal, std::optional<qint64> cost = std::nullopt)
    {
        // The number is taken when the write is built, not when it runs, so the counter is touched
        // on the test's thread only. The returned function holds copies and can run later on the
        // worker.
        const int n = ++sales;
        const QString user = UserRepository::DefaultUserId.toString();
        return [=](Repositories& r) {
            SqlConnection& db = r.database().connection();
            db.execute(QStringLiteral("INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents,"
                                      " total_cents, payment_type, created_at) VALUES (?, ?, 'r-1', ?, 'KV', ?, ?,"
                                      " 'cash', ?)"),
                       {QStringLiteral("s-%1").arg(n), QStringLiteral("V%1").arg(n), user, subtotal, subtotal, when});
            // The unit price stays 0, and the report still shows $30.00 for a subtotal of 3000:
            // its revenue comes from the subtotals.
            db.execute(
                QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot,"
                               " quantity, unit_price_cents, subtotal_cents, cost_price_cents_snapshot)"
                               " VALUES (?, ?, ?, 'x', ?, 0, ?, ?)"),
                {QStringLiteral("i-%1").arg(n), QStringLiteral("s-%1").arg(n), productId, quantity, subtotal, cost});
        };
    }

    /** Answers the next confirmation dialog with its confirming button (or cancels it). */
    void answerNextConfirmation(bool confirm)
    {
        // Call this before the click that opens the dialog, because that click does not return
        // until the dialog is closed. The timer keeps running in the dialog's event loop, looks
        // for it every 10 ms and removes itself once it has answered.
        auto* timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, confirm] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == u"confirmDialog" && widget->isVisible()) {
                    // Saved before the button is clicked, since the dialog may be gone by the time
                    // the test compares its title.
                    confirmationTitle() = widget->windowTitle();
                    widget
                        ->findChild<QPushButton*>(confirm ? QStringLiteral("confirmButton")
                                                          : QStringLiteral("cancelButton"))
                        ->click();
                    timer->deleteLater();
                    return;
                }
            }
        });
        timer->start(10);
    }

    // Static so that the timer's handler can write it without holding the fixture. The text stays
    // until another dialog is answered.
    static QString& confirmationTitle()
    {
        static QString title;
        return title;
    }

    // True only for a finished read that found nothing. A view still loading gives false, so a
    // wait cannot take "not read yet" for "no products".
    bool staleListIsEmpty()
    {
        auto* view = find<AsyncView>(QStringLiteral("staleProductsView"));
        return view && !view->isLoading() && view->content()
            && view->content()->findChild<QLabel*>(QStringLiteral("emptyListLabel")) != nullptr;
    }

    // Looks only in the content shown now, so the labels of a replaced ranking are not counted.
    // The list is empty while no chart is open.
    QList<QLabel*> weekdayValues()
    {
        auto* view = find<AsyncView>(QStringLiteral("weekdayRankingView"));
        return view && view->content() ? view->content()->findChildren<QLabel*>(QStringLiteral("weekdayValueLabel"))
                                       : QList<QLabel*>();
    }

    QString snack() { return SnackBar::of(screen)->currentMessage(); }

    /** The till rests: the tab @p tabName re-reads what changed since it last read, as it would after a pause. */
    void tillQuiet(const QString& tabName)
    {
        // The timer runs only while a change is waiting, so a test must have written something
        // that the tab has noticed before it calls this.
        auto* quiet = find<QWidget>(tabName)->findChild<QTimer*>(QStringLiteral("reportQuietTimer"));
        ASSERT_TRUE(quiet->isActive()) << "a change is waiting for the till to rest";
        // start(0) also sets the interval to 0. Without the handler below, each later change would
        // be read at once instead of after a pause.
        quiet->start(0);
        // Only this once: later changes wait for the till to rest again.
        QObject::connect(
            quiet, &QTimer::timeout, quiet, [quiet] { quiet->setInterval(ReportRefresh::QuietMilliseconds); },
            Qt::SingleShotConnection);
    }

    TempFolder documents;
    QWidget window;
    // Null until show(); afterwards the window owns it through the layout.
    ReportsScreen* screen = nullptr;
    // Numbers the ids and folios of the sales, so that no two in one test clash.
    int sales = 0;
};

TEST_F(ReportsScreenTest, TabsFollowTheDetailedReportsModuleWhileOpen)
{
    show();
    EXPECT_EQ(tabNames(), (QStringList {QStringLiteral("Corte general"), QStringLiteral("Historial de cortes")}));
    setDetailedReports(true);
    const QStringList all {QStringLiteral("Reportes"), QStringLiteral("Corte general"),
                           QStringLiteral("Historial de cortes"), QStringLiteral("Sin movimiento"),
                           QStringLiteral("Por día de semana")};
    // The tabs follow the stored module some time after setDetailedReports() returns, so the names
    // are awaited. The three extra tabs go around and behind the two basic ones, which fixes the
    // indexes used elsewhere: 0 for the range reports, 3 and 4 for the detailed ones.
    ASSERT_TRUE(waitUntil([&] { return tabNames() == all; })) << tabNames().join(u',').toStdString();
    setDetailedReports(false);
    ASSERT_TRUE(waitUntil([&] { return tabNames().size() == 2; }));
    EXPECT_EQ(tabNames().front(), QStringLiteral("Corte general"));
}

TEST_F(ReportsScreenTest, DefaultRangeIsTheLastThirtyDaysAndAPresetShowsItsDates)
{
    setDetailedReports(true);
    show();
    // No wait is needed: the module was on before the screen was built, so it starts with its five
    // tabs.
    EXPECT_EQ(tabNames().size(), 5);
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("profitView")); }));
    EXPECT_EQ(text(QStringLiteral("profitNoteLabel")),
              QStringLiteral("Ingresos menos costo de lo vendido en el rango. Últimos 30 días."));
    EXPECT_EQ(text(QStringLiteral("topProductsTitleLabel")),
              QStringLiteral("Productos más vendidos (últimos 30 días)"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("lastThirtyDaysChip"))->isChecked());
    // Revenue 0: no margin.
    EXPECT_EQ(profitText(QStringLiteral("marginValueLabel")), QStringLiteral("—"));

    find<QPushButton>(QStringLiteral("lastSevenDaysChip"))->click();
    const QDate today = QDate::currentDate();
    // Seven days counting today start six days back.
    const QString dates = today.addDays(-6).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" – ")
        + today.toString(QStringLiteral("dd/MM/yyyy"));
    // The heading is checked without a wait, because it changes with the click and not with the
    // arrival of the figures.
    EXPECT_EQ(text(QStringLiteral("cashiersTitleLabel")), QStringLiteral("Desempeño por cajero (") + dates + u')');
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("lastThirtyDaysChip"))->isChecked());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("customRangeChip"))->text(), QStringLiteral("Cambiar rango"));
}

TEST_F(ReportsScreenTest, ARangeComesBackFromTheCacheUntilASaleChangesIt)
{
    setDetailedReports(true);
    addProduct(QStringLiteral("p"), QStringLiteral("Pan"));
    // A minute ago lies inside both the 7-day and the 30-day range, even if the test runs just
    // after midnight and the sale falls on yesterday.
    sell(QStringLiteral("p"), QDateTime::currentDateTime().addSecs(-60), 2, 3000, 1000);
    show();
    ASSERT_TRUE(
        waitUntil([&] { return loaded(QStringLiteral("profitView")) && loaded(QStringLiteral("topProductsView")); }));
    EXPECT_EQ(profitText(QStringLiteral("revenueValueLabel")), QStringLiteral("$30.00"));
    // Revenue 3000 less two units at 1000 leaves 1000 cents, and 1000 / 3000 gives the margin of
    // 33.3%.
    EXPECT_EQ(profitText(QStringLiteral("profitValueLabel")), QStringLiteral("$10.00"));
    EXPECT_EQ(profitText(QStringLiteral("marginValueLabel")), QStringLiteral("33.3%"));
    QLabel* detail = shown<QLabel>(QStringLiteral("topProductsView"), QStringLiteral("rowDetailLabel"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("2 vendidos"));

    // A sale made while the range is on screen shows without choosing the range again, once the till rests.
    sell(QStringLiteral("p"), QDateTime::currentDateTime().addSecs(-30), 1, 5000);
    tillQuiet(QStringLiteral("rangeReportsTab"));
    ASSERT_TRUE(waitUntil([&] { return profitText(QStringLiteral("revenueValueLabel")) == u"$80.00"; }));
    // The second sale has no cost, so it raises the revenue from $30.00 to $80.00 but is reported
    // as left out of the profit.
    EXPECT_EQ(profitText(QStringLiteral("costWarningLabel")),
              QStringLiteral("1 renglón(es) vendidos sin costo capturado — no se contaron en la ganancia."));

    auto* tab = find<RangeReportsTab>(QStringLiteral("rangeReportsTab"));
    // Another range has an answer of its own, so this one has to be awaited.
    tab->setRange(ReportRange::lastDays(7, QDate::currentDate()));
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("profitView")); }));
    EXPECT_EQ(profitText(QStringLiteral("revenueValueLabel")), QStringLiteral("$80.00"));
    // Nothing written since: the default range's answer comes back at once.
    tab->setRange(ReportRange());
    // Checked with no wait on purpose: a fresh read would leave the view loading at this point, so
    // only a kept answer can pass.
    EXPECT_TRUE(loaded(QStringLiteral("profitView")));
    EXPECT_EQ(profitText(QStringLiteral("revenueValueLabel")), QStringLiteral("$80.00"));
}

TEST_F(ReportsScreenTest, ANewRangeShowsItsProgressUnderEachTitleUntilItsThreePartsArrive)
{
    setDetailedReports(true);
    // Ten products make the best-seller list tall enough for the height check below to tell a
    // collapsed view from a full one.
    for (int i = 0; i < 10; ++i) {
        addProduct(QStringLiteral("p%1").arg(i), QStringLiteral("Producto %1").arg(i));
        sell(QStringLiteral("p%1").arg(i), QDateTime::currentDateTime().addSecs(-60 - i), 1, 1000 + i, 500);
    }
    show();
    const QStringList parts {QStringLiteral("profitView"), QStringLiteral("topProductsView"),
                             QStringLiteral("cashiersView")};
    const auto allLoaded
        = [&] { return std::ranges::all_of(parts, [&](const QString& name) { return loaded(name); }); };
    ASSERT_TRUE(waitUntil(allLoaded));
    auto* progress = find<QLabel>(QStringLiteral("rangeProgressLabel"));
    EXPECT_TRUE(progress->isHidden());
    auto* top = find<AsyncView>(QStringLiteral("topProductsView"));
    // Measured while the list is still shown, as its content is dropped as soon as the new range
    // is chosen.
    const int listHeight = top->height();

    {
        // The new range's reads wait behind a long one.
        WorkerHold busy(services);
        // With the reads held back, the loading state stays for as long as this block lasts, so it
        // can be inspected without a race. Leaving the block lets them run.
        find<RangeReportsTab>(QStringLiteral("rangeReportsTab"))
            ->setRange(ReportRange::lastDays(7, QDate::currentDate()));
        QApplication::processEvents();
        for (const QString& name : parts) {
            auto* view = find<AsyncView>(name);
            EXPECT_TRUE(view->isLoading()) << name.toStdString();
            EXPECT_EQ(view->content(), nullptr) << name.toStdString() << ": the old figures are gone";
        }
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->text(), QStringLiteral("Calculando el reporte del rango: 0 de 3 partes listas."));
        // The layout shrinks only as events are handled, so the height is awaited rather than read
        // once.
        ASSERT_TRUE(waitUntil([&] { return top->height() < listHeight / 2; }))
            << "the progress shows under the title, not below the room of the old list";
    }
    ASSERT_TRUE(waitUntil(allLoaded));
    EXPECT_TRUE(progress->isHidden());
}

TEST_F(ReportsScreenTest, ASaleMadeWhileTheTabIsHiddenShowsWhenItComesBackAndInTheExport)
{
    setDetailedReports(true);
    addProduct(QStringLiteral("p"), QStringLiteral("Pan"));
    // The shell builds the screen at start-up, before the first sale of the day.
    show();
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("profitView")); }));
    EXPECT_EQ(profitText(QStringLiteral("revenueValueLabel")), QStringLiteral("$0.00"));
    // Hiding the window hides the tab too, so the sale below is made while nobody is looking at
    // the range.
    window.hide();

    sell(QStringLiteral("p"), QDateTime::currentDateTime().addSecs(-30), 1, 12950, 9000);
    window.show();
    // No tillQuiet() here: coming back into view is enough for the tab to read what changed.
    ASSERT_TRUE(waitUntil([&] { return profitText(QStringLiteral("revenueValueLabel")) == u"$129.50"; }));
    // The profit can arrive before the other two parts, and the export does nothing until all of
    // them are loaded.
    ASSERT_TRUE(
        waitUntil([&] { return loaded(QStringLiteral("topProductsView")) && loaded(QStringLiteral("cashiersView")); }));

    find<QPushButton>(QStringLiteral("exportCsvButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    const QDir reports(documents.path() + QStringLiteral("/Korvel POS Reportes"));
    const QStringList files = reports.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile csv(reports.filePath(files[0]));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Revenue, cost and profit of the single sale: 12950 - 9000 = 3950 cents.
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("129.50,90.00,39.50")));
}

TEST_F(ReportsScreenTest, SalesWhileTheRangeShowsMarkItOutOfDateAndItIsReadOnceTheTillRests)
{
    setDetailedReports(true);
    addProduct(QStringLiteral("p"), QStringLiteral("Pan"));
    // One probe at a time, on every connection: the statements of the products without sales, then the
    // range's best sellers.
    const auto count = [&](const char* fragment) { return std::make_shared<StatementProbe>(services, std::initializer_list<const char*> {fragment}); };
    const auto release = [](std::shared_ptr<StatementProbe>& probe) { probe.reset(); };
    // This fragment picks out the query of the products without sales, so the count shows whether
    // that hidden tab has read anything.
    std::shared_ptr<StatementProbe> stale = count("SELECT p.id, p.name, coalesce(");
    show();
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("profitView")) && loaded(QStringLiteral("topProductsView")); }));
    // Leaves time for an unwanted read to start; without the pause a count of zero would prove
    // little.
    QTest::qWait(50);
    EXPECT_EQ(stale->count(), 0) << "a tab not shown reads nothing";
    release(stale);

    // Created only after the first load, so that load is not counted and the single read expected
    // later is the one after the sales.
    std::shared_ptr<StatementProbe> ranges = count("t.quantity, t.revenue");
    for (int i = 1; i <= 3; ++i)
        sell(QStringLiteral("p"), QDateTime::currentDateTime().addSecs(-30), 1, 1000 * i);
    QTest::qWait(100);
    // The sales are stored and noticed, but the read waits: the tab only announces that its
    // figures are out of date.
    EXPECT_EQ(ranges->count(), 0) << "no report runs in the way of the next sale";
    auto* progress = find<QLabel>(QStringLiteral("rangeProgressLabel"));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->text(),
              QStringLiteral("Hubo cambios desde este cálculo: el reporte se actualiza cuando la caja esté libre."));

    tillQuiet(QStringLiteral("rangeReportsTab"));
    // The three sales of 1000, 2000 and 3000 cents add up to $60.00.
    ASSERT_TRUE(waitUntil([&] { return profitText(QStringLiteral("revenueValueLabel")) == u"$60.00"; }));
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("topProductsView")); }));
    EXPECT_EQ(ranges->count(), 1) << "three sales, one read";
    EXPECT_TRUE(progress->isHidden());
    release(ranges);

    stale = count("SELECT p.id, p.name, coalesce(");
    // Index 3 is "Sin movimiento". Showing it for the first time is what starts its query, and it
    // runs just once.
    screen->tabs()->setCurrentIndex(3);
    EXPECT_TRUE(waitUntil([&] { return stale->count() == 1; }));
    release(stale);
}

// A sale rung up while the range is read again is stored at once, while the read is under way; the
// figures then count it.
TEST_F(ReportsScreenTest, ASaleRungUpWhileTheRangeIsReadAgainDoesNotWaitForIt)
{
    setDetailedReports(true);
    addProduct(QStringLiteral("p"), QStringLiteral("Pan"));
    show();
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("profitView")); }));
    sell(QStringLiteral("p"), QDateTime::currentDateTime().addSecs(-30), 1, 6000);
    // The address is fetched here but used only inside the job submitted to the worker, so the
    // repositories are still used on the worker's thread alone.
    Repositories* repositories = runAndWait([](Repositories& r) { return &r; });
    DatabaseWorker* worker = &services.db().worker();
    // Built on the test's thread, because saleWrite() advances the sale counter. The hook below
    // then only has to run it.
    std::function<void(Repositories&)> sale = saleWrite(QStringLiteral("p"), QDateTime::currentDateTime().addSecs(-20), 1, 4000);
    // The cashier charges the next sale just as the profit's read of the range starts on its read thread;
    // the read goes on only once the sale is stored. Only the profit's statement: the best sellers and the
    // cashiers read the same tables on other threads, and a sale held there would leave the profit to show
    // before it is stored.
    std::atomic<bool> charged = false;
    // Written on a read thread and checked on the test's thread, hence atomic, as is the flag
    // above.
    std::atomic<bool> storedDuringTheRead = false;
    std::mutex hooksMutex;
    std::vector<std::shared_ptr<StatementHook>> hooks;
    // It is not known which read connection will run the profit's query, so each one gets a hook.
    // The mutex guards the list, which is filled from the callback given to the pool.
    services.db().reads().onEveryConnection([&](SqlConnection& connection) {
        auto hook = std::make_shared<StatementHook>(connection.handle(), "count(i.cost_price_cents_snapshot)", [&] {
            // Only the first run of the statement charges the sale. When the range is read again
            // it passes straight through; otherwise each new read would try to store the same sale
            // once more.
            if (charged.exchange(true))
                return;
            // The write goes to the worker while this read thread stands still inside its query.
            // It can finish only if writing does not have to wait for the reader.
            QFuture<bool> stored = worker->submit([&] {
                sale(*repositories);
                return true;
            });
            // No event loop here: a plain wait, bounded so that a sale held by the read fails the test.
            const QDeadlineTimer deadline(30000);
            while (!stored.isFinished() && !deadline.hasExpired())
                QThread::msleep(1);
            // Records whether the sale got through before the read was allowed to go on; after the
            // deadline this is false.
            storedDuringTheRead = stored.isFinished();
        });
        const std::lock_guard lock(hooksMutex);
        hooks.push_back(std::move(hook));
    });
    // The first sale of 6000 cents is stored but not shown yet, so any other figure below must
    // come from the new read.
    ASSERT_EQ(profitText(QStringLiteral("revenueValueLabel")), u"$0.00");
    tillQuiet(QStringLiteral("rangeReportsTab"));
    // Empty text means that the view is loading and is passed over. The first figure to show may
    // be $60.00 or $100.00, depending on when the read's snapshot began.
    ASSERT_TRUE(waitUntil([&] {
        const QString revenue = profitText(QStringLiteral("revenueValueLabel"));
        return !revenue.isEmpty() && revenue != u"$0.00";
    }));
    EXPECT_TRUE(storedDuringTheRead) << "the sale waited for the report";
    // The read saw the sale if its snapshot began after it; else the sale's change, once it reaches the
    // screen, marks the range out of date and it is read again.
    auto* quiet = find<QWidget>(QStringLiteral("rangeReportsTab"))->findChild<QTimer*>(QStringLiteral("reportQuietTimer"));
    const auto showsBoth = [&] { return profitText(QStringLiteral("revenueValueLabel")) == u"$100.00"; };
    // Waits for either outcome: both sales already shown, or the timer running because the second
    // one has marked the range out of date.
    ASSERT_TRUE(waitUntil([&] { return showsBoth() || quiet->isActive(); }));
    if (quiet->isActive())
        quiet->start(0);
    EXPECT_TRUE(waitUntil(showsBoth));
    // The hooks refer to local variables of this test, so they must be gone before it returns.
    // Each connection drops the hook that carries its own handle.
    services.db().reads().onEveryConnection([&](SqlConnection& connection) {
        const std::lock_guard lock(hooksMutex);
        std::erase_if(hooks, [&](const std::shared_ptr<StatementHook>& hook) { return hook->handle() == connection.handle(); });
    });
}

TEST_F(ReportsScreenTest, ExportWritesWhatIsShownAndDoesNothingBeforeItLoads)
{
    setDetailedReports(true);
    const QString reportsFolder = documents.path() + QStringLiteral("/Korvel POS Reportes");
    QPushButton* button = nullptr;
    {
        // The range is read on the read threads, and a read that ends before the tab asks for its answer
        // shows at once: held there, none of the figures can be on screen at the click.
        WorkerHold busy(services);
        show();
        ASSERT_FALSE(loaded(QStringLiteral("profitView")));
        button = find<QPushButton>(QStringLiteral("exportCsvButton"));
        // A click before the figures are in must leave no trace: no folder, no message and no
        // change in the button's text.
        button->click();
        EXPECT_FALSE(QDir(reportsFolder).exists());
        EXPECT_TRUE(snack().isEmpty());
        EXPECT_EQ(button->text(), QStringLiteral("Exportar CSV"));
    }

    // All the parts go into the file, so the second click waits for the three of them.
    ASSERT_TRUE(waitUntil([&] {
        return loaded(QStringLiteral("profitView")) && loaded(QStringLiteral("topProductsView"))
            && loaded(QStringLiteral("cashiersView"));
    }));
    button->click();
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    const QStringList files = QDir(reportsFolder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("reporte_")) && files[0].endsWith(QStringLiteral(".csv")));
    // The message gives the full path of the new file, with the name found on disk.
    EXPECT_EQ(snack(), QStringLiteral("Reporte exportado a:\n") + reportsFolder + u'/' + files[0]);
    EXPECT_TRUE(button->isEnabled());
}

// Ctrl+E exports from wherever the long column is scrolled, and only while the "Reportes" tab is shown.
TEST_F(ReportsScreenTest, CtrlEExportsWhileTheReportsTabIsShown)
{
    setDetailedReports(true);
    show();
    // Keyboard shortcuts reach only the active window, so the key presses below would be lost
    // without this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] {
        return loaded(QStringLiteral("profitView")) && loaded(QStringLiteral("topProductsView"))
            && loaded(QStringLiteral("cashiersView"));
    }));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("exportCsvButton"))->toolTip(), QStringLiteral("Exportar CSV (Ctrl+E)"));
    const QString reportsFolder = documents.path() + QStringLiteral("/Korvel POS Reportes");

    screen->tabs()->setCurrentIndex(1);
    // Puts the focus on the screen itself, so the key does not depend on which child last had it.
    screen->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_E, Qt::ControlModifier));
    // Gives a wrongly started export time to create its folder before the check that there is
    // none.
    QTest::qWait(50);
    EXPECT_FALSE(QDir(reportsFolder).exists());

    screen->tabs()->setCurrentIndex(0);
    screen->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_E, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(QDir(reportsFolder).entryList(QDir::Files).size(), 1);
}

// "Reportes avanzados" switched on while the screen is open: the new "Reportes" tab is the one shown,
// so Ctrl+R then Ctrl+E exports instead of landing on "Corte general", where the key does nothing.
TEST_F(ReportsScreenTest, SwitchingDetailedReportsOnShowsTheReportsWhereCtrlEExports)
{
    // Shown before the module is on, unlike in most tests here, so the "Reportes" tab is added to
    // a running screen.
    show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    setDetailedReports(true);
    ASSERT_TRUE(waitUntil([&] { return tabNames().size() == 5; }));
    // The new tab goes in front of the one that was shown, and has to become the current one as
    // well.
    EXPECT_EQ(screen->tabs()->currentWidget(), find<RangeReportsTab>(QStringLiteral("rangeReportsTab")));
    ASSERT_TRUE(waitUntil([&] {
        return loaded(QStringLiteral("profitView")) && loaded(QStringLiteral("topProductsView"))
            && loaded(QStringLiteral("cashiersView"));
    }));
    screen->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_E, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(QDir(documents.path() + QStringLiteral("/Korvel POS Reportes")).entryList(QDir::Files).size(), 1);
}

// The tab is built with the screen; products created later show without choosing the days again,
// whether the tab is on screen when they are created or comes back into view after.
TEST_F(ReportsScreenTest, SinMovimientoShowsProductsCreatedAfterItWasBuilt)
{
    setDetailedReports(true);
    show();
    screen->tabs()->setCurrentIndex(3);
    ASSERT_TRUE(waitUntil([&] { return staleListIsEmpty(); }));
    // Sorted, so the comparison does not depend on the order of the rows. It is empty while the
    // view loads, so an unfinished read cannot match the expected names.
    const auto names = [&] {
        QStringList shownNames;
        auto* view = find<AsyncView>(QStringLiteral("staleProductsView"));
        if (view && !view->isLoading() && view->content()) {
            for (QLabel* label : view->content()->findChildren<QLabel*>(QStringLiteral("staleNameLabel")))
                shownNames << label->text();
        }
        shownNames.sort();
        return shownNames;
    };

    addProduct(QStringLiteral("p1"), QStringLiteral("Jabón"));
    // The tab is on screen when the product is created, so its read waits for the till to rest.
    tillQuiet(QStringLiteral("staleProductsTab"));
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList {QStringLiteral("Jabón")}; }))
        << names().join(u',').toStdString();

    screen->tabs()->setCurrentIndex(1);
    addProduct(QStringLiteral("p2"), QStringLiteral("Cloro"));
    // This product was created while another tab was in front; returning here starts the read
    // without the quiet timer.
    screen->tabs()->setCurrentIndex(3);
    ASSERT_TRUE(waitUntil([&] { return names() == (QStringList {QStringLiteral("Cloro"), QStringLiteral("Jabón")}); }))
        << names().join(u',').toStdString();
}

TEST_F(ReportsScreenTest, StaleProductsArchiveOnlyForUsersWhoMayDeleteProducts)
{
    setDetailedReports(true);
    addProduct(QStringLiteral("p"), QStringLiteral("Jabón"));
    // A cashier with no permissions at all, to compare with the default user, who may archive.
    executeAndWait(QStringLiteral("INSERT INTO users (id, name, pin_hash, role, permissions_json) VALUES"
                                  " ('u-cajero', 'Cajero', 'x', 'cashier', '[]')"));
    show();
    screen->tabs()->setCurrentIndex(3);
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("staleProductsView")); }));
    EXPECT_EQ(find<StaleProductsTab>(QStringLiteral("staleProductsTab"))->days(), 30);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("staleProductsView"), QStringLiteral("staleDetailLabel"))->text(),
              QStringLiteral("Nunca se ha vendido · Existencia: 0 pieza"));
    ASSERT_NE(shown<QPushButton>(QStringLiteral("staleProductsView"), QStringLiteral("archiveButton")), nullptr);

    services.currentUser().setCurrentUserId(QStringLiteral("u-cajero"));
    // The screen stays open while the user changes, so the button has to disappear without a new
    // choice of days.
    ASSERT_TRUE(waitUntil([&] {
        return shown<QPushButton>(QStringLiteral("staleProductsView"), QStringLiteral("archiveButton")) == nullptr;
    }));

    services.currentUser().setCurrentUserId(UserRepository::DefaultUserId.toString());
    // 60 days read (and kept) before the archive; the archive must clear it too.
    auto* tab = find<StaleProductsTab>(QStringLiteral("staleProductsTab"));
    tab->setDays(60);
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("staleProductsView")); }));
    tab->setDays(30);
    QPushButton* archive = nullptr;
    // The button is looked up on each try, because the list is rebuilt after the change of user
    // and of days, and a pointer taken earlier could belong to the old content.
    ASSERT_TRUE(waitUntil([&] {
        return (archive = shown<QPushButton>(QStringLiteral("staleProductsView"), QStringLiteral("archiveButton")))
            != nullptr;
    }));
    // Must come before the click, which blocks until the confirmation is answered.
    answerNextConfirmation(true);
    archive->click();
    EXPECT_EQ(confirmationTitle(), QStringLiteral("¿Archivar \"Jabón\"?"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("\"Jabón\" archivado."); }));
    ASSERT_TRUE(waitUntil([&] { return staleListIsEmpty(); }));
    // The table holds a single product, so the query needs no condition. It confirms that the row
    // is marked as archived and still there.
    EXPECT_EQ(runAndWait([](Repositories& r) {
                  return r.database().connection().scalar(QStringLiteral("SELECT archived FROM products"))->toInteger();
              }),
              1);
    // Every number of days reads afresh after the archive.
    tab->setDays(60);
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("staleProductsView")); }));
    EXPECT_TRUE(staleListIsEmpty());
}

TEST_F(ReportsScreenTest, WeekdayTabOpensOnTodayAndItsChartFollowsTheChoices)
{
    setDetailedReports(true);
    addProduct(QStringLiteral("p"), QStringLiteral("Tortilla"));
    const QDateTime today = QDateTime::currentDateTime();
    // One sale of 1.5 units, a fraction, so the chart has to show decimals.
    sell(QStringLiteral("p"), today.addSecs(-60), 1.5, 3000);
    show();
    screen->tabs()->setCurrentIndex(4);
    auto* tab = find<WeekdaySalesTab>(QStringLiteral("weekdaySalesTab"));
    // Days are numbered as in Qt, from 1 for Monday to 7 for Sunday.
    EXPECT_EQ(tab->weekday(), QDate::currentDate().dayOfWeek());
    EXPECT_EQ(tab->weeks(), 4);
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("weekdayRankingView")); }));
    const QDate saleDate = today.addSecs(-60).date();
    // In the first minute of a day the sale belongs to yesterday, and today's ranking would
    // rightly lack the product.
    if (saleDate.dayOfWeek() != tab->weekday())
        GTEST_SKIP() << "the sale fell on yesterday (just after midnight)";
    EXPECT_TRUE(shown<QLabel>(QStringLiteral("weekdayRankingView"), QStringLiteral("fewDataLabel")));
    ASSERT_NE(shown<QPushButton>(QStringLiteral("weekdayRankingView"), QStringLiteral("weekdayProductCard")), nullptr);

    shown<QPushButton>(QStringLiteral("weekdayRankingView"), QStringLiteral("weekdayProductCard"))->click();
    EXPECT_EQ(tab->expandedProduct(), QStringLiteral("p"));
    // Opening the card adds a chart with one value for each day of the week.
    ASSERT_TRUE(waitUntil([&] { return weekdayValues().size() == 7; }));
    QStringList values;
    for (QLabel* label : weekdayValues())
        values << label->text();
    EXPECT_EQ(values.count(QStringLiteral("Sin venta")), 6);
    // The average is not spread over the four weeks, which would give 1.5 / 4 = 0.375: the one day
    // with a sale counts in full.
    EXPECT_TRUE(values.contains(QStringLiteral("Prom. 1.500 pieza")));

    // Other weeks keep the chart open; another day (or the same chip again) closes it.
    tab->setWeeks(8);
    EXPECT_EQ(tab->expandedProduct(), QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return loaded(QStringLiteral("weekdayRankingView")); }));
    ASSERT_TRUE(waitUntil([&] { return weekdayValues().size() == 7; }));
    // The chip of the day already chosen: clicking it again changes no day but still closes the
    // chart.
    find<QPushButton>(QStringLiteral("weekdayChip%1").arg(tab->weekday()))->click();
    EXPECT_FALSE(tab->expandedProduct());
}

} // namespace
