// How the real application ends. The system ending it (a shutdown, a log-off) ends it as "Salir" does: the
// database closed properly, with no log left beside it for the next start to take for a crash's. A kill
// leaves its log, which the next start replays onto the file it was written for and onto no other.
#include "app/termination_signals.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/database_file_error.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

/** The real application on a home folder of its own, offscreen. */
class RunningApplication
{
public:
    explicit RunningApplication(const QString& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"KORVEL_TRACE_STARTUP"_s, u"1"_s);
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(QStringLiteral(KORVEL_POS_BINARY), {});
    }
    ~RunningApplication()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    /**
     * Waits until the first page after the opening is painted (the start-up trace says so): the database
     * is open and its log begun, and the signal handler in place.
     */
    bool waitUntilOpen(const QString& database)
    {
        if (!_process.waitForStarted(60000))
            return false;
        QByteArray output;
        while (!output.contains("first frame")) {
            if (!_process.waitForReadyRead(120000))
                return false;
            output += _process.readAll();
        }
        return QFile::exists(database + u"-wal"_s);
    }
    /** Sends @p number and waits until the process has ended. */
    bool end(int number)
    {
        ::kill(pid_t(_process.processId()), number);
        return _process.waitForFinished(120000);
    }
    QProcess& process() { return _process; }

private:
    QProcess _process;
};

class ApplicationEndTest : public ::testing::Test
{
protected:
    test::TempFolder home;
    const QString database = QDir(home.path()).filePath(u"Documents/korvel_pos.sqlite"_s);
};

TEST_F(ApplicationEndTest, SigtermToTheRunningApplicationClosesTheDatabaseAndLeavesNoLog)
{
    RunningApplication application(home.path());
    ASSERT_TRUE(application.waitUntilOpen(database));

    ASSERT_TRUE(application.end(SIGTERM));
    EXPECT_EQ(application.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(database + u"-wal"_s)) << "the next start would take this end for a crash";
    EXPECT_TRUE(passesIntegrityCheck(database));
}

// The log of a run that was killed is replayed onto its own file, and set aside when an older copy of the
// same shop was put in place meanwhile.
TEST_F(ApplicationEndTest, AKilledRunsLogReplaysOntoItsFileOnlyNotOntoAnOlderCopy)
{
    const QString olderCopy = home.filePath(u"copia.sqlite"_s);
    {
        RunningApplication first(home.path());
        ASSERT_TRUE(first.waitUntilOpen(database));
        ASSERT_TRUE(first.end(SIGTERM));
    }
    ASSERT_TRUE(QFile::copy(database, olderCopy));
    for (int killed = 0; killed < 2; ++killed) {
        RunningApplication crashed(home.path());
        ASSERT_TRUE(crashed.waitUntilOpen(database));
        ASSERT_TRUE(crashed.end(SIGKILL));
        ASSERT_GT(QFileInfo(database + u"-wal"_s).size(), 0);
        if (killed == 0) {
            KorvelDatabase itsFile([this] { return database; });
            EXPECT_NO_THROW(itsFile.connection());
        }
    }

    ASSERT_TRUE(QFile::remove(database));
    ASSERT_TRUE(QFile::rename(olderCopy, database));
    KorvelDatabase copy([this] { return database; });
    EXPECT_THROW(copy.connection(), DatabaseFileError);
    EXPECT_EQ(QDir(QFileInfo(database).absolutePath())
                  .entryList({u"korvel_pos.sqlite-wal.apartado-*"_s}, QDir::Files)
                  .size(),
              1);
    EXPECT_TRUE(passesIntegrityCheck(database));
}

} // namespace
