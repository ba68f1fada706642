#include "korvel_core_sql/korvel_sqlite_pragmas.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/preferences.h"
#include "repositories/backup_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"
#include "support/recording_file_operations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <thread>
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

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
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
    // Every PIN hash is inside: only the owner may read the archive.
    EXPECT_EQ(QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // ...and the copies unzip makes of its entries.
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    for (zip_uint64_t i = 0; i < zip_uint64_t(zip_get_num_entries(archive, 0)); ++i) {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(archive, i, 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << i;
        EXPECT_EQ((attributes >> 16) & 07777, 0600u) << i;
    }
    zip_close(archive);
}

/** Pages of the SQLite file @p path, read with a handle of its own. */
qint64 pageCount(const QString& path)
{
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    qint64 pages = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(handle, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        pages = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return pages;
}

/**
 * Rows whose indexed key comes in another order than the rows, in a table with a CHECK constraint as the
 * application's tables have: an index VACUUM INTO has to sort.
 */
void writeScatteredKeys(SqlConnection& db)
{
    db.executeScript(QStringLiteral(
        "CREATE TABLE copy_probe (id INTEGER PRIMARY KEY, k TEXT NOT NULL CHECK (k <> ''));"
        " CREATE INDEX copy_probe_k ON copy_probe (k);"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
        " INSERT INTO copy_probe (k) SELECT printf('%08d-clave-de-relleno-para-un-indice-mas-grande', (i * 7919) % 20011)"
        " FROM n;"));
}

// Asked on a read thread, whose connection is read-only, the copy is made as on a read-write connection. SQLite
// leaves out the CHECK constraints of a database opened read-only, so VACUUM INTO there takes each copied table
// for a different one and copies it row by row, inserting every key into its index where it belongs: the copy
// comes out larger, and five times slower on a year's file.
TEST_F(BackupRepositoryTest, ACopyAskedOnAReadOnlyConnectionIsMadeAsOnAReadWriteOne)
{
    writeScatteredKeys(db);
    const QString floor = folder.filePath(QStringLiteral("suelo.sqlite"));
    db.execute(QStringLiteral("VACUUM INTO ?"), {floor});

    const std::unique_ptr<SqlConnection> readOnly = SqlConnection::open(db.path(), korvelSqliteReadOnlyFlags);
    configureKorvelReadPragmas(*readOnly);
    QString path;
    {
        const SqlDatabase::ThreadConnection bound(database, *readOnly);
        path = backups.createBackup(QDateTime(QDate(2025, 3, 4), QTime(18, 12, 5)));
    }
    const QString copy = folder.filePath(QStringLiteral("copia.sqlite"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(readArchive(path).at(0).second);
    file.close();
    EXPECT_EQ(pageCount(copy), pageCount(floor));
}

// The backup reads the live file on a connection of its own: closing it leaves the writer's log and the
// file as they were, the log not copied into the file nor removed.
TEST_F(BackupRepositoryTest, ABackupLeavesTheLiveFileAndItsLogAsTheWriterLeftThem)
{
    writeScatteredKeys(db);
    const QString live = db.path();
    const QByteArray file = readFile(live);
    const QByteArray log = readFile(live + QStringLiteral("-wal"));
    ASSERT_FALSE(log.isEmpty());
    backups.createBackup(QDateTime(QDate(2025, 3, 4), QTime(18, 12, 5)));
    EXPECT_TRUE(readFile(live) == file) << "the live file was written";
    EXPECT_TRUE(readFile(live + QStringLiteral("-wal")) == log) << "the log was changed";
}

TEST_F(BackupRepositoryTest, AFinishedArchiveIsOnTheDiskBeforeItsNameAndItsNameBeforeTheCallReturns)
{
    // A closing-time backup, then the PC switched off: the archive must be whole under its name.
    RecordingFileOperations calls(folder.path());
    backups.setFileOperations(calls);
    backups.createBackup(QDateTime(QDate(2025, 3, 4), QTime(18, 12, 5)));
    EXPECT_TRUE(calls.madeInOrder({
        QStringLiteral("fsync Respaldos/.korvel_pos_respaldo_20250304_181205.kvrb.part"),
        QStringLiteral("rename Respaldos/.korvel_pos_respaldo_20250304_181205.kvrb.part "
                       "Respaldos/korvel_pos_respaldo_20250304_181205.kvrb"),
        QStringLiteral("fsync Respaldos/"),
    })) << calls.calls.join(u'\n').toStdString();
}

TEST_F(BackupRepositoryTest, AnArchiveOfTheSameSecondIsReplacedOnlyByAWholeOne)
{
    const QDateTime stamp(QDate(2025, 3, 4), QTime(18, 12, 5));
    const QString path = backups.createBackup(stamp);
    const QByteArray first = readFile(path);
    // The partial archive's name taken by a folder makes the second attempt fail before its archive is whole.
    const QString blocker = folder.filePath(QStringLiteral("Respaldos/.korvel_pos_respaldo_20250304_181205.kvrb.part"));
    ASSERT_TRUE(QDir().mkpath(blocker));
    EXPECT_THROW(backups.createBackup(stamp), KorvelError);
    EXPECT_EQ(readFile(path), first);
    QDir(blocker).removeRecursively();
    addUser(QStringLiteral("otro"), QStringLiteral("cashier"));
    EXPECT_EQ(backups.createBackup(stamp), path);
    EXPECT_NE(readFile(path), first);
    EXPECT_EQ(leftovers(), QStringList {QStringLiteral("korvel_pos_respaldo_20250304_181205.kvrb")});
}

TEST_F(BackupRepositoryTest, ListsArchivesOfTheFolderNewestFirst)
{
    EXPECT_TRUE(backups.listBackups().isEmpty()) << "no folder yet";
    const QDir dir(backups.backupsDir());
    const QDateTime base(QDate(2025, 3, 4), QTime(10, 0));
    const std::pair<const char*, int> files[] = {
        {"b.kvrb", 1}, {"c.KVRB", 3}, {"a.kvrb", 2}, {"notas.txt", 9}, {"respaldo.kvrb.part", 8}, {".oculto.kvrb", 4}};
    for (const auto& [name, minutes] : files) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(minutes * 100, 'x'));
        file.flush();
        file.setFileTime(base.addSecs(minutes * 60), QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(dir.mkpath(QStringLiteral("sub.kvrb")));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("sub.kvrb/d.kvrb"))));

    QStringList names;
    for (const BackupEntry& entry : backups.listBackups())
        names << entry.fileName;
    EXPECT_EQ(names,
              (QStringList {QStringLiteral(".oculto.kvrb"), QStringLiteral("c.KVRB"), QStringLiteral("a.kvrb"),
                            QStringLiteral("b.kvrb")}));
    const BackupEntry newest = backups.listBackups().front();
    EXPECT_EQ(newest.size, 400);
    EXPECT_EQ(newest.modified, base.addSecs(4 * 60));
    EXPECT_EQ(newest.path, dir.filePath(QStringLiteral(".oculto.kvrb")));
}

/** One start of the day: the switch, the stored date, and whether a backup is made. */
struct DailyBackupCase
{
    std::string name;
    bool enabled;
    std::optional<QString> storedDate;
    bool expectBackup;
};

class DailyBackupTest : public BackupRepositoryTest, public ::testing::WithParamInterface<DailyBackupCase>
{
};

TEST_P(DailyBackupTest, MakesAtMostOneBackupPerDay)
{
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));
    BackupRepository::setAutoBackupEnabled(preferences, GetParam().enabled);
    if (GetParam().storedDate)
        preferences.setString(PreferenceKey::LastAutoBackupDate, *GetParam().storedDate);
    const QDateTime now(QDate(2025, 3, 4), QTime(9, 30));

    const std::optional<QString> made = backups.createAutomaticBackupIfNeeded(
        BackupRepository::isAutoBackupEnabled(preferences), BackupRepository::lastAutoBackupAt(preferences), now);
    EXPECT_EQ(made.has_value(), GetParam().expectBackup);
    EXPECT_EQ(backups.listBackups().size(), GetParam().expectBackup ? 1 : 0);
    if (made)
        EXPECT_TRUE(made->endsWith(QStringLiteral("korvel_pos_respaldo_20250304_093000.kvrb")));
}

INSTANTIATE_TEST_SUITE_P(Days, DailyBackupTest,
                         ::testing::Values(DailyBackupCase {"SwitchOff", false, std::nullopt, false},
                                           DailyBackupCase {"SwitchOffWithAnOldDate", false,
                                                            QStringLiteral("2025-03-01"), false},
                                           DailyBackupCase {"NoDate", true, std::nullopt, true},
                                           DailyBackupCase {"SameDay", true, QStringLiteral("2025-03-04"), false},
                                           DailyBackupCase {"NextDay", true, QStringLiteral("2025-03-03"), true},
                                           DailyBackupCase {"UnreadableDate", true, QStringLiteral("ayer"), true}),
                         CaseName());

TEST_F(BackupRepositoryTest, AStoredDateReadsAsLocalMidnight)
{
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));
    EXPECT_FALSE(BackupRepository::lastAutoBackupAt(preferences));
    BackupRepository::storeAutoBackupDate(preferences, QDateTime(QDate(2025, 3, 4), QTime(23, 59)));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::LastAutoBackupDate), QStringLiteral("2025-03-04"));
    EXPECT_EQ(BackupRepository::lastAutoBackupAt(preferences), QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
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

namespace {

struct StoppedBackupCase
{
    std::string name;
    BackupProgress::Step step;
};

class StoppedBackupTest : public BackupRepositoryTest, public ::testing::WithParamInterface<StoppedBackupCase>
{
};

// A backup whose read is stopped (the program is ending) stops at its next step, whichever it is in: it
// leaves no archive and no temporary file, and says that nothing was made.
TEST_P(StoppedBackupTest, LeavesNothingAndSaysSo)
{
    const auto stop = std::make_shared<ReadStop>();
    const ReadStop::Scope scope(stop, stop->count());
    try {
        backups.createBackup(QDateTime(QDate(2025, 3, 4), QTime(18, 12, 5)), [&](const BackupProgress& progress) {
            if (progress.step == GetParam().step)
                stop->stop();
        });
        ADD_FAILURE() << "the backup was made";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("El respaldo se interrumpió porque Korvel POS se está cerrando; no "
                                 "se creó ningún respaldo."));
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, StoppedBackupTest,
                         ::testing::Values(StoppedBackupCase {"Checking", BackupProgress::Step::Checking},
                                           StoppedBackupCase {"Copying", BackupProgress::Step::Copying},
                                           StoppedBackupCase {"Compressing", BackupProgress::Step::Compressing}),
                         CaseName());

} // namespace

namespace {

/**
 * Runs @p work on a thread that sees a file system of @p bytes on @p folder, mounted in a mount namespace
 * of that thread's own (the threads it starts see it too; nothing else does); false when this system lets
 * the test make none.
 */
bool runWithSmallDisk(const QString& folder, qint64 bytes, const std::function<void()>& work)
{
    bool mounted = false;
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        const QByteArray size = "size=" + QByteArray::number(bytes);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, size.constData()) != 0)
            return;
        mounted = true;
        work();
    });
    thread.join();
    return mounted;
}

// The disk filled while the archive was compressed: the backup said libzip's English, "Write error: No
// space left on device", where every other step says in Spanish which disk has no room.
TEST_F(BackupRepositoryTest, ADiskThatFillsWhileTheArchiveIsWrittenIsNamedInSpanish)
{
    db.executeScript(QStringLiteral("CREATE TABLE relleno (datos BLOB);"));
    db.transaction([&] {
        for (int i = 0; i < 300; ++i)
            db.execute(QStringLiteral("INSERT INTO relleno (datos) VALUES (randomblob(4096))"));
    });
    const qint64 copyBytes = db.scalar(QStringLiteral("PRAGMA page_count"))->toInteger()
        * db.scalar(QStringLiteral("PRAGMA page_size"))->toInteger();
    const QString backupsFolder = folder.filePath(QStringLiteral("Respaldos"));
    ASSERT_TRUE(QDir().mkpath(backupsFolder));

    QString message;
    QStringList left;
    // Room for the copy of the database, not for the archive of its random pages beside it.
    const bool ran = runWithSmallDisk(backupsFolder, copyBytes + copyBytes / 2, [&] {
        message = errorOf([&] { backups.createBackup(QDateTime(QDate(2025, 3, 4), QTime(18, 12, 5))); });
        left = leftovers();
    });
    if (!ran)
        GTEST_SKIP() << "this system lets the test mount no small file system";
    EXPECT_EQ(message,
              QStringLiteral("No se pudo escribir el respaldo: no queda espacio en el disco de «%1». Libera "
                             "espacio y vuelve a intentarlo.")
                  .arg(QDir::toNativeSeparators(backupsFolder)));
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(u' '));
}

} // namespace
