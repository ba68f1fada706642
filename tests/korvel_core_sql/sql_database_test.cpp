#include "korvel_core_sql/bulk_write_tuning.h"
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/database_write_error.h"
#include "korvel_core_sql/korvel_sql_migration_helpers.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/sql_error.h"
#include "support/read_only_files_vfs.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;
using korvel::test::NotesDatabase;

namespace {

qint64 integer(SqlConnection& connection, const QString& sql)
{
    return connection.scalar(sql)->toInteger();
}

QString messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KorvelError& error) {
        return error.message();
    }
    return {};
}

/** A notes file as a run that was killed leaves it: up to date, a note stored and its log still beside it. */
QString fileWithItsLogLeft(const test::TempFolder& folder)
{
    const QString path = folder.filePath(QStringLiteral("notes.sqlite"));
    NotesDatabase database(path);
    SqlConnection& connection = database.connection();
    connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('1', 'antes')"));
    int keepLog = 1;
    sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keepLog);
    database.close();
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    return path;
}

QString cannotWrite(const QString& file)
{
    return QStringLiteral("Korvel POS no puede escribir en %1. Revisa que tu usuario tenga permiso de escritura en "
                          "ese archivo y en su carpeta.")
        .arg(QDir::toNativeSeparators(file));
}

/** The message of the DatabaseWriteError that opening @p database throws; empty when it opens. */
QString openingFailure(NotesDatabase& database)
{
    try {
        database.connection();
    } catch (const DatabaseWriteError& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(SqlDatabaseTest, OpensLazilyWithItsPragmasAndWriteAheadLog)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("sub/dir/notes.sqlite"));
    NotesDatabase database(path);
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing may touch the disk before the first call";

    SqlConnection& connection = database.connection();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA foreign_keys")), 1);
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA busy_timeout")), 5000);
    EXPECT_EQ(connection.scalar(QStringLiteral("PRAGMA journal_mode"))->toText(), QStringLiteral("wal"));
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA synchronous")), 2) << "every commit on the disk";
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA mmap_size")), 0)
        << "no map: a file cut short under a read is an error, not a fault";
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA user_version")), 3);
}

TEST(SqlDatabaseTest, MigrationHelpersCompareNamesExactly)
{
    test::TempFolder folder;
    NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    KorvelSqlMigrationHelpers helpers(database.connection());

    EXPECT_TRUE(helpers.tableExists(QStringLiteral("notes")));
    EXPECT_FALSE(helpers.tableExists(QStringLiteral("missing")));
    EXPECT_TRUE(helpers.columnExists(QStringLiteral("notes"), QStringLiteral("body")));
    EXPECT_FALSE(helpers.columnExists(QStringLiteral("notes"), QStringLiteral("Body")));
    // A hostile table name is only ever a bound value.
    EXPECT_FALSE(helpers.columnExists(QStringLiteral("notes); DROP TABLE notes; --"), QStringLiteral("id")));
    EXPECT_TRUE(helpers.tableExists(QStringLiteral("notes")));
}

TEST(SqlDatabaseTest, MigrationErrorIsRememberedAndLeavesTheFileUntouched)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.sqlite"));
    NotesDatabase database(path);
    int attempts = 0;
    database.create = [&](SqlConnection& connection) {
        ++attempts;
        connection.executeScript(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY)"));
        connection.executeScript(QStringLiteral("CREATE TABLE broken (")); // fails halfway through
    };

    const QString first = messageOf([&] { database.connection(); });
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(messageOf([&] { database.connection(); }), first);
    EXPECT_EQ(attempts, 1) << "a migration error is not retried within the run";

    NotesDatabase reopened(path);
    reopened.create = [](SqlConnection& connection) {
        EXPECT_FALSE(KorvelSqlMigrationHelpers(connection).tableExists(QStringLiteral("notes")))
            << "the failed creation must have been rolled back";
        connection.executeScript(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY)"));
    };
    EXPECT_EQ(integer(reopened.connection(), QStringLiteral("PRAGMA user_version")), 3);
}

TEST(SqlDatabaseTest, OpenErrorIsRetriedByTheNextCall)
{
    test::TempFolder folder;
    const QString blocker = folder.filePath(QStringLiteral("blocked"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    NotesDatabase database(blocker + QStringLiteral("/notes.sqlite"));

    EXPECT_THROW(database.connection(), KorvelError);
    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_NO_THROW(database.connection());
    EXPECT_TRUE(database.isOpen());
}

TEST(SqlDatabaseTest, AWriteThatFindsTheDiskFullSaysSoInSpanishAndStoresNothing)
{
    test::TempFolder folder;
    NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    SqlConnection& connection = database.connection();
    const qint64 pages = connection.scalar(QStringLiteral("PRAGMA page_count"))->toInteger();
    // The file may not grow: as a disk with no room left.
    connection.executeScript(QStringLiteral("PRAGMA max_page_count=%1;").arg(pages));
    const QString note = QString(8000, u'x');
    const auto writeNotes = [&] {
        connection.transaction([&] {
            for (int i = 0; i < 50; ++i)
                connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES (?, ?)"),
                                   {QString::number(i), note});
        });
    };

    try {
        writeNotes();
        FAIL() << "the write should not fit";
    } catch (const SqlException& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Error de base de datos: no queda espacio en el disco de %1. "
                                 "Libera espacio y vuelve a intentarlo.")
                      .arg(QDir::toNativeSeparators(folder.path())));
    }
    EXPECT_EQ(connection.scalar(QStringLiteral("SELECT count(*) FROM notes"))->toInteger(), 0);
}

TEST(SqlDatabaseTest, ALogThisUserCannotWriteIsNamedAtOpeningAndTheFileOpensOnceItCanBeWritten)
{
    test::TempFolder folder;
    const QString path = fileWithItsLogLeft(folder);
    const QString log = path + QStringLiteral("-wal");
    test::ReadOnlyFilesVfs files;
    files.setReadOnly(log, true);
    NotesDatabase database(path);

    EXPECT_EQ(openingFailure(database), cannotWrite(log)) << "the data would show and every write fail";
    EXPECT_FALSE(database.isOpen());

    files.setReadOnly(log, false);
    EXPECT_EQ(openingFailure(database), QString());
    SqlConnection& connection = database.connection();
    connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('2', 'despues')"));
    EXPECT_EQ(integer(connection, QStringLiteral("SELECT count(*) FROM notes")), 2);
}

TEST(SqlDatabaseTest, ALogAndIndexLeftByAnotherUserAreNamedAtOpeningAndTheFileOpensOnceTheyCanBeWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the administrator writes any file: ALogThisUserCannotWrite... covers it through SQLite";
    test::TempFolder folder;
    const QString path = fileWithItsLogLeft(folder);
    const QString log = path + QStringLiteral("-wal");
    const QString index = path + QStringLiteral("-shm");
    {
        // A reader makes the index again, as the other user's run had it.
        const auto reader = SqlConnection::open(path);
        reader->scalar(QStringLiteral("SELECT count(*) FROM notes"));
        int keepLog = 1;
        sqlite3_file_control(reader->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keepLog);
    }
    QFile(index).open(QIODevice::WriteOnly | QIODevice::Append);
    for (const QString& file : {log, index})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    NotesDatabase database(path);

    EXPECT_EQ(openingFailure(database), cannotWrite(log));

    for (const QString& file : {log, index})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    EXPECT_EQ(openingFailure(database), QString());
    database.connection().execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('2', 'despues')"));
}

TEST(SqlDatabaseTest, AWriteRefusedByALogOpenedForReadingOnlySaysSoInSpanishNamingTheLog)
{
    test::TempFolder folder;
    const QString path = fileWithItsLogLeft(folder);
    const QString log = path + QStringLiteral("-wal");
    test::ReadOnlyFilesVfs files;
    files.setReadOnly(log, true);
    // Opened by hand, past the opening's check: as the file of a backup or of a later failure.
    const auto connection = SqlConnection::open(path);
    EXPECT_EQ(integer(*connection, QStringLiteral("SELECT count(*) FROM notes")), 1);

    const QString expected = QStringLiteral("Error de base de datos: ") + cannotWrite(log);
    EXPECT_EQ(messageOf([&] { connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('2')")); }), expected);
    EXPECT_EQ(messageOf([&] {
                  connection->transaction(
                      [&] { connection->executeScript(QStringLiteral("DELETE FROM notes WHERE id = '1';")); });
              }),
              expected);
}

TEST(SqlDatabaseTest, PathErrorIsRemembered)
{
    int lookups = 0;
    struct PathlessDatabase : SqlDatabase
    {
        explicit PathlessDatabase(int& count)
            : SqlDatabase([&count]() -> QString {
                ++count;
                throw KorvelError(QStringLiteral("No se pudo encontrar la carpeta Documentos del usuario."));
            })
        { }
        int schemaVersion() const override { return 1; }
        void onCreate(SqlConnection&) override { }
        void onUpgrade(SqlConnection&, int, int) override { }
    } database(lookups);

    EXPECT_EQ(messageOf([&] { database.connection(); }),
              QStringLiteral("No se pudo encontrar la carpeta Documentos del usuario."));
    EXPECT_EQ(messageOf([&] { database.connection(); }),
              QStringLiteral("No se pudo encontrar la carpeta Documentos del usuario."));
    EXPECT_EQ(lookups, 1);
}

TEST(SqlDatabaseTest, UpgradeRunsFromTheStoredVersionAndANewerFileIsRefused)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.sqlite"));
    {
        NotesDatabase old(path, 2);
        old.connection().execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('n1', 'hola')"));
    }
    {
        NotesDatabase current(path, 3);
        int upgradedFrom = 0;
        current.upgrade = [&](SqlConnection&, int from) { upgradedFrom = from; };
        EXPECT_EQ(integer(current.connection(), QStringLiteral("PRAGMA user_version")), 3);
        EXPECT_EQ(upgradedFrom, 2);
    }
    NotesDatabase older(path, 2);
    const QString refusal
        = QStringLiteral("No se pudo abrir la base de datos: fue creada por una versión más reciente de Korvel POS.");
    EXPECT_EQ(messageOf([&] { older.connection(); }), refusal);
    EXPECT_EQ(messageOf([&] { older.connection(); }), refusal);

    NotesDatabase check(path, 3);
    EXPECT_EQ(integer(check.connection(), QStringLiteral("PRAGMA user_version")), 3);
    EXPECT_EQ(check.connection().scalar(QStringLiteral("SELECT body FROM notes"))->toText(), QStringLiteral("hola"));
}

TEST(SqlDatabaseTest, BulkWriteTuningPutsBackTheSettingsItFound)
{
    test::TempFolder folder;
    NotesDatabase database(folder.filePath(QStringLiteral("notes.sqlite")));
    SqlConnection& connection = database.connection();
    const qint64 cache = integer(connection, QStringLiteral("PRAGMA cache_size"));
    const int checkpointPages = connection.checkpointPages();

    BulkWriteTuning tuning;
    tuning.begin(connection);
    tuning.begin(connection); // a second begin must not take the raised values for the ones to restore
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA cache_size")), -65536);
    EXPECT_EQ(connection.checkpointPages(), 10000);
    connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('n1', 'uno')"));
    tuning.end();
    tuning.end();

    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA cache_size")), cache);
    EXPECT_EQ(connection.checkpointPages(), checkpointPages);
    EXPECT_EQ(integer(connection, QStringLiteral("SELECT count(*) FROM notes")), 1);
}

namespace {

/**
 * Runs @p sql on the file at @p path as another run of the program would; with @p crash, the run ends as a
 * crash or a power cut ends it: its commits stay in the log beside the file, none copied into the file.
 */
void runOnFile(const QString& path, const char* sql, bool crash)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    if (crash)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
}

const char* const manyNotes = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                              "INSERT INTO notes (id, body) SELECT 'b' || i, hex(randomblob(300)) FROM n";
/** A day's sales: each commit writes a few pages of a large file. */
const char* const fewMoreNotes = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15) "
                                 "INSERT INTO notes (id, body) SELECT 'c' || i, hex(randomblob(300)) FROM n";

/** A notes file of 35 notes, closed as a run that ends well closes it. */
void writeThirtyFiveNotes(const QString& path)
{
    NotesDatabase database(path);
    database.connection().executeScript(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 35) "
                       "INSERT INTO notes (id, body) SELECT 'a' || i, 'nota' FROM n"));
    database.close();
}

/** The files in @p folder whose names start with @p prefix. */
QStringList filesStartingWith(const test::TempFolder& folder, const QString& prefix)
{
    return QDir(folder.path()).entryList({prefix + QLatin1Char('*')}, QDir::Files);
}

/** Overwrites every page of the file at @p path but the first (the schema) with bytes no page has. */
void damagePagesAfterTheFirst(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    ASSERT_TRUE(file.seek(pageSize));
    file.write(QByteArray(file.size() - pageSize, '\xff'));
}

class LeftoverLogTest : public ::testing::Test
{
protected:
    /**
     * The shop's file, as a version before the log was tied to its file wrote it: 35 notes, then 2,000
     * more copied into it; then a run killed with its last commit (15 notes more) only in the log beside
     * the file. Such a file is checked whole.
     */
    void crashWithItsLogLeft()
    {
        writeThirtyFiveNotes(path);
        runOnFile(path, "DROP TABLE korvel_log_tie", false);
        ASSERT_TRUE(QFile::copy(path, olderCopy));
        runOnFile(path, manyNotes, false);
        runOnFile(path, fewMoreNotes, true);
        ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    }

    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.sqlite"));
    const QString olderCopy = folder.filePath(QStringLiteral("copia.sqlite"));
};

TEST_F(LeftoverLogTest, ALogThatBelongsToTheFileIsReplayed)
{
    crashWithItsLogLeft();
    NotesDatabase database(path);
    EXPECT_EQ(integer(database.connection(), QStringLiteral("SELECT count(*) FROM notes")), 2050);
    EXPECT_EQ(database.connection().scalar(QStringLiteral("PRAGMA integrity_check"))->toText(), u"ok");
    EXPECT_TRUE(filesStartingWith(folder, QStringLiteral("notes.sqlite-wal.")).isEmpty());
}

// An older copy put in place of the file while the crash's log lay beside it: SQLite replayed the other
// file's log onto it, without a word, and the copy could no longer be read.
TEST_F(LeftoverLogTest, IsSetAsideUnappliedWhenTheFileIsAnOlderCopy)
{
    crashWithItsLogLeft();
    const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size();
    ASSERT_EQ(::rename(QFile::encodeName(olderCopy).constData(), QFile::encodeName(path).constData()), 0);

    NotesDatabase database(path);
    QString message = messageOf([&] { database.connection(); });
    const QStringList kept = filesStartingWith(folder, QStringLiteral("notes.sqlite-wal.apartado-"));
    ASSERT_EQ(kept.size(), 1) << qPrintable(message);
    EXPECT_EQ(message, DatabaseFileError::foreignLogSetAside(path, folder.filePath(kept.front())).message());
    EXPECT_EQ(QFileInfo(folder.filePath(kept.front())).size(), logBytes);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    // Said once for the run: the file is left alone until the next start.
    EXPECT_EQ(messageOf([&] { database.connection(); }), message);

    NotesDatabase nextStart(path);
    EXPECT_EQ(integer(nextStart.connection(), QStringLiteral("SELECT count(*) FROM notes")), 35);
    EXPECT_EQ(nextStart.connection().scalar(QStringLiteral("PRAGMA integrity_check"))->toText(), u"ok");
}

TEST_F(LeftoverLogTest, AFileDamagedWithoutItsLogIsSaidDamagedAndTheLogStaysInPlace)
{
    crashWithItsLogLeft();
    const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size();
    damagePagesAfterTheFirst(path);

    NotesDatabase database(path);
    EXPECT_EQ(messageOf([&] { database.connection(); }), DatabaseFileError::corrupt(path, SQLITE_CORRUPT).message());
    EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), logBytes);
    EXPECT_TRUE(filesStartingWith(folder, QStringLiteral("notes.sqlite-wal.")).isEmpty());
}

// Renamed over while the shop sold: every later sale was "stored" into the file that had lost its name,
// and none of them was there at the next start.
TEST(DatabaseFileTest, AFileReplacedWhileOpenTakesNoMoreWrites)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.sqlite"));
    const QString olderCopy = folder.filePath(QStringLiteral("copia.sqlite"));
    writeThirtyFiveNotes(olderCopy);
    NotesDatabase database(path);
    SqlConnection& connection = database.connection();
    connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('v1', 'antes')"));

    ASSERT_EQ(::rename(QFile::encodeName(olderCopy).constData(), QFile::encodeName(path).constData()), 0);
    const QString refusal
        = messageOf([&] { connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('v2', 'x')")); });
    const QStringList kept = filesStartingWith(folder, QStringLiteral("notes.conservado-"));
    ASSERT_EQ(kept.size(), 1) << qPrintable(refusal);
    const QString replaced = DatabaseFileError::replaced(path, folder.filePath(kept.front())).message();
    EXPECT_EQ(refusal, replaced);
    EXPECT_EQ(messageOf([&] {
                  connection.transaction(
                      [&] { connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('v3', 'x')")); });
              }),
              replaced);
    EXPECT_EQ(integer(connection, QStringLiteral("SELECT count(*) FROM notes WHERE id IN ('v2', 'v3')")), 0);
}

// A damaged file answered "Error de base de datos: database disk image is malformed", and later writes
// went on into it.
TEST(DatabaseFileTest, ADamagedFileIsSaidInSpanishAndTakesNoMoreWrites)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.sqlite"));
    writeThirtyFiveNotes(path);
    damagePagesAfterTheFirst(path);

    NotesDatabase database(path);
    const QString damaged = DatabaseFileError::corrupt(path, SQLITE_CORRUPT).message();
    // Met by the opening itself or by the first read, whichever reads a damaged page first.
    EXPECT_EQ(messageOf([&] { integer(database.connection(), QStringLiteral("SELECT count(*) FROM notes")); }),
              damaged);
    // A new table touches no damaged page: refused all the same.
    EXPECT_EQ(messageOf([&] { database.connection().execute(QStringLiteral("CREATE TABLE later (x)")); }), damaged);
}

} // namespace
