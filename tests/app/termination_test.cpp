// The system ending the program (a shutdown, a log-off) ends it as "Salir" does: the database closed
// properly, with no log left beside it for the next start to take for a crash's.
#include "app/termination_signals.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct SignalCase
{
    const char* name;
    int number;
};

class TerminationSignalsTest : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(TerminationSignalsTest, ReachesTheEventLoopInsteadOfEndingTheProcess)
{
    TerminationSignals termination;
    QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);

    ASSERT_EQ(::raise(GetParam().number), 0);

    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, 60000);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         ::testing::Values(SignalCase {"Term", SIGTERM}, SignalCase {"Hangup", SIGHUP}),
                         [](const auto& row) { return std::string(row.param.name); });

/** Whether the file at @p path reads as a sound SQLite file, on its own. */
bool passesIntegrityCheck(const QString& path)
{
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            sound = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return sound;
}

TEST(TerminationTest, SigtermToTheRunningApplicationClosesTheDatabaseAndLeavesNoLog)
{
    test::TempFolder home;
    const QString database = QDir(home.path()).filePath(u"Documents/korvel_pos.sqlite"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(KORVEL_POS_BINARY), {});
    ASSERT_TRUE(application.waitForStarted(60000));

    // The log appears once the database is open, which is after the handler is in place.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(database + u"-wal"_s), 120000);
    ::kill(pid_t(application.processId()), SIGTERM);

    ASSERT_TRUE(application.waitForFinished(120000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(database + u"-wal"_s)) << "the next start would take this end for a crash";
    EXPECT_TRUE(passesIntegrityCheck(database));
}

} // namespace
