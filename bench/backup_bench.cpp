// "Crear respaldo ahora" on a shop-sized database (50,000 products with a code and a stock row each,
// 200,000 sales of one to three lines), against its raw twin on the same file: VACUUM INTO a temporary
// file and a libzip archive of it with the same entry compression (deflate at its fastest level). The archive is
// removed with the timing paused.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_backup_archive.h"
#include "raw_database.h"
#include "repositories/backup_repository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const int ProductCount = bench::smokeSized(50'000, 500);
const int SaleCount = bench::smokeSized(200'000, 2'000);

void populate(SqlConnection& db)
{
    // Sales point at one register and one user that the benchmark does not need as rows.
    db.executeScript(QStringLiteral("PRAGMA foreign_keys=OFF;"));
    db.transaction([&] {
        for (int i = 0; i < ProductCount; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            db.execute(
                QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents) VALUES (?, ?, ?, ?)"),
                {id, QStringLiteral("I%1").arg(i), QStringLiteral("Producto de prueba %1").arg(i),
                 qint64(500 + i % 9000)});
            db.execute(QStringLiteral("INSERT INTO product_codes (id, product_id, code) VALUES (?, ?, ?)"),
                       {QStringLiteral("c%1").arg(i), id, QStringLiteral("75010%1").arg(i, 8, 10, QLatin1Char('0'))});
            db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id) VALUES (?, ?)"),
                       {QStringLiteral("s%1").arg(i), id});
        }
        for (int i = 0; i < SaleCount; ++i) {
            const QString id = QStringLiteral("v%1").arg(i);
            const int lines = 1 + i % 3;
            db.execute(
                QStringLiteral("INSERT INTO sales (id, folio, register_id, user_id, device_id, subtotal_cents, "
                               "total_cents, payment_type) VALUES (?, ?, 'caja', 'dueno', 'KV-BENCH', ?, ?, 'cash')"),
                {id, QStringLiteral("V%1").arg(i, 7, 10, QLatin1Char('0')), qint64(lines * 1500),
                 qint64(lines * 1500)});
            for (int line = 0; line < lines; ++line) {
                const int product = (i * 7 + line * 131) % ProductCount;
                db.execute(
                    QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity, "
                                   "unit_price_cents, subtotal_cents) VALUES (?, ?, ?, ?, 1, 1500, 1500)"),
                    {QString(id + QStringLiteral("-%1").arg(line)), id, QStringLiteral("p%1").arg(product),
                     QStringLiteral("Producto de prueba %1").arg(product)});
            }
        }
    });
}

/** One populated file for the whole run; both benchmarks read the same bytes. */
const bench::PopulatedDatabaseFile& benchFile()
{
    static const bench::PopulatedDatabaseFile file(populate);
    return file;
}

void BM_CreateBackup(benchmark::State& state)
{
    KorvelDatabase database([] { return benchFile().path(); });
    QTemporaryDir folder;
    BackupRepository backups(database, folder.path());
    database.connection(); // open as in the running application
    for (auto _ : state) {
        const QString archive = backups.createBackup();
        state.PauseTiming();
        QFile::remove(archive);
        state.ResumeTiming();
    }
    database.close();
}

void BM_CreateBackupRaw(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray copy = QDir(folder.path()).filePath(QStringLiteral("copia.sqlite")).toUtf8();
    const QByteArray archivePath = QDir(folder.path()).filePath(QStringLiteral("respaldo.kvrb")).toUtf8();
    bench::RawDatabase raw(benchFile().path());
    for (auto _ : state) {
        if (!bench::writeRawBackup(raw.handle(), copy, archivePath)) {
            state.SkipWithError("the raw backup failed");
            break;
        }
        state.PauseTiming();
        QFile::remove(QString::fromUtf8(archivePath));
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_CreateBackup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(1, 1))
    ->Repetitions(bench::smokeSized(5, 1));
BENCHMARK(BM_CreateBackupRaw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(1, 1))
    ->Repetitions(bench::smokeSized(5, 1));

KORVEL_BENCHMARK_MAIN()
