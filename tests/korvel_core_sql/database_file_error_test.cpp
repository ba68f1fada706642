#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/notes_database.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>

using namespace korvel;
using korvel::test::NotesDatabase;

namespace {

QString messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KorvelError& error) {
        return error.message();
    }
    return {};
}

qint64 integer(SqlConnection& connection, const QString& sql)
{
    return connection.scalar(sql)->toInteger();
}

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
     * The shop's file: 35 notes, then 2,000 more copied into it; then a run killed with its last commit
     * (15 notes more) only in the log beside the file.
     */
    void crashWithItsLogLeft()
    {
        writeThirtyFiveNotes(path);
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
    const QString replaced = DatabaseFileError::replaced(path).message();
    EXPECT_EQ(messageOf([&] { connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('v2', 'x')")); }),
              replaced);
    EXPECT_EQ(messageOf([&] {
                  connection.transaction([&] {
                      connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('v3', 'x')"));
                  });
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
    SqlConnection& connection = database.connection();
    const QString damaged = DatabaseFileError::corrupt(path, SQLITE_CORRUPT).message();
    EXPECT_EQ(messageOf([&] { integer(connection, QStringLiteral("SELECT count(*) FROM notes")); }), damaged);
    // A new table touches no damaged page: refused all the same.
    EXPECT_EQ(messageOf([&] { connection.execute(QStringLiteral("CREATE TABLE later (x)")); }),
              damaged);
}

} // namespace
