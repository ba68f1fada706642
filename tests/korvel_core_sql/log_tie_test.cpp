// A log a crash left is replayed only onto the file it was written for. An older copy of the same shop
// put in place of the file took the log's pages without a word, and the file then failed its integrity
// check ("row missing from index"); the whole-file check meant to catch it compares no index with its
// table, and costs seconds on a year of sales.
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/shop_file_copies.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <tuple>

using namespace korvel;
using namespace korvel::test;

namespace {

/** Which file lies under the shop's name, with the crash's log beside it, at the next start. */
enum class Placed
{
    /** The file the log was written for. */
    TheFileItself,
    /** A copy taken before the log's generation began: every frame of the log is younger. */
    CopyBeforeTheLog,
    /** A copy taken while the log was being written: some of its frames are younger. */
    CopyWithinTheLog,
    /** A copy taken after the log's last commit: none of its frames is younger. */
    CopyAfterTheLog,
    /** Another shop's file. */
    AnotherShop,
};

struct TieCase
{
    const char* name;
    Placed placed;
    /** Whether the log is replayed onto it; otherwise it is set aside and named. */
    bool replayed;
};

/** Where the program's checkpoints copy the log into the file. */
enum class Copies
{
    OnTheWriter,
    OffTheWriter,
};

std::string nameOf(Copies copies)
{
    return copies == Copies::OnTheWriter ? "OnTheWriter" : "OffTheWriter";
}

class LogTieTest : public ::testing::TestWithParam<std::tuple<TieCase, Copies>>
{
protected:
    /**
     * A run of the shop: 10 notes over several log generations (a checkpoint every few pages), a copy
     * taken at each point of the table, then 6 notes in the log's last generation, and a crash.
     * Answers the notes each copy holds.
     */
    void runAndCrash()
    {
        NotesDatabase shop(path);
        SqlConnection& connection = shop.connection();
        if (std::get<Copies>(GetParam()) == Copies::OffTheWriter)
            copyLogOffThread(connection);
        connection.setCheckpointPages(4);
        for (int i = 0; i < 10; ++i)
            addNote(connection, QStringLiteral("a%1").arg(i));
        // The copy comes before the log's next generation only once no copy is still under way.
        finishLogCopies(connection);
        copyAsSqliteReadsIt(connection, copyOf(Placed::CopyBeforeTheLog));
        connection.checkpoint();
        finishLogCopies(connection);
        connection.setCheckpointPages(100000);
        addNote(connection, QStringLiteral("b1"));
        addNote(connection, QStringLiteral("b2"));
        copyAsSqliteReadsIt(connection, copyOf(Placed::CopyWithinTheLog));
        for (int i = 3; i <= 6; ++i)
            addNote(connection, QStringLiteral("b%1").arg(i));
        copyAsSqliteReadsIt(connection, copyOf(Placed::CopyAfterTheLog));
        crash(shop);
        ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

        NotesDatabase other(copyOf(Placed::AnotherShop));
        addNote(other.connection(), QStringLiteral("otra"));
        other.close();
    }

    QString copyOf(Placed placed) const
    {
        return placed == Placed::TheFileItself ? path
                                               : folder.filePath(QStringLiteral("copia%1.sqlite").arg(int(placed)));
    }

    /** Read only: an opening by the program would give the copy a seal of its own. */
    qint64 notesOfCopy(Placed placed) { return notesIn(*SqlConnection::open(copyOf(placed), SQLITE_OPEN_READONLY)); }

    QStringList setAsideLogs() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("notas.sqlite-wal.apartado-*")}, QDir::Files);
    }

    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
};

TEST_P(LogTieTest, ReplaysTheLogOnlyOntoAFileItBelongsTo)
{
    runAndCrash();
    const TieCase& tie = std::get<TieCase>(GetParam());
    const Placed placed = tie.placed;
    const qint64 copyNotes = tie.replayed ? 16 : notesOfCopy(placed);
    if (placed != Placed::TheFileItself) {
        ASSERT_EQ(::rename(QFile::encodeName(copyOf(placed)).constData(), QFile::encodeName(path).constData()), 0);
    }

    NotesDatabase start(path);
    if (tie.replayed) {
        EXPECT_EQ(notesIn(start.connection()), 16) << "every note the run stored";
        EXPECT_EQ(integrityOf(start.connection()), u"ok");
        EXPECT_TRUE(setAsideLogs().isEmpty());
        return;
    }
    QString message;
    try {
        start.connection();
    } catch (const DatabaseFileError& error) {
        message = error.message();
    }
    const QStringList kept = setAsideLogs();
    ASSERT_EQ(kept.size(), 1) << qPrintable(message);
    EXPECT_EQ(message, DatabaseFileError::foreignLogSetAside(path, folder.filePath(kept.front())).message());

    NotesDatabase nextStart(path);
    EXPECT_EQ(notesIn(nextStart.connection()), copyNotes) << "the file as it was put in place";
    EXPECT_EQ(integrityOf(nextStart.connection()), u"ok");
}

// A copy taken while the log was written holds the log's beginning: the log, replayed, brings it to the
// shop's last commit, page for page, as it does the file itself.
INSTANTIATE_TEST_SUITE_P(
    PlacedFiles, LogTieTest,
    ::testing::Combine(::testing::Values(TieCase {"TheFileItself", Placed::TheFileItself, true},
                                         TieCase {"CopyBeforeTheLog", Placed::CopyBeforeTheLog, false},
                                         TieCase {"CopyWithinTheLog", Placed::CopyWithinTheLog, true},
                                         TieCase {"CopyAfterTheLog", Placed::CopyAfterTheLog, true},
                                         TieCase {"AnotherShop", Placed::AnotherShop, false}),
                       ::testing::Values(Copies::OnTheWriter, Copies::OffTheWriter)),
    [](const auto& row) {
        return std::string(std::get<TieCase>(row.param).name) + "_" + nameOf(std::get<Copies>(row.param));
    });

class LogTieRunTest : public ::testing::TestWithParam<Copies>
{
};

// The program's own checkpoints come with the log's growth, several per run: a crash after them still
// finds its log tied to the file, also in the middle of copies on the copier's thread.
TEST_P(LogTieRunTest, ALogAfterManyCheckpointsOfItsOwnIsReplayed)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    QString generation;
    {
        NotesDatabase shop(path);
        SqlConnection& connection = shop.connection();
        if (GetParam() == Copies::OffTheWriter)
            copyLogOffThread(connection);
        connection.setCheckpointPages(3);
        generation = LogTie::read(connection)->generation;
        for (int i = 0; i < 40; ++i)
            addNote(connection, QStringLiteral("n%1").arg(i));
        finishLogCopies(connection);
        EXPECT_NE(LogTie::read(connection)->generation, generation) << "the log began anew";
        for (int i = 40; i < 50; ++i)
            addNote(connection, QStringLiteral("n%1").arg(i));
        crash(shop);
    }
    NotesDatabase start(path);
    EXPECT_EQ(notesIn(start.connection()), 50);
    EXPECT_EQ(integrityOf(start.connection()), u"ok");
}

INSTANTIATE_TEST_SUITE_P(Copies, LogTieRunTest, ::testing::Values(Copies::OnTheWriter, Copies::OffTheWriter),
                         [](const auto& row) { return nameOf(row.param); });

// A copy made with VACUUM INTO lays the pages out anew: no log of the live file fits it.
TEST(LogTieCopyTest, ACopyThatForgotWhereItCameFromTakesNoLog)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    const QString copy = folder.filePath(QStringLiteral("copia.sqlite"));
    NotesDatabase shop(path);
    addNote(shop.connection(), QStringLiteral("a"));
    shop.connection().execute(QStringLiteral("VACUUM INTO ?"), {copy});
    LogTie::forgetCopiedFrom(*SqlConnection::open(copy));
    addNote(shop.connection(), QStringLiteral("b"));
    crash(shop);
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);

    NotesDatabase start(path);
    EXPECT_THROW(start.connection(), DatabaseFileError);
    NotesDatabase nextStart(path);
    EXPECT_EQ(notesIn(nextStart.connection()), 1);
    EXPECT_EQ(integrityOf(nextStart.connection()), u"ok");
}

/**
 * The bytes another program reads while the log is copied into the file: pages are written in order, so
 * what it read up to the end of page @p pages comes from @p after, the rest from @p before, as far as
 * that was long (past it, the pages were written before they were read).
 */
QByteArray tornCopy(const QByteArray& before, const QByteArray& after, qsizetype pages, qsizetype pageSize)
{
    const qsizetype cut = std::min(pages * pageSize, after.size());
    QByteArray torn = after.left(cut);
    if (before.size() > cut)
        torn += before.mid(cut);
    if (after.size() > torn.size())
        torn += after.mid(torn.size());
    return torn.left(after.size());
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the live file taken while the log was copied into it (a file manager's, a sync tool's) held
// the new seal on the tie's page and older pages after it. Put in place after a later crash, the next
// generation's log was taken as its own and replayed: the file failed its integrity check and the notes
// of that log were missing.
TEST(LogTieTornCopyTest, AFileCopiedWhileTheLogWasCopiedIntoItTakesNoLaterLog)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    const QString before = folder.filePath(QStringLiteral("antes.sqlite"));
    const QString after = folder.filePath(QStringLiteral("despues.sqlite"));
    qsizetype tiePage = 0;
    qsizetype pageSize = 0;
    {
        NotesDatabase shop(path);
        SqlConnection& connection = shop.connection();
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        connection.copyLogOffThread([&] {
            const std::lock_guard lock(mutex);
            ended = true;
            changed.notify_all();
        });
        connection.setCheckpointPages(100000);
        tiePage = connection.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'korvel_log_tie'"))
                      ->toInteger();
        pageSize = connection.scalar(QStringLiteral("PRAGMA page_size"))->toInteger();
        for (int i = 0; i < 60; ++i)
            addNote(connection, QStringLiteral("a%1").arg(i));
        connection.checkpoint();
        finishLogCopies(connection);
        // The notes' pages, in the file since the last copy, written again in the log.
        connection.transaction(
            [&] { connection.execute(QStringLiteral("UPDATE notes SET body = hex(randomblob(200))")); });
        copyAsAnotherProgram(path, before);
        {
            const std::lock_guard lock(mutex);
            ended = false;
        }
        connection.checkpoint();
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
        }
        // The copy ended and the writer has not taken it yet: the file as the copy left it.
        copyAsAnotherProgram(path, after);
        finishLogCopies(connection);
        for (int i = 0; i < 10; ++i)
            addNote(connection, QStringLiteral("b%1").arg(i));
        crash(shop);
    }
    ASSERT_GT(tiePage, 1);
    const QByteArray torn = tornCopy(bytesOf(before), bytesOf(after), tiePage, pageSize);
    ASSERT_TRUE(torn != bytesOf(after)) << "pages after the tie's were copied";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(torn), torn.size());
    }

    NotesDatabase start(path);
    QString message;
    try {
        start.connection();
        ADD_FAILURE() << "the log was replayed onto the torn copy: " << notesIn(start.connection()) << " notes, "
                      << qPrintable(integrityOf(start.connection()));
    } catch (const DatabaseFileError& error) {
        message = error.message();
    }
    const QStringList kept
        = QDir(folder.path()).entryList({QStringLiteral("notas.sqlite-wal.apartado-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << qPrintable(message);
    EXPECT_EQ(message, DatabaseFileError::foreignLogSetAside(path, folder.filePath(kept.front())).message());
}

// A checkpoint asked for by a statement (a restore copies the whole log into the file so before closing it)
// began no generation: a log written after it still fitted a copy of the file taken before it, which lacks
// everything that checkpoint copied, and would have been replayed onto that copy.
TEST(LogTieStatementCheckpointTest, ALogWrittenAfterACheckpointByStatementFitsOnlyTheFileItLeft)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    const QString older = folder.filePath(QStringLiteral("antes.sqlite"));
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    connection.setCheckpointPages(100000);
    copyAsAnotherProgram(path, older);
    for (int i = 0; i < 20; ++i)
        addNote(connection, QStringLiteral("a%1").arg(i));
    ASSERT_TRUE(LogTie::fits(*LogTie::readFileAlone(older), *LogTie::read(connection)))
        << "the log's generation began from that copy";

    connection.rows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    addNote(connection, QStringLiteral("despues"));

    const LogTie::Stamp replayed = *LogTie::read(connection);
    EXPECT_FALSE(LogTie::fits(*LogTie::readFileAlone(older), replayed)) << "a copy older than the checkpoint";
    EXPECT_TRUE(LogTie::fits(*LogTie::readFileAlone(path), replayed)) << "the file as the checkpoint left it";
}

} // namespace
