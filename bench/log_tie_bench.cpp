// What tying the log to its file (LogTie) costs a commit: small sales-sized commits on a connection that
// runs its own sealed checkpoints, against one left to SQLite's automatic checkpoints, on identical files
// with the program's pragmas. Each iteration is one commit; a run of 3,000 crosses several checkpoints,
// so their share (a seal before each, a generation mark after a whole one) is in the mean. With
// synchronous=OFF the disk's sync drops out and what is left is the processor's share.
#include "benchmark_main.h"
#include "korvel_core_sql/database_file_length.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/open_file_watch.h"
#include "korvel_core_sql/own_writes_vfs.h"
#include "korvel_core_sql/sql_connection.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const int Commits = bench::smokeSized(3000, 20);

enum class Log
{
    SqliteCheckpoints,
    Tied,
    /** Tied, its copies on the copier's thread, as the program runs. */
    TiedCopiedOffTheWriter,
};

/** A file with the program's pragmas and a sales table; @p log says who copies its log. */
std::unique_ptr<SqlConnection> salesFile(const QTemporaryDir& folder, Log log, bool synchronous)
{
    // Through the file system the program's writer uses, whose copies check the file batch by batch.
    std::unique_ptr<SqlConnection> connection
        = SqlConnection::open(folder.filePath(QStringLiteral("tie.sqlite")), korvelSqliteOpenFlags,
                              log == Log::SqliteCheckpoints ? nullptr : OwnWritesVfs::name());
    configureKorvelSqlitePragmas(*connection);
    if (!synchronous)
        connection->executeScript(QStringLiteral("PRAGMA synchronous=OFF;"));
    connection->executeScript(
        QStringLiteral("CREATE TABLE sales (id INTEGER PRIMARY KEY, ticket TEXT, total INTEGER);"));
    if (log != Log::SqliteCheckpoints) {
        LogTie::install(*connection);
        connection->tieLogToFile();
    }
    // The bench takes each ended copy itself after a commit, as the writer's worker does when woken.
    if (log == Log::TiedCopiedOffTheWriter)
        connection->copyLogOffThread([] {});
    return connection;
}

void commits(benchmark::State& state, Log log)
{
    QTemporaryDir folder;
    const std::unique_ptr<SqlConnection> connection = salesFile(folder, log, state.range(0) == 0);
    int i = 0;
    for (auto _ : state) {
        connection->transaction([&] {
            connection->execute(QStringLiteral("INSERT INTO sales (ticket, total) VALUES (?, ?)"),
                                {QStringLiteral("T-%1").arg(++i), qint64(1250 + i)});
        });
        connection->logCopyEnded();
    }
}

void BM_CommitSqliteCheckpoints(benchmark::State& state)
{
    commits(state, Log::SqliteCheckpoints);
}

void BM_CommitTiedLog(benchmark::State& state)
{
    commits(state, Log::Tied);
}

void BM_CommitTiedLogCopiedOffTheWriter(benchmark::State& state)
{
    commits(state, Log::TiedCopiedOffTheWriter);
}

// The checks of the file, each on its own. A copy of the log asks, before each batch of pages it writes
// (OwnWritesVfs::BatchPages), whether the file is as the last batch left it (one stat), and gives it a time
// of its own after the batch (a utimensat and a stat): once every 64 pages copied.
void BM_CheckBetweenBatches(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::unique_ptr<SqlConnection> connection = salesFile(folder, Log::Tied, true);
    OpenFileWatch watch(connection->path());
    watch.acceptCurrent();
    watch.beginOwnWriting(QFileInfo(connection->path()).size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(watch.ownBatchMayBegin());
        watch.ownBatchWritten();
    }
}

// At each start, before anything is replayed: the file's header and the log's frame headers
// (DatabaseFileLength), here with a log of about @p state.range(0) pages left by a crash.
void BM_CheckFileLengthAtStart(benchmark::State& state)
{
    QTemporaryDir folder;
    std::unique_ptr<SqlConnection> connection = salesFile(folder, Log::Tied, true);
    connection->setCheckpointPages(1'000'000);
    const QString text(2000, QLatin1Char('x'));
    for (int i = 0; i < state.range(0); ++i)
        connection->execute(QStringLiteral("INSERT INTO sales (ticket, total) VALUES (?, ?)"), {text, qint64(i)});
    const QString path = connection->path();
    connection->keepLogOnClose(true);
    connection.reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(DatabaseFileLength::cutShort(path, true));
}

// After each seal (once a copy, about every thousand pages) the state the file must hold once copied.
void BM_ReadSealedState(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::unique_ptr<SqlConnection> connection = salesFile(folder, Log::Tied, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(LogTie::readState(*connection));
}

// At the end of each copy, the file read on its own: its tie's row and first page as the copy left them.
void BM_ReadFileStateAlone(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::unique_ptr<SqlConnection> connection = salesFile(folder, Log::Tied, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(LogTie::readStateAlone(connection->path()));
}

} // namespace

// Arg 0: synchronous=FULL as the program runs; arg 1: synchronous=OFF.
BENCHMARK(BM_CommitSqliteCheckpoints)->Arg(0)->Arg(1)->Iterations(Commits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitTiedLog)->Arg(0)->Arg(1)->Iterations(Commits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitTiedLogCopiedOffTheWriter)->Arg(0)->Arg(1)->Iterations(Commits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckBetweenBatches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckFileLengthAtStart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSealedState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFileStateAlone)->Unit(benchmark::kMicrosecond);

KORVEL_BENCHMARK_MAIN()
