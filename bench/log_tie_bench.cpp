// What tying the log to its file (LogTie) costs a commit: small sales-sized commits on a connection that
// runs its own sealed checkpoints, against one left to SQLite's automatic checkpoints, on identical files
// with the program's pragmas. Each iteration is one commit; a run of 3,000 crosses several checkpoints,
// so their share (a seal before each, a generation mark after a whole one) is in the mean. With
// synchronous=OFF the disk's sync drops out and what is left is the processor's share.
#include "benchmark_main.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/open_file_watch.h"
#include "korvel_core_sql/sql_connection.h"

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
    std::unique_ptr<SqlConnection> connection = SqlConnection::open(folder.filePath(QStringLiteral("tie.sqlite")));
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

// The checks of the file, each on its own. Before each transaction (and each statement outside one) the
// writer asks whether the file under its name got shorter (one stat), besides the look at the file each
// commit already took.
void BM_CheckFileShrank(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::unique_ptr<SqlConnection> connection = salesFile(folder, Log::Tied, true);
    OpenFileWatch watch(connection->path());
    watch.acceptCurrent();
    for (auto _ : state)
        benchmark::DoNotOptimize(watch.shrank());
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
BENCHMARK(BM_CheckFileShrank)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSealedState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFileStateAlone)->Unit(benchmark::kMicrosecond);

KORVEL_BENCHMARK_MAIN()
