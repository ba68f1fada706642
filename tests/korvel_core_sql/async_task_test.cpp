#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/async_task.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/read_pool.h"
#include "korvel_core_sql/sql_error.h"
#include "korvel_core_sql/watch_query.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

class AsyncTaskTest : public ::testing::Test
{
protected:
    template <typename Fn> auto submit(Fn fn)
    {
        return AsyncTask<std::invoke_result_t<Fn&>>(worker.submit(std::move(fn)), &worker.failures());
    }

    /** Lets the event loop run a little, for answers that must not come. */
    static void settle()
    {
        test::waitUntil([] { return false; }, 100);
    }

    DatabaseWorker worker;
    QObject receiver;
    QSignalSpy sinkFailures {&worker.failures(), &FailureSink::failed};
};

} // namespace

TEST_F(AsyncTaskTest, AVoidTaskCallsItsCallbackWithoutArguments)
{
    std::atomic<bool> ran = false;
    bool delivered = false;
    submit([&] { ran = true; }).then(&receiver, [&] { delivered = ran.load(); });
    ASSERT_TRUE(test::waitUntil([&] { return delivered; }));
    EXPECT_EQ(sinkFailures.count(), 0);
}

TEST_F(AsyncTaskTest, AFailureWithoutAHandlerReachesTheApplicationsSink)
{
    bool delivered = false;
    submit([]() -> int { throw StateError(u"No hay una caja abierta."_s); }).then(&receiver, [&](int) {
        delivered = true;
    });
    // Dropped without then(): its failure is still shown.
    (void)submit([] { throw ArgumentError(u"Cantidad inválida."_s); });

    ASSERT_TRUE(test::waitUntil([&] { return sinkFailures.count() == 2; }));
    EXPECT_EQ(sinkFailures.at(0).at(0).toString(), u"No hay una caja abierta."_s);
    EXPECT_EQ(sinkFailures.at(1).at(0).toString(), u"Cantidad inválida."_s);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(FailureSink::debugLine(u"Cantidad inválida."_s),
              u"No se pudo completar la operación: Cantidad inválida."_s);
}

TEST_F(AsyncTaskTest, AHandlerGetsTheErrorAsThrownAndTheSinkNothing)
{
    bool argumentError = false;
    submit([]() -> int {
        throw ArgumentError(u"Cantidad inválida."_s);
    }).then(&receiver, [](int) {
          ADD_FAILURE() << "a failed task has no value";
      }).orElse(&receiver, [&](const KorvelError& error) {
        argumentError = dynamic_cast<const ArgumentError*>(&error) != nullptr;
    });
    ASSERT_TRUE(test::waitUntil([&] { return argumentError; }));
    settle();
    EXPECT_EQ(sinkFailures.count(), 0);
}

TEST_F(AsyncTaskTest, ATaskRefusedBecauseTheDatabaseIsClosingIsAFailureNotASuccess)
{
    worker.stop();
    EXPECT_FALSE(worker.post([] {}));

    QStringList errors;
    const auto onError = [&](const KorvelError& error) { errors << error.message(); };
    submit([] {
    }).then(&receiver, [] {
          ADD_FAILURE() << "a void task that never ran succeeded";
      }).orElse(&receiver, onError);
    submit([] {
        return 7;
    }).then(&receiver, [](int) {
          ADD_FAILURE() << "a task that never ran has a value";
      }).orElse(&receiver, onError);
    deliver(
        worker.submit([] {}), &receiver, [] { ADD_FAILURE() << "deliver() of a task that never ran"; }, onError);
    deliver(
        worker.submit([] { return 7; }), &receiver, [](int) { ADD_FAILURE() << "deliver() with a value"; }, onError);

    ASSERT_TRUE(test::waitUntil([&] { return errors.size() == 4; }));
    for (const QString& error : std::as_const(errors))
        EXPECT_EQ(error, u"No se pudo completar la operación: la base de datos se está cerrando."_s);
}

TEST_F(AsyncTaskTest, StopCalledByATaskOnTheWorkerDoesNotWaitForItself)
{
    std::atomic<bool> returned = false;
    std::atomic<bool> lastTaskRan = false;
    worker.post([&] {
        worker.stop([&] { lastTaskRan = true; });
        returned = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return returned && lastTaskRan; }));
    EXPECT_FALSE(worker.post([] {}));
}

TEST_F(AsyncTaskTest, OnlyTheNewestOfThreeQuickSearchesIsDelivered)
{
    LatestOnly searches;
    std::atomic<bool> release = false;
    std::vector<QString> shown;
    for (const QString& text : {u"c"_s, u"co"_s, u"coc"_s}) {
        searches
            .track(submit([&release, text] {
                while (!release)
                    QThread::msleep(1);
                return text;
            }))
            .then(&receiver, [&](const QString& found) { shown.push_back(found); });
    }
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !shown.empty(); }));
    settle();
    EXPECT_EQ(shown, std::vector<QString> {u"coc"_s});
}

TEST_F(AsyncTaskTest, NothingReachesAReceiverThatIsGone)
{
    auto* screen = new QObject;
    bool delivered = false;
    submit([] { return 1; }).then(screen, [&](int) { delivered = true; });
    submit([]() -> int { throw StateError(u"x"_s); }).then(screen, [](int) {}).orElse(screen, [&](const KorvelError&) {
        delivered = true;
    });
    delete screen;
    settle();
    EXPECT_FALSE(delivered);
}

namespace {

/**
 * A notes database served by a writer that publishes its changes and one read thread, as the application
 * wires it: one thread, so a read that kept it would hold every later run.
 */
class WatchTest : public AsyncTaskTest
{
protected:
    WatchTest()
    {
        database.setChangeListener([this](const TableChanges& changes) { worker.publish(changes); });
    }
    ~WatchTest() override
    {
        reads.stop();
        worker.stop();
    }

    std::function<QString()> bodyOf(const QString& id)
    {
        return [this, id]() -> QString {
            const auto body = database.connection().scalar(u"SELECT body FROM notes WHERE id = ?"_s, {id});
            return id + u'=' + (body ? body->toText() : QString());
        };
    }

    void write(const QString& id, const QString& body)
    {
        worker.post([this, id, body] {
            database.connection().execute(u"INSERT OR REPLACE INTO notes (id, body) VALUES (?, ?)"_s, {id, body});
        });
    }

    test::TempFolder folder;
    test::NotesDatabase database {folder.filePath(u"notes.sqlite"_s)};
    ReadPool reads {worker, database, 1};
    const QSet<QString> notes {u"notes"_s};
};

} // namespace

TEST_F(WatchTest, AWatchGivenANewQueryDuringDeliveryDeliversOnlyTheNewOne)
{
    std::vector<QString> seen;
    WatchQuery<QString>* watcher = nullptr;
    watcher = watch<QString>(reads, notes, &receiver, bodyOf(u"a"_s), [&](const QString& body) {
        seen.push_back(body);
        if (body.startsWith(u"a="))
            watcher->setQuery(notes, bodyOf(u"b"_s));
    });
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    write(u"b"_s, u"pan"_s);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 3; }));
    settle();
    EXPECT_EQ(seen, (std::vector<QString> {u"a="_s, u"b="_s, u"b=pan"_s}));
}

TEST_F(WatchTest, TheAnswerOfAReplacedQueryIsDropped)
{
    std::atomic<bool> release = false;
    std::vector<QString> seen;
    auto* watcher = watch<QString>(
        reads, notes, &receiver,
        [&] {
            while (!release)
                QThread::msleep(1);
            return u"old"_s;
        },
        [&](const QString& body) { seen.push_back(body); });
    watcher->setQuery(notes, bodyOf(u"b"_s));
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
    settle();
    EXPECT_EQ(seen, std::vector<QString> {u"b="_s});
}

// Found with AddressSanitizer (scripts/test --asan): the watch went on using itself after the
// receiver deleted it from inside the delivery.
TEST_F(WatchTest, AReceiverMayDeleteTheWatchFromItsOwnCallback)
{
    int deliveries = 0;
    QPointer<WatchQuery<QString>> watcher;
    watcher = watch<QString>(reads, notes, &receiver, bodyOf(u"a"_s), [&](const QString&) {
        ++deliveries;
        delete watcher.data();
    });
    // A change while the first run is in flight makes the watch stale, so it wants one more run after
    // the delivery that deletes it.
    write(u"a"_s, u"pan"_s);
    ASSERT_TRUE(test::waitUntil([&] { return watcher.isNull(); }));
    write(u"a"_s, u"leche"_s);
    settle();
    EXPECT_EQ(deliveries, 1);
}

namespace {

/** A read that counts on and on, until it is stopped: it never ends on its own. */
const QString endlessRead = u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"_s;

} // namespace

// A read nobody waits for any more would hold its read thread to its end, and every read queued behind it.
// The pool's reads run inside a read transaction: they are stopped there too.
TEST_F(WatchTest, TheReadOfAReplacedQueryIsStoppedSoTheNextRuns)
{
    std::atomic<bool> started = false;
    std::atomic<int> stoppedCode = 0;
    std::vector<QString> seen;
    auto* watcher = watch<QString>(
        reads, notes, &receiver,
        [&]() -> QString {
            started = true;
            try {
                database.connection().scalar(endlessRead);
            } catch (const SqlException& error) {
                stoppedCode = error.code();
                throw;
            }
            return u"endless"_s;
        },
        [&](const QString& body) { seen.push_back(body); });
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
    watcher->setQuery(notes, bodyOf(u"b"_s));
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
    settle();
    EXPECT_EQ(seen, std::vector<QString> {u"b="_s});
    EXPECT_EQ(stoppedCode, SQLITE_INTERRUPT);
}

// Only the reads of the stopped run stop: a later run, a write, and a read inside a transaction go on.
TEST(ReadStopTest, StopsOnlyTheStatementsOfTheStoppedReadOutsideTransactions)
{
    test::TempFolder folder;
    test::NotesDatabase database {folder.filePath(u"notes.sqlite"_s)};
    SqlConnection& db = database.connection();
    auto stop = std::make_shared<ReadStop>();
    // Stops its own read once it has seen three rows.
    const QString counted = u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                            " SELECT count(*) FROM n WHERE stop_after_three(i) IS NOT NULL"_s;
    int seen = 0;
    db.defineTextFunction(u"stop_after_three"_s, [&](const QString& value) {
        if (++seen == 3)
            stop->stop();
        return value;
    });
    const auto readAll = [&] {
        seen = 4; // past the stop
        return db.scalar(counted)->toInteger();
    };
    {
        const ReadStop::Scope scope(stop, stop->count());
        try {
            db.scalar(counted);
            ADD_FAILURE() << "the stopped read ran to its end";
        } catch (const SqlException& error) {
            EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
        }
        // Its next statement stops too, however short.
        try {
            db.scalar(u"SELECT 1"_s);
            ADD_FAILURE() << "the stopped read went on to its next statement";
        } catch (const SqlException& error) {
            EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
        }
        // Still the stopped read: a write inside a transaction is not cut short.
        db.transaction([&] {
            db.execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                       " INSERT INTO notes (id, body) SELECT 'n' || i, 'pan' FROM n"_s);
        });
    }
    EXPECT_EQ(db.scalar(u"SELECT count(*) FROM notes"_s)->toInteger(), 10000);
    const ReadStop::Scope later(stop, stop->count());
    EXPECT_EQ(readAll(), 100000);
}

// The first read to need the file may already be stopped when it opens it: the opening and the schema's
// upgrade are never cut short, else the file would stay unusable until the program starts again.
TEST(ReadStopTest, AStoppedReadStillOpensTheDatabaseWhole)
{
    test::TempFolder folder;
    test::NotesDatabase database {folder.filePath(u"notes.sqlite"_s)};
    auto stop = std::make_shared<ReadStop>();
    {
        const ReadStop::Scope scope(stop, stop->count());
        stop->stop();
        EXPECT_NO_THROW(database.connection());
        EXPECT_THROW(database.connection().scalar(u"SELECT count(*) FROM notes"_s), SqlException);
    }
    EXPECT_EQ(database.connection().scalar(u"SELECT count(*) FROM notes"_s)->toInteger(), 0);
}
