// One running copy per data folder: a second start finds the first, asks it to come forward and
// touches no file of it, whatever happened to the lock file meanwhile; a copy that crashed leaves a lock
// that does not block the next start.
#include "services/running_copy_lock.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/** One start of the application (running_copy_probe.cpp) on the test's data folder. */
class Start
{
public:
    enum Leaving
    {
        LeavesAtOnce,
        /** Stops just before it removes its lock file, until resume(). */
        PausesWhenLeaving,
    };

    Start(const QString& database, const QString& backups, Leaving leaving = LeavesAtOnce)
    {
        QStringList arguments {database, backups};
        if (leaving == PausesWhenLeaving)
            arguments << u"pause-when-leaving"_s;
        _process.start(QStringLiteral(KORVEL_RUNNING_COPY_PROBE), arguments);
    }

    ~Start()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    /** The next line it prints, or an empty text when none comes in time. */
    QString nextLine()
    {
        while (!_process.canReadLine()) {
            if (!_process.waitForReadyRead(10000))
                return {};
        }
        return QString::fromUtf8(_process.readLine()).trimmed();
    }

    /** Whether it ended by itself, successfully. */
    bool ended()
    {
        return _process.waitForFinished(10000) && _process.exitStatus() == QProcess::NormalExit
            && _process.exitCode() == 0;
    }

    void quit()
    {
        askToQuit();
        _process.waitForFinished(10000);
    }

    /** Starts leaving without waiting for the end (see PausesWhenLeaving). */
    void askToQuit() { _process.write("quit\n"); }

    void resume() { _process.write("go\n"); }

    /** Ends it the way a crash or a power cut does: nothing of it runs afterwards. */
    void crash()
    {
        _process.kill();
        _process.waitForFinished(10000);
    }

private:
    QProcess _process;
};

class RunningCopyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(backups)); }

    /** Files a running backup and a running restore check of the first copy keep while they work. */
    void plantWorkInProgress()
    {
        for (const QString& path : workInProgress()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("copia");
        }
    }

    QStringList workInProgress() const
    {
        return {QDir(backups).filePath(u".20250304_181205.sqlite.tmp"_s),
                documents.filePath(u".korvel_restore_1733265125000000.sqlite"_s)};
    }

    bool anyWorkInProgressLeft() const
    {
        const QStringList paths = workInProgress();
        return std::any_of(paths.begin(), paths.end(), [](const QString& path) { return QFile::exists(path); });
    }

    bool allWorkInProgressLeft() const
    {
        const QStringList paths = workInProgress();
        return std::all_of(paths.begin(), paths.end(), [](const QString& path) { return QFile::exists(path); });
    }

    test::TempFolder documents;
    const QString database = documents.filePath(u"korvel_pos.sqlite"_s);
    const QString backups = documents.filePath(u"Korvel POS Respaldos"_s);
    const QString lockPath = documents.filePath(RunningCopyLock::FileName);
};

TEST_F(RunningCopyTest, ASecondStartBringsTheFirstForwardAndTouchesNoFile)
{
    plantWorkInProgress();
    Start first(database, backups);
    ASSERT_EQ(first.nextLine(), u"this"_s);
    EXPECT_FALSE(anyWorkInProgressLeft()) << "the one running copy settles the folders";

    // The first copy now backs up and checks a restore; it has run for a day already.
    plantWorkInProgress();
    const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 24 * 3600;
    const utimbuf aged {dayAgo, dayAgo};
    ASSERT_EQ(::utime(QFile::encodeName(lockPath).constData(), &aged), 0);

    Start second(database, backups);
    EXPECT_EQ(second.nextLine(), u"forward"_s);
    EXPECT_TRUE(second.ended());
    EXPECT_EQ(first.nextLine(), u"come forward"_s);
    EXPECT_TRUE(allWorkInProgressLeft()) << "the second start removed the first copy's files";

    first.quit();
    Start third(database, backups);
    EXPECT_EQ(third.nextLine(), u"this"_s) << "a copy that ended leaves the folder free";
    EXPECT_FALSE(anyWorkInProgressLeft());
    third.quit();
}

/** Something a person or another program does to the lock file under a running copy. */
struct LockFileChange
{
    std::string name;
    std::function<void(const QString& lockPath)> apply;
};

void PrintTo(const LockFileChange& change, std::ostream* out)
{
    *out << change.name;
}

class RunningCopyLockFileChangeTest : public RunningCopyTest, public ::testing::WithParamInterface<LockFileChange>
{
};

TEST_P(RunningCopyLockFileChangeTest, TheRunningCopyStillHoldsTheFolder)
{
    Start first(database, backups);
    ASSERT_EQ(first.nextLine(), u"this"_s);
    plantWorkInProgress();
    GetParam().apply(lockPath);

    Start second(database, backups);
    EXPECT_EQ(second.nextLine(), u"forward"_s) << "a second copy opened the same database";
    EXPECT_EQ(first.nextLine(), u"come forward"_s);
    EXPECT_TRUE(allWorkInProgressLeft()) << "the second start removed the first copy's files";

    first.quit();
    Start afterwards(database, backups);
    EXPECT_EQ(afterwards.nextLine(), u"this"_s) << "a copy that ended leaves the folder free";
    afterwards.quit();
}

INSTANTIATE_TEST_SUITE_P(
    RunningCopy, RunningCopyLockFileChangeTest,
    ::testing::Values(
        LockFileChange {"Removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
        // What a sync client or a restore of the folder does: the same bytes under the name, in a new file.
        LockFileChange {
            "ReplacedByACopyOfItself",
            [](const QString& path) {
                const QString copy = path + u".copia"_s;
                ASSERT_TRUE(QFile::copy(path, copy));
                ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
            }}),
    test::CaseName());

TEST_F(RunningCopyTest, AStartWhileTheRunningCopyLeavesNeverMakesTwoCopies)
{
    Start leaving(database, backups, Start::PausesWhenLeaving);
    ASSERT_EQ(leaving.nextLine(), u"this"_s);
    leaving.askToQuit();
    ASSERT_EQ(leaving.nextLine(), u"leaving"_s);

    // The leaving copy still holds the folder: a start now finds it running and takes nothing from it.
    Start meanwhile(database, backups);
    EXPECT_EQ(meanwhile.nextLine(), u"running"_s);
    EXPECT_TRUE(meanwhile.ended());

    leaving.resume();
    ASSERT_TRUE(leaving.ended());
    EXPECT_FALSE(QFile::exists(lockPath)) << "the copy that left keeps its lock file";
    Start next(database, backups);
    EXPECT_EQ(next.nextLine(), u"this"_s);
    EXPECT_TRUE(QFile::exists(lockPath));
    Start later(database, backups);
    EXPECT_EQ(later.nextLine(), u"forward"_s) << "the copy that came next lost its claim";
    next.quit();
}

TEST_F(RunningCopyTest, ALockLeftByACrashDoesNotBlockTheNextStart)
{
    Start crashed(database, backups);
    ASSERT_EQ(crashed.nextLine(), u"this"_s);
    crashed.crash();
    ASSERT_TRUE(QFile::exists(lockPath)) << "a crash leaves its lock behind";
    plantWorkInProgress();

    Start next(database, backups);
    EXPECT_EQ(next.nextLine(), u"this"_s);
    EXPECT_FALSE(anyWorkInProgressLeft()) << "the leftovers of the crashed copy are settled";

    Start later(database, backups);
    EXPECT_EQ(later.nextLine(), u"forward"_s) << "the copy that took the lock over holds it";
    EXPECT_EQ(next.nextLine(), u"come forward"_s);
    next.quit();
}

TEST_F(RunningCopyTest, ALockFileNoRunningProcessHoldsNeverBlocksAStart)
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const struct
    {
        const char* left;
        QByteArray contents;
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    } leftovers[] = {
        {"empty, cut by a power failure", QByteArray()},
        {"unreadable", QByteArray("\xff\x00\x13 no es un bloqueo")},
        {"written on another computer", QByteArray("4242\nKorvel POS\notra-caja\n0123456789abcdef0123456789abcdef\n")},
        {"naming a process that runs but holds nothing",
         QByteArray::number(QCoreApplication::applicationPid()) + '\n'
             + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' + host + '\n'
             + QSysInfo::machineUniqueId() + '\n'},
        {"that this user may not write", QByteArray("4242\n"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.left);
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(leftover.contents);
        file.close();
        ASSERT_TRUE(file.setPermissions(leftover.permissions));

        Start next(database, backups);
        EXPECT_EQ(next.nextLine(), u"this"_s);
        Start later(database, backups);
        EXPECT_EQ(later.nextLine(), u"forward"_s) << "the lock taken over is held again";
        next.quit();
    }
}

TEST_F(RunningCopyTest, ADataFolderThatCannotBeWrittenStopsTheStart)
{
    const QString plainFile = documents.filePath(u"no_es_carpeta"_s);
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Start underAFile(QDir(plainFile).filePath(u"korvel_pos.sqlite"_s), backups);
    EXPECT_EQ(underAFile.nextLine(), u"unavailable"_s);
    EXPECT_TRUE(underAFile.ended());

    EXPECT_EQ(RunningCopyLock::unavailableMessage(u"/home/caja/Documentos"_s),
              u"Korvel POS no puede escribir en su carpeta de datos (/home/caja/Documentos). Revisa que exista, "
              u"que tengas permiso de escritura y que haya espacio libre."_s);

    if (::geteuid() == 0)
        GTEST_SKIP() << "the administrator writes in any folder: the read-only folder is not tested";
    const QString readOnly = documents.filePath(u"solo_lectura"_s);
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    Start inReadOnly(QDir(readOnly).filePath(u"korvel_pos.sqlite"_s), backups);
    EXPECT_EQ(inReadOnly.nextLine(), u"unavailable"_s);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
