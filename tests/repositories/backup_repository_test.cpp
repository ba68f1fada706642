#include "korvel_errors/korvel_error.h"
#include "repositories/backup_repository.h"
#include "repository_test_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <zip.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/** The entries of a zip archive in their stored order, with their bytes. */
std::vector<std::pair<QString, QByteArray>> readArchive(const QString& path)
{
    std::vector<std::pair<QString, QByteArray>> entries;
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        entries.emplace_back(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);
    return entries;
}

class BackupRepositoryTest : public RepositoryTest
{
protected:
    BackupRepositoryTest()
        : backups(database, folder.filePath(QStringLiteral("Respaldos")))
    {
        addUser(QStringLiteral("owner"), QStringLiteral("owner"));
    }

    QStringList leftovers() const
    {
        return QDir(folder.filePath(QStringLiteral("Respaldos"))).entryList(QDir::Files | QDir::Hidden);
    }

    BackupRepository backups;
};

TEST_F(BackupRepositoryTest, ArchiveHoldsTheCopyThenTheManifest)
{
    const QDateTime stamp(QDate(2025, 3, 4), QTime(18, 12, 5, 123));
    const QString path = backups.createBackup(stamp);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/korvel_pos_respaldo_20250304_181205.kvrb")));

    const auto entries = readArchive(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, QStringLiteral("korvel_pos.sqlite"));
    EXPECT_EQ(entries[1].first, QStringLiteral("manifest.kvn"));
    EXPECT_TRUE(entries[0].second.startsWith("SQLite format 3"));

    const QByteArray manifest = entries[1].second;
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(entries[0].second, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(QString::fromUtf8(manifest),
              QStringLiteral(R"({"format":"KVRB2","createdAt":"%1","databaseSha256":"%2","schemaVersion":%3})")
                  .arg(stamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'), hash)
                  .arg(KorvelDatabase::SchemaVersion));
    EXPECT_EQ(QJsonDocument::fromJson(manifest).object().keys().size(), 4);
    EXPECT_EQ(leftovers(), QStringList {QStringLiteral("korvel_pos_respaldo_20250304_181205.kvrb")});
}

TEST_F(BackupRepositoryTest, AFailedArchiveLeavesNoTemporaryFile)
{
    const QDateTime stamp(QDate(2025, 3, 4), QTime(18, 12, 5));
    // A folder where the archive should go makes the zip step fail after the copy was made.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Respaldos/korvel_pos_respaldo_20250304_181205.kvrb"))));
    EXPECT_THROW(backups.createBackup(stamp), KorvelError);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

} // namespace
