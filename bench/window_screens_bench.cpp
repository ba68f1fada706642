// The screens as the shop sees them: the whole window (the application's routes, the Fusion style, the Manrope
// font, the theme's style sheet, full screen on a screen of 1366 x 768) over a copy of a shop (see shop_copy.h),
// signed in with the shift open, driven by keys delivered to the window as the keyboard delivers them.
//
// "Kardex (F8)" of the product with the most stock movements: its code typed into the kardex field as a scanner
// types it and Enter, timed from Enter until the header's "Existencia actual" with the product's stock and the list
// of its movements have both been painted (their own paint events, after the rows arrived). Counter
// "rows_to_paint_ms": from the answer's first rows reaching the list until the list was painted, the screen's own
// share of the road (the rest is the code's lookup and the reads).
//
// Opening each tab of the window (by the key it shows, else a click on its button) and then each tab of
// "Gestión" (by its F-key, else a click on it), every iteration on a fresh window: timed from the key until the
// tab's screen has been painted.
//
// Counters: "held_ms", the longest the window's thread went without answering (the largest gap of a 1 ms timer)
// from the key until a second after it, while what the screen reads arrives; "first_ms" and "first_held_ms", the
// process's first iteration (colder than the rest); "load1", the machine's load (/proc/loadavg) after the case.
#include "app/app_routes.h"
#include "app/application_locale.h"
#include "app/korvel_pos_app.h"
#include "benchmark_main.h"
#include "event_loop_gaps.h"
#include "event_loop_wait.h"
#include "modules/management/application/kardex_texts.h"
#include "modules/management/application/management_tabs.h"
#include "modules/management/presentation/management_screen.h"
#include "modules/sales/presentation/sales_screen.h"
#include "modules/shell/presentation/app_shell_screen.h"
#include "modules/shell/presentation/shell_tab_button.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "services/business_profile_state.h"
#include "shop_copy.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTest>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <optional>

using namespace korvel;

namespace {

/** After a key, how long the window's thread is still watched: what the screen read arrives meanwhile. */
const int SettleMs = bench::smokeSized(1000, 200);

std::unique_ptr<bench::ShopCopy> shop;

using bench::waitFor;

double loadOverLastMinute()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').front().toDouble() : 0;
}

/**
 * When a widget was first painted while a condition held. It watches the paints of the whole application, so a
 * widget built by a key is caught however soon it paints; the paint is delivered here, so the time read after it is
 * when the widget's pixels were drawn.
 */
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<bool(QWidget* painted)> wanted)
        : _wanted(std::move(wanted))
    {
        qApp->installEventFilter(this);
    }

    const std::optional<qint64>& paintedNs() const { return _paintedNs; }
    /** Starts looking for the next paint that meets the condition. */
    void restart(const QElapsedTimer& since)
    {
        _since = since;
        _paintedNs.reset();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (_delivering || event->type() != QEvent::Paint || _paintedNs || !_since.isValid() || !watched->isWidgetType()
            || !_wanted(static_cast<QWidget*>(watched)))
            return false;
        // Delivered as it would have been (the widget's own filters, such as a scroll area's viewport's, then the
        // widget), within the paint that sent it.
        _delivering = true;
        QCoreApplication::sendEvent(watched, event);
        _delivering = false;
        _paintedNs = _since.nsecsElapsed();
        return true;
    }

private:
    std::function<bool(QWidget*)> _wanted;
    QElapsedTimer _since;
    std::optional<qint64> _paintedNs;
    bool _delivering = false;
};

/** The window over a fresh container on the copy: signed in, the till shown with its ticket. */
class ShopWindow
{
public:
    ShopWindow()
        : _services(shop->openServices())
    {
        waitFor([&] { return _services->businessProfile().hasValue(); });
        bench::signInWithShiftOpen(*_services);
        _window = std::make_unique<KorvelPosApp>(*_services,
                                                 [this](Router& router) { return appRoutes(*_services, router); });
        _window->resize(1366, 768);
        _window->show();
        _window->activateWindow();
        waitFor([&] {
            auto* till = _window->findChild<SalesScreen*>();
            return till && till->isVisible() && till->activeTicketId().has_value() && _window->isFullScreen();
        });
        waitFor(SettleMs);
    }

    AppServices& services() { return *_services; }
    AppShellScreen& shell() { return *_window->findChild<AppShellScreen*>(); }

    /** Presses @p key as the keyboard does: the window hands it to its focused widget. */
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(_window->windowHandle(), key, modifiers);
    }
    /** Types @p text as a scanner does, every key at once. */
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(_window->windowHandle(), c.toLatin1());
    }

private:
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<KorvelPosApp> _window;
};

/** The iteration times, longest hold and first iteration of a case, written out as its counters. */
struct Figures
{
    qint64 heldMs = 0;
    std::optional<double> firstMs;
    std::optional<qint64> firstHeldMs;

    void add(benchmark::State& state, qint64 shownNs, qint64 held)
    {
        state.SetIterationTime(double(shownNs) / 1e9);
        heldMs = std::max(heldMs, held);
        if (!firstMs) {
            firstMs = double(shownNs) / 1e6;
            firstHeldMs = held;
        }
    }
    void report(benchmark::State& state) const
    {
        state.counters["held_ms"] = double(heldMs);
        state.counters["first_ms"] = firstMs.value_or(0);
        state.counters["first_held_ms"] = double(firstHeldMs.value_or(0));
        state.counters["load1"] = loadOverLastMinute();
    }
};

/** The internal code and the stock of the product with the most stock rows in the history. */
struct BusiestProduct
{
    QString code;
    double stock = 0;
};

BusiestProduct busiestProduct(AppServices& services)
{
    // Read on the pool, as the screens read.
    QFuture<BusiestProduct> read
        = services.db()
              .read([](Repositories& r) {
                  const QString id
                      = r.database()
                            .connection()
                            .scalar(QStringLiteral("SELECT entity_id FROM audit_logs"
                                                   " WHERE entity_type = 'product_stock' AND field_name = 'quantity'"
                                                   " GROUP BY entity_id ORDER BY count(*) DESC LIMIT 1"))
                            ->toText();
                  return BusiestProduct {r.products().getById(id)->internalCode, r.inventory().getStockQuantity(id)};
              })
              .future();
    waitFor([&] { return read.isFinished(); });
    return read.result();
}

/**
 * "Kardex (F8)" of the busiest product, all dates: F4 and F8 from the till, then in each iteration its code typed
 * and Enter, timed until the stock in the header and the movements are painted; Escape drops it again.
 */
void BM_KardexAtWindow(benchmark::State& state)
{
    ShopWindow window;
    const BusiestProduct busiest = busiestProduct(window.services());
    window.press(Qt::Key_F4);
    window.press(Qt::Key_F8);
    waitFor(SettleMs);
    auto* subtitle = window.shell().findChild<QLabel*>(QStringLiteral("kardexProductSubtitle"));
    auto* movements = window.shell().findChild<QAbstractItemView*>(QStringLiteral("kardexMovements"));
    const QString stockText = QStringLiteral("Existencia actual: ") + KardexTexts::qty(busiest.stock) + u' ';
    // When the first rows of the answer reached the list: from there to their paint is the screen's own work.
    QElapsedTimer sinceEnter;
    std::optional<qint64> rowsArrivedNs;
    const auto rowsArrive = [&] {
        if (!rowsArrivedNs && sinceEnter.isValid())
            rowsArrivedNs = sinceEnter.nsecsElapsed();
    };
    QObject::connect(movements->model(), &QAbstractItemModel::rowsInserted, rowsArrive);
    QObject::connect(movements->model(), &QAbstractItemModel::modelReset, rowsArrive);
    PaintWatch stockPainted(
        [&](QWidget* painted) { return painted == subtitle && subtitle->text().contains(stockText); });
    PaintWatch rowsPainted([&](QWidget* painted) {
        return painted == movements->viewport() && rowsArrivedNs && movements->model()->rowCount() > 0;
    });
    Figures figures;
    qint64 rowsToPaintNs = 0;
    for (auto _ : state) {
        sinceEnter.invalidate();
        rowsArrivedNs.reset();
        window.type(busiest.code);
        bench::EventLoopGaps gaps(1);
        sinceEnter.start();
        stockPainted.restart(sinceEnter);
        rowsPainted.restart(sinceEnter);
        window.press(Qt::Key_Return);
        waitFor([&] { return stockPainted.paintedNs() && rowsPainted.paintedNs(); });
        const qint64 shownNs = std::max(*stockPainted.paintedNs(), *rowsPainted.paintedNs());
        rowsToPaintNs += *rowsPainted.paintedNs() - *rowsArrivedNs;
        waitFor(SettleMs);
        figures.add(state, shownNs, gaps.largestGapMs());
        state.PauseTiming();
        window.press(Qt::Key_Escape); // drops the product; the field keeps its text
        window.press(Qt::Key_A, Qt::ControlModifier);
        window.press(Qt::Key_Backspace);
        waitFor(SettleMs);
        state.ResumeTiming();
    }
    figures.report(state);
    state.counters["rows_to_paint_ms"] = double(rowsToPaintNs) / 1e6 / double(state.iterations());
    state.counters["movements"] = movements->model()->rowCount();
}

/** How a tab is opened: its key, or a click where it is drawn. */
struct TabOpening
{
    std::optional<QKeyCombination> key;
    std::function<void(ShopWindow&)> click;
    /** The tab's screen, or nullptr while it is not built. */
    std::function<QWidget*(ShopWindow&)> screen;
};

/**
 * Opens a tab on a fresh window in each iteration, after @p before (untimed), timed from the key or click until
 * the tab's screen has been painted.
 */
void runTabOpening(benchmark::State& state, const std::function<void(ShopWindow&)>& before, const TabOpening& tab)
{
    Figures figures;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<ShopWindow> window(std::in_place);
        before(*window);
        QWidget* screen = tab.screen(*window);
        // The tab's screen, once the opening built it if it had to.
        PaintWatch painted([&](QWidget* widget) {
            if (!screen)
                screen = tab.screen(*window);
            return widget == screen;
        });
        state.ResumeTiming();
        bench::EventLoopGaps gaps(1);
        QElapsedTimer sinceKey;
        sinceKey.start();
        painted.restart(sinceKey);
        if (tab.key)
            window->press(tab.key->key(), tab.key->keyboardModifiers());
        else
            tab.click(*window);
        waitFor([&] { return painted.paintedNs().has_value(); });
        const qint64 shownNs = *painted.paintedNs();
        waitFor(SettleMs);
        figures.add(state, shownNs, gaps.largestGapMs());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    figures.report(state);
}

ShellTabButton* shellTabButton(ShopWindow& window, const QString& label)
{
    for (ShellTabButton* button : window.shell().findChildren<ShellTabButton*>()) {
        if (button->label() == label)
            return button;
    }
    return nullptr;
}

void registerShellTab(const ShellDestination& destination)
{
    TabOpening tab;
    if (!destination.keyHint.isEmpty())
        tab.key = QKeySequence::fromString(destination.keyHint)[0];
    const QString label = destination.label;
    const ShellDestinationKind kind = destination.kind;
    tab.click = [label](ShopWindow& window) { QTest::mouseClick(shellTabButton(window, label), Qt::LeftButton); };
    tab.screen = [kind](ShopWindow& window) {
        AppShellScreen& shell = window.shell();
        return shell.hasBuilt(kind) ? shell.screenOf(kind) : nullptr;
    };
    const std::string name = "BM_OpenWindowTab/" + label.toStdString();
    benchmark::RegisterBenchmark(name.c_str(),
                                 [tab](benchmark::State& state) {
                                     runTabOpening(
                                         state, [](ShopWindow&) {}, tab);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::smokeSized(3, 1));
}

ManagementScreen& management(ShopWindow& window)
{
    return *static_cast<ManagementScreen*>(window.shell().screenOf(ShellDestinationKind::Management));
}

void registerManagementTab(const ManagementTabInfo& info)
{
    const int index = int(info.tab);
    TabOpening tab;
    if (info.key != 0)
        tab.key = QKeyCombination(Qt::Key(info.key));
    tab.click = [index](ShopWindow& window) {
        auto* bar = management(window).findChild<QTabBar*>(QStringLiteral("managementTabBar"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    };
    tab.screen = [index](ShopWindow& window) -> QWidget* {
        ManagementScreen& frame = management(window);
        if (frame.currentTab() != index)
            return nullptr;
        return frame.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)->currentWidget();
    };
    // From "Gestión" opened on its first tab and settled.
    const auto openManagement = [](ShopWindow& window) {
        window.press(Qt::Key_F4);
        waitFor(SettleMs);
    };
    const std::string name = "BM_OpenManagementTab/" + info.label.toStdString();
    benchmark::RegisterBenchmark(
        name.c_str(), [tab, openManagement](benchmark::State& state) { runTabOpening(state, openManagement, tab); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::smokeSized(3, 1));
}

/** A case for every tab that the shop's first user sees enabled, but "Ventas", where the window starts. */
void registerTabOpenings()
{
    std::vector<ShellDestination> shellTabs;
    {
        ShopWindow window;
        for (const ShellDestination& destination : window.shell().destinations()) {
            if (destination.enabled && destination.kind != ShellDestinationKind::Sales)
                shellTabs.push_back(destination);
        }
    }
    for (const ShellDestination& destination : shellTabs)
        registerShellTab(destination);
    for (const ManagementTabInfo& info : managementTabs()) {
        if (info.tab != ManagementTab::Inventory) // opened with "Gestión" itself
            registerManagementTab(info);
    }
}

/** The window's screen: 1366 x 768 at 96 dpi, as the shop's. */
QString offscreenConfiguration(QTemporaryFile& file)
{
    file.open();
    file.write(R"({"screens": [{"name": "shop", "x": 0, "y": 0, "width": 1366, "height": 768, "dpi": 96,
                  "logicalDpi": 96, "dpr": 1}]})");
    file.close();
    return file.fileName();
}

} // namespace

BENCHMARK(BM_KardexAtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSized(5, 1));

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    // Offscreen unless another platform is asked for (xcb, to watch it under Xvfb).
    QTemporaryFile screens;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + offscreenConfiguration(screens).toUtf8());
    QApplication app(argc, argv);
    // As main() sets the application up.
    QApplication::setApplicationName(QStringLiteral("Korvel POS"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("Manrope"), 10));
    useMexicanSpanish(app);
    shop = std::make_unique<bench::ShopCopy>();
    registerTabOpenings();
    const int result = bench::runBenchmarks(argc, argv);
    shop.reset();
    return result;
}
