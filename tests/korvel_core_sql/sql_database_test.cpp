#include "korvel_core_sql/bulk_write_tuning.h"
#include "korvel_core_sql/database_write_error.h"
#include "korvel_core_sql/korvel_sql_migration_helpers.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/sql_error.h"
#include "support/read_only_files_vfs.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA mmap_size")), 64 * 1024 * 1024)
        << "the map bounds its share of the resident memory";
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
    const qint64 checkpointPages = integer(connection, QStringLiteral("PRAGMA wal_autocheckpoint"));

    BulkWriteTuning tuning;
    tuning.begin(connection);
    tuning.begin(connection); // a second begin must not take the raised values for the ones to restore
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA cache_size")), -65536);
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA wal_autocheckpoint")), 10000);
    connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('n1', 'uno')"));
    tuning.end();
    tuning.end();

    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA cache_size")), cache);
    EXPECT_EQ(integer(connection, QStringLiteral("PRAGMA wal_autocheckpoint")), checkpointPages);
    EXPECT_EQ(integer(connection, QStringLiteral("SELECT count(*) FROM notes")), 1);
}
