// A restore's swap cut short at any moment, then a start-up: the shop's data is there, whole, old or
// restored, and no copy of it is left behind.
#include "korvel_errors/korvel_error.h"
#include "support/recording_file_operations.h"
#include "repositories/backup_leftovers.h"
#include "repositories/backup_repository.h"
#include "repositories/restore_swap.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvel;
using namespace korvel::test;

namespace {

constexpr int rows = 300;

/**
 * A database whose table "shop" holds @p rows rows named after @p tag. With @p lastRowInLog the last
 * row stays in the write-ahead log, as after a crash: the file alone lacks it.
 */
void writeDatabase(const QString& path, const QString& tag, bool lastRowInLog)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray setup = lastRowInLog ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;";
    QByteArray sql = setup + "CREATE TABLE shop (v TEXT); BEGIN;";
    for (int i = 0; i < rows - 1; ++i)
        sql += "INSERT INTO shop VALUES ('" + tag.toUtf8() + "-" + QByteArray::number(i) + "');";
    sql += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    if (lastRowInLog) {
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    const QByteArray last = "INSERT INTO shop VALUES ('" + tag.toUtf8() + "-last')";
    ASSERT_EQ(sqlite3_exec(db, last.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

/** The tag of the database at @p path when it is whole (quick check, every row of one tag), else why not. */
QString shopOf(const QString& path)
{
    if (!QFile::exists(path))
        return QStringLiteral("no database");
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Looking leaves the files as they are: no checkpoint that would fold the log into the file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    QStringList values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT v FROM shop ORDER BY rowid", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (values.size() != rows)
        return QStringLiteral("%1 rows").arg(values.size());
    const QString tag = values.front().section(u'-', 0, 0);
    if (values.back() != tag + QStringLiteral("-last"))
        return QStringLiteral("without its last row");
    return tag;
}

void checkFile(const QString& path)
{
    if (shopOf(path) == QStringLiteral("no database") || shopOf(path).contains(u' '))
        throw KorvelError(QStringLiteral("La base de datos está dañada."));
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

/** Runs @p swap in a child process; true when the child was killed before it ended. */
bool killedWhile(const std::function<void()>& swap)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            swap();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class RestoreSwapTest : public ::testing::Test
{
protected:
    RestoreSwapTest()
    {
        writeDatabase(live, QStringLiteral("tienda"), true);
        writeDatabase(candidate, QStringLiteral("respaldo"), false);
    }

    /** What a start-up does before it opens the database. */
    void startUp()
    {
        BackupRepository::recoverInterruptedRestore(live);
        BackupLeftovers::remove(folder.path(), {});
    }

    TempFolder folder;
    const QString live = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    const QString candidate = folder.filePath(QStringLiteral(".korvel_restore_1700000000000000.sqlite"));
};

struct KillCase
{
    const char* name;
    RestoreSwap::Step step;
    const char* expected;
};

class SwapKilledAfterAStep : public RestoreSwapTest, public ::testing::WithParamInterface<KillCase>
{
};

TEST_P(SwapKilledAfterAStep, LeavesTheOldOrTheRestoredShopWhole)
{
    ASSERT_TRUE(QFile::exists(live + QStringLiteral("-wal"))) << "the last sale is only in the log";
    ASSERT_EQ(shopOf(live), QStringLiteral("tienda"));
    const RestoreSwap::Step stop = GetParam().step;

    ASSERT_TRUE(killedWhile([&] {
        RestoreSwap(live).run(candidate, &checkFile, [stop](RestoreSwap::Step step) {
            if (step == stop)
                ::kill(::getpid(), SIGKILL);
        });
    })) << "the swap ran past its step";
    std::cout << GetParam().name << ": " << namesIn(folder.path()).join(u' ').toStdString() << '\n';

    startUp();
    EXPECT_EQ(shopOf(live), QString::fromUtf8(GetParam().expected));
    const QStringList left = namesIn(folder.path()).filter(QStringLiteral("korvel_")).filter(QStringLiteral("restore"));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, SwapKilledAfterAStep,
                         ::testing::Values(KillCase {"MarkerWritten", RestoreSwap::Step::MarkerWritten, "tienda"},
                                           KillCase {"PreviousKept", RestoreSwap::Step::PreviousKept, "tienda"},
                                           KillCase {"SideFilesRemoved", RestoreSwap::Step::SideFilesRemoved, "tienda"},
                                           KillCase {"RestoredPlaced", RestoreSwap::Step::RestoredPlaced, "respaldo"},
                                           KillCase {"RestoredChecked", RestoreSwap::Step::RestoredChecked, "respaldo"},
                                           KillCase {"Finished", RestoreSwap::Step::Finished, "respaldo"}),
                         CaseName());

TEST_F(RestoreSwapTest, AFailedCheckBringsThePreviousShopAndItsLogBack)
{
    try {
        RestoreSwap(live).run(
            candidate, [](const QString&) { throw KorvelError(QStringLiteral("La base de datos está dañada.")); });
        FAIL() << "the swap succeeded";
    } catch (const RestoreSwapError& error) {
        EXPECT_TRUE(error.previousKept());
    }
    EXPECT_EQ(shopOf(live), QStringLiteral("tienda"));
    EXPECT_FALSE(QFile::exists(RestoreSwap::previousPath(live)));
    EXPECT_FALSE(QFile::exists(RestoreSwap::markerPath(live)));
}

TEST_F(RestoreSwapTest, WithoutHardLinksThePreviousShopIsCopiedToTheDiskBeforeTheRestoredOneTakesItsName)
{
    // FAT, exFAT and some shares have no hard links: the previous database is kept as a whole copy.
    RecordingFileOperations calls(folder.path());
    calls.withoutHardLinks = true;
    RestoreSwap(live, calls).run(candidate, &checkFile);
    EXPECT_TRUE(calls.madeInOrder({
        QStringLiteral("fsync korvel_pos.sqlite.korvel_restore_swap"),
        QStringLiteral("fsync ./"),
        QStringLiteral("fsync korvel_pos.sqlite.korvel_pre_restore.part"),
        QStringLiteral("rename korvel_pos.sqlite.korvel_pre_restore.part korvel_pos.sqlite.korvel_pre_restore"),
        QStringLiteral("fsync korvel_pos.sqlite.korvel_pre_restore-wal.part"),
        QStringLiteral("rename korvel_pos.sqlite.korvel_pre_restore-wal.part korvel_pos.sqlite.korvel_pre_restore-wal"),
        QStringLiteral("fsync ./"),
        QStringLiteral("rename .korvel_restore_1700000000000000.sqlite korvel_pos.sqlite"),
        QStringLiteral("fsync ./"),
    })) << calls.calls.join(u'\n').toStdString();
    EXPECT_EQ(namesIn(folder.path()), QStringList {QStringLiteral("korvel_pos.sqlite")});
    EXPECT_EQ(shopOf(live), QStringLiteral("respaldo"));
}

struct CopyKillCase
{
    const char* name;
    const char* copy; ///< the file being written when the kill comes
};

class SwapKilledWhileCopying : public RestoreSwapTest, public ::testing::WithParamInterface<CopyKillCase>
{
};

TEST_P(SwapKilledWhileCopying, LeavesNoCopyOfTheShopAfterTheNextStart)
{
    const QString copy = QString::fromUtf8(GetParam().copy);
    ASSERT_TRUE(killedWhile([&] {
        RecordingFileOperations calls(folder.path());
        calls.withoutHardLinks = true;
        calls.onWrite = [copy](const QString& name) {
            if (name == copy)
                ::kill(::getpid(), SIGKILL);
        };
        RestoreSwap(live, calls).run(candidate, &checkFile);
    })) << "the copy was never written";
    ASSERT_TRUE(namesIn(folder.path()).contains(copy));

    startUp();
    // The live database as it was, with its side files, and nothing else.
    EXPECT_EQ(namesIn(folder.path()),
              (QStringList {QStringLiteral("korvel_pos.sqlite"), QStringLiteral("korvel_pos.sqlite-shm"),
                            QStringLiteral("korvel_pos.sqlite-wal")}));
    EXPECT_EQ(shopOf(live), QStringLiteral("tienda"));
}

INSTANTIATE_TEST_SUITE_P(Copies, SwapKilledWhileCopying,
                         ::testing::Values(CopyKillCase {"TheDatabase", "korvel_pos.sqlite.korvel_pre_restore.part"},
                                           CopyKillCase {"ItsLog", "korvel_pos.sqlite.korvel_pre_restore-wal.part"}),
                         CaseName());

// --- What a start-up finds, with the folder as earlier versions or a cut-short copy left it ---

TEST_F(RestoreSwapTest, APreviousFileWithoutALiveOneComesBack)
{
    // An earlier swap renamed the live file away and was killed before the restored one took its place.
    for (const QString& side : {QString(), QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::rename(live + side, RestoreSwap::previousPath(live) + side));
    startUp();
    EXPECT_EQ(shopOf(live), QStringLiteral("tienda"));
    EXPECT_FALSE(QFile::exists(RestoreSwap::previousPath(live)));
}

TEST_F(RestoreSwapTest, APreviousFileNoSwapClaimsIsKeptAsideNeverDeleted)
{
    // The live name then got a new shop; the old one may be the only copy of the shop's history.
    for (const QString& side : {QString(), QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::rename(live + side, RestoreSwap::previousPath(live) + side));
    ASSERT_TRUE(QFile::rename(candidate, live));
    startUp();
    EXPECT_EQ(shopOf(live), QStringLiteral("respaldo"));
    const QStringList aside = namesIn(folder.path()).filter(QStringLiteral("korvel_pos_anterior_"));
    ASSERT_EQ(aside.size(), 2) << aside.join(u' ').toStdString(); // the database and its log
    EXPECT_EQ(shopOf(folder.filePath(aside.front())), QStringLiteral("tienda"));
    EXPECT_FALSE(QFile::exists(RestoreSwap::previousPath(live)));
}

TEST_F(RestoreSwapTest, ARestoredFileDamagedAfterItsPlacingGivesWayToThePreviousOne)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RestoreSwap(live).run(candidate, &checkFile, [](RestoreSwap::Step step) {
            if (step == RestoreSwap::Step::RestoredPlaced)
                ::kill(::getpid(), SIGKILL);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    QFile restored(live);
    ASSERT_TRUE(restored.open(QIODevice::ReadWrite));
    restored.resize(restored.size() / 2); // a disk that lost the file's end
    restored.close();

    startUp();
    EXPECT_EQ(shopOf(live), QStringLiteral("tienda"));
    EXPECT_FALSE(QFile::exists(RestoreSwap::previousPath(live)));
}

TEST_F(RestoreSwapTest, ASwapRefusesToStartWhilePreRestoreFilesRemain)
{
    QFile stray(RestoreSwap::previousPath(live));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("otra tienda");
    stray.close();
    EXPECT_THROW(RestoreSwap(live).run(candidate, &checkFile), RestoreSwapError);
    EXPECT_EQ(shopOf(live), QStringLiteral("tienda"));
    EXPECT_TRUE(QFile::exists(RestoreSwap::previousPath(live)));
}

} // namespace
