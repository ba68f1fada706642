// The log is copied into the file on a thread of its own: after a long read it may hold hundreds of
// megabytes, and copied on the writer every sale waited a second and more for it. The copy writes the
// file while the writer goes on committing; that writing is the program's own, not another program's.
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/shop_file_copies.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/** Gives the file at @p path a new modification time, as a write into it does. */
void touch(const QString& path, int secondsAhead)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + secondsAhead, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(LogCopierTest, WritesAreStoredWhileTheCopyWritesTheFileAndAnotherProgramsWritingIsStillNoticedAfter)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    NotesDatabase shop(path);
    SqlConnection& connection = shop.connection();
    CopyHold copy;
    copyLogOffThread(connection, {}, copy.hold());
    connection.setCheckpointPages(100000);
    addPageNotes(connection, QStringLiteral("a"), 200);
    connection.checkpoint();
    ASSERT_TRUE(connection.copyingLog());
    ASSERT_TRUE(copy.waitForCopy()) << "the copy never came to its second batch of pages";

    // The copy is under way and has written the file: the writer neither waits for it nor takes its
    // writing for another program's.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(refusalOf(connection, QStringLiteral("b%1").arg(i)), QString()) << "note " << i;
    EXPECT_TRUE(connection.copyingLog());

    copy.letGo();
    finishLogCopies(connection);
    const LogTie::Stamp stamp = *LogTie::read(connection);
    EXPECT_EQ(stamp.generation, stamp.seal) << "the copy ended whole and the log began its next generation";

    // Once the copy ended, a change to the file is another program's again.
    touch(path, 20);
    EXPECT_EQ(refusalOf(connection, QStringLiteral("c")), DatabaseFileError::overwritten(path).message());
}

} // namespace
