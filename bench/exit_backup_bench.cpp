// The exit backup ("Salir" after the shift is closed) on a shop of real size, against its raw twin on
// the same file: a private copy of the generated shop in the folder named by KORVEL_SHOP. Both sides report the
// size of their archive; ours also counts the progress reports the dialog receives.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "generated_shop_file.h"
#include "raw_backup_archive.h"
#include "raw_database.h"
#include "repositories/backup_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const QString& shopCopy()
{
    return bench::generatedShopCopy();
}

void BM_ExitBackup(benchmark::State& state)
{
    if (shopCopy().isEmpty())
        return state.SkipWithError("no shop file");
    KorvelDatabase database([] { return shopCopy(); });
    QTemporaryDir folder;
    BackupRepository backups(database, folder.path());
    database.connection(); // opened (and migrated) as in the running application
    int reports = 0;
    qint64 archiveBytes = 0;
    for (auto _ : state) {
        const QString archive = backups.createBackup(std::nullopt, [&reports](const BackupProgress&) { ++reports; });
        state.PauseTiming();
        archiveBytes = QFileInfo(archive).size();
        QFile::remove(archive);
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = double(archiveBytes) / 1048576.0;
    state.counters["database_MB"] = double(QFileInfo(shopCopy()).size()) / 1048576.0;
    state.counters["progress_reports"] = double(reports) / double(state.iterations());
    database.close();
}

void BM_ExitBackupRaw(benchmark::State& state)
{
    if (shopCopy().isEmpty())
        return state.SkipWithError("no shop file");
    QTemporaryDir folder;
    const QByteArray copy = QDir(folder.path()).filePath(QStringLiteral("copia.sqlite")).toUtf8();
    const QByteArray archivePath = QDir(folder.path()).filePath(QStringLiteral("respaldo.kvrb")).toUtf8();
    bench::RawDatabase raw(shopCopy());
    qint64 archiveBytes = 0;
    for (auto _ : state) {
        if (!bench::writeRawBackup(raw.handle(), copy, archivePath)) {
            state.SkipWithError("the raw backup failed");
            break;
        }
        state.PauseTiming();
        archiveBytes = QFileInfo(QString::fromUtf8(archivePath)).size();
        QFile::remove(QString::fromUtf8(archivePath));
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = double(archiveBytes) / 1048576.0;
}

} // namespace

BENCHMARK(BM_ExitBackup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(1, 1))
    ->Repetitions(bench::smokeSized(3, 1));
BENCHMARK(BM_ExitBackupRaw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(1, 1))
    ->Repetitions(bench::smokeSized(3, 1));

KORVEL_BENCHMARK_MAIN()
