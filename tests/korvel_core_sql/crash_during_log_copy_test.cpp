// A crash (a kill, a power cut at the till) can fall at any moment of a copy of the log into the file.
// SQLite copies pages in ascending order, so the first page, with the page count the log's commits give the
// file, is in the file before the pages past its old end; and a copy that stops at the seal, or at an older
// read, leaves out each page written again after that point, however far it got. Either way the log beside
// the file still holds those pages. The start refused such a file as cut short by another program and told
// the owner to restore a backup, before it had looked at the log.
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/shop_file_copies.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/** Where in a copy of the log into the file the crash falls. */
enum class Moment
{
    /** The copier's round has begun and written nothing yet. */
    BeforeTheCopyWrites,
    /** The copier wrote its first batch of pages (the first page among them) and not the rest. */
    BetweenTheCopysBatches,
    /** The copier's round copied the whole log, and the log has not started afresh. */
    AfterTheWholeLog,
    /** The copier's round stopped at its seal; pages past the file's old end were written again after it. */
    AtTheSealWithPagesWrittenAfterIt,
    /** The copier's round stopped at a read older than its seal, pages written after the read left out. */
    ShortOfTheSealByAnOlderRead,
    /** As ShortOfTheSealByAnOlderRead, in a copy the writer runs itself. */
    OnTheWriterShortOfAnOlderRead,
};

struct CrashCase
{
    const char* name;
    Moment moment;
    /** The file the crash leaves is shorter than the page count its first page gives (the log completes it). */
    bool shortOfItsHeader;
};

/** Counts the copier's rounds that ended; the test waits for one. */
class RoundsEnded
{
public:
    void ended()
    {
        const std::lock_guard lock(_mutex);
        ++_count;
        _changed.notify_all();
    }
    int count()
    {
        const std::lock_guard lock(_mutex);
        return _count;
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [&] { return _count >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _count = 0;
};

/** A read transaction of another connection, begun at construction and held until destroyed. */
class HeldRead
{
public:
    explicit HeldRead(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(_db, "BEGIN; SELECT count(*) FROM notes;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~HeldRead() { sqlite3_close_v2(_db); }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

private:
    sqlite3* _db = nullptr;
};

/** Whether the file at @p path is shorter than the page count its first page gives. */
bool shorterThanItsHeaderSays(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return true;
    const auto byte = [&header](int at) { return qint64(uchar(header[at])); };
    const qint64 pageSize = byte(16) << 8 | byte(17);
    const qint64 pages = byte(28) << 24 | byte(29) << 16 | byte(30) << 8 | byte(31);
    return file.size() < pages * (pageSize == 1 ? 65536 : pageSize);
}

/** Every note @p connection reads, with its body, in one text. */
QString notesAsStored(SqlConnection& connection)
{
    return connection
        .scalar(QStringLiteral("SELECT group_concat(id || ':' || body, ',') FROM "
                               "(SELECT id, body FROM notes ORDER BY id)"))
        ->toText();
}

void cutTo(const QString& path, qint64 bytes)
{
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(bytes)), 0);
}

class CrashDuringLogCopyTest : public ::testing::Test
{
protected:
    /**
     * A run of the shop: 10 notes of a page each copied into the file, then 200 more in the log, copied
     * until the crash at @p moment. Answers the path of the file the crash leaves, in a folder of its
     * own with the log; the notes as the run stored them go to stored.
     */
    QString crashAt(Moment moment)
    {
        NotesDatabase shop(path);
        SqlConnection& connection = shop.connection();
        copyAsAnotherProgram(path, older);
        const QString crashFolder = folder.filePath(QStringLiteral("tras-el-corte"));
        QString crashed;
        const auto takeDisk = [&] { crashed = diskAtACrash(path, crashFolder); };
        // The row's hook acts once, at the round of the 200 notes only.
        std::atomic<bool> armed = false;
        const auto onceAt = [&armed, moment](Moment at, std::function<void()> act) {
            return [&armed, moment, at, act = std::move(act)] {
                if (moment == at && armed.exchange(false))
                    act();
            };
        };
        CopyHold held;
        RoundsEnded rounds;
        if (moment != Moment::OnTheWriterShortOfAnOlderRead) {
            connection.copyLogOffThread([&rounds] { rounds.ended(); },
                                        [takeAtBegin = onceAt(Moment::BeforeTheCopyWrites, takeDisk),
                                         holdAtBegin = onceAt(Moment::AtTheSealWithPagesWrittenAfterIt, held.hold())] {
                                            takeAtBegin();
                                            holdAtBegin();
                                        },
                                        onceAt(Moment::BetweenTheCopysBatches, takeDisk));
        }
        connection.setCheckpointPages(100000);
        addPageNotes(connection, QStringLiteral("a"), 10);
        connection.checkpoint();
        finishLogCopies(connection);
        sizeBeforeTheLog = QFileInfo(path).size();
        pageSize = connection.scalar(QStringLiteral("PRAGMA page_size"))->toInteger();
        addPageNotes(connection, QStringLiteral("b"), 200);
        const auto writeAgain = [&] {
            connection.transaction([&] {
                connection.execute(QStringLiteral("UPDATE notes SET body = hex(randomblob(2000)) WHERE id LIKE 'b%'"));
            });
        };

        const int roundsBefore = rounds.count();
        std::unique_ptr<HeldRead> read;
        if (moment == Moment::ShortOfTheSealByAnOlderRead || moment == Moment::OnTheWriterShortOfAnOlderRead) {
            read = std::make_unique<HeldRead>(path);
            writeAgain();
        }
        armed = true;
        connection.checkpoint();
        if (moment == Moment::AtTheSealWithPagesWrittenAfterIt) {
            EXPECT_TRUE(held.waitForCopy()) << "the copy never began";
            writeAgain();
            held.letGo();
        }
        if (moment != Moment::OnTheWriterShortOfAnOlderRead) {
            EXPECT_TRUE(rounds.waitFor(roundsBefore + 1)) << "the copy never ended";
        }
        // Ended, and not taken by the writer yet: the file as the copy left it.
        if (crashed.isEmpty())
            takeDisk();
        stored = notesAsStored(connection);
        read.reset();
        return crashed;
    }

    QStringList setAsideLogs(const QString& crashed) const
    {
        const QFileInfo file(crashed);
        return file.dir().entryList({file.fileName() + QStringLiteral("-wal.apartado-*")}, QDir::Files);
    }

    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    /** A copy of the shop taken at its first opening, before every note. */
    const QString older = folder.filePath(QStringLiteral("anterior.sqlite"));
    qint64 sizeBeforeTheLog = 0;
    qint64 pageSize = 0;
    QString stored;
};

class CrashMomentTest : public CrashDuringLogCopyTest, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(CrashMomentTest, TheStartOpensTheFileWithEveryNoteItsLogCompletes)
{
    const QString crashed = crashAt(GetParam().moment);
    ASSERT_FALSE(crashed.isEmpty());
    ASSERT_EQ(shorterThanItsHeaderSays(crashed), GetParam().shortOfItsHeader) << "the file the moment leaves";

    NotesDatabase start(crashed);
    try {
        start.connection();
    } catch (const DatabaseFileError& error) {
        FAIL() << qPrintable(error.message());
    }
    EXPECT_TRUE(notesAsStored(start.connection()) == stored) << "every note as the run stored it";
    EXPECT_EQ(integrityOf(start.connection()), u"ok");
    EXPECT_TRUE(setAsideLogs(crashed).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CrashMomentTest,
    ::testing::Values(CrashCase {"BeforeTheCopyWrites", Moment::BeforeTheCopyWrites, false},
                      CrashCase {"BetweenTheCopysBatches", Moment::BetweenTheCopysBatches, true},
                      CrashCase {"AfterTheWholeLog", Moment::AfterTheWholeLog, false},
                      CrashCase {"AtTheSealWithPagesWrittenAfterIt", Moment::AtTheSealWithPagesWrittenAfterIt, true},
                      CrashCase {"ShortOfTheSealByAnOlderRead", Moment::ShortOfTheSealByAnOlderRead, true},
                      CrashCase {"OnTheWriterShortOfAnOlderRead", Moment::OnTheWriterShortOfAnOlderRead, true}),
    [](const auto& row) { return std::string(row.param.name); });

/** What another program did to the disk a crash left, before the start. */
enum class Cut
{
    /** Cut the file below its pages that the log does not hold. */
    FileBelowWhatItsLogHolds,
    /** The same cut, with no log beside the file. */
    FileWithNoLogBeside,
    /**
     * Put an older copy of the shop in the file's place, its last page cut off: the log is not its own,
     * and the copy's tie does not read on its own.
     */
    OlderCopyInItsPlace,
    /** Put another shop's file in the file's place, its last page cut off: its tie reads, and the log is not its own.
     */
    AnotherShopsFileInItsPlace,
};

struct CutCase
{
    const char* name;
    Cut cut;
    /** A log lies beside the cut file, and is set aside and named. */
    bool withLog;
};

class CutAfterCrashTest : public CrashDuringLogCopyTest, public ::testing::WithParamInterface<CutCase>
{
};

// The moment a crash leaves the file short of its header, with the log holding the rest: cut further by
// another program, the file lacks pages no log brings back, and the start still refuses it by name.
TEST_P(CutAfterCrashTest, AFileCutShortIsStillRefused)
{
    const QString crashed = crashAt(Moment::BetweenTheCopysBatches);
    ASSERT_FALSE(crashed.isEmpty());
    switch (GetParam().cut) {
    case Cut::FileBelowWhatItsLogHolds:
        cutTo(crashed, sizeBeforeTheLog / 2);
        break;
    case Cut::FileWithNoLogBeside:
        ASSERT_TRUE(QFile::remove(crashed + QStringLiteral("-wal")));
        cutTo(crashed, sizeBeforeTheLog / 2);
        break;
    case Cut::OlderCopyInItsPlace:
        ASSERT_TRUE(QFile::remove(crashed));
        copyAsAnotherProgram(older, crashed);
        cutTo(crashed, QFileInfo(crashed).size() - pageSize);
        break;
    case Cut::AnotherShopsFileInItsPlace: {
        NotesDatabase other(folder.filePath(QStringLiteral("otra.sqlite")));
        addPageNotes(other.connection(), QStringLiteral("otra"), 20);
        other.close();
        ASSERT_TRUE(QFile::remove(crashed));
        copyAsAnotherProgram(folder.filePath(QStringLiteral("otra.sqlite")), crashed);
        cutTo(crashed, QFileInfo(crashed).size() - pageSize);
        break;
    }
    }

    NotesDatabase start(crashed);
    QString message;
    try {
        start.connection();
        ADD_FAILURE() << "the cut file was opened";
    } catch (const DatabaseFileError& error) {
        message = error.message();
    }
    const QStringList aside = setAsideLogs(crashed);
    ASSERT_EQ(aside.size(), GetParam().withLog ? 1 : 0) << qPrintable(message);
    const QString keptLog = aside.isEmpty() ? QString() : QFileInfo(crashed).dir().filePath(aside.front());
    EXPECT_EQ(message, DatabaseFileError::cutShort(crashed, keptLog).message());
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutAfterCrashTest,
                         ::testing::Values(CutCase {"FileBelowWhatItsLogHolds", Cut::FileBelowWhatItsLogHolds, true},
                                           CutCase {"FileWithNoLogBeside", Cut::FileWithNoLogBeside, false},
                                           CutCase {"OlderCopyInItsPlace", Cut::OlderCopyInItsPlace, true},
                                           CutCase {"AnotherShopsFileInItsPlace", Cut::AnotherShopsFileInItsPlace,
                                                    true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
