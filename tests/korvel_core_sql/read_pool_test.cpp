#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/read_pool.h"
#include "korvel_core_sql/sql_error.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** A notes database with its writer and its read threads, as the application wires them. */
class ReadPoolTest : public ::testing::Test
{
protected:
    ReadPoolTest() { database.setWriter(worker); }
    ~ReadPoolTest() override
    {
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    QFuture<void> write(const QString& sql, const SqlArgs& args = {})
    {
        return worker.submit([this, sql, args] { database.connection().execute(sql, args); });
    }

    /** Waits for @p future, without holding the event loop; false when it never finished. */
    template <typename Result> static bool finished(const QFuture<Result>& future)
    {
        return test::waitUntil([&] { return future.isFinished(); }, 30000);
    }

    qint64 notes() { return database.connection().scalar(u"SELECT count(*) FROM notes"_s)->toInteger(); }

    /** About 40 KB a write: each write is a commit of its own, as sales are. */
    QFuture<void> sale(int number)
    {
        return write(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
                     " INSERT INTO notes (id, body) SELECT ? || '-' || i, randomblob(4000) FROM n"_s,
                     {QString::number(number)});
    }

    /** The writer's answer to @p fn; fails the test when it never came. */
    template <typename Fn> auto onWriter(Fn fn)
    {
        auto asked = worker.submit(std::move(fn));
        EXPECT_TRUE(finished(asked));
        if constexpr (!std::is_void_v<std::invoke_result_t<Fn&>>)
            return asked.result();
    }

    /** Whether a copy of the log is under way; true when the writer did not answer. */
    bool copying()
    {
        QFuture<bool> asked = worker.submit([this] { return database.connection().copyingLog(); });
        return !finished(asked) || asked.result();
    }

    QString logPath()
    {
        return onWriter([this] { return QString(database.connection().path() + u"-wal"_s); });
    }

    /** The log's size limit, as a read connection says it (the writer applies it itself). */
    qint64 logLimit()
    {
        QFuture<qint64> limited = reads.submit(
            [this] { return database.connection().scalar(u"PRAGMA journal_size_limit"_s)->toInteger(); });
        EXPECT_TRUE(finished(limited));
        return limited.result();
    }

    /** A read that has begun its snapshot and holds it until release(). */
    struct HeldRead
    {
        std::shared_ptr<std::latch> begun = std::make_shared<std::latch>(1);
        std::shared_ptr<std::latch> released = std::make_shared<std::latch>(1);
        QFuture<void> done;

        void release() const { released->count_down(); }
    };
    HeldRead hold()
    {
        HeldRead held;
        held.done = reads.submit([this, begun = held.begun, released = held.released] {
            notes();
            begun->count_down();
            released->wait();
        });
        return held;
    }

    test::TempFolder folder;
    test::NotesDatabase database {folder.filePath(u"notes.sqlite"_s)};
    DatabaseWorker worker;
    // A read waits for the log to start afresh as long as it takes here: no test depends on the time.
    ReadPool reads {worker, database, ReadPool::DefaultThreads, {std::chrono::minutes(1), std::chrono::minutes(1)}};
};

} // namespace

// A read held open on its snapshot (a report over a year) holds no write: the write is stored and answers
// meanwhile, the read still sees the file as it was when it began, and the next read sees the write.
TEST_F(ReadPoolTest, AWriteAnswersWhileAReadHoldsItsSnapshot)
{
    ASSERT_TRUE(finished(write(u"INSERT INTO notes (id) VALUES ('a')"_s)));
    std::latch begun(1);
    std::latch release(1);
    QFuture<std::pair<qint64, qint64>> read = reads.submit([&] {
        const qint64 before = notes();
        begun.count_down();
        release.wait();
        return std::pair {before, notes()};
    });
    begun.wait();

    QFuture<void> written = write(u"INSERT INTO notes (id) VALUES ('b')"_s);
    const bool answered = finished(written);
    EXPECT_FALSE(read.isFinished());
    release.count_down();
    ASSERT_TRUE(answered) << "the write waited for the read";
    ASSERT_TRUE(finished(read));
    EXPECT_EQ(read.result(), (std::pair<qint64, qint64> {1, 1})) << "one snapshot for the whole read";

    QFuture<qint64> later = reads.submit([this] { return notes(); });
    ASSERT_TRUE(finished(later));
    EXPECT_EQ(later.result(), 2) << "a read begun after a commit sees it";
}

// Writes that keep coming while a long read runs neither stop it nor start it over: it runs once, to its end.
TEST_F(ReadPoolTest, AReadFinishesWhileWritesKeepComing)
{
    constexpr int Rows = 200000;
    constexpr int WriteEvery = 2000;
    std::atomic<int> attempts = 0;
    std::atomic<int> writesDone = 0;
    QFuture<qint64> read = reads.submit([&] {
        ++attempts;
        int row = 0;
        SqlConnection& connection = database.connection();
        // Every so many rows, a sale is rung up and stored before the read goes on.
        connection.defineTextFunction(u"sale_now_and_then"_s, [&](const QString& value) {
            if (++row % WriteEvery == 0) {
                QFuture<void> sale = write(u"INSERT INTO notes (id) VALUES (?)"_s, {QString::number(row)});
                sale.waitForFinished();
                ++writesDone;
            }
            return value;
        });
        return connection
            .scalar(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                    " SELECT count(*) FROM n WHERE sale_now_and_then(i) IS NOT NULL"_s.arg(Rows))
            ->toInteger();
    });
    ASSERT_TRUE(finished(read));
    EXPECT_EQ(read.result(), Rows);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(writesDone, Rows / WriteEvery);
    QFuture<qint64> stored = worker.submit([this] { return notes(); });
    ASSERT_TRUE(finished(stored));
    EXPECT_EQ(stored.result(), Rows / WriteEvery);
}

// A read that writes is a mistake of the caller: it fails loudly, and nothing of it is stored.
TEST_F(ReadPoolTest, AReadThatWritesFailsAndStoresNothing)
{
    QFuture<void> read
        = reads.submit([this] { database.connection().execute(u"INSERT INTO notes (id) VALUES ('x')"_s); });
    ASSERT_TRUE(finished(read));
    try {
        read.waitForFinished();
        ADD_FAILURE() << "the write on a read connection was accepted";
    } catch (const SqlException& error) {
        EXPECT_EQ(error.code() & 0xff, SQLITE_READONLY);
    }
    QFuture<qint64> stored = worker.submit([this] { return notes(); });
    ASSERT_TRUE(finished(stored));
    EXPECT_EQ(stored.result(), 0);
}

// SQLite's counts of the memory it holds take one mutex of the whole process at every allocation, which the
// read threads and the writer would queue on: they are off, so after reads and writes nothing was counted.
TEST_F(ReadPoolTest, ReadsAndWritesShareNoLockOfSqlitesMemoryCounts)
{
    ASSERT_TRUE(finished(sale(1)));
    QFuture<qint64> read = reads.submit([this] { return notes(); });
    ASSERT_TRUE(finished(read));
    EXPECT_EQ(read.result(), 10);
    EXPECT_EQ(sqlite3_memory_used(), 0);
}

// A long read keeps its snapshot, so the log grows past it while sales go on; once it ends, the log is
// checkpointed and cut back to its size limit by the next sales, however large it had grown.
TEST_F(ReadPoolTest, TheLogIsCutBackOnceALongReadEnds)
{
    const QString log = logPath();
    const qint64 limit = logLimit();
    ASSERT_GT(limit, 0);

    std::latch begun(1);
    std::latch release(1);
    QFuture<qint64> read = reads.submit([&] {
        const qint64 seen = notes();
        begun.count_down();
        release.wait();
        return seen;
    });
    begun.wait();
    int number = 0;
    while (QFileInfo(log).size() <= 2 * limit) {
        if (!finished(sale(++number))) {
            release.count_down();
            FAIL() << "a write waited for the read";
        }
    }
    release.count_down();
    ASSERT_TRUE(finished(read));

    // The checkpoint the read held back runs again as it ends, on the copier's thread; once it has ended,
    // the next write starts the log afresh, and the writes after it cut its file back.
    ASSERT_TRUE(test::waitUntil([&] { return !copying(); }, 30000)) << "the copy never ended";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(finished(sale(++number)));
    EXPECT_LE(QFileInfo(log).size(), limit);
}

// Reads one after another on three threads, as lists, watches and a report's figures read while sales go
// on: some read is nearly always on pages of the log, which keeps SQLite from starting it afresh (the
// writer waits 20 ms at most for the reads begun before its restart), and each one ending used to seal and
// copy again. The log must still start afresh and its file stay near its limit, for reads of a few
// milliseconds (a list's page) and of a tenth of a second (a dialog's figures), which overlap.
class ReadPoolOverlapTest : public ReadPoolTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ReadPoolOverlapTest, ReadsOneAfterAnotherKeepTheLogNearItsLimit)
{
    const QString log = logPath();
    const qint64 limit = logLimit();
    std::atomic<bool> selling = true;
    std::vector<std::thread> readers;
    for (int i = 0; i < ReadPool::DefaultThreads; ++i) {
        readers.emplace_back([&] {
            while (selling) {
                reads
                    .submit([this] {
                        database.connection().scalar(u"SELECT max(rowid) FROM notes"_s);
                        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
                    })
                    .waitForFinished();
            }
        });
    }
    qint64 largest = 0;
    bool stored = true;
    // Six times the limit is written in all.
    for (int number = 1; number <= 1200 && stored; ++number) {
        stored = finished(sale(number));
        largest = std::max(largest, QFileInfo(log).size());
    }
    selling = false;
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_TRUE(stored) << "a write never answered";
    EXPECT_LE(largest, 3 * limit);
}

INSTANTIATE_TEST_SUITE_P(ReadMilliseconds, ReadPoolOverlapTest, ::testing::Values(3, 100));

// Two reads that overlap, the second begun before the first ended, leave SQLite no moment to start the log
// afresh: the writes made under both add up. Once the log is past its bound the second waits to begin
// until the writer has started the log afresh, and the writes under the second begin a new log.
TEST_F(ReadPoolTest, AReadAskedForWhileTheLogIsPastItsBoundBeginsOnAFreshLog)
{
    const QString log = logPath();
    const HeldRead first = hold();
    first.begun->wait();
    int number = 0;
    while (!reads.logPastBound()) {
        if (!finished(sale(++number))) {
            first.release();
            FAIL() << "a write waited for the read";
        }
    }
    const qint64 underOne = QFileInfo(log).size();
    const int writesUnderOne = number;

    const HeldRead second = hold();
    first.release();
    second.begun->wait();
    qint64 largest = QFileInfo(log).size();
    for (int i = 0; i < writesUnderOne; ++i) {
        if (!finished(sale(++number))) {
            second.release();
            FAIL() << "a write waited for the read";
        }
        largest = std::max(largest, QFileInfo(log).size());
    }
    second.release();
    ASSERT_TRUE(finished(second.done));
    EXPECT_LT(largest, underOne * 3 / 2) << "the second read held the first one's log: " << underOne << " bytes under "
                                         << "the first, " << largest << " under both";
}

// A program asked to end waits for no read: stop() drops the queued reads (nothing of them run, their answer
// the closing error) and interrupts the running ones, however long they would have run.
TEST_F(ReadPoolTest, StopDropsTheQueuedReadsAndInterruptsTheRunningOnes)
{
    // Set only when stop() did not return: the endless reads then fail, and so does the test, instead of hanging.
    std::atomic<bool> giveUp = false;
    std::latch begun(ReadPool::DefaultThreads);
    std::vector<QFuture<qint64>> endless;
    for (int i = 0; i < ReadPool::DefaultThreads; ++i) {
        endless.push_back(reads.submit([&] {
            SqlConnection& connection = database.connection();
            auto first = std::make_shared<bool>(true);
            connection.defineTextFunction(u"counted"_s, [&, first](const QString& value) {
                if (std::exchange(*first, false))
                    begun.count_down();
                if (giveUp)
                    throw StateError(u"stop() did not return"_s);
                return value;
            });
            return connection
                .scalar(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                        " SELECT count(*) FROM n WHERE counted(i) IS NOT NULL"_s)
                ->toInteger();
        }));
    }
    begun.wait();
    std::atomic<int> queuedRan = 0;
    QFuture<void> queued = reads.submit([&] { ++queuedRan; });

    std::atomic<bool> stopped = false;
    std::thread stopping([&] {
        reads.stop();
        stopped = true;
    });
    const bool returned = test::waitUntil([&] { return stopped.load(); }, 30000);
    giveUp = true;
    stopping.join();
    EXPECT_TRUE(returned) << "stop() waited for the running reads";
    EXPECT_EQ(queuedRan, 0);
    try {
        queued.waitForFinished();
        ADD_FAILURE() << "the queued read was not dropped";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), closingDatabaseMessage());
    }
    for (QFuture<qint64>& read : endless) {
        try {
            read.waitForFinished();
            ADD_FAILURE() << "an endless read answered";
        } catch (const SqlException& error) {
            EXPECT_EQ(error.code() & 0xff, SQLITE_INTERRUPT) << error.message().toStdString();
        }
    }
}

// A read begun after a held-back copy was sealed cannot be what held it back: its end starts no copy (a
// copy begins with a commit of its own, its seal), however many such reads end.
TEST_F(ReadPoolTest, AReadBegunAfterAHeldBackCopyStartsNoCopyWhenItEnds)
{
    const QString path = onWriter([this] { return database.connection().path(); });
    ASSERT_TRUE(finished(sale(1)));
    // Another program's read, which the pool knows nothing of, holds the log from here on.
    const std::unique_ptr<SqlConnection> outside = SqlConnection::open(path, SQLITE_OPEN_READONLY);
    outside->executeScript(u"BEGIN"_s);
    outside->scalar(u"SELECT count(*) FROM notes"_s);
    ASSERT_TRUE(finished(sale(2)));
    onWriter([this] { database.connection().checkpoint(); });
    ASSERT_TRUE(test::waitUntil([&] { return !copying(); }, 30000)) << "the copy never ended";
    const auto seal = [this] {
        return onWriter(
            [this] { return database.connection().scalar(u"SELECT seal FROM korvel_log_tie"_s)->toText(); });
    };
    const QString held = seal();

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(finished(reads.submit([this] { return notes(); })));
    EXPECT_EQ(seal(), held);
    EXPECT_FALSE(copying());
    outside->executeScript(u"COMMIT"_s);
}

// The file renamed over by another shop's before a read thread first opened its connection: the thread
// must not open the file now under that name and show its rows as this shop's.
TEST_F(ReadPoolTest, AReaderIsNotOpenedOnAnotherFileRenamedOverTheShops)
{
    ASSERT_TRUE(finished(write(u"INSERT INTO notes (id) VALUES ('a')"_s)));
    const QString other = folder.filePath(u"otra.sqlite"_s);
    {
        test::NotesDatabase otherShop(other);
        for (const QString& id : {u"x"_s, u"y"_s, u"z"_s})
            otherShop.connection().execute(u"INSERT INTO notes (id) VALUES (?)"_s, {id});
        otherShop.close();
    }
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                       QFile::encodeName(folder.filePath(u"notes.sqlite"_s)).constData()),
              0);

    QFuture<qint64> read = reads.submit([this] { return notes(); });
    ASSERT_TRUE(finished(read));
    try {
        read.waitForFinished();
        FAIL() << "the read was answered from the other file: " << read.result() << " notes";
    } catch (const StateError& error) {
        EXPECT_TRUE(error.message().contains(u"fue reemplazado o movido"_s)) << error.message().toStdString();
    }
}

namespace {

struct CacheAfterReadCase
{
    std::string name;
    ReadKind kind;
    bool cacheKept;
};

class CacheAfterReadTest : public ReadPoolTest, public ::testing::WithParamInterface<CacheAfterReadCase>
{
protected:
    /** The bytes the read connections' page caches hold, all of them together. */
    qint64 cachedBytes()
    {
        std::atomic<qint64> bytes {0};
        reads.onEveryConnection([&bytes](SqlConnection& connection) {
            int used = 0;
            int highest = 0;
            sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            bytes += used;
        });
        return bytes;
    }
};

// A bulk read (a year's report, an export, a backup) leaves no page cache behind it: its pages are none that a
// screen asks for next, and three connections kept a full cache each for the rest of the day. What a person at
// the screen reads keeps its cache for the next look at the same rows.
TEST_P(CacheAfterReadTest, OnlyABulkReadEmptiesItsCache)
{
    for (int number = 0; number < 100; ++number)
        ASSERT_TRUE(finished(sale(number)));
    const qint64 before = cachedBytes();
    QFuture<qint64> read = reads.submit(
        [this] { return database.connection().scalar(u"SELECT sum(length(body)) FROM notes"_s)->toInteger(); },
        GetParam().kind);
    ASSERT_TRUE(finished(read));
    ASSERT_EQ(read.result(), 4'000'000);
    const qint64 after = cachedBytes();
    if (GetParam().cacheKept)
        EXPECT_GT(after - before, 3'000'000);
    else
        EXPECT_LT(after - before, 100'000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CacheAfterReadTest,
                         ::testing::Values(CacheAfterReadCase {"Interactive", ReadKind::Interactive, true},
                                           CacheAfterReadCase {"Bulk", ReadKind::Bulk, false}),
                         [](const auto& info) { return info.param.name; });

} // namespace
