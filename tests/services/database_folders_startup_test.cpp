// Before the database opens, a start-up settles what cut-short backups and restores left in the
// database folder and the backups folder: our own temporary copies go, everything else stays.
#include "services/startup.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct FolderFile
{
    const char* name;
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
    {"notas.txt", false},
};

/** What a start-up may find among the backups. */
const FolderFile backupsFolder[] = {
    {".20250304_181205.sqlite.tmp", true},
    {".20250304_181205.sqlite.tmp-wal", true},
    {".20250304_181205.manifest.tmp", true},
    {".korvel_pos_respaldo_20250304_181205.kvrb.part", true},
    {"korvel_pos_respaldo_20250304_181205.kvrb", false},
    {".korvel_pos_respaldo_20250304_181205.kvrb", false},
    {"20250304_181205.sqlite.tmp", false},
    {".2025_181205.sqlite.tmp", false},
    {".20250304_181205.sqlite.tmp.mio", false},
    {".20250304_181205.manifest", false},
    {".korvel_pos_respaldo_20250304.kvrb.part", false},
    {"korvel_pos_respaldo_20250304_181205.kvrb.part", false},
};

void fill(const QString& folder, const FolderFile* begin, const FolderFile* end)
{
    for (const FolderFile* file = begin; file != end; ++file) {
        QFile created(QDir(folder).filePath(QString::fromUtf8(file->name)));
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.write("copia");
    }
}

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

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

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
    fill(backups + QStringLiteral("/viejos"), std::begin(backupsFolder), std::begin(backupsFolder) + 1);

    settleDatabaseFolders(documents.filePath(QStringLiteral("korvel_pos.sqlite")), backups);

    QStringList documentsKept = expectedKept(std::begin(databaseFolder), std::end(databaseFolder));
    documentsKept << QStringLiteral("Korvel POS Respaldos");
    documentsKept.sort();
    EXPECT_EQ(namesIn(documents.path()), documentsKept);
    QStringList backupsKept = expectedKept(std::begin(backupsFolder), std::end(backupsFolder));
    backupsKept << QStringLiteral(".20250304_181206.sqlite.tmp") << QStringLiteral("viejos");
    backupsKept.sort();
    EXPECT_EQ(namesIn(backups), backupsKept);
    EXPECT_EQ(namesIn(backups + QStringLiteral("/viejos")),
              QStringList {QStringLiteral(".20250304_181205.sqlite.tmp")});
}

TEST(DatabaseFoldersStartupTest, WithoutABackupsFolderTheDatabaseFolderIsStillSettled)
{
    test::TempFolder documents;
    fill(documents.path(), std::begin(databaseFolder), std::begin(databaseFolder) + 1);
    settleDatabaseFolders(documents.filePath(QStringLiteral("korvel_pos.sqlite")),
                          documents.filePath(QStringLiteral("no existe")));
    EXPECT_TRUE(namesIn(documents.path()).isEmpty());
}

} // namespace
