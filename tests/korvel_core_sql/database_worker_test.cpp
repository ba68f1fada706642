#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/watch_query.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace korvel;

TEST(DatabaseWorkerTest, ResultsAndErrorsComeBackOnTheCallersThread)
{
    DatabaseWorker worker;
    QObject receiver;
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
    deliver(worker.submit([] { return 2; }), &alive, [&](int) { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later; }));
    EXPECT_FALSE(delivered);
}

TEST(DatabaseWorkerTest, AWatchRunsAgainOnlyWhenOneOfItsTablesChanged)
{
    test::TempFolder folder;
    test::NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    DatabaseWorker worker;
    database.setChangeListener([&](const TableChanges& changes) { worker.publish(changes); });

    QObject screen;
    std::vector<qint64> counts;
    watch<qint64>(
        worker, {QStringLiteral("notes")}, &screen,
        [&] { return database.connection().scalar(QStringLiteral("SELECT count(*) FROM notes"))->toInteger(); },
        [&](const qint64& count) { counts.push_back(count); });
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));

    worker.post([&] { database.connection().execute(QStringLiteral("INSERT INTO other (id) VALUES ('o')")); });
    worker.post([&] { database.connection().execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n')")); });
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(counts, (std::vector<qint64> {0, 1}));
    worker.stop();
}
