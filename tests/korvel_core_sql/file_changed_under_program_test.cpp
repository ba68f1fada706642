// The file the program holds open stops being the shop's file under its name: another file renamed over
// it, its folder moved, another program writing into it. Nothing is reported stored after the change,
// what the program had stored is kept where the person is told, and the old file's log never lands on
// the new one.
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/shop_file_copies.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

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
    // SQLite leaves the log of a file that lost its name; it is set aside, not replayed onto the new one.
    NotesDatabase nextStart(path);
    EXPECT_THROW(nextStart.connection(), DatabaseFileError);
    NotesDatabase thenOn(path);
    EXPECT_EQ(notesIn(thenOn.connection()), otherNotes) << "the file put in place, without the old file's log";
    EXPECT_EQ(integrityOf(thenOn.connection()), u"ok");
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
    EXPECT_THROW(nextStart.connection(), DatabaseFileError);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("notas.sqlite-wal.apartado-*")}, QDir::Files).size(), 1);
    NotesDatabase thenOn(path);
    EXPECT_EQ(notesIn(thenOn.connection()), otherNotes);
    EXPECT_EQ(integrityOf(thenOn.connection()), u"ok");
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
