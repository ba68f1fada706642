// A sale at the till of a shop of real size: the real SalesScreen offscreen with its database worker, on
// a file of 50,000 products (30,000 of them in 1,500 families) with barcodes and stock, with the
// "Inventario (F4)" home opened once and kept alive behind the till, as the shell keeps it. Each
// iteration fills a ticket with 5 lines (not timed), then:
//  - settle: from F1 on the checkout page until the till shows its next, empty ticket and the database
//    worker has run everything the sale set off (a probe queued after it answers): the till is ready;
//  - scan (counter "scan_ms"): from the Enter of a barcode scanned right after until its line shows;
//  - commits (counter "commits"): the write transactions committed from F1 until the till is ready, each
//    a sync of the log under synchronous=FULL.
// BM_CheckoutSettles/1 rebuilds the road this replaced: no index on products.family_id and one live
// watch of each family's stock on the hidden home. BM_CheckoutAlone is the twin without screens: the
// sale and the next ticket through the repositories as the till stores them (TillCheckout), and the
// lookup and line of one scan.
//
// A sale is on the disk when the till says so (synchronous=FULL: the log is synced at each commit).
// BM_CheckoutSettles/2 and BM_CheckoutAlone/1 run the same road with normal synchronisation, where a
// commit waited for no sync and a power cut lost the sales since the last checkpoint: side by side
// with /0, they give what that sync costs a sale. Run them on a real disk (a temporary folder in
// memory syncs nothing).
//
// With KORVEL_SHOP naming a shop's folder (the generated shop of real size), each benchmark runs on a
// copy of its database instead, selling products that have stock; the copy is upgraded to the current schema.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "generated_shop_file.h"
#include "modules/checkout/presentation/checkout_screen.h"
#include "modules/management/presentation/inventory_home_screen.h"
#include "modules/sales/application/ticket_additions.h"
#include "modules/sales/presentation/sales_screen.h"
#include "repositories/cash_register_repository.h"
#include "repositories/family_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/stock_watches.h"
#include "repositories/ticket_repository.h"
#include "repositories/till_checkout.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/startup.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/root_navigator.h"
#include "till_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <functional>

using namespace korvel;
using namespace korvel::bench;

namespace {

const int ProductCount = bench::smokeSized(50'000, 500);
const int FamilyCount = bench::smokeSized(1'500, 15);
const int FamilyMembers = bench::smokeSized(30'000, 300);
constexpr int LinesPerSale = 5;
const QString UserId = QStringLiteral("u-bench");

QString familyId(int i)
{
    return QStringLiteral("f-%1").arg(i, 4, 10, QLatin1Char('0'));
}

void populate(SqlConnection& db)
{
    db.transaction([&] {
        for (int f = 0; f < FamilyCount; ++f)
            db.execute(QStringLiteral("INSERT INTO families (id, name, inventory_mode) VALUES (?, ?, 'individual')"),
                       {familyId(f), QStringLiteral("Familia %1").arg(f)});
        for (int i = 0; i < ProductCount; ++i) {
            auto product
                = ProductsCompanion::insert(productId(i), QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                                            QStringLiteral("Producto %1").arg(i), 1000 + i % 500);
            product.unit = QStringLiteral("pieza");
            if (i < FamilyMembers)
                product.familyId = familyId(i % FamilyCount);
            db.insert(ProductsTable(), product);
            db.execute(QStringLiteral("INSERT INTO product_codes (id, product_id, code, code_type) "
                                      "VALUES (?, ?, ?, 'upc_primary')"),
                       {QStringLiteral("c%1").arg(i), productId(i), barcode(i)});
            db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"),
                       {QStringLiteral("s%1").arg(i), productId(i), 1e9});
        }
    });
}

/** The shop's file, its services signed in with an open shift, and what the till sells from it. */
struct Shop
{
    /** How the shop's file is synchronised at each commit. */
    enum class Sync
    {
        /** As the application does it: each commit is on the disk when it returns. */
        Full,
        /** As it was before: commits wait for no sync, checkpoints do. */
        Normal,
    };

    explicit Shop(bool asBefore, Sync sync = Sync::Full)
    {
        {
            const QString given = bench::generatedShopDatabase();
            if (!given.isEmpty() && !QFile::copy(given, path()))
                qFatal("No se pudo copiar %s", qPrintable(given));
            KorvelDatabase database([&] { return path(); });
            if (given.isEmpty())
                populate(database.connection());
            chooseGoods(database.connection());
            if (asBefore)
                database.connection().execute(QStringLiteral("DROP INDEX idx_products_family_id"));
            database.close();
        }
        services = std::make_unique<AppServices>(
            prepareStartup(folder.filePath(QStringLiteral("preferencias.ini")),
                           std::make_unique<KorvelDatabase>([this] { return path(); })));
        services->currentUser().setCurrentUserId(UserId);
        services->currentUser().setAuthenticated();
        if (sync == Sync::Normal)
            onWorker(*services, [](Repositories& r) {
                r.database().connection().executeScript(QStringLiteral("PRAGMA synchronous=NORMAL;"));
                return true;
            });
        const QString deviceId = services->deviceId();
        registerId = onWorker(*services,
                              [deviceId](Repositories& r) { return r.cashRegisters().open(deviceId, 0, UserId).id; });
    }
    QString path() const { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); }

    /** Plain products by the piece with plenty of stock: the ticket lines and the scans after a sale. */
    void chooseGoods(SqlConnection& db)
    {
        db.query(QStringLiteral("SELECT p.id, (SELECT min(c.code) FROM product_codes c WHERE c.product_id = p.id)"
                                " FROM products p JOIN product_stock s ON s.product_id = p.id"
                                " WHERE p.active = 1 AND p.archived = 0 AND p.unit = 'pieza' AND s.quantity > 1000"
                                " AND p.id NOT IN (SELECT product_id FROM medicine_products)"
                                " AND NOT EXISTS (SELECT 1 FROM sale_modes m WHERE m.product_id = p.id)"
                                " ORDER BY p.rowid LIMIT 2000"),
                 {}, [&](const SqlRow& row) {
                     if (!row.isNull(1)) {
                         goods.push_back(row.text(0));
                         codes.push_back(row.text(1));
                     }
                 });
        if (goods.size() < 100)
            qFatal("El archivo no tiene bastantes productos con existencia");
    }
    const QString& lineProduct(int i) const { return goods[size_t(i) % (goods.size() / 2)]; }
    /** From the other half of the goods, so a scan is never a line already on the ticket. */
    const QString& scanCode(int i) const { return codes[goods.size() / 2 + size_t(i) % (goods.size() / 2)]; }

    QTemporaryDir folder;
    std::vector<QString> goods;
    std::vector<QString> codes;
    std::unique_ptr<AppServices> services;
    QString registerId;
};

void keyClick(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

void typeText(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void BM_CheckoutSettles(benchmark::State& state)
{
    const bool asBefore = state.range(0) == 1;
    Shop shop(asBefore, state.range(0) == 2 ? Shop::Sync::Normal : Shop::Sync::Full);
    AppServices& services = *shop.services;

    QWidget window;
    auto* pages = new QStackedWidget;
    auto* selling = new SalesScreen(services, {});
    auto* inventory = new InventoryHomeScreen(services);
    pages->addWidget(selling);
    pages->addWidget(inventory);
    auto* navigator = new RootNavigator(pages);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(navigator);
    window.resize(1366, 768);
    window.show();
    window.activateWindow();

    // The inventory home is opened once, then the cashier goes back to selling.
    pages->setCurrentWidget(inventory);
    const std::vector<Family> families = onWorker(services, [](Repositories& r) { return r.families().getAll(); });
    const auto familiesShown = [&] {
        const QAbstractItemModel* rows = inventory->findChild<QListView*>(QStringLiteral("familyStockList"))->model();
        return rows->rowCount() == int(families.size()) && rows->rowCount() > 0
            && rows->index(rows->rowCount() - 1, 0).data(MenuRowDelegate::BadgeRole).toString() != QStringLiteral("—");
    };
    QWidget familyWatches; // the road before: one live watch per family, never paused
    if (asBefore) {
        for (const Family& family : families)
            familyQuantityProvider(services.db(), &familyWatches, family, [](const double&) {});
    }
    waitFor(familiesShown);
    pages->setCurrentWidget(selling);
    waitFor([&] { return selling->activeTicketId().has_value(); });
    auto* search = selling->findChild<QLineEdit*>(QStringLiteral("salesSearchLineEdit"));
    search->setFocus();

    int next = 0;
    double scanSeconds = 0;
    int commits = 0;
    bool counting = false;
    QObject::connect(&services.db().worker(), &DatabaseWorker::tablesChanged, &window, [&] { commits += counting; });
    for (auto _ : state) {
        const QString ticketId = *selling->activeTicketId();
        QStringList products;
        for (int line = 0; line < LinesPerSale; ++line)
            products << shop.lineProduct(next + line);
        onWorker(services, [ticketId, products](Repositories& r) {
            for (const QString& id : products)
                r.tickets().addProduct(ticketId, *r.products().getById(id), 1);
            return true;
        });
        next += LinesPerSale;
        waitFor([&] { return selling->shownLineCount() == LinesPerSale; });
        keyClick(Qt::Key_F12);
        waitFor([&] {
            auto* page = window.findChild<CheckoutScreen*>();
            return page && page->isVisible() && page->amountToCharge() > 0 && QApplication::focusWidget() != search;
        });
        typeText(QStringLiteral("1000"));

        QElapsedTimer timer;
        counting = true;
        timer.start();
        keyClick(Qt::Key_F1);
        waitFor([&] {
            return selling->activeTicketId() && *selling->activeTicketId() != ticketId && selling->shownLineCount() == 0
                && QApplication::focusWidget() == search;
        });
        onWorker(services, [](Repositories&) { return true; }); // all the sale set off has run
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents(); // the change notices of the last commits
        counting = false;

        typeText(shop.scanCode(next));
        QElapsedTimer scan;
        scan.start();
        keyClick(Qt::Key_Return);
        waitFor([&] { return selling->shownLineCount() == 1; });
        scanSeconds += double(scan.nsecsElapsed()) / 1e9;
        // The scanned line is sold with the next ticket: remove it so every sale has 5 lines.
        const QString current = *selling->activeTicketId();
        onWorker(services, [current](Repositories& r) {
            for (const TicketItem& line : r.tickets().watchItems(current))
                r.tickets().removeItem(line);
            return true;
        });
        waitFor([&] { return selling->shownLineCount() == 0; });
    }
    state.counters["scan_ms"] = benchmark::Counter(scanSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["commits"] = benchmark::Counter(commits, benchmark::Counter::kAvgIterations);
}

void BM_CheckoutAlone(benchmark::State& state)
{
    Shop shop(false, state.range(0) == 1 ? Shop::Sync::Normal : Shop::Sync::Full);
    AppServices& services = *shop.services;
    const QString deviceId = services.deviceId();
    const QString registerId = shop.registerId;
    int next = 0;
    double scanSeconds = 0;
    for (auto _ : state) {
        QStringList products;
        for (int line = 0; line < LinesPerSale; ++line)
            products << shop.lineProduct(next + line);
        const QString ticketId = onWorker(services, [deviceId, products](Repositories& r) {
            const Ticket ticket = r.tickets().ensureActive(deviceId, UserId);
            for (const QString& id : products)
                r.tickets().addProduct(ticket.id, *r.products().getById(id), 1);
            return ticket.id;
        });
        next += LinesPerSale;
        QElapsedTimer timer;
        timer.start();
        const QString created = onWorker(services, [=](Repositories& r) {
            CheckoutTicketRequest request;
            request.ticketId = ticketId;
            request.paymentType = QStringLiteral("cash");
            request.registerId = registerId;
            request.deviceId = deviceId;
            request.userId = UserId;
            return TillCheckout::charge(r, request).next->id;
        });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);

        QElapsedTimer scan;
        scan.start();
        onWorker(services, [created, code = shop.scanCode(next)](Repositories& r) {
            return TicketAdditions::addByCodeOrName(r, created, code).step;
        });
        scanSeconds += double(scan.nsecsElapsed()) / 1e9;
        onWorker(services, [created](Repositories& r) {
            for (const TicketItem& line : r.tickets().watchItems(created))
                r.tickets().removeItem(line);
            return true;
        });
    }
    state.counters["scan_ms"] = benchmark::Counter(scanSeconds * 1000, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_CheckoutSettles)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(20, 1));
BENCHMARK(BM_CheckoutAlone)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(20, 1));

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
