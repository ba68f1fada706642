// SIGTERM (a shutdown, a log-off) while the morning's automatic backup runs: the application itself
// (korvel_pos, offscreen) on a copy of a shop whose folder KORVEL_SHOP names (the generated year), with the
// automatic backup due. Once the backup is at its step (step:0 the copy of the file, VACUUM INTO, has begun
// to grow; step:1 the archive is being written from it), the process gets SIGTERM and is timed until it has
// ended. Counters: "exit_s" from the signal to the end of the process; "archives" and "temporaries" left in
// the backups folder afterwards (an interrupted backup leaves neither); "missed" the runs whose backup ended
// before its step was seen (a small shop's), which are timed all the same; "clean_exits" the runs that ended
// with code 0 (not killed by the signal).
#include "benchmark_main.h"
#include "generated_shop_file.h"
#include "korvel_register_shared/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

enum class Step
{
    Copying,
    Compressing,
};

/** A copy of the shop's folder in which the automatic backup is due at the next start. */
class ShopFolder
{
public:
    ShopFolder()
    {
        const QString shop = qEnvironmentVariable("KORVEL_SHOP");
        const QString preferences = QStringLiteral("/.config/Korvel POS/preferencias.ini");
        QDir().mkpath(_home.filePath(QStringLiteral("Documents")));
        QDir().mkpath(QFileInfo(_home.path() + preferences).absolutePath());
        _ready = !shop.isEmpty()
            && bench::copyAndSync(bench::generatedShopDatabase(),
                                  _home.filePath(QStringLiteral("Documents/korvel_pos.sqlite")))
            && QFile::copy(shop + preferences, _home.path() + preferences);
        if (_ready) {
            Preferences settings(_home.path() + preferences);
            settings.setBool(PreferenceKey::AutoBackupEnabled, true);
            settings.remove(PreferenceKey::LastAutoBackupDate);
        }
    }

    bool ready() const { return _ready; }
    QString home() const { return _home.path(); }
    QString backups() const { return _home.filePath(QStringLiteral("Documents/Korvel POS Respaldos")); }

    /** The files of the backups folder whose names match @p pattern, with their sizes. */
    qint64 largest(const QString& pattern) const
    {
        qint64 size = 0;
        for (const QFileInfo& file : QDir(backups()).entryInfoList({pattern}, QDir::Files | QDir::Hidden))
            size = std::max(size, file.size());
        return size;
    }
    int count(const QString& pattern) const
    {
        return int(QDir(backups()).entryList({pattern}, QDir::Files | QDir::Hidden).size());
    }

private:
    QTemporaryDir _home;
    bool _ready = false;
};

void BM_SigtermDuringBackup(benchmark::State& state)
{
    if (bench::generatedShopDatabase().isEmpty()) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop");
        return;
    }
    const auto step = Step(state.range(0));
    // libzip writes the archive into a temporary file of its own beside the part, named after it.
    const QString watched
        = step == Step::Copying ? QStringLiteral(".*.sqlite.tmp") : QStringLiteral(".*.kvrb.part.*");
    double exitSeconds = 0;
    int archives = 0;
    int temporaries = 0;
    int missed = 0;
    int cleanExits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ShopFolder folder;
        if (!folder.ready()) {
            state.SkipWithError("the shop's folder could not be copied");
            return;
        }
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder.home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.home() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.setStandardOutputFile(QProcess::nullDevice());
        application.start(QStringLiteral(KORVEL_POS_BINARY), {});
        if (!application.waitForStarted()) {
            state.SkipWithError("korvel_pos did not start");
            return;
        }
        // The backup is at its step once its file has bytes; it may end before that on a small shop.
        while (folder.largest(watched) == 0 && folder.count(QStringLiteral("*.kvrb")) == 0
               && application.state() == QProcess::Running)
            QThread::msleep(5);
        if (folder.largest(watched) == 0)
            ++missed;
        state.ResumeTiming();
        QElapsedTimer exit;
        exit.start();
        application.terminate();
        application.waitForFinished(-1);
        exitSeconds += double(exit.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        cleanExits += application.exitStatus() == QProcess::NormalExit && application.exitCode() == 0 ? 1 : 0;
        archives += folder.count(QStringLiteral("*.kvrb"));
        temporaries += folder.count(QStringLiteral(".*"));
        state.ResumeTiming();
    }
    state.counters["exit_s"] = exitSeconds / double(state.iterations());
    state.counters["archives"] = archives;
    state.counters["temporaries"] = temporaries;
    state.counters["missed"] = missed;
    state.counters["clean_exits"] = cleanExits;
}

} // namespace

BENCHMARK(BM_SigtermDuringBackup)
    ->ArgName("step")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(2, 1))
    ->UseRealTime();

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    return korvel::bench::runBenchmarks(argc, argv);
}
