// The selling screen as a cashier scans: the real SalesScreen offscreen with its database worker, on a
// file of 50,000 products with barcodes and stock, and an open ticket of 100 lines. Each iteration types
// the barcode of a product that is not on the ticket and is timed from the Enter key until the line list
// shows the new line; the line is then removed outside the timed part, so every iteration starts at 100.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "modules/sales/presentation/sales_screen.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repositories.h"
#include "repositories/ticket_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/startup.h"
#include "till_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <functional>

using namespace korvel;
using namespace korvel::bench;

namespace {

// Builds a product file, opens the application's services over it, fills a ticket on the worker,
// then drives the screen with key events and watches its line count. Product ids and barcodes come
// from the same index-based helpers when seeding and when scanning, so a typed barcode matches a
// seeded row. The steps depend on their order: products before the ticket, the ticket before the
// screen, and a settled list before each scan.
const int ProductCount = bench::smokeSized(50'000, 500);
constexpr int TicketLines = 100;

// Writes everything in one transaction, so the rows are committed once rather than one by one.
// Prices repeat every 500 products: product 1234 gets 1000 + 234 = 1234.
void populate(SqlConnection& db)
{
    db.transaction([&] {
        for (int i = 0; i < ProductCount; ++i) {
            auto product
                = ProductsCompanion::insert(productId(i), QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                                            QStringLiteral("Producto %1").arg(i), 1000 + i % 500);
            product.unit = QStringLiteral("pieza");
            db.insert(ProductsTable(), product);
            // One id serves both rows below, since they go into different tables.
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            db.execute(QStringLiteral("INSERT INTO product_codes (id, product_id, code, code_type) "
                                      "VALUES (?, ?, ?, 'upc_primary')"),
                       {id, productId(i), barcode(i)});
            db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"),
                       {id, productId(i), 1e9});
        }
    });
}

void BM_ScanAddToLongTicket(benchmark::State& state)
{
    // Declared first so it is destroyed last, after the screen and the services that use the file
    // in it.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    {
        KorvelDatabase database([&] { return path; });
        populate(database.connection());
        database.close();
    }
    AppServices services(prepareStartup(folder.filePath(QStringLiteral("preferencias.ini")),
                                        std::make_unique<KorvelDatabase>([&] { return path; })));
    services.currentUser().setCurrentUserId(QStringLiteral("u-bench"));
    services.currentUser().setAuthenticated();
    const QString deviceId = services.deviceId();
    onWorker(services, [deviceId](Repositories& r) {
        r.cashRegisters().open(deviceId, 0, QStringLiteral("u-bench"));
        const Ticket ticket = r.tickets().ensureActive(deviceId, QStringLiteral("u-bench"));
        // Puts products 0 to 99 on the ticket; the dereference relies on populate having written
        // them.
        for (int i = 0; i < TicketLines; ++i) {
            const Product product = *r.database().connection().selectOne<ProductsTable>(
                QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId(i)});
            r.tickets().addProduct(ticket.id, product, 1);
        }
        return ticket.id;
    });

    SalesScreen screen(services, {});
    screen.resize(1280, 800);
    screen.show();
    waitFor([&] { return screen.shownLineCount() == TicketLines; });
    auto* search = screen.findChild<QLineEdit*>(QStringLiteral("salesSearchLineEdit"));
    search->setFocus();

    // Product 100 is the first one not on the ticket. 200 iterations reach product 299; past
    // ProductCount - TicketLines iterations the modulo would come back to products already on it.
    int next = TicketLines;
    for (auto _ : state) {
        QTest::keyClicks(search, barcode(next++ % ProductCount));
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(search, Qt::Key_Return);
        waitFor([&] { return screen.shownLineCount() == TicketLines + 1; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);

        removeLine(services, screen.selectedLineId().value_or(QString()));
        // Without this wait, the next iteration could see the old 101 lines and stop its timer too
        // early.
        waitFor([&] { return screen.shownLineCount() == TicketLines; });
    }
}

} // namespace

// Manual time makes the benchmark use SetIterationTime, leaving out typing and removal. Each
// repetition runs the function again, with a new folder and file.
BENCHMARK(BM_ScanAddToLongTicket)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(200, 1))
    ->Repetitions(bench::smokeSized(5, 1))
    ->ReportAggregatesOnly(false);

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    // Qt reads this variable when QApplication is constructed, so it must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
