/*
 * Checks how start-up tasks are run: one after another, with a failure written as the task's own
 * line plus the error's message and the next task started all the same. The first test uses
 * made-up tasks that record their names in a shared list when they start; the second runs the
 * default tasks on the fixture's services and expects no message at all.
 */
#include "app_services_fixture.h"
#include "repositories/user_repository.h"

#include <QPromise>

using namespace korvel;

namespace {

/** Collects the debug lines written while it lives. */
class DebugLines
{
public:
    // Qt has one message handler for the whole process, so the previous one is kept and put back
    // in the destructor.
    DebugLines() { _previous = qInstallMessageHandler(&DebugLines::collect); }
    ~DebugLines() { qInstallMessageHandler(_previous); }
    static QStringList& lines()
    {
        // The handler is a plain function without an object to write to, hence a static list. It
        // outlives each collector, so a test clears it before use.
        static QStringList collected;
        return collected;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler _previous;
};

class StartupTasksTest : public test::AppServicesFixture
{
protected:
    StartupTask task(const QString& name, const QString& line, std::function<QFuture<void>()> start)
    {
        // The name is recorded before start() is called, so a task that throws at once still
        // counts as run.
        return {name, line, [this, name, start](AppServices&) {
                    ran.append(name);
                    return start();
                }};
    }

    QStringList ran;
};

TEST_F(StartupTasksTest, AFailingTaskWritesItsLineAndTheNextOnesStillRunInOrder)
{
    DebugLines debug;
    DebugLines::lines().clear();
    QPromise<void> slow;
    // Started but left unfinished, this promise keeps the second task pending, so the test can see
    // that the third has not begun.
    slow.start();
    runStartupTasks(services,
                    {task(QStringLiteral("throws"), QStringLiteral("No se pudo uno: "),
                          []() -> QFuture<void> { throw StateError(QStringLiteral("falla al empezar")); }),
                     task(QStringLiteral("slow"), QStringLiteral("No se pudo dos: "), [&] { return slow.future(); }),
                     task(QStringLiteral("fails"), QStringLiteral("No se pudo tres: "), [] {
                         QPromise<void> failing;
                         failing.start();
                         failing.setException(
                             std::make_exception_ptr(ArgumentError(QStringLiteral("falla al terminar"))));
                         failing.finish();
                         return failing.future();
                     })});

    EXPECT_EQ(ran, QStringList({QStringLiteral("throws"), QStringLiteral("slow")})) << "the third waits for the second";
    slow.finish();
    ASSERT_TRUE(test::waitUntil([&] { return ran.size() == 3; }));
    // A task's name is recorded when it starts, but its failure line is written later, so the
    // lines need a wait of their own.
    ASSERT_TRUE(test::waitUntil([&] { return DebugLines::lines().size() >= 2; }));
    EXPECT_EQ(DebugLines::lines(),
              QStringList({QStringLiteral("No se pudo uno: falla al empezar"),
                           QStringLiteral("No se pudo tres: falla al terminar")}));
}

TEST_F(StartupTasksTest, TheDefaultTasksAreTheOwnerTheBackupTheLanHostAndTheSearchIndexInThatOrder)
{
    const QList<StartupTask> tasks = defaultStartupTasks();
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0].failureLine, QStringLiteral("No se pudo preparar el usuario local: "));
    EXPECT_EQ(tasks[1].failureLine, QStringLiteral("No se pudo crear el respaldo automático: "));
    EXPECT_EQ(tasks[2].failureLine, QStringLiteral("No se pudo iniciar el host LAN de inventario: "));
    EXPECT_EQ(tasks[3].failureLine, QStringLiteral("No se pudo preparar la búsqueda de productos: "));

    DebugLines debug;
    DebugLines::lines().clear();
    runStartupTasks(services);
    const auto owner = runAndWait([](Repositories& r) { return r.users().getById(QStringLiteral("local-admin")); });
    EXPECT_TRUE(owner.has_value());
    // The condition is never true, so this just waits out the timeout and lets late failure lines
    // arrive before the list is checked.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(DebugLines::lines().isEmpty()) << DebugLines::lines().join(u'\n').toStdString();
}

} // namespace
