// A path a person typed or picked is checked before anything opens it: the database this process has
// open, reached by any name (a hard link, a symbolic link, one of its side files), is refused, and so is
// any name of a database's files; other files pass.
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_errors/korvel_error.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korvel;

namespace {

/** A database open in write-ahead-log mode with its "-wal" and "-shm", and other files beside it. */
class OpenShopFolder
{
public:
    // The order of the steps matters: the log mode and the first commits come before the links,
    // because a hard link needs a target that exists, and "-wal" appears only once the database is
    // in that mode and in use. The connection is already open here, since members are initialised
    // before the body runs.
    OpenShopFolder()
    {
        connection->rows(QStringLiteral("PRAGMA journal_mode=WAL"));
        connection->execute(QStringLiteral("CREATE TABLE receipts (what TEXT)"));
        connection->execute(QStringLiteral("INSERT INTO receipts VALUES ('antes')"));
        QDir().mkpath(folder.filePath(QStringLiteral("otra")));
        // A hard link is a second name for the same file, so neither its folder nor its ".png"
        // ending shows that it is the database; only the file's identity does.
        link(QStringLiteral("korvel_pos.sqlite"), QStringLiteral("otra/logo.png"));
        link(QStringLiteral("korvel_pos.sqlite-wal"), QStringLiteral("otra/log.csv"));
        // On Unix, QFile::link makes a symbolic link. The helper passes a full path as target, so
        // the link resolves from inside "otra" too.
        symlink(QStringLiteral("korvel_pos.sqlite"), QStringLiteral("otra/enlace.png"));
        symlink(QStringLiteral("korvel_pos.sqlite-shm"), QStringLiteral("otra/memoria.kvm"));
        write(QStringLiteral("catalogo.csv"));
        // A copy made through SQLite, as a backup is: the same bytes in another file.
        connection->execute(QStringLiteral("VACUUM INTO ?"), {folder.filePath(QStringLiteral("otra/copia.png"))});
    }

    // Declaration order counts: the path is built from the folder and the connection from the
    // path. Destruction runs the other way, so the connection closes before the folder object
    // goes.
    test::TempFolder folder;
    const QString database = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    std::unique_ptr<SqlConnection> connection = SqlConnection::open(database);

private:
    // GoogleTest's ASSERT macros return from the enclosing function, which a constructor does not
    // allow, so these steps sit in void helpers. A failed one marks the test as failed, yet the
    // constructor goes on with its next line.
    void link(const QString& target, const QString& name)
    {
        ASSERT_EQ(::link(QFile::encodeName(folder.filePath(target)).constData(),
                         QFile::encodeName(folder.filePath(name)).constData()),
                  0);
    }
    void symlink(const QString& target, const QString& name)
    {
        ASSERT_TRUE(QFile::link(folder.filePath(target), folder.filePath(name)));
    }
    void write(const QString& name)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("codigo,nombre\n");
    }
};

struct PathCase
{
    const char* name;
    const char* path; ///< inside the shop's folder
    bool refused;
};

class GuardedPath : public ::testing::TestWithParam<PathCase>
{
};

// Each row gets its own folder and open database, and both entry points must agree on it: where
// refuses answers true, check throws an ArgumentError with the message for the person; where it
// answers false, check returns quietly.
TEST_P(GuardedPath, RefusesTheOpenDatabaseByAnyNameAndOnlyIt)
{
    OpenShopFolder shop;
    // Without a log on disk, the rows about the log and its hard link would prove nothing.
    ASSERT_TRUE(QFile::exists(shop.database + QStringLiteral("-wal")));
    const QString path = shop.folder.filePath(QString::fromUtf8(GetParam().path));
    EXPECT_EQ(DatabaseFileGuard::refuses(path), GetParam().refused);
    if (GetParam().refused) {
        try {
            DatabaseFileGuard::check(path);
            ADD_FAILURE() << "the check let the path through";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Ese archivo es la base de datos de Korvel POS. Elige otro archivo."));
        }
    } else {
        EXPECT_NO_THROW(DatabaseFileGuard::check(path));
    }
}

// The fixture creates no "-journal" or ".korvel_pre_restore" file, so those rows are refused by
// name alone. "korvel_pos.sqlite.csv" must pass, which rules out a plain prefix match, and
// "otra/copia.png" must pass because it is a separate file, whatever its content. A missing file
// and a folder are let through as well.
INSTANTIATE_TEST_SUITE_P(
    Paths, GuardedPath,
    ::testing::Values(PathCase {"TheDatabase", "korvel_pos.sqlite", true},
                      PathCase {"TheDatabaseInCapitals", "KORVEL_POS.SQLITE", true},
                      PathCase {"ItsLog", "korvel_pos.sqlite-wal", true},
                      PathCase {"ItsSharedMemory", "korvel_pos.sqlite-shm", true},
                      PathCase {"ARollbackJournalName", "korvel_pos.sqlite-journal", true},
                      PathCase {"WhatARestoreKeeps", "korvel_pos.sqlite.korvel_pre_restore", true},
                      PathCase {"AHardLinkToTheDatabase", "otra/logo.png", true},
                      PathCase {"AHardLinkToItsLog", "otra/log.csv", true},
                      PathCase {"ASymbolicLinkToTheDatabase", "otra/enlace.png", true},
                      PathCase {"ASymbolicLinkToItsSharedMemory", "otra/memoria.kvm", true},
                      PathCase {"ThroughAFolderAndBack", "otra/../korvel_pos.sqlite-wal", true},
                      PathCase {"ACopyIsAnotherFile", "otra/copia.png", false},
                      PathCase {"AnUnrelatedFile", "catalogo.csv", false},
                      PathCase {"ANameThatOnlyStartsLikeIt", "korvel_pos.sqlite.csv", false},
                      PathCase {"ABackupArchive", "korvel_pos_respaldo_20250304_181205.kvrb", false},
                      PathCase {"AMissingFile", "otra/no_existe.png", false}, PathCase {"AFolder", "otra", false}),
    test::CaseName());

TEST(DatabaseFileGuardTest, ALinkIsFreeOnceTheDatabaseIsClosed)
{
    auto shop = std::make_unique<OpenShopFolder>();
    const QString link = shop->folder.filePath(QStringLiteral("otra/logo.png"));
    ASSERT_TRUE(DatabaseFileGuard::refuses(link));
    shop->connection.reset();
    // POSIX record locks belong to the process, and closing any descriptor of a file drops them
    // all. Reading an image through this link could therefore cost an open connection its locks;
    // with the connection gone, the same link is an ordinary file.
    EXPECT_FALSE(DatabaseFileGuard::refuses(link)) << "no lock of ours left to lose";
    EXPECT_FALSE(DatabaseFileGuard::refuses(QString()));
}

} // namespace
