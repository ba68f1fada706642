// Before the database opens, a start-up settles what cut-short backups and restores left in the
// database folder and the backups folder: our own temporary copies go, everything else stays.
#include "services/startup.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

using namespace korvel;

namespace {

// One file planted before the start-up runs, with the verdict expected on it.
struct FolderFile
{
    const char* name;
    // True when the start-up must delete the file; false puts its name into expectedKept.
    bool leftover;
};

/** What a start-up may find beside the database. */
const FolderFile databaseFolder[] = {
    {".korvel_restore_1733265125000000.sqlite", true},
    {".korvel_restore_1733265125000000.sqlite-wal", true},
    {".korvel_restore_1733265125000000.sqlite-shm", true},
    {"korvel_pos.sqlite", false},
    {"korvel_restore_1733265125000000.sqlite", false}, // no leading dot: not ours
    {".korvel_restore_.sqlite", false},
    {".korvel_restore_12ab.sqlite", false},
    {".korvel_restore_1733265125000000.sqlite.bak", false},
    {".korvel_restore_1733265125000000.db", false},
    {"korvel_pos.sqlite.korvel_pre_restore.part", true}, // a restore's copy of the previous database
    {"korvel_pos.sqlite.korvel_pre_restore-wal.part", true}, // and of its log
    {"qt_temp.a1B2c3", false}, // another program's
    {"notas.txt", false},
};

/** What a start-up may find among the backups. */
const FolderFile backupsFolder[] = {
    {".20250304_181205.sqlite.tmp", true},
    {".20250304_181205.sqlite.tmp-wal", true},
    {".20250304_181205.manifest.tmp", true},
    {".korvel_pos_respaldo_20250304_181205.kvrb.part", true},
    {".korvel_pos_respaldo_20250304_181205.kvrb.part.aa70uV", true}, // what libzip writes it through
    {".korvel_pos_respaldo_20250304_181205.kvrb.part.aa70u", false},
    {".korvel_pos_respaldo_20250304_181205.kvrb.part.aa70uv.x", false},
    {"korvel_pos_respaldo_20250304_181205.kvrb.part.aa70uv", false},
    {"korvel_pos_respaldo_20250304_181205.kvrb", false},
    {".korvel_pos_respaldo_20250304_181205.kvrb", false},
    {"20250304_181205.sqlite.tmp", false},
    {".2025_181205.sqlite.tmp", false},
    {".20250304_181205.sqlite.tmp.mio", false},
    {".20250304_181205.manifest", false},
    {".korvel_pos_respaldo_20250304.kvrb.part", false},
    {"korvel_pos_respaldo_20250304_181205.kvrb.part", false},
};

// Creates the files of the half-open range [begin, end) in the folder. A failed ASSERT_TRUE leaves
// only this function: the test is marked as failed, but its caller goes on.
void fill(const QString& folder, const FolderFile* begin, const FolderFile* end)
{
    for (const FolderFile* file = begin; file != end; ++file) {
        QFile created(QDir(folder).filePath(QString::fromUtf8(file->name)));
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.write("copia");
    }
}

// The names that must survive, sorted so that the list can be compared directly with the one from
// namesIn.
QStringList expectedKept(const FolderFile* begin, const FolderFile* end)
{
    QStringList names;
    for (const FolderFile* file = begin; file != end; ++file) {
        if (!file->leftover)
            names << QString::fromUtf8(file->name);
    }
    names.sort();
    return names;
}

// Hidden matters here: most temporary names start with a dot, and without it one that wrongly
// stayed would go unnoticed. Folders are listed too, mixed with the files by name.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The backups folder lies inside the database folder, so settling the outer one must also leave
// the inner one in place.
TEST(DatabaseFoldersStartupTest, RemovesOurTemporaryCopiesOnlyAndNothingBelowTheFolders)
{
    test::TempFolder documents;
    const QString backups = documents.filePath(QStringLiteral("Korvel POS Respaldos"));
    ASSERT_TRUE(QDir().mkpath(backups));
    fill(documents.path(), std::begin(databaseFolder), std::end(databaseFolder));
    fill(backups, std::begin(backupsFolder), std::end(backupsFolder));
    // A folder with a leftover's name, and a leftover one level down, are not ours to remove.
    ASSERT_TRUE(QDir(backups).mkdir(QStringLiteral(".20250304_181206.sqlite.tmp")));
    ASSERT_TRUE(QDir(backups).mkdir(QStringLiteral("viejos")));
    // Plants only the first entry, .20250304_181205.sqlite.tmp. The same name is removed one level
    // up, so its survival here shows that subfolders are not searched.
    fill(backups + QStringLiteral("/viejos"), std::begin(backupsFolder), std::begin(backupsFolder) + 1);

    settleDatabaseFolders(documents.filePath(QStringLiteral("korvel_pos.sqlite")), backups);

    QStringList documentsKept = expectedKept(std::begin(databaseFolder), std::end(databaseFolder));
    documentsKept << QStringLiteral("Korvel POS Respaldos");
    // The folder name was appended last and has to move to its sorted place: its capital K puts it
    // after the dotted names and before korvel_pos.sqlite.
    documentsKept.sort();
    EXPECT_EQ(namesIn(documents.path()), documentsKept);
    QStringList backupsKept = expectedKept(std::begin(backupsFolder), std::end(backupsFolder));
    backupsKept << QStringLiteral(".20250304_181206.sqlite.tmp") << QStringLiteral("viejos");
    backupsKept.sort();
    EXPECT_EQ(namesIn(backups), backupsKept);
    EXPECT_EQ(namesIn(backups + QStringLiteral("/viejos")),
              QStringList {QStringLiteral(".20250304_181205.sqlite.tmp")});
}

/** While libzip writes an archive to @p path, the names of the folder that start like it. */
QStringList namesWhileZipWrites(const QString& path)
{
    // What the callback needs, passed through its state pointer: libzip takes a plain function, so
    // the lambda cannot capture anything.
    struct Seen
    {
        QString path;
        QStringList names;
    } seen {path, {}};
    const auto source = [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
        auto* writing = static_cast<Seen*>(state);
        switch (command) {
        case ZIP_SOURCE_READ:
            // The empty list marks the first read. That read lists the folder while the archive is
            // being written and supplies one byte; the next finds the list filled and returns 0,
            // the end of the data.
            if (writing->names.isEmpty()) {
                const QFileInfo info(writing->path);
                writing->names = info.dir().entryList({info.fileName() + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
                static_cast<char*>(data)[0] = 'x';
                return length > 0 ? 1 : 0;
            }
            return 0;
        case ZIP_SOURCE_STAT:
            // The cleared structure claims no known field, not even a size, so libzip has to read
            // until the source reports its end.
            zip_stat_init(static_cast<zip_stat_t*>(data));
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_SUPPORTS:
            // Tells libzip which commands the callback answers; -1 ends the list. Seeking is not
            // among them, so the entry is read once from front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return -1;
        }
    };
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return {};
    // The source keeps the address of seen and is read only inside zip_close, so seen must live
    // until that call returns.
    zip_source_t* entry = zip_source_function(archive, source, &seen);
    EXPECT_GE(zip_file_add(archive, "korvel_pos.sqlite", entry, 0), 0);
    // The writing happens here: libzip fills a temporary file, calling the source on the way, and
    // renames it to the requested path at the end.
    EXPECT_EQ(zip_close(archive), 0);
    return seen.names;
}

// Takes the temporary name from the libzip in use instead of a sample in the table, so a library
// that names its files differently fails here.
TEST(DatabaseFoldersStartupTest, TheFileLibzipWritesABackupThroughIsRemovedAfterAKill)
{
    test::TempFolder documents;
    const QString backups = documents.filePath(QStringLiteral("Korvel POS Respaldos"));
    ASSERT_TRUE(QDir().mkpath(backups));
    const QString partial = backups + QStringLiteral("/.korvel_pos_respaldo_20250304_181205.kvrb.part");
    const QStringList written = namesWhileZipWrites(partial);
    // Exactly one name is expected, because the requested path does not exist until libzip renames
    // its finished file.
    ASSERT_EQ(written.size(), 1) << written.join(u' ').toStdString();
    // The successful close has left the archive under the partial name. Moving it back to this one
    // recreates the moment just before libzip's own rename.
    const QString temporary = written.front();
    ASSERT_NE(temporary, QFileInfo(partial).fileName()) << "libzip wrote under a name of its own";
    // A kill late in a backup leaves that file whole, with every PIN hash in it.
    ASSERT_TRUE(QFile::rename(partial, backups + u'/' + temporary));

    settleDatabaseFolders(documents.filePath(QStringLiteral("korvel_pos.sqlite")), backups);
    EXPECT_TRUE(namesIn(backups).isEmpty()) << namesIn(backups).join(u' ').toStdString();
}

TEST(DatabaseFoldersStartupTest, WithoutABackupsFolderTheDatabaseFolderIsStillSettled)
{
    test::TempFolder documents;
    // One leftover is enough: the first entry, a restore's temporary database.
    fill(documents.path(), std::begin(databaseFolder), std::begin(databaseFolder) + 1);
    settleDatabaseFolders(documents.filePath(QStringLiteral("korvel_pos.sqlite")),
                          documents.filePath(QStringLiteral("no existe")));
    // The listing includes folders, so an empty one also shows that the missing backups folder was
    // not created.
    EXPECT_TRUE(namesIn(documents.path()).isEmpty());
}

} // namespace
