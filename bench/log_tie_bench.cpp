// What tying the log to its file (LogTie) costs a commit: small sales-sized commits on a connection that
// runs its own sealed checkpoints, against one left to SQLite's automatic checkpoints, on identical files
// with the program's pragmas. Each iteration is one commit; a run of 3,000 crosses several checkpoints,
// so their share (a seal before each, a generation mark after a whole one) is in the mean. With
// synchronous=OFF the disk's sync drops out and what is left is the processor's share.
#include "benchmark_main.h"
#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/sql_connection.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const int Commits = bench::smokeSized(3000, 20);

void commits(benchmark::State& state, bool tied)
{
    QTemporaryDir folder;
    std::unique_ptr<SqlConnection> connection = SqlConnection::open(folder.filePath(QStringLiteral("tie.sqlite")));
    configureKorvelSqlitePragmas(*connection);
    if (state.range(0) == 1)
        connection->executeScript(QStringLiteral("PRAGMA synchronous=OFF;"));
    connection->executeScript(QStringLiteral("CREATE TABLE sales (id INTEGER PRIMARY KEY, ticket TEXT, total INTEGER);"));
    if (tied) {
        LogTie::install(*connection);
        connection->tieLogToFile();
    }
    int i = 0;
    for (auto _ : state) {
        connection->transaction([&] {
            connection->execute(QStringLiteral("INSERT INTO sales (ticket, total) VALUES (?, ?)"),
                                {QStringLiteral("T-%1").arg(++i), qint64(1250 + i)});
        });
    }
}

void BM_CommitSqliteCheckpoints(benchmark::State& state)
{
    commits(state, false);
}

void BM_CommitTiedLog(benchmark::State& state)
{
    commits(state, true);
}

} // namespace

// Arg 0: synchronous=FULL as the program runs; arg 1: synchronous=OFF.
BENCHMARK(BM_CommitSqliteCheckpoints)->Arg(0)->Arg(1)->Iterations(Commits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitTiedLog)->Arg(0)->Arg(1)->Iterations(Commits)->Unit(benchmark::kMicrosecond);

KORVEL_BENCHMARK_MAIN()
