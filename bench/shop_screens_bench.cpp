// The history screens as a person types, on a copy of a shop (KORVEL_SHOP names its folder, which holds
// Documents/korvel_pos.sqlite and ".config/Korvel POS/preferencias.ini", as the generated shop of real size
// does; the copy lives in a temporary folder, and the preferences give this register's device): "Historial de ventas"
// after "Ver todas" and "Movimientos" with the dates cleared, the real screens offscreen with their database worker.
// Each iteration empties the field and types a term, one key every 120 ms, as a quick typist does. Timed:
// from the last key until the list shows the answer to the whole term. Then "Reportes" over the shop's last
// 365 days, each iteration on a fresh container (no cached answer): timed from choosing the range until the
// profit, the best sellers and the cashiers are all shown, against the same statements alone through the
// SQLite C API on the same copy; and "Ver todas" of the sales history, timed from the click until the list
// shows the newest 500 sales. Counter "held_ms": the longest the window's thread was busy (the largest gap
// of a 5 ms heartbeat) meanwhile, which covers each key's echo and the showing of every answer.
// The openings also give "first_held_ms", the hold of the process's first open, colder than the rest.
// The till's search: "Ventas" with an open shift, a code typed at 4-5 keys a second, timed from the last key
// until the results list shows its answer. Opening "Inventario (F4)" and "Reportes" on a fresh container:
// timed from building the screen until its list or its shown tab has its figures. "Kardex (F8)" of the product
// with the most stock movements: timed from Enter on its code until the kardex, both histories and the stock are
// shown and painted. And the memory after a day's walk of the screens, the kardex showing that product (counters
// in MB from /proc/self/status: resident, anonymous, file-backed such as the database's map).
// These screens stand alone, without the window's style, font and theme: window_screens_bench.cpp takes the road
// through the whole window.
#include "benchmark_main.h"
#include "event_loop_gaps.h"
#include "event_loop_wait.h"
#include "modules/management/presentation/inventory_home_screen.h"
#include "modules/management/presentation/movement_history_screen.h"
#include "modules/management/presentation/product_kardex_screen.h"
#include "modules/reports/presentation/range_reports_tab.h"
#include "modules/reports/presentation/reports_screen.h"
#include "modules/sales/presentation/sales_screen.h"
#include "modules/sales_history/presentation/sales_history_screen.h"
#include "raw_database.h"
#include "repositories/bounded_cents_sql.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/report_caches.h"
#include "shared/widgets/async_view.h"
#include "shop_copy.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace korvel;

namespace {

constexpr int KeyIntervalMs = 120;
/** A cashier typing a code by hand: 4-5 keys a second. */
constexpr int TillKeyIntervalMs = 220;

using bench::waitFor;

std::unique_ptr<bench::ShopCopy> shop;
std::unique_ptr<AppServices> instance;

/** The container over a copy of the shop, made on first use; main() ends it before the application. */
AppServices& services()
{
    if (!shop)
        shop = std::make_unique<bench::ShopCopy>();
    if (!instance)
        instance = shop->openServices(); // a fresh container on the same copy
    return *instance;
}

void endServices()
{
    instance.reset();
    shop.reset();
}

using Heartbeat = bench::EventLoopGaps;

/** How a benchmark types into a search field and which answer it waits for. */
struct Typing
{
    /** The screen's typing pause: the answer is the first reset after it ended; without one, the first after the last
     * key. */
    QTimer* pause = nullptr;
    int keyIntervalMs = KeyIntervalMs;
    /** How long after the answer the window's thread is still watched (what the answer costs it once shown). */
    int settleMs = 0;
};

/**
 * Types @p term into @p field, a key every Typing::keyIntervalMs, and waits for the list's answer to it (a
 * reset of @p model, see Typing::pause). Returns the seconds from the last key.
 */
double typeAndWait(QLineEdit* field, QAbstractItemModel* model, const QString& term, qint64& heldMs,
                   const Typing& typing)
{
    field->clear();
    waitFor(400);
    bool typed = false;
    bool paused = typing.pause == nullptr;
    bool answered = false;
    QMetaObject::Connection onPause;
    if (typing.pause)
        onPause = QObject::connect(typing.pause, &QTimer::timeout, [&] { paused = true; });
    const QMetaObject::Connection onReset = QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
        if (typed && paused)
            answered = true;
    });
    Heartbeat heartbeat;
    QElapsedTimer sinceLastKey;
    for (int i = 0; i < term.size(); ++i) {
        if (i > 0)
            waitFor(typing.keyIntervalMs);
        if (typing.pause)
            paused = false;
        QTest::keyClick(field, term.at(i).toLatin1());
        sinceLastKey.start();
    }
    typed = true;
    waitFor([&] { return answered; });
    const double seconds = double(sinceLastKey.nsecsElapsed()) / 1e9;
    waitFor(typing.settleMs);
    heldMs = std::max(heldMs, heartbeat.largestGapMs());
    QObject::disconnect(onPause);
    QObject::disconnect(onReset);
    return seconds;
}

void runTyping(benchmark::State& state, QWidget& screen, const QString& listName, const QString& fieldName,
               const QString& term)
{
    auto* field = screen.findChild<QLineEdit*>(fieldName);
    auto* pause = screen.findChild<QTimer*>(QStringLiteral("searchPauseTimer"));
    QAbstractItemModel* model = screen.findChild<QListView*>(listName)->model();
    qint64 heldMs = 0;
    for (auto _ : state)
        state.SetIterationTime(typeAndWait(field, model, term, heldMs, {.pause = pause}));
    state.counters["held_ms"] = double(heldMs);
    state.counters["rows"] = model->rowCount();
}

void BM_SalesHistoryTyping(benchmark::State& state, const char* term)
{
    SalesHistoryScreen screen(services());
    screen.resize(1366, 768);
    screen.show();
    auto* list = screen.findChild<QListView*>(QStringLiteral("salesListView"));
    screen.findChild<QPushButton*>(QStringLiteral("allDaysButton"))->click();
    waitFor([&] { return list->model()->rowCount() >= 500; });
    runTyping(state, screen, QStringLiteral("salesListView"), QStringLiteral("historySearchLineEdit"),
              QString::fromUtf8(term));
}

void BM_MovementsTyping(benchmark::State& state, const char* term)
{
    MovementHistoryScreen screen(services());
    screen.resize(1366, 768);
    screen.show();
    auto* list = screen.findChild<QListView*>(QStringLiteral("movementsListView"));
    screen.findChild<QToolButton*>(QStringLiteral("clearMovementRangeButton"))->click();
    waitFor([&] { return list->model()->rowCount() > 0; });
    runTyping(state, screen, QStringLiteral("movementsListView"), QStringLiteral("movementsSearchLineEdit"),
              QString::fromUtf8(term));
}

/** The resident memory figures of this process, in MB: VmRSS, RssAnon and RssFile of /proc/self/status. */
void countMemory(benchmark::State& state, const std::string& prefix = {})
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        for (const char* key : {"VmRSS", "RssAnon", "RssFile"}) {
            if (line.startsWith(key))
                state.counters[prefix + key + "_MB"]
                    = double(line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong()) / 1024.0;
        }
    }
}

/** The shop's first user and this device's shift, opened on the copy when it has none. */
void openTill()
{
    bench::signInWithShiftOpen(services());
}

void BM_TillTyping(benchmark::State& state, const char* term)
{
    openTill();
    SalesScreen screen(services(), [] {});
    screen.resize(1366, 768);
    screen.show();
    auto* field = screen.findChild<QLineEdit*>(QStringLiteral("salesSearchLineEdit"));
    waitFor([&] { return field->isVisible() && screen.activeTicketId().has_value(); });
    QAbstractItemModel* model = screen.findChild<QListView*>(QStringLiteral("searchResultsList"))->model();
    qint64 heldMs = 0;
    for (auto _ : state)
        // As a cashier types a code; the answer is the first reset of the results after the last key.
        state.SetIterationTime(typeAndWait(field, model, QString::fromUtf8(term), heldMs,
                                           {.keyIntervalMs = TillKeyIntervalMs, .settleMs = 300}));
    state.counters["held_ms"] = double(heldMs);
    state.counters["rows"] = model->rowCount();
    field->clear();
}

/**
 * Builds a screen with @p make on a fresh container, at the window's size, and waits until @p ready: timed
 * from building it. "held_ms" also covers the half second after, while what it read is still arriving.
 */
void runOpening(benchmark::State& state, const std::function<QWidget*()>& make,
                const std::function<bool(QWidget&)>& ready)
{
    qint64 heldMs = 0;
    std::optional<qint64> firstHeldMs; // the process's first open, which the others' mean hides
    for (auto _ : state) {
        state.PauseTiming();
        instance.reset(); // no answer cached from the run before
        waitFor([] { return services().businessProfile().hasValue(); });
        waitFor(300);
        state.ResumeTiming();
        Heartbeat heartbeat;
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QWidget> screen(make());
        screen->resize(1366, 768);
        screen->show();
        waitFor([&] { return ready(*screen); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        waitFor(500);
        heldMs = std::max(heldMs, heartbeat.largestGapMs());
        if (!firstHeldMs)
            firstHeldMs = heartbeat.largestGapMs();
    }
    state.counters["held_ms"] = double(heldMs);
    state.counters["first_held_ms"] = double(firstHeldMs.value_or(0));
}

bool noViewLoading(QWidget& page)
{
    const auto views = page.findChildren<AsyncView*>();
    return std::none_of(views.begin(), views.end(), [](const AsyncView* view) { return view->isLoading(); });
}

void BM_OpenInventory(benchmark::State& state)
{
    runOpening(
        state, [] { return new InventoryHomeScreen(services()); },
        [](QWidget& screen) {
            auto* list = screen.findChild<QListView*>(QStringLiteral("familyStockList"));
            return list->isVisible() && list->model()->rowCount() > 0;
        });
}

void BM_OpenReports(benchmark::State& state)
{
    runOpening(
        state, [] { return new ReportsScreen(services()); },
        [](QWidget& screen) {
            QWidget* shown = static_cast<ReportsScreen&>(screen).tabs()->currentWidget();
            return shown && noViewLoading(*shown);
        });
}

/** The internal code and the stock of the product with the most stock rows in the history, read once. */
const std::pair<QString, double>& busiestProduct()
{
    // Read on the pool, as the screens read: on the writer, the whole history would go through its map.
    static const std::pair<QString, double> busiest = services()
        .db()
        .read([](Repositories& r) {
            const QString id = r.database()
                                   .connection()
                                   .scalar(QStringLiteral("SELECT entity_id FROM audit_logs"
                                                          " WHERE entity_type = 'product_stock' AND field_name = 'quantity'"
                                                          " GROUP BY entity_id ORDER BY count(*) DESC LIMIT 1"))
                                   ->toText();
            return std::pair(r.products().getById(id)->internalCode, r.inventory().getStockQuantity(id));
        })
        .future()
        .result();
    return busiest;
}

/**
 * Types the busiest product's code into the kardex @p screen and presses Enter, then waits until the kardex, the
 * price and cost history and the history of changes are all shown with the stock, and paints the screen.
 */
void showBusiestKardex(QWidget& screen)
{
    const std::pair<QString, double>& busiest = busiestProduct();
    auto* search = screen.findChild<QLineEdit*>(QStringLiteral("kardexSearch"));
    auto* body = screen.findChild<QWidget*>(QStringLiteral("productHistoryBody"));
    auto* subtitle = screen.findChild<QLabel*>(QStringLiteral("kardexProductSubtitle"));
    search->setText(busiest.first);
    QTest::keyClick(search, Qt::Key_Return);
    waitFor([&] {
        // Until its stock arrives the header reads 0.
        return body->isVisible() && noViewLoading(*body)
            && (busiest.second == 0 || !subtitle->text().contains(QStringLiteral("actual: 0 ")));
    });
    screen.repaint();
}

/**
 * "Kardex (F8)" of the busiest product, all dates: its code typed and Enter, timed from Enter until the kardex,
 * the price and cost history and the history of changes are all shown with the stock, and painted.
 */
void BM_KardexDialog(benchmark::State& state)
{
    busiestProduct();
    qint64 heldMs = 0;
    int movements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProductKardexScreen screen(services());
        screen.resize(1366, 768);
        screen.show();
        waitFor(400);
        state.ResumeTiming();
        Heartbeat heartbeat;
        QElapsedTimer timer;
        timer.start();
        showBusiestKardex(screen);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        heldMs = std::max(heldMs, heartbeat.largestGapMs());
        movements = screen.findChild<QListView*>(QStringLiteral("kardexMovements"))->model()->rowCount();
    }
    state.counters["held_ms"] = double(heldMs);
    state.counters["movements"] = movements;
}

/** The screens of a day's walk, kept alive as the shell keeps them, then the process's memory. */
void BM_ScreensWalkMemory(benchmark::State& state)
{
    for (auto _ : state) {
        instance.reset();
        waitFor([] { return services().businessProfile().hasValue(); });
        std::vector<std::unique_ptr<QWidget>> walked;
        // Signed in: the till is the first screen.
        openTill();
        auto* till = new SalesScreen(services(), [] {});
        till->resize(1366, 768);
        till->show();
        waitFor([&] { return till->activeTicketId().has_value(); });
        waitFor(1000);
        countMemory(state, "login_");
        walked.emplace_back(till);
        const auto open = [&](QWidget* screen, const std::function<bool()>& ready) {
            screen->resize(1366, 768);
            screen->show();
            waitFor(ready);
            waitFor(300);
            screen->hide();
            walked.emplace_back(screen);
        };
        auto* inventory = new InventoryHomeScreen(services());
        open(inventory,
             [&] { return inventory->findChild<QListView*>(QStringLiteral("familyStockList"))->isVisible(); });
        // The kardex of the busiest product, all dates.
        auto* kardex = new ProductKardexScreen(services());
        open(kardex, [&] {
            showBusiestKardex(*kardex);
            return true;
        });
        auto* movements = new MovementHistoryScreen(services());
        movements->findChild<QToolButton*>(QStringLiteral("clearMovementRangeButton"))->click();
        open(movements, [&] {
            return movements->findChild<QListView*>(QStringLiteral("movementsListView"))->model()->rowCount() > 0;
        });
        auto* reports = new ReportsScreen(services());
        open(reports, [&] { return noViewLoading(*reports->tabs()->currentWidget()); });
        for (int tab = 1; tab < reports->tabs()->count(); ++tab) {
            reports->show();
            reports->tabs()->setCurrentIndex(tab);
            waitFor([&] { return noViewLoading(*reports->tabs()->currentWidget()); });
            waitFor(300);
        }
        reports->hide();
        auto* history = new SalesHistoryScreen(services());
        open(history, [] { return true; });
        waitFor(1000);
        countMemory(state);
    }
}

void BM_YearReport(benchmark::State& state)
{
    qint64 heldMs = 0;
    std::optional<qint64> firstHeldMs; // the process's first open, which the others' mean hides
    for (auto _ : state) {
        state.PauseTiming();
        instance.reset(); // no answer cached from the run before
        RangeReportsTab tab(services());
        tab.resize(1366, 768);
        tab.show();
        const auto shown = [&] {
            const auto views = tab.findChildren<AsyncView*>();
            return std::none_of(views.begin(), views.end(), [](const AsyncView* view) { return view->isLoading(); });
        };
        waitFor(shown);
        const QDate today = QDate::currentDate();
        state.ResumeTiming();
        int drops = 0;
        QObject::connect(&services().reportCaches(), &ReportCaches::answersDropped, &tab, [&] { ++drops; });
        Heartbeat heartbeat;
        QElapsedTimer timer;
        timer.start();
        tab.setRange(ReportRange(today.addDays(-364), today));
        waitFor(shown);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        heldMs = std::max(heldMs, heartbeat.largestGapMs());
        state.counters["drops"] = drops;
    }
    state.counters["held_ms"] = double(heldMs);
}

/** The same statements as the three parts of the year's report, alone, one after another. */
void BM_YearReportRaw(benchmark::State& state)
{
    services(); // makes the copy
    bench::RawDatabase raw(shop->databasePath());
    // The texts the repository runs, sums bounded as it bounds them.
    const QString charged = QStringLiteral("coalesce(i.charged_subtotal_cents, i.subtotal_cents)");
    const QStringList statements = {
        QStringLiteral("SELECT ") + boundedCentsSum(charged) + u','
            + boundedCentsSum(QStringLiteral("CAST(round(i.cost_price_cents_snapshot * i.quantity) AS INTEGER)"))
            + QStringLiteral(", count(*) - count(i.cost_price_cents_snapshot)"
                             " FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                             " WHERE s.status = 'completed' AND s.created_at >= ?1 AND s.created_at < ?2"),
        QStringLiteral("SELECT ") + boundedCentsSum(QStringLiteral("r.refund_cents")) + u','
            + boundedCentsSum(
                QStringLiteral("CAST(round(i.cost_price_cents_snapshot * r.quantity_returned) AS INTEGER)"))
            + QStringLiteral(" FROM sale_returns r JOIN sale_items i ON i.id = r.sale_item_id"
                             " JOIN sales s ON s.id = r.sale_id"
                             " WHERE s.status = 'completed' AND r.created_at >= ?1 AND r.created_at < ?2"),
        QStringLiteral("SELECT p.name, t.quantity, t.revenue FROM (SELECT i.product_id AS product_id,"
                       " sum(i.quantity) AS quantity, ")
            + boundedCentsSum(charged)
            + QStringLiteral(" AS revenue FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id"
                             " WHERE s.status = 'completed' AND s.created_at >= ?1 AND s.created_at < ?2"
                             " GROUP BY i.product_id ORDER BY revenue DESC, i.product_id LIMIT 10) t"
                             " JOIN products p ON p.id = t.product_id ORDER BY t.revenue DESC, p.name, p.id"),
        QStringLiteral("SELECT u.name, count(s.id), ") + boundedCentsSum(QStringLiteral("s.total_cents"))
            + QStringLiteral(" FROM sales s JOIN users u ON u.id = s.user_id"
                             " WHERE s.status = 'completed' AND s.created_at >= ?1 AND s.created_at < ?2"
                             " GROUP BY s.user_id ORDER BY 3 DESC, u.name, s.user_id"),
    };
    const QDate today = QDate::currentDate();
    const ReportRange range(today.addDays(-364), today);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& sql : statements) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(raw.handle(), sql.toUtf8().constData(), -1, &statement, nullptr);
            sqlite3_bind_int64(statement, 1, range.from(today).toSecsSinceEpoch());
            sqlite3_bind_int64(statement, 2, range.to(today).toSecsSinceEpoch());
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
            }
            sqlite3_finalize(statement);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_SeeAllSales(benchmark::State& state)
{
    qint64 heldMs = 0;
    std::optional<qint64> firstHeldMs; // the process's first open, which the others' mean hides
    for (auto _ : state) {
        state.PauseTiming();
        SalesHistoryScreen screen(services());
        screen.resize(1366, 768);
        screen.show();
        auto* list = screen.findChild<QListView*>(QStringLiteral("salesListView"));
        auto* allDays = screen.findChild<QPushButton*>(QStringLiteral("allDaysButton"));
        waitFor(400);
        state.ResumeTiming();
        Heartbeat heartbeat;
        QElapsedTimer timer;
        timer.start();
        allDays->click();
        waitFor([&] { return list->model()->rowCount() >= 500; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        heldMs = std::max(heldMs, heartbeat.largestGapMs());
        if (!firstHeldMs)
            firstHeldMs = heartbeat.largestGapMs();
    }
    state.counters["held_ms"] = double(heldMs);
    state.counters["first_held_ms"] = double(firstHeldMs.value_or(0));
}

} // namespace

BENCHMARK_CAPTURE(BM_TillTyping, code, "7501000039144")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(3, 1));
BENCHMARK_CAPTURE(BM_TillTyping, two_words, "leche la ab")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(3, 1));
BENCHMARK(BM_OpenInventory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(3, 1));
BENCHMARK(BM_OpenReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(3, 1));
BENCHMARK(BM_KardexDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(5, 1));
BENCHMARK(BM_ScreensWalkMemory)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(1, 1));
BENCHMARK(BM_SeeAllSales)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(5, 1));
BENCHMARK(BM_YearReportRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(3, 1));
BENCHMARK(BM_YearReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(3, 1));
BENCHMARK_CAPTURE(BM_SalesHistoryTyping, folio, "V1459")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));
BENCHMARK_CAPTURE(BM_SalesHistoryTyping, product, "choco")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));
BENCHMARK_CAPTURE(BM_MovementsTyping, product, "choco")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));
BENCHMARK_CAPTURE(BM_MovementsTyping, reason, "venta")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));
// Common words apart, two digits of a folio, the start of a common reason.
BENCHMARK_CAPTURE(BM_MovementsTyping, words_apart, "de de")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));
BENCHMARK_CAPTURE(BM_MovementsTyping, folio_digits, "12")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));
BENCHMARK_CAPTURE(BM_MovementsTyping, reason_start, "aj")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(5, 1));

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = bench::runBenchmarks(argc, argv);
    endServices();
    return result;
}
