/*
 * Runs tasks and reads away from the caller's thread and checks what comes back, when, and how
 * often. deliver hands the value or error of a submitted task to callbacks tied to a receiver
 * object. watch repeats a read through the ReadPool when a table it names changes: the database's
 * change listener passes each set of TableChanges to worker.publish, so it has to be set before
 * the writes that the watch should notice. The watch tests stop the pool first and the worker
 * after it.
 */
#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/read_pool.h"
#include "korvel_core_sql/watch_query.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QThread>
#include <atomic>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

TEST(DatabaseWorkerTest, ResultsAndErrorsComeBackOnTheCallersThread)
{
    DatabaseWorker worker;
    QObject receiver;
    // Written by the task and read only after its value has been delivered, so the two accesses
    // cannot overlap.
    QThread* workThread = nullptr;
    std::optional<int> value;
    deliver(worker.submit([&] {
        workThread = QThread::currentThread();
        return 42;
    }),
            &receiver, [&](int result) {
                EXPECT_EQ(QThread::currentThread(), receiver.thread());
                value = result;
            });
    QString error;
    // The task only throws, so its return type is spelled out: left to deduction it would be void,
    // with no int for the value callback to take.
    deliver(
        worker.submit([]() -> int { throw StateError(QStringLiteral("No hay una caja abierta.")); }), &receiver,
        [](int) { ADD_FAILURE() << "a failed task has no value"; }, [&](const KorvelError& e) { error = e.message(); });

    ASSERT_TRUE(test::waitUntil([&] { return value.has_value() && !error.isEmpty(); }));
    EXPECT_EQ(*value, 42);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(error, QStringLiteral("No hay una caja abierta."));
}

TEST(DatabaseWorkerTest, AResultForADestroyedReceiverIsDropped)
{
    DatabaseWorker worker;
    // Holds the first task back until the receiver is deleted. Without it the result could arrive
    // while the receiver still existed, and the test would check nothing.
    std::atomic<bool> release = false;
    bool delivered = false;
    auto* receiver = new QObject;
    deliver(worker.submit([&] {
        while (!release)
            QThread::msleep(1);
        return 1;
    }),
            receiver, [&](int) { delivered = true; });
    delete receiver;
    release = true;

    bool later = false;
    QObject alive;
    // The second result serves as a marker: once it has arrived, the first has had its chance to
    // be delivered, so no fixed pause is needed.
    deliver(worker.submit([] { return 2; }), &alive, [&](int) { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later; }));
    EXPECT_FALSE(delivered);
}

TEST(DatabaseWorkerTest, AWatchRunsAgainOnlyWhenOneOfItsTablesChanged)
{
    test::TempFolder folder;
    test::NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    DatabaseWorker worker;
    ReadPool reads(worker, database);
    database.setChangeListener([&](const TableChanges& changes) { worker.publish(changes); });

    QObject screen;
    std::vector<qint64> counts;
    watch<qint64>(
        reads, {QStringLiteral("notes")}, &screen,
        [&] { return database.connection().scalar(QStringLiteral("SELECT count(*) FROM notes"))->toInteger(); },
        [&](const qint64& count) { counts.push_back(count); });
    // The first read has to finish before the writes are posted; otherwise it could already see
    // the new note, and the list would not start with 0.
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));

    // The write to the unwatched table goes first, so a needless run after it would show up as a
    // surplus entry, such as 0, 0, 1 in place of 0, 1.
    worker.post([&] { database.connection().execute(QStringLiteral("INSERT INTO other (id) VALUES ('o')")); });
    worker.post([&] { database.connection().execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n')")); });
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    // The condition is never true, so this waits out the full time and lets a surplus run show
    // itself before the counts are compared.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(counts, (std::vector<qint64> {0, 1}));
    // The callbacks refer to local variables such as counts, which are destroyed before the pool
    // and the worker, so both are stopped while those variables still exist.
    reads.stop();
    worker.stop();
}

TEST(DatabaseWorkerTest, AWatchPausedWhileHiddenRunsOnceWhenShownAgainAndOnlyIfItsTablesChanged)
{
    test::TempFolder folder;
    test::NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    DatabaseWorker worker;
    ReadPool reads(worker, database);
    database.setChangeListener([&](const TableChanges& changes) { worker.publish(changes); });
    // Returns only after the statement has finished on the worker and the pending events have been
    // handled, so the steps of the test follow one another in a fixed order.
    const auto write = [&](const char* sql) {
        QFuture<bool> done = worker.submit([&database, sql] {
            database.connection().execute(QLatin1StringView(sql));
            return true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
        QCoreApplication::processEvents(); // the change notification
    };
    // The property changes before the event is sent, so code that reacts to the event already
    // reads the new state. sendEvent is synchronous: the reaction has taken place when it returns.
    const auto setShown = [](QObject& widget, bool shown) {
        widget.setProperty("visible", shown);
        QEvent event(shown ? QEvent::Show : QEvent::Hide);
        QCoreApplication::sendEvent(&widget, &event);
    };

    QObject screen; // stands in for a widget: its "visible" property and its Show and Hide events
    screen.setProperty("visible", true);
    std::atomic<int> runs = 0;
    std::vector<qint64> counts;
    watch<qint64>(
        reads, {QStringLiteral("notes")}, &screen,
        [&] {
            ++runs;
            return database.connection().scalar(QStringLiteral("SELECT count(*) FROM notes"))->toInteger();
        },
        [&](const qint64& count) { counts.push_back(count); })
        ->pauseWhileHidden(&screen);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));

    setShown(screen, false);
    write("INSERT INTO notes (id) VALUES ('a')");
    write("INSERT INTO notes (id) VALUES ('b')");
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 1) << "nothing runs while hidden";

    setShown(screen, true);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts.back(), 2) << "one run for both changes";

    // Hidden and shown again with no change in between: nothing to read.
    setShown(screen, false);
    // This write touches a table the watch does not name, so being shown again must not cause a
    // read: runs stays at 2, the first read plus the one for the two notes added while hidden.
    write("INSERT INTO other (id) VALUES ('o')");
    setShown(screen, true);
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 2);

    // Shown, it follows every change again.
    write("INSERT INTO notes (id) VALUES ('c')");
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 3; }));
    EXPECT_EQ(counts.back(), 3);
    reads.stop();
    worker.stop();
}
