#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/notes_database.h"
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

TEST(DatabaseWorkerTest, AWatchPausedWhileHiddenRunsOnceWhenShownAgainAndOnlyIfItsTablesChanged)
{
    test::TempFolder folder;
    test::NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    DatabaseWorker worker;
    database.setChangeListener([&](const TableChanges& changes) { worker.publish(changes); });
    const auto write = [&](const char* sql) {
        QFuture<bool> done = worker.submit([&database, sql] {
            database.connection().execute(QLatin1StringView(sql));
            return true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
        QCoreApplication::processEvents(); // the change notification
    };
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
        worker, {QStringLiteral("notes")}, &screen,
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
    write("INSERT INTO other (id) VALUES ('o')");
    setShown(screen, true);
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 2);

    // Shown, it follows every change again.
    write("INSERT INTO notes (id) VALUES ('c')");
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 3; }));
    EXPECT_EQ(counts.back(), 3);
    worker.stop();
}

namespace {

/** What is asked for at the third row of a read's attempt. */
enum class Asked
{
    Nothing,
    Background, // the now-and-then check of the file
    Other,      // work a person or a peer asked for
    Sale,       // a sale rung up while the report reads
};

/** What happened when long yielding reads were asked for and, at their third rows, other work was. */
struct YieldingRun
{
    std::vector<QString> finished;
    int attempts = 0;
    std::vector<qint64> counted;
};

/**
 * Asks for @p reads long reads, one after another, each counting 200,000 rows; at the third row of
 * every attempt of any of them (counted from 1 over all of them) asks for what @p atThirdRow says.
 */
YieldingRun runLongReadsWhile(int reads, const std::function<Asked(int attempt)>& atThirdRow)
{
    test::TempFolder folder;
    test::NotesDatabase database {folder.filePath(QStringLiteral("notes.sqlite"))};
    DatabaseWorker worker;
    YieldingRun run; // touched on the worker only, until every task is done
    int row = 0;
    database.connection().defineTextFunction(QStringLiteral("at_third_row"), [&](const QString& value) {
        if (++row != 3)
            return value;
        const auto finished = [&run](const char16_t* what) {
            return [&run, what] { run.finished.push_back(QString::fromUtf16(what)); };
        };
        switch (atThirdRow(run.attempts)) {
        case Asked::Nothing:
            break;
        case Asked::Background:
            worker.post(finished(u"revisión"), DatabaseWorker::Priority::Background);
            break;
        case Asked::Other:
            worker.submit(finished(u"otra"));
            break;
        case Asked::Sale:
            worker.submit(finished(u"venta"), DatabaseWorker::Priority::Sale);
            break;
        }
        return value;
    });
    std::vector<QFuture<qint64>> answers;
    for (int read = 0; read < reads; ++read) {
        const QString name = QStringLiteral("reporte %1").arg(QChar(u'A' + read));
        answers.push_back(worker.submitYielding([&, name] {
            ++run.attempts;
            row = 0;
            const qint64 counted
                = database.connection()
                      .scalar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                                             " WHERE i < 200000)"
                                             " SELECT count(*) FROM n WHERE at_third_row(i) IS NOT NULL"))
                      ->toInteger();
            run.finished.push_back(name);
            return counted;
        }));
    }
    for (QFuture<qint64>& answer : answers) {
        answer.waitForFinished();
        run.counted.push_back(answer.result());
    }
    worker.stop([&] { database.close(); });
    return run;
}

/** Asks for @p what at attempts @p from to @p to (counted from 1), nothing at the others. */
std::function<Asked(int)> at(int from, int to, Asked what)
{
    return [=](int attempt) { return attempt >= from && attempt <= to ? what : Asked::Nothing; };
}

/** As @p first, and @p what once at the attempt after the last one it asks something at. */
std::function<Asked(int)> then(const std::function<Asked(int)>& first, Asked what)
{
    return [=, last = std::make_shared<int>(0)](int attempt) {
        const Asked asked = first(attempt);
        if (asked != Asked::Nothing)
            *last = attempt;
        return asked == Asked::Nothing && attempt == *last + 1 ? what : asked;
    };
}

std::vector<QString> repeated(int times, const QString& what, std::vector<QString> then)
{
    std::vector<QString> order(times, what);
    order.insert(order.end(), then.begin(), then.end());
    return order;
}

struct YieldingCase
{
    const char* name;
    int reads;
    std::function<Asked(int attempt)> atThirdRow;
    std::vector<QString> finished;
    int attempts;
};

void PrintTo(const YieldingCase& c, std::ostream* out)
{
    *out << c.name;
}

class DatabaseWorkerYieldingTest : public testing::TestWithParam<YieldingCase>
{ };

constexpr int Max = DatabaseWorker::MaxYields;

} // namespace

// A long report steps aside for work asked for while it reads, and still gives the whole answer; it does
// not step aside for the background check; other work that never stops coming cannot starve it, and a
// sale never waits for it, however much other work came first. Once sales stop, it ends.
TEST_P(DatabaseWorkerYieldingTest, ALongReadStepsAsideForWorkAskedWhileItRuns)
{
    const YieldingCase& c = GetParam();
    const YieldingRun run = runLongReadsWhile(c.reads, c.atThirdRow);
    EXPECT_EQ(run.finished, c.finished);
    EXPECT_EQ(run.attempts, c.attempts);
    EXPECT_EQ(run.counted, std::vector<qint64>(size_t(c.reads), 200000));
}

INSTANTIATE_TEST_SUITE_P(
    Asked, DatabaseWorkerYieldingTest,
    testing::Values(
        YieldingCase {"OtherWorkOnce", 1, at(1, 1, Asked::Other), {u"otra"_s, u"reporte A"_s}, 2},
        YieldingCase {"TheBackgroundCheck", 1, at(1, 1, Asked::Background), {u"reporte A"_s, u"revisión"_s}, 1},
        YieldingCase {"OtherWorkAgainAndAgain", 1, at(1, 100, Asked::Other),
                      repeated(Max, u"otra"_s, {u"reporte A"_s, u"otra"_s}), Max + 1},
        YieldingCase {"ASaleAfterOtherWorkUsedUpTheYields", 1,
                      then(at(1, Max, Asked::Other), Asked::Sale),
                      repeated(Max, u"otra"_s, {u"venta"_s, u"reporte A"_s}), Max + 2},
        YieldingCase {"SalesDoNotUseUpTheYields", 1,
                      then(at(1, Max, Asked::Sale), Asked::Other),
                      repeated(Max, u"venta"_s, {u"otra"_s, u"reporte A"_s}), Max + 2},
        YieldingCase {"SaleAfterSaleUntilTheyStop", 1, at(1, 3 * Max, Asked::Sale),
                      repeated(3 * Max, u"venta"_s, {u"reporte A"_s}), 3 * Max + 1},
        // The second read was asked for before the sale but starts after it: it steps aside too.
        YieldingCase {"ASaleWhileAnotherReadWaits", 2, at(1, 1, Asked::Sale),
                      {u"venta"_s, u"reporte A"_s, u"reporte B"_s}, 4}),
    [](const testing::TestParamInfo<YieldingCase>& info) { return std::string(info.param.name); });

// A yielding read that fails of its own accord (not stopped) reports its failure once: it is not run again.
TEST(DatabaseWorkerTest, AYieldingReadThatFailsIsNotRunAgain)
{
    DatabaseWorker worker;
    int attempts = 0;
    QFuture<int> read = worker.submitYielding([&]() -> int {
        ++attempts;
        throw StateError(QStringLiteral("No hay una caja abierta."));
    });
    QString error;
    QObject receiver;
    deliver(
        read, &receiver, [](int) { ADD_FAILURE() << "a failed read has no value"; },
        [&](const KorvelError& e) { error = e.message(); });
    ASSERT_TRUE(test::waitUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("No hay una caja abierta."));
    worker.stop();
    EXPECT_EQ(attempts, 1);
}
