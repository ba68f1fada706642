// The log's file is cut back to its limit a step at a time after the log started afresh: in one go, the
// commit that started it waited a third of a second and more for the file system after a long read.
// Only what lies past the log's last frame may go: a frame cut off is a commit lost at the next crash.
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/shop_file_copies.h"
#include "support/temp_folder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/** About 40 KB in one commit. */
void addLargeNote(SqlConnection& connection, const QString& id)
{
    connection.transaction([&] {
        connection.execute(QStringLiteral("INSERT INTO notes (id, body) VALUES (?, randomblob(40000))"), {id});
    });
}

TEST(LogFileTrimTest, TheFileIsCutBackStepByStepAndKeepsEveryCommitThroughACrash)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("notas.sqlite"));
    const QString log = path + QStringLiteral("-wal");
    constexpr qint64 limit = 8 * 1024 * 1024;
    int notes = 0;
    {
        NotesDatabase shop(path);
        SqlConnection& connection = shop.connection();
        // A read holds its snapshot while the log grows to four times the limit.
        const std::unique_ptr<SqlConnection> reader = SqlConnection::open(path, SQLITE_OPEN_READONLY);
        reader->executeScript(QStringLiteral("BEGIN"));
        notesIn(*reader);
        while (QFileInfo(log).size() < 4 * limit)
            addLargeNote(connection, QStringLiteral("a%1").arg(notes++));
        reader->executeScript(QStringLiteral("COMMIT"));
        const qint64 grown = QFileInfo(log).size();

        // The log is copied and starts afresh with one commit larger than the limit, while the file is
        // still twice as large: the steps that follow stop at that commit's last frame.
        connection.checkpoint();
        connection.setCheckpointPages(1'000'000);
        connection.transaction([&] {
            for (int i = 0; i < 260; ++i)
                addLargeNote(connection, QStringLiteral("b%1").arg(notes++));
        });
        const qint64 afterFirstStep = QFileInfo(log).size();
        EXPECT_LT(afterFirstStep, grown) << "the commit after the fresh start cut a step";
        EXPECT_GT(afterFirstStep, 2 * limit) << "one step, not the whole file at once";
        for (int i = 0; i < 4; ++i)
            addLargeNote(connection, QStringLiteral("c%1").arg(notes++));
        EXPECT_LT(QFileInfo(log).size(), afterFirstStep);
        EXPECT_GT(QFileInfo(log).size(), limit) << "the live frames are never cut to the limit";
        crash(shop);
    }
    NotesDatabase start(path);
    EXPECT_EQ(notesIn(start.connection()), notes);
    EXPECT_EQ(integrityOf(start.connection()), u"ok");
}

} // namespace
