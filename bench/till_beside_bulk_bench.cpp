// The till while the host reads in bulk, on a copy of a shop whose folder KORVEL_SHOP names (the generated
// year): the real SalesScreen offscreen with its services, the shop's first user at this device's shift.
// Each iteration scans the code of a product by the piece and is timed from Enter until the ticket's list
// shows the new line; the line is then removed, untimed, and the next scan comes a quarter of a second later.
// BM_ScanBesideBulkReads/bulk:0 nothing else reads; bulk:3 three bulk reads run again and again meanwhile,
// each as soon as the last one answered, on the read threads: the backup ("Crear respaldo ahora"), the
// catalogue's export and the year's "Reportes" figures (profit, cashiers, best sellers). Counters:
// "median_ms" and "max_ms" of a scan, "bulk_reads" that ended while scanning.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "generated_shop_file.h"
#include "modules/sales/presentation/sales_screen.h"
#include "repositories/backup_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/ticket_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/startup.h"
#include "till_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

using namespace korvel;
using namespace korvel::bench;

namespace {

/** The services over a fresh copy of the shop, with its preferences; empty when KORVEL_SHOP names none. */
struct ShopServices
{
    QTemporaryDir folder;
    std::unique_ptr<AppServices> services;

    ShopServices()
    {
        const QString shop = qEnvironmentVariable("KORVEL_SHOP");
        const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
        const QString preferences = folder.filePath(QStringLiteral("preferencias.ini"));
        if (shop.isEmpty() || !copyAndSync(generatedShopDatabase(), path)
            || !QFile::copy(shop + QStringLiteral("/.config/Korvel POS/preferencias.ini"), preferences))
            return;
        services = std::make_unique<AppServices>(
            prepareStartup(preferences, std::make_unique<KorvelDatabase>([path] { return path; })));
    }
};

/** Signs the shop's first user in at this device's shift, opened when there is none. */
void openTill(AppServices& services)
{
    const QString device = services.deviceId();
    const QString user = onWorker(services, [device](Repositories& r) {
        const QString first
            = r.database().connection().scalar(QStringLiteral("SELECT id FROM users ORDER BY rowid"))->toText();
        if (!r.cashRegisters().openRegister(device))
            r.cashRegisters().open(device, 0, first);
        return first;
    });
    services.currentUser().setCurrentUserId(user);
    services.currentUser().setAuthenticated();
}

/** Codes of plain goods by the piece with stock, which a scan adds as one line. */
std::vector<QString> codesToScan(AppServices& services)
{
    return onWorker(services, [](Repositories& r) {
        std::vector<QString> codes;
        r.database().connection().query(
            QStringLiteral("SELECT c.code FROM product_codes c JOIN products p ON p.id = c.product_id"
                           " JOIN product_stock s ON s.product_id = p.id"
                           " WHERE p.active = 1 AND p.archived = 0 AND p.unit = 'pieza' AND s.quantity > 100"
                           " AND p.id NOT IN (SELECT product_id FROM medicine_products)"
                           " AND NOT EXISTS (SELECT 1 FROM sale_modes m WHERE m.product_id = p.id)"
                           " AND length(c.code) >= 8 ORDER BY p.rowid LIMIT 300"),
            {}, [&](const SqlRow& row) { codes.push_back(row.text(0)); });
        return codes;
    });
}

/** Bulk reads of one kind, each asked for as soon as the last one answered, until stop(). */
class BulkLoop : public QObject
{
public:
    enum class Kind
    {
        Backup,
        CatalogueExport,
        YearReport,
    };

    BulkLoop(AppServices& services, Kind kind)
        : _services(services)
        , _kind(kind)
    {
        next();
    }

    void stop() { _stopped = true; }
    int ended() const { return _ended; }

private:
    void next()
    {
        if (_stopped)
            return;
        const auto again = [this](const auto&) {
            ++_ended;
            next();
        };
        const auto failed = [this](const KorvelError& error) {
            if (!_stopped)
                qFatal("Una lectura masiva falló: %s", qPrintable(error.message()));
        };
        RepositoryRunner& db = _services.db();
        const QDateTime to = QDate::currentDate().addDays(1).startOfDay();
        const QDateTime from = to.addDays(-366);
        switch (_kind) {
        case Kind::Backup:
            db.readStatement([](Repositories& r) { return QFile::remove(r.backups().createBackup()); })
                .then(this, again)
                .orElse(this, failed);
            break;
        case Kind::CatalogueExport:
            db.readBulk([](Repositories& r) { return r.catalogTransfer().buildConfigurationCsv().size(); })
                .then(this, again)
                .orElse(this, failed);
            break;
        case Kind::YearReport:
            db.readBulk([from, to](Repositories& r) {
                  return r.reports().profitSummary(from, to).revenueCents
                      + qint64(r.reports().salesByCashier(from, to).size())
                      + qint64(r.reports().topSellingProducts(from, to, 10).size());
              })
                .then(this, again)
                .orElse(this, failed);
            break;
        }
    }

    AppServices& _services;
    const Kind _kind;
    bool _stopped = false;
    int _ended = 0;
};

void BM_ScanBesideBulkReads(benchmark::State& state)
{
    auto shop = std::make_unique<ShopServices>();
    if (!shop->services) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop's folder");
        return;
    }
    AppServices& services = *shop->services;
    openTill(services);
    const std::vector<QString> codes = codesToScan(services);
    if (codes.empty()) {
        state.SkipWithError("the shop has no goods to scan");
        return;
    }
    SalesScreen screen(services, {});
    screen.resize(1366, 768);
    screen.show();
    auto* search = screen.findChild<QLineEdit*>(QStringLiteral("salesSearchLineEdit"));
    waitFor([&] { return search->isVisible() && screen.activeTicketId().has_value(); });
    search->setFocus();

    std::vector<std::unique_ptr<BulkLoop>> loops;
    if (state.range(0) > 0) {
        for (const BulkLoop::Kind kind :
             {BulkLoop::Kind::Backup, BulkLoop::Kind::CatalogueExport, BulkLoop::Kind::YearReport})
            loops.push_back(std::make_unique<BulkLoop>(services, kind));
        // The reads have begun: they hold their threads while the till scans.
        QElapsedTimer settle;
        settle.start();
        waitFor([&] { return settle.elapsed() > 2000; });
    }

    std::vector<double> scanMs;
    size_t next = 0;
    for (auto _ : state) {
        const int before = screen.shownLineCount();
        QTest::keyClicks(search, codes[next++ % codes.size()]);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(search, Qt::Key_Return);
        waitFor([&] { return screen.shownLineCount() == before + 1; });
        scanMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(scanMs.back() / 1e3);

        removeLine(services, screen.selectedLineId().value_or(QString()));
        waitFor([&] { return screen.shownLineCount() == before; });
        QElapsedTimer pause;
        pause.start();
        waitFor([&] { return pause.elapsed() >= 250; });
    }
    int bulkReads = 0;
    for (const std::unique_ptr<BulkLoop>& loop : loops) {
        loop->stop();
        bulkReads += loop->ended();
    }
    std::sort(scanMs.begin(), scanMs.end());
    state.counters["median_ms"] = scanMs[scanMs.size() / 2];
    state.counters["max_ms"] = scanMs.back();
    state.counters["bulk_reads"] = bulkReads;
    // Ending the services drops and interrupts the bulk reads still running.
    shop.reset();
}

} // namespace

BENCHMARK(BM_ScanBesideBulkReads)
    ->ArgName("bulk")
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(40, 2));

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    // The backups go to the Documents folder of a home of their own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    return korvel::bench::runBenchmarks(argc, argv);
}
