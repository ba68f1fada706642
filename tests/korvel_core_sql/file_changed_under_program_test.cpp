// The file the program holds open stops being the shop's file under its name: another file renamed over
// it, its folder moved, another program writing into it. Nothing is reported stored after the change,
// what the program had stored is kept where the person is told, and the old file's log never lands on
// the new one.
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/own_finding.h"
#include "korvel_core_sql/shop_file_copies.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>

using namespace korvel;
using namespace korvel::test;

namespace {

class FileChangedTest : public ::testing::Test
{
protected:
    QStringList keptCopies() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("notas.conservado-*.sqlite")}, QDir::Files);
    }

    static constexpr int otherNotes = 60;

    /** Another shop's file of otherNotes notes, closed. */
    QString otherShop()
    {
        const QString other = folder.filePath(QStringLiteral("otra.sqlite"));
        NotesDatabase database(other);
        for (int i = 0; i < otherNotes; ++i)
            addNote(database.connection(), QStringLiteral("otra%1").arg(i));
        database.close();
        return other;
    }

    /**
     * The start after a run that found the file changed under it: the file opens as it is, that run's log
     * set aside (one file) and named in what the start says.
     */
    void expectOpenedAsItIs(NotesDatabase& start, const QString& at)
    {
        ASSERT_NO_THROW(start.connection());
        const QString folderOf = QFileInfo(at).absolutePath();
        const QStringList aside
            = QDir(folderOf).entryList({QFileInfo(at).fileName() + QStringLiteral("-wal.apartado-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << "the log the program was writing, set aside once";
        EXPECT_EQ(start.takeOpeningNotice(), DatabaseFileError::openedAfterChange(at, folderOf + u'/' + aside.front()));
        EXPECT_FALSE(OwnFinding::liesBeside(at)) << "said once";
    }

    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
};

// Renamed over while the shop sold: the sales since lived only in the file that had lost its name, and
// the old file's log, left beside the new one, was replayed onto it at the next start.
TEST_F(FileChangedTest, RenamedOverWhileWritingKeepsWhatWasStoredAsANamedCopy)
{
    const QString other = otherShop();
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    connection.setCheckpointPages(100000);
    int stored = 0;
    QString message;
    for (int i = 0; i < 40 && message.isEmpty(); ++i) {
        if (i == 25) {
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        }
        message = refusalOf(connection, QStringLiteral("n%1").arg(i));
        if (message.isEmpty())
            ++stored;
    }
    EXPECT_EQ(stored, 25) << "no note is stored once another file has the name";
    const QStringList kept = keptCopies();
    ASSERT_EQ(kept.size(), 1) << qPrintable(message);
    EXPECT_EQ(message, DatabaseFileError::replaced(path, folder.filePath(kept.front())).message());
    EXPECT_EQ(refusalOf(connection, QStringLiteral("later")), message) << "said the same way, no second copy";
    EXPECT_EQ(keptCopies().size(), 1);
    shop.close();

    NotesDatabase copy(folder.filePath(kept.front()));
    EXPECT_EQ(notesIn(copy.connection()), stored) << "every note reported stored";
    EXPECT_EQ(integrityOf(copy.connection()), u"ok");
    // The old file's log is set aside, not replayed onto the new one.
    NotesDatabase nextStart(path);
    expectOpenedAsItIs(nextStart, path);
    EXPECT_EQ(notesIn(nextStart.connection()), otherNotes) << "the file put in place, without the old file's log";
    EXPECT_EQ(integrityOf(nextStart.connection()), u"ok");
}

// Written over in place by another program, the file kept taking sales until SQLite met the damage;
// they were missing at the next start.
TEST_F(FileChangedTest, OverwrittenInPlaceTakesNoMoreWritesAndItsLogStaysOutOfIt)
{
    const QString other = otherShop();
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    connection.setCheckpointPages(100000);
    for (int i = 0; i < 30; ++i)
        addNote(connection, QStringLiteral("n%1").arg(i));
    // Bytes written into the same file, as a copy over it in a file manager writes them.
    QFile source(other);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // Another size: a write that kept both the size and the clock's tick of the last checkpoint would pass.
    ASSERT_NE(bytes.size(), QFileInfo(path).size());
    {
        QFile target(path);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(target.write(bytes), bytes.size());
    }

    EXPECT_EQ(refusalOf(connection, QStringLiteral("after")), DatabaseFileError::overwritten(path).message());
    shop.close();

    // The program's log went aside, named; the file holds what the other program wrote, unharmed.
    NotesDatabase nextStart(path);
    expectOpenedAsItIs(nextStart, path);
    EXPECT_EQ(notesIn(nextStart.connection()), otherNotes);
    EXPECT_EQ(integrityOf(nextStart.connection()), u"ok");
}

// The data folder moved while the program ran was said to be "replaced by another", which sent the
// owner to a backup.
TEST_F(FileChangedTest, AMovedFolderIsSaidMovedAndKeepsEverythingStored)
{
    const QString inside = folder.filePath(QStringLiteral("datos/notas.sqlite"));
    NotesDatabase shop(inside);
    SqlConnection& connection = shop.connection();
    addNote(connection, QStringLiteral("antes"));
    ASSERT_EQ(::rename(QFile::encodeName(folder.filePath(QStringLiteral("datos"))).constData(),
                       QFile::encodeName(folder.filePath(QStringLiteral("movida"))).constData()),
              0);

    EXPECT_EQ(refusalOf(connection, QStringLiteral("despues")), DatabaseFileError::moved(inside, true, {}).message());
    shop.close();

    NotesDatabase moved(folder.filePath(QStringLiteral("movida/notas.sqlite")));
    EXPECT_EQ(notesIn(moved.connection()), 1);
    EXPECT_EQ(integrityOf(moved.connection()), u"ok");
}

TEST_F(FileChangedTest, AFileMovedAwayKeepsWhatWasStoredBesideItsName)
{
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    addNote(connection, QStringLiteral("antes"));
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(),
                       QFile::encodeName(folder.filePath(QStringLiteral("otro-nombre.db"))).constData()),
              0);

    const QString message = refusalOf(connection, QStringLiteral("despues"));
    const QStringList kept = keptCopies();
    ASSERT_EQ(kept.size(), 1) << qPrintable(message);
    EXPECT_EQ(message, DatabaseFileError::moved(path, false, folder.filePath(kept.front())).message());
    shop.close();
    NotesDatabase copy(folder.filePath(kept.front()));
    EXPECT_EQ(notesIn(copy.connection()), 1);
}

} // namespace

namespace {

// A copy of the log into the file is the program's own writing, and was taken as covering whatever
// happened meanwhile: the file renamed over during a copy was adopted at its end, and every write after
// it was reported stored into the file that had no name any more.
TEST_F(FileChangedTest, AFileRenamedOverDuringACopyOfTheLogIsNotTakenAsTheProgramsOwn)
{
    const QString other = otherShop();
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    CopyHold copy;
    copyLogOffThread(connection, copy.hold());
    connection.setCheckpointPages(100000);
    for (int i = 0; i < 20; ++i)
        addNote(connection, QStringLiteral("a%1").arg(i));
    connection.checkpoint();
    ASSERT_TRUE(copy.waitForCopy());
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    copy.letGo();
    finishLogCopies(connection);

    QStringList messages;
    for (int i = 0; i < 6; ++i)
        messages << refusalOf(connection, QStringLiteral("b%1").arg(i));
    const QStringList kept = keptCopies();
    ASSERT_EQ(kept.size(), 1) << qPrintable(messages.join(u'\n'));
    for (const QString& message : std::as_const(messages))
        EXPECT_EQ(message, DatabaseFileError::replaced(path, folder.filePath(kept.front())).message());
    shop.close();
    NotesDatabase copyOfShop(folder.filePath(kept.front()));
    EXPECT_EQ(notesIn(copyOfShop.connection()), 20);
    EXPECT_EQ(integrityOf(copyOfShop.connection()), u"ok");
}

// Written over in place (as cp writes) with an older copy of the shop while a copy of the log was under
// way: the writes after it were stored, and closing copied the log into the other file, which the next
// start then read as damaged.
TEST_F(FileChangedTest, AFileWrittenOverDuringACopyOfTheLogTakesNoWritesAndClosingLeavesItWhole)
{
    const QString older = folder.filePath(QStringLiteral("anterior.sqlite"));
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    copyAsAnotherProgram(path, older);
    CopyHold copy;
    copyLogOffThread(connection, copy.hold(2));
    connection.setCheckpointPages(100000);
    for (int i = 0; i < 30; ++i)
        addNote(connection, QStringLiteral("a%1").arg(i));
    connection.checkpoint();
    finishLogCopies(connection);
    for (int i = 0; i < 10; ++i)
        addNote(connection, QStringLiteral("b%1").arg(i));
    connection.checkpoint();
    ASSERT_TRUE(copy.waitForCopy());
    copyAsAnotherProgram(older, path);

    EXPECT_EQ(refusalOf(connection, QStringLiteral("c")), DatabaseFileError::overwritten(path).message());
    copy.letGo();
    finishLogCopies(connection);
    EXPECT_EQ(refusalOf(connection, QStringLiteral("d")), DatabaseFileError::overwritten(path).message());
    shop.close();

    NotesDatabase nextStart(path);
    expectOpenedAsItIs(nextStart, path);
    EXPECT_EQ(notesIn(nextStart.connection()), 0) << "the older copy, as it was written";
    EXPECT_EQ(integrityOf(nextStart.connection()), u"ok");
}

// Another program wrote a shorter file over the shop's (cat older > file): the writer read its pages
// through a memory map of the file as it was, and the process ended with SIGBUS.
TEST_F(FileChangedTest, AFileShortenedUnderTheProgramIsARefusalNotACrash)
{
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    connection.setCheckpointPages(100000);
    for (int i = 0; i < 100; ++i)
        addNote(connection, QStringLiteral("a%1").arg(i));
    connection.checkpoint();
    // The pages it wrote leave its cache: they are read again, through the map.
    sqlite3_db_release_memory(connection.handle());
    ASSERT_EQ(notesIn(connection), 100);
    ASSERT_GT(QFileInfo(path).size(), 8 * 4096);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 4096), 0);

    const QString refused = DatabaseFileError::overwritten(path).message();
    EXPECT_EQ(refusalOf(connection, QStringLiteral("b")), refused);
    try {
        notesIn(connection);
        ADD_FAILURE() << "a read of the shortened file answered";
    } catch (const DatabaseFileError& error) {
        EXPECT_EQ(error.message(), refused);
    }
}

/** Refuses to make the kept copy's file with the error it is given. */
class CopyRefusingOperations : public FileOperations
{
public:
    int error = 0;
    int open(const QByteArray& path, int flags, mode_t mode) override
    {
        if (error != 0 && path.contains(".conservado-")) {
            errno = error;
            return -1;
        }
        return FileOperations::open(path, flags, mode);
    }
};

struct NoCopyCase
{
    const char* name;
    /** The bytes the disk has free. */
    qint64 freeBytes;
    /** The error making the copy's file fails with. */
    int creationError;
    KeptCopy::Missing missing;
};

class KeptCopyMissingTest : public FileChangedTest, public ::testing::WithParamInterface<NoCopyCase>
{
};

// With no room for the kept copy (or a folder that lets no file be made), the words fell back to "close
// Korvel POS and open it again": closing lost every sale since the change, which only the open program
// held. Each refused write tries the copy again, so once there is room it is made, and said.
TEST_P(KeptCopyMissingTest, SaysWhatIsMissingAndNotToCloseUntilTheCopyIsMade)
{
    const QString other = otherShop();
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    CopyRefusingOperations operations;
    qint64 freeBytes = GetParam().freeBytes;
    operations.error = GetParam().creationError;
    connection.setKeptCopyFiles(operations, [&freeBytes](const QString&) { return freeBytes; });
    for (int i = 0; i < 10; ++i)
        addNote(connection, QStringLiteral("a%1").arg(i));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);

    const QString message = refusalOf(connection, QStringLiteral("b"));
    EXPECT_EQ(message, DatabaseFileError::replaced(path, {}, GetParam().missing).message());
    EXPECT_TRUE(message.contains(u"no lo cierres")) << qPrintable(message);
    EXPECT_TRUE(keptCopies().isEmpty());

    freeBytes = std::numeric_limits<qint64>::max();
    operations.error = 0;
    const QString again = refusalOf(connection, QStringLiteral("c"));
    const QStringList kept = keptCopies();
    ASSERT_EQ(kept.size(), 1) << qPrintable(again);
    EXPECT_EQ(again, DatabaseFileError::replaced(path, folder.filePath(kept.front())).message());
    shop.close();
    NotesDatabase copyOfShop(folder.filePath(kept.front()));
    EXPECT_EQ(notesIn(copyOfShop.connection()), 10);
}

INSTANTIATE_TEST_SUITE_P(Causes, KeptCopyMissingTest,
                         ::testing::Values(NoCopyCase {"NoRoomOnTheDisk", 0, 0, KeptCopy::Missing::Room},
                                           NoCopyCase {"DiskFullAsTheFileIsMade", std::numeric_limits<qint64>::max(),
                                                       ENOSPC, KeptCopy::Missing::Room},
                                           NoCopyCase {"FolderLetsNoFileBeMade", std::numeric_limits<qint64>::max(),
                                                       EACCES, KeptCopy::Missing::Permission}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace

namespace {

/** What another program does to the file. */
enum class Change
{
    /** truncate -s <half>: the same file, cut short in place. */
    TruncateInPlace,
    /** cp older file: the same file emptied and written with an older copy's bytes. */
    OverwriteInPlace,
    /** mv other file: another shop's file renamed over the name. */
    RenameOver,
};

/** When it does it. */
enum class Moment
{
    /** Between two commits, no copy of the log under way. */
    BetweenCommits,
    /** While the log's copy writes its pages: between two of its batches. */
    BetweenCopyBatches,
    /** Inside a transaction that reads pages from the file after the change. */
    UnderATransaction,
};

/** How the run ends. */
enum class End
{
    Close,
    /** Killed: the disk as it was at the change, the log and the finding beside the file. */
    Crash,
};

struct MomentCase
{
    const char* name;
    Change change;
    Moment moment;
    End end;
};

class ChangedFileMomentTest : public FileChangedTest, public ::testing::WithParamInterface<MomentCase>
{
protected:
    /** Does the row's change to the shop's file; @p older is a copy of the shop taken before its last notes. */
    void change(const QString& older)
    {
        const QByteArray file = QFile::encodeName(path);
        switch (GetParam().change) {
        case Change::TruncateInPlace:
            ASSERT_EQ(::truncate(file.constData(), QFileInfo(path).size() / 2), 0);
            return;
        case Change::OverwriteInPlace:
            copyAsAnotherProgram(older, path);
            return;
        case Change::RenameOver:
            ASSERT_EQ(::rename(QFile::encodeName(otherShop()).constData(), file.constData()), 0);
            return;
        }
    }

    static constexpr int olderNotes = 10;
};

// Another program wrote the file while the program sold: at every moment it could, the program refuses
// from then on, and whether it closes or is killed, the next start never replays the program's log onto
// what the other program left: that log is set aside and named, and the file opened as it is, or, cut
// short, refused by name. Before: a copy held between two batches wrote the rest of the log into the
// older file and accepted it (cut meanwhile, the file opened damaged); a change found was forgotten by the
// next start, which replayed the log onto the other program's file by its tokens alone; a file cut in place
// had the log replayed onto it at every start, opening damaged.
TEST_P(ChangedFileMomentTest, TheProgramKeepsWhatItFoundAndNoStartReplaysItsLogOntoTheChangedFile)
{
    const MomentCase& row = GetParam();
    const QString older = folder.filePath(QStringLiteral("anterior.sqlite"));
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    CopyHold copy;
    // Held between two batches of the round that copies the "b" notes only.
    std::atomic<bool> holding = false;
    copyLogOffThread(connection, {}, [&holding, hold = copy.hold()] {
        if (holding)
            hold();
    });
    connection.setCheckpointPages(100000);
    addPageNotes(connection, QStringLiteral("a"), olderNotes);
    connection.checkpoint();
    finishLogCopies(connection);
    copyAsAnotherProgram(path, older);
    addPageNotes(connection, QStringLiteral("b"), 200);
    holding = row.moment == Moment::BetweenCopyBatches;
    connection.checkpoint();
    const QString refused = row.change == Change::RenameOver ? QString() : DatabaseFileError::overwritten(path).message();

    switch (row.moment) {
    case Moment::BetweenCommits:
        finishLogCopies(connection);
        change(older);
        break;
    case Moment::BetweenCopyBatches:
        ASSERT_TRUE(copy.waitForCopy()) << "the copy never came to its second batch of pages";
        change(older);
        copy.letGo();
        finishLogCopies(connection);
        break;
    case Moment::UnderATransaction:
        finishLogCopies(connection);
        // Its pages leave the writer's cache: they are read again from the file.
        sqlite3_db_release_memory(connection.handle());
        try {
            connection.transaction([&] {
                ASSERT_EQ(connection.scalar(QStringLiteral("SELECT count(*) FROM notes WHERE id = 'a0'"))->toInteger(),
                          1);
                change(older);
                // Every page of the notes, their bodies' overflow pages too: past the end of a cut file.
                connection.scalar(QStringLiteral("SELECT sum(length(body)) FROM notes"));
                connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('dentro', '')"));
            });
            ADD_FAILURE() << "a transaction on the changed file was stored";
        } catch (const DatabaseFileError& error) {
            EXPECT_EQ(error.message(), refused);
        }
        break;
    }
    if (row.change != Change::RenameOver) {
        EXPECT_EQ(refusalOf(connection, QStringLiteral("despues")), refused);
    } else {
        EXPECT_NE(refusalOf(connection, QStringLiteral("despues")), QString());
    }

    QString startAt = path;
    if (row.end == End::Crash)
        startAt = diskAtACrash(path, folder.filePath(QStringLiteral("tras-el-corte")));
    shop.close();

    NotesDatabase nextStart(startAt);
    if (row.change == Change::TruncateInPlace) {
        try {
            nextStart.connection();
            ADD_FAILURE() << "the cut file was opened";
        } catch (const DatabaseFileError& error) {
            const QString folderOf = QFileInfo(startAt).absolutePath();
            const QStringList aside = QDir(folderOf).entryList({QStringLiteral("notas.sqlite-wal.apartado-*")}, QDir::Files);
            ASSERT_EQ(aside.size(), 1) << qPrintable(error.message());
            EXPECT_EQ(error.message(), DatabaseFileError::cutShort(startAt, folderOf + u'/' + aside.front()).message());
        }
        return;
    }
    expectOpenedAsItIs(nextStart, startAt);
    EXPECT_EQ(notesIn(nextStart.connection()), row.change == Change::RenameOver ? otherNotes : olderNotes)
        << "the file as the other program left it";
    EXPECT_EQ(integrityOf(nextStart.connection()), u"ok");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ChangedFileMomentTest,
    ::testing::Values(MomentCase {"OverwrittenBetweenCopyBatchesThenClosed", Change::OverwriteInPlace,
                                  Moment::BetweenCopyBatches, End::Close},
                      MomentCase {"OverwrittenBetweenCopyBatchesThenKilled", Change::OverwriteInPlace,
                                  Moment::BetweenCopyBatches, End::Crash},
                      MomentCase {"TruncatedBetweenCopyBatchesThenClosed", Change::TruncateInPlace,
                                  Moment::BetweenCopyBatches, End::Close},
                      MomentCase {"OverwrittenBetweenCommitsThenKilled", Change::OverwriteInPlace,
                                  Moment::BetweenCommits, End::Crash},
                      MomentCase {"TruncatedBetweenCommitsThenClosed", Change::TruncateInPlace, Moment::BetweenCommits,
                                  End::Close},
                      MomentCase {"TruncatedBetweenCommitsThenKilled", Change::TruncateInPlace, Moment::BetweenCommits,
                                  End::Crash},
                      MomentCase {"RenamedOverBetweenCommitsThenKilled", Change::RenameOver, Moment::BetweenCommits,
                                  End::Crash},
                      MomentCase {"TruncatedUnderATransactionThenClosed", Change::TruncateInPlace,
                                  Moment::UnderATransaction, End::Close},
                      MomentCase {"OverwrittenUnderATransactionThenKilled", Change::OverwriteInPlace,
                                  Moment::UnderATransaction, End::Crash}),
    [](const ::testing::TestParamInfo<MomentCase>& info) { return std::string(info.param.name); });

} // namespace
