// Each heavy read of a shop on the read pool, as the screens and the LAN host ask it, against raw SQLite
// running the same statements (the physical floor), on a copy of the shop that KORVEL_SHOP names (the
// generated year, for instance). Reads (read:N):
//  0 the kardex of the product with the most stock rows, all dates ("Kardex", F8);
//  1 "Movimientos" with the dates cleared;
//  2 the year's "Reportes" figures (profit, cashiers, best sellers, low stock), one after another;
//  3 the catalogue a stock app downloads (getInventoryCatalog);
//  4 the reads of Holvane's snapshot (active users, the catalogue, each product's sale modes, the profile);
//  5 every read of the kardex dialog of that product, one after another: its stock, the kardex, the price
//    and cost history and the history of its other changes (the dialog asks them at once, on three threads).
//
// BM_PoolRead runs the read on the pool (RepositoryRunner::read), BM_WriterRead the same read on the
// writer (where these reads ran before the pool), BM_RawRead the statements the pool's connection ran for it
// (traced once, see raw_statement_replay.h) on a raw handle opened with the read connections' flags and
// pragmas. With fresh:1 the writer commits a small write before each read, as the sales of an open shop do:
// a connection that finds the file changed since its last read starts with an empty page cache, the raw
// handle as much as ours. fresh:0 reads the same snapshot again and again.
//
// BM_PoolBackup: "Crear respaldo ahora" on the pool with its progress sink (its quick check, VACUUM INTO,
// the copy's check, the compression and its hash), each step's seconds as the screen shows them; BM_ShellBackup:
// the floor, the sqlite3 shell's quick check and VACUUM INTO on the same file with the same page cache, then
// the same compression (raw_backup_archive.h). Counters: "rows" the rows the raw side stepped, "rss_MB" the
// process's resident memory after the case.
//
// KORVEL_BENCH_READ_PRAGMAS (say "PRAGMA mmap_size=268435456;") is run on every read connection of the pool
// and on the raw read handles after their own pragmas: a way to weigh another setting on both sides at once.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "generated_shop_file.h"
#include "raw_backup_archive.h"
#include "raw_database.h"
#include "raw_statement_replay.h"
#include "repositories/audit_log_repository.h"
#include "repositories/backup_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/product_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace korvel;

namespace {

enum class HeavyRead
{
    Kardex,
    Movements,
    Reports,
    Catalogue,
    Snapshot,
    KardexDialog,
};

/** The writer and the read pool of the application on a copy of the shop. */
class Host
{
public:
    Host()
        : database([this] { return path(); })
        , reads(worker, database)
        , repositories(RepositoryContext {.database = database})
        , runner(worker, reads, repositories)
    {
        database.setWriter(worker);
    }
    ~Host()
    {
        reads.stop();
        worker.stop([this] { database.close(); });
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    QString path() const { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); }

    /** Runs @p fn on the writer and waits for its result. */
    template <typename Fn> auto onDb(Fn fn) { return runner.run(std::move(fn)).future().result(); }

    QTemporaryDir folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    ReadPool reads;
    Repositories repositories;
    RepositoryRunner runner;
};

std::unique_ptr<Host> instance;

const QByteArray extraReadPragmas = qgetenv("KORVEL_BENCH_READ_PRAGMAS");

/** The host, on a copy of the shop made on first use; main() ends it before the application. */
Host& host()
{
    if (!instance) {
        instance = std::make_unique<Host>();
        if (!bench::copyAndSync(bench::generatedShopDatabase(), instance->path()))
            qFatal("No se pudo copiar la tienda de KORVEL_SHOP");
        if (!extraReadPragmas.isEmpty())
            instance->reads.onEveryConnection(
                [](SqlConnection& connection) { connection.executeScript(QString::fromUtf8(extraReadPragmas)); });
    }
    return *instance;
}

/** A raw handle opened as the pool opens its read connections. */
std::unique_ptr<bench::RawDatabase> rawReadConnection()
{
    auto raw = std::make_unique<bench::RawDatabase>(host().path(), bench::RawDatabase::ReadConnection);
    if (!extraReadPragmas.isEmpty())
        raw->exec(extraReadPragmas.constData());
    return raw;
}

/** The product with the most stock rows in the history. */
const QString& busiestProduct()
{
    static const QString id = host().onDb([](Repositories& r) {
        return r.database()
            .connection()
            .scalar(QStringLiteral("SELECT entity_id FROM audit_logs WHERE entity_type = 'product_stock'"
                                   " AND field_name = 'quantity' GROUP BY entity_id ORDER BY count(*) DESC LIMIT 1"))
            .value_or(SqlValue())
            .toText();
    });
    return id;
}

/** Runs the read @p kind on @p r's connection; answers how many items it gave. */
size_t readOnce(Repositories& r, HeavyRead kind, const QString& product)
{
    const QDateTime to = QDate::currentDate().addDays(1).startOfDay();
    const QDateTime from = to.addDays(-366);
    switch (kind) {
    case HeavyRead::Kardex:
        return r.auditLog().watchProductKardex(product, std::nullopt, std::nullopt, std::nullopt).size();
    case HeavyRead::Movements:
        return r.auditLog().movements(MovementQuery {}).size();
    case HeavyRead::Reports:
        return size_t(r.reports().profitSummary(from, to).revenueCents != 0)
            + r.reports().salesByCashier(from, to).size() + r.reports().topSellingProducts(from, to, 10).size()
            + r.reports().lowStockProducts().size();
    case HeavyRead::Catalogue:
        return r.products().getInventoryCatalog().size();
    case HeavyRead::Snapshot: {
        // What HolvanoLanService::buildSnapshot reads, without the JSON it builds.
        size_t items = r.users().active().size();
        const QHash<QString, std::vector<SaleMode>> modes = r.products().saleModesByProduct();
        for (const InventoryCatalogProduct& entry : r.products().getInventoryCatalog())
            items += 1 + modes.value(entry.product.id).size();
        return items + size_t(r.businessProfile().getProfile().has_value());
    }
    case HeavyRead::KardexDialog: {
        // What ProductHistoryBody::show() asks for a product without a shared stock, all dates.
        const std::optional<Product> shown = r.products().getById(product);
        const std::optional<QString> family = shown ? shown->familyId : std::nullopt;
        size_t items = size_t(r.inventory().getStockQuantity(product) != 0);
        items += r.auditLog().watchProductKardex(product, std::nullopt, std::nullopt, std::nullopt).size();
        for (const bool prices : {true, false})
            items += r.auditLog().watchProductHistory(product, family, prices, std::nullopt, std::nullopt).size();
        return items;
    }
    }
    return 0;
}

/** Commits a small write on the writer, as a sale does: every read connection then finds the file changed. */
void touchTheFile()
{
    host().onDb([](Repositories& r) {
        SqlConnection& db = r.database().connection();
        db.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_touch (n INTEGER)"));
        db.execute(QStringLiteral("INSERT INTO bench_touch (n) VALUES (1)"));
        return true;
    });
}

void countMemory(benchmark::State& state)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS"))
            state.counters["rss_MB"]
                = double(line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong()) / 1024.0;
}

bool noShop(benchmark::State& state)
{
    if (!bench::generatedShopDatabase().isEmpty())
        return false;
    state.SkipWithError("KORVEL_SHOP must name a generated shop");
    return true;
}

template <typename Read> void timeReads(benchmark::State& state, Read read)
{
    const bool fresh = state.range(1) == 1;
    size_t items = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            touchTheFile();
            state.ResumeTiming();
        }
        items = read();
    }
    state.counters["items"] = double(items);
    countMemory(state);
}

void BM_PoolRead(benchmark::State& state)
{
    if (noShop(state))
        return;
    const auto kind = HeavyRead(state.range(0));
    const QString product = busiestProduct();
    timeReads(state, [&] {
        return host()
            .runner.read([kind, product](Repositories& r) { return readOnce(r, kind, product); })
            .future()
            .result();
    });
}

void BM_WriterRead(benchmark::State& state)
{
    if (noShop(state))
        return;
    const auto kind = HeavyRead(state.range(0));
    const QString product = busiestProduct();
    timeReads(state,
              [&] { return host().onDb([kind, product](Repositories& r) { return readOnce(r, kind, product); }); });
}

/** The statements the pool ran for the read @p kind, traced on every read connection. */
std::vector<bench::TracedStatement> poolStatements(HeavyRead kind)
{
    bench::StatementTrace trace;
    ReadPool& pool = host().reads;
    pool.onEveryConnection([&trace](SqlConnection& connection) { trace.install(connection.handle()); });
    const QString product = busiestProduct();
    host()
        .runner.read([kind, product](Repositories& r) { return readOnce(r, kind, product); })
        .future()
        .waitForFinished();
    pool.onEveryConnection([](SqlConnection& connection) { bench::StatementTrace::uninstall(connection.handle()); });
    std::vector<bench::TracedStatement> statements;
    if (!trace.take(statements))
        statements.clear();
    return statements;
}

void BM_RawRead(benchmark::State& state)
{
    if (noShop(state))
        return;
    const std::vector<bench::TracedStatement> statements = poolStatements(HeavyRead(state.range(0)));
    if (statements.empty())
        return state.SkipWithError("the pool's statements could not be traced");
    const std::unique_ptr<bench::RawDatabase> raw = rawReadConnection();
    bench::StatementReplay replay(raw->handle());
    qint64 rows = 0;
    timeReads(state, [&] {
        rows = replay.run(statements);
        return size_t(statements.size());
    });
    if (rows < 0)
        state.SkipWithError("a replayed statement failed");
    state.counters["rows"] = double(rows);
}

/** Seconds since @p timer started, which starts again: the time of one step. */
double lap(QElapsedTimer& timer)
{
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    return seconds;
}

/**
 * "Crear respaldo ahora" as the screen runs it: on the pool as a bulk statement, with a progress sink; each
 * step's seconds (from the sink's first report of it to the next step's) as counters.
 */
void BM_PoolBackup(benchmark::State& state)
{
    if (noShop(state))
        return;
    const QString folder = host().folder.filePath(QStringLiteral("respaldos"));
    qint64 archiveBytes = 0;
    std::map<BackupProgress::Step, double> seconds;
    for (auto _ : state) {
        auto steps = std::make_shared<std::vector<std::pair<BackupProgress::Step, qint64>>>();
        QElapsedTimer timer;
        timer.start();
        const QString archive = host()
                                    .runner
                                    .readStatement([folder, steps, timer](Repositories& r) {
                                        return BackupRepository(r.database(), folder)
                                            .createBackup(std::nullopt, [&](const BackupProgress& progress) {
                                                if (steps->empty() || steps->back().first != progress.step)
                                                    steps->push_back({progress.step, timer.nsecsElapsed()});
                                            });
                                    })
                                    .future()
                                    .result();
        const qint64 end = timer.nsecsElapsed();
        state.PauseTiming();
        for (size_t i = 0; i < steps->size(); ++i)
            seconds[(*steps)[i].first] = double((i + 1 < steps->size() ? (*steps)[i + 1].second : end)
                                                - (*steps)[i].second)
                / 1e9;
        archiveBytes = QFileInfo(archive).size();
        QFile::remove(archive);
        state.ResumeTiming();
    }
    state.counters["check_s"] = seconds[BackupProgress::Step::Checking];
    state.counters["copy_s"] = seconds[BackupProgress::Step::Copying];
    state.counters["compress_s"] = seconds[BackupProgress::Step::Compressing];
    state.counters["archive_MB"] = double(archiveBytes) / 1048576.0;
    countMemory(state);
}

/**
 * Runs the sqlite3 shell on the shop's copy with a 256 MiB page cache and @p statement; false when it failed
 * or printed other than @p expected.
 */
bool shell(const QString& statement, bool readOnly, const QByteArray& expected = {})
{
    QStringList arguments;
    if (readOnly)
        arguments << QStringLiteral("-readonly");
    arguments << host().path() << QStringLiteral("PRAGMA cache_size=-262144") << statement;
    QProcess process;
    process.start(QStringLiteral("sqlite3"), arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && process.readAllStandardOutput().trimmed() == expected && process.readAllStandardError().isEmpty();
}

/**
 * The floor of a backup: the sqlite3 shell of the same SQLite on the same file, as the owner would run it
 * by hand, with the same page cache as our copy's: its quick check, its VACUUM INTO, then the same
 * compression of the copy through libzip (deflate at level 1), each step timed apart. With readonly:1 the
 * shell opens the file read-only, as the pool's connections do.
 */
void BM_ShellBackup(benchmark::State& state)
{
    if (noShop(state))
        return;
    const bool readOnly = state.range(0) == 1;
    const QString copy = host().folder.filePath(QStringLiteral("copia.sqlite"));
    const QByteArray archive = host().folder.filePath(QStringLiteral("respaldo.kvrb")).toUtf8();
    double check = 0;
    double vacuum = 0;
    double compress = 0;
    qint64 copyBytes = 0;
    for (auto _ : state) {
        QFile::remove(copy);
        QElapsedTimer timer;
        timer.start();
        if (!shell(QStringLiteral("PRAGMA quick_check"), readOnly, "ok"))
            return state.SkipWithError("the shell's quick check failed");
        check = lap(timer);
        if (!shell(QStringLiteral("VACUUM INTO '%1'").arg(copy), readOnly))
            return state.SkipWithError("the shell's VACUUM INTO failed");
        vacuum = lap(timer);
        copyBytes = QFileInfo(copy).size();
        if (!bench::compressFile(copy.toUtf8(), archive))
            return state.SkipWithError("the compression failed");
        compress = lap(timer);
        state.PauseTiming();
        QFile::remove(copy);
        QFile::remove(QString::fromUtf8(archive));
        state.ResumeTiming();
    }
    state.counters["check_s"] = check;
    state.counters["copy_s"] = vacuum;
    state.counters["compress_s"] = compress;
    state.counters["copy_MB"] = double(copyBytes) / 1048576.0;
}

void readCases(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"read", "fresh"})
        ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::smokeSized(5, 1))
        ->UseRealTime();
}

} // namespace

BENCHMARK(BM_RawRead)->Apply(readCases);
BENCHMARK(BM_PoolRead)->Apply(readCases);
BENCHMARK(BM_WriterRead)->Apply(readCases);
// One backup each by default (a year's takes a minute or more); --benchmark_repetitions=N for more.
BENCHMARK(BM_ShellBackup)->ArgName("readonly")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PoolBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    const int result = korvel::bench::runBenchmarks(argc, argv);
    instance.reset();
    return result;
}
