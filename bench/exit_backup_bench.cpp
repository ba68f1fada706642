// The exit backup ("Salir" after the shift is closed) on a shop of real size, against its raw twin on
// the same file. The shop is a generated file (korvel_real_size_shop) named by KORVEL_SHOP_FILE; it is
// copied into a temporary folder first, so the original is never opened. Both sides report the size of
// their archive; ours also counts the progress reports the dialog receives.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "raw_backup_archive.h"
#include "raw_database.h"
#include "repositories/backup_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace korvel;

namespace {

/** A private copy of the shop's file for the whole run, or an empty path without one. */
const QString& shopCopy()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/korvel-exit-backup-XXXXXX"));
    static const QString path = [] {
        const QString source = qEnvironmentVariable("KORVEL_SHOP_FILE");
        const QString target = QDir(folder.path()).filePath(QStringLiteral("korvel_pos.sqlite"));
        if (source.isEmpty() || !QFile::copy(source, target)) {
            std::fprintf(stderr, "KORVEL_SHOP_FILE must name a generated shop's korvel_pos.sqlite\n");
            return QString();
        }
        return target;
    }();
    return path;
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
        if (!bench::writeRawBackup(raw.handle(), copy, archivePath))
            state.SkipWithError("the raw backup failed");
        state.PauseTiming();
        archiveBytes = QFileInfo(QString::fromUtf8(archivePath)).size();
        QFile::remove(QString::fromUtf8(archivePath));
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = double(archiveBytes) / 1048576.0;
}

} // namespace

BENCHMARK(BM_ExitBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExitBackupRaw)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

KORVEL_BENCHMARK_MAIN()
