/*
 * Restores crafted archives over a live database and checks both outcomes: a refusal leaves the
 * live files as they were, and a success leaves only the restored file. The fixture takes a valid
 * archive from a second database, and the table rows build their variants at archivePath(), mostly
 * from the database bytes inside it. The parameterised tests then pass the result to
 * restoreBackup. The archive has to be built before the live files are recorded. Once files have
 * been swapped the live connection stays closed, so the users are read through a freshly opened
 * database.
 */
#include "backup_archive_builder.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/backup_repository.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace korvel;
using namespace korvel::test;

namespace {

/** The schema this build writes, and the first one it does not know. */
constexpr int current = KorvelDatabase::SchemaVersion;
constexpr int newerSchema = current + 1;

/** The manifest's version member as written, with its leading comma. */
QByteArray versionMember(const QByteArray& value = QByteArray::number(current))
{
    // The rows find this piece in manifestFor's text with replace(), which does nothing on a
    // mismatch, so both spellings must agree byte for byte. The comma belongs to it so that
    // cutting it out leaves valid JSON.
    return ",\"schemaVersion\":" + value;
}

// Must differ from "0000", which the tests type as the wrong code.
const QString restoreCode = QStringLiteral("271828");

// Returns empty bytes when the file cannot be opened, so a comparison of two unreadable files
// would succeed.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// toHex() writes lowercase digits, the form the manifest check expects; the HashInUpperCase row
// depends on it.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The hash is taken from the bytes passed in, so an altered database still agrees with its
// manifest and has to be refused on other grounds. Rows cut and replace parts of this text, so its
// order and its lack of spaces matter.
QByteArray manifestFor(const QByteArray& database, int version = current)
{
    return QStringLiteral(
               R"({"format":"KVRB2","createdAt":"2025-03-04T18:22:05.123Z","databaseSha256":"%1","schemaVersion":%2})")
        .arg(sha256Hex(database))
        .arg(version)
        .toUtf8();
}

/** A copy of @p database with @p sql run on it. */
QByteArray alteredDatabase(const QString& folder, const QByteArray& database, const char* sql)
{
    const QString path = folder + QStringLiteral("/altered.sqlite");
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(database);
    // Flushes the bytes to disk before SQLite opens the same path.
    file.close();
    sqlite3* handle = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &handle);
    // Outside WAL mode the change is written into the main file, which is the only one read back
    // below.
    sqlite3_exec(handle, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return readFile(path);
}

/**
 * A live database holding the user "vivo" and a valid archive of another database holding the user
 * "respaldado"; the restore code is changed from the temporary one unless the case keeps it.
 */
class BackupRestoreTest : public ::testing::Test
{
public:
    // The row builders are lambdas outside the class and cannot reach its protected members, hence
    // these public accessors.
    QByteArray database() const { return validDatabase; }
    QString valid() const { return validArchive; }
    QString folder() const { return temp.path(); }

protected:
    BackupRestoreTest()
    {
        source.connection().execute(
            QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('respaldado', 'R', 'x', 'owner')"));
        validArchive = BackupRepository(source, temp.filePath(QStringLiteral("origen"))).createBackup();
        // Taken from the archive and not from the source's file, whose newest rows may still sit
        // in its log. This is the uncompressed content that the manifest's hash covers.
        validDatabase = readZipEntry(validArchive, "korvel_pos.sqlite");
        live->connection().execute(
            QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('vivo', 'V', 'x', 'owner')"));
    }

    // Passing false leaves the initial code in force, a state in which restoreBackup refuses even
    // when that code is typed correctly.
    std::unique_ptr<BackupRepository> repository(bool changeCode = true)
    {
        // The first seam returns the same 16 bytes on every call, so nothing random enters the
        // store from there.
        RestoreCredentialStore store(temp.filePath(QStringLiteral("Security")), {},
                                     {[] { return QByteArray(16, '\7'); }, {}});
        if (changeCode)
            store.change(RestoreCredentialStore::initialCode, restoreCode);
        return std::make_unique<BackupRepository>(*live, temp.filePath(QStringLiteral("Respaldos")), store);
    }

    QString livePath() const { return temp.filePath(QStringLiteral("vivo/korvel_pos.sqlite")); }
    // Lies outside the live folder, so the crafted archive never shows up in liveFiles() or
    // liveNames().
    QString archivePath() const { return temp.filePath(QStringLiteral("crafted.kvrb")); }

    /** The database files beside the live one, with their bytes (the shared-memory index left out). */
    std::map<QString, QByteArray> liveFiles() const
    {
        std::map<QString, QByteArray> files;
        const QDir folder(QFileInfo(livePath()).absolutePath());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (!name.endsWith(QStringLiteral("-shm")))
                files[name] = readFile(folder.filePath(name));
        }
        // The log stays in the map on purpose: committed rows may exist there alone, and a change
        // to it is a change to the data.
        return files;
    }

    // Unlike liveFiles(), this keeps the shared-memory file. Hidden names are needed because the
    // extraction files begin with a dot.
    QStringList liveNames() const
    {
        return QDir(QFileInfo(livePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    /** Users of the database file at @p path, opened afresh. */
    QStringList usersOf(const QString& path) const
    {
        // Opening through KorvelDatabase also shows that the application can use the file. Check
        // liveNames() first, because opening may put a log beside the database.
        KorvelDatabase reopened([path] { return path; });
        QStringList ids;
        for (const auto& row : reopened.connection().rows(QStringLiteral("SELECT id FROM users ORDER BY id")))
            ids << row.front().toText();
        reopened.close();
        return ids;
    }

    // Declared before the databases, so it is destroyed after them, and their path callbacks can
    // use it from construction on.
    TempFolder temp;
    KorvelDatabase source {[this] { return temp.filePath(QStringLiteral("origen/korvel_pos.sqlite")); }};
    std::unique_ptr<KorvelDatabase> live
        = std::make_unique<KorvelDatabase>([this] { return temp.filePath(QStringLiteral("vivo/korvel_pos.sqlite")); });
    QString validArchive;
    QByteArray validDatabase;
};

/** One refused archive: how the case builds it, the code typed and the message expected. */
struct RefusedArchive
{
    std::string name;
    // Receives the fixture as an argument because the rows are created before any fixture exists.
    std::function<void(BackupRestoreTest&, const QString& path)> build;
    QString message;
    QString code = restoreCode;
    // Set together with the initial code as the typed code; otherwise the refusal could be for a
    // wrong code instead.
    bool keepTemporaryCode = false;
};

class RefusedArchiveTest : public BackupRestoreTest, public ::testing::WithParamInterface<RefusedArchive>
{
};

TEST_P(RefusedArchiveTest, FailsWithItsMessageAndTouchesNothing)
{
    const RefusedArchive& row = GetParam();
    auto backups = repository(!row.keepTemporaryCode);
    // Runs before the snapshot, so whatever a builder does is not counted as a change made by the
    // restore.
    row.build(*this, archivePath());
    const auto before = liveFiles();
    try {
        backups->restoreBackup(BackupEntry::local(archivePath()), row.code);
        FAIL() << "the archive was restored";
    } catch (const KorvelError& error) {
        EXPECT_EQ(error.message(), row.message);
        // RestoreSwapError is a KorvelError too and can carry the same text as an early refusal,
        // so the message alone does not tell whether the live file was already replaced.
        EXPECT_FALSE(dynamic_cast<const RestoreSwapError*>(&error)) << "refused only after the swap";
    }
    EXPECT_TRUE(live->isOpen());
    EXPECT_EQ(liveFiles(), before);
    EXPECT_TRUE(liveNames().filter(QStringLiteral(".korvel_restore_")).isEmpty())
        << liveNames().join(u' ').toStdString();
    // The query goes through the original connection, which shows that it still works and still
    // sees one user.
    EXPECT_EQ(live->connection().rows(QStringLiteral("SELECT id FROM users")).size(), 1u);
}

using Fixture = BackupRestoreTest;
const QString tooLarge = QStringLiteral("El respaldo excede el tamaño permitido.");
const QString altered = QStringLiteral("El respaldo fue modificado o está dañado.");
const QString invalidFormat = QStringLiteral("Formato de respaldo Korvel inválido.");
const QString newer = QStringLiteral("Este respaldo requiere una versión más nueva de Korvel POS.");
const QString unreadable = QStringLiteral("El respaldo está dañado o no es un archivo .kvrb.");

// The database is the valid one, so a refusal can come only from the manifest. If the zip cannot
// be written, the assertion leaves this helper and not the test.
void withManifest(Fixture& f, const QString& path, const QByteArray& manifest)
{
    ASSERT_TRUE(writeZip(
        path, {{QStringLiteral("korvel_pos.sqlite"), f.database()}, {QStringLiteral("manifest.kvn"), manifest}}));
}

// The manifest is computed for the given bytes, so the hash check passes and the case reaches the
// checks on the database itself.
void withDatabase(Fixture& f, const QString& path, const QByteArray& database, int declaredVersion = current)
{
    ASSERT_TRUE(writeZip(path,
                         {{QStringLiteral("korvel_pos.sqlite"), database},
                          {QStringLiteral("manifest.kvn"), manifestFor(database, declaredVersion)}}));
    static_cast<void>(f);
}

/** The valid archive's bytes with the size fields of "manifest.kvn" rewritten to @p declared. */
void lieAboutManifestSize(const QString& path, quint32 declared)
{
    QByteArray bytes = readFile(path);
    const QByteArray name("manifest.kvn");
    // Zip states an entry's uncompressed size twice: at offset 22 of the local header, whose name
    // starts at 30, and at offset 24 of the directory header, whose name starts at 46. Both are
    // rewritten so that the two records still agree.
    for (const auto& [signature, nameOffset, sizeOffset] :
         {std::tuple {QByteArray("PK\x03\x04"), 30, 22}, std::tuple {QByteArray("PK\x01\x02"), 46, 24}}) {
        // Visits every signature match and compares the name, so the database's headers and chance
        // matches inside the data are left alone.
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 1)) {
            if (bytes.mid(at + nameOffset, name.size()) == name)
                qToLittleEndian<quint32>(declared, bytes.data() + at + sizeOffset);
        }
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, RefusedArchiveTest,
    ::testing::Values(
        RefusedArchive {"WrongCode", [](Fixture& f, const QString& p) { QFile::copy(f.valid(), p); },
                        QStringLiteral("La clave de restauración no coincide."), QStringLiteral("0000")},
        RefusedArchive {"TemporaryCodeNotChanged", [](Fixture& f, const QString& p) { QFile::copy(f.valid(), p); },
                        QStringLiteral("El Dueño debe cambiar la clave temporal de restauración antes de restaurar."),
                        RestoreCredentialStore::initialCode, true},
        RefusedArchive {"NotAZip",
                        [](Fixture&, const QString& p) {
                            // Plain text has no zip directory, so opening it as an archive already
                            // fails.
                            QFile file(p);
                            file.open(QIODevice::WriteOnly);
                            file.write("esto no es un respaldo");
                        },
                        unreadable},
        RefusedArchive {"ExactlyTwoGibibytesReachesTheReader",
                        [](Fixture&, const QString& p) {
                            QFile file(p);
                            file.open(QIODevice::WriteOnly);
                            // A file of exactly the limit passes the size check and is refused as
                            // unreadable. Together with the next row this pins the limit as
                            // inclusive.
                            file.resize(BackupRepository::maxArchiveBytes);
                        },
                        unreadable},
        RefusedArchive {"OneByteOverTwoGibibytes",
                        [](Fixture&, const QString& p) {
                            QFile file(p);
                            file.open(QIODevice::WriteOnly);
                            // One byte more changes the message: the size is now the reason, not
                            // the content.
                            file.resize(BackupRepository::maxArchiveBytes + 1);
                        },
                        tooLarge},
        RefusedArchive {"ThreeExtraFiles",
                        [](Fixture& f, const QString& p) {
                            // Five files in all, one more than allowed. The accepted table has an
                            // archive with two extra files, so the limit lies between two and
                            // three.
                            writeZip(p, {{QStringLiteral("korvel_pos.sqlite"), f.database()},
                                         {QStringLiteral("manifest.kvn"), manifestFor(f.database())},
                                         {QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"},
                                         {QStringLiteral("c.txt"), "c"}});
                        },
                        QStringLiteral("El respaldo contiene archivos inesperados.")},
        RefusedArchive {"DatabaseNameInOtherCase",
                        [](Fixture& f, const QString& p) {
                            // Entry names are compared with case. The hash still matches, so the
                            // name is the only thing wrong.
                            writeZip(p, {{QStringLiteral("KORVEL_POS.sqlite"), f.database()},
                                         {QStringLiteral("manifest.kvn"), manifestFor(f.database())}});
                        },
                        QStringLiteral("El respaldo no contiene korvel_pos.sqlite.")},
        RefusedArchive {"OnlyTheDatabase",
                        [](Fixture& f, const QString& p) { writeZip(p, {{QStringLiteral("korvel_pos.sqlite"), f.database()}}); },
                        QStringLiteral("El respaldo no contiene manifest.kvn.")},
        RefusedArchive {"ManifestDeclaredOverOneMebibyte",
                        [](Fixture& f, const QString& p) { withManifest(f, p, QByteArray(1048577, ' ')); }, tooLarge},
        RefusedArchive {"ManifestInflatingPastOneMebibyteUnderASmallDeclaredSize",
                        [](Fixture& f, const QString& p) {
                            // Adds 3145728 spaces, which deflate to very little and are legal
                            // after a JSON value, so the manifest would still parse if it were
                            // read whole.
                            withManifest(f, p, manifestFor(f.database()) + QByteArray(3 << 20, ' '));
                            // Patches the finished file. The declared 200 bytes are far below the
                            // limit, so the refusal has to come from counting what is really
                            // inflated.
                            lieAboutManifestSize(p, 200);
                        },
                        tooLarge},
        RefusedArchive {"ManifestNotUtf8", [](Fixture& f, const QString& p) { withManifest(f, p, "{\"format\":\"KVRB2\xff\"}"); },
                        invalidFormat},
        RefusedArchive {"ManifestNotJson", [](Fixture& f, const QString& p) { withManifest(f, p, "KVRB2"); }, invalidFormat},
        RefusedArchive {"ManifestAnArray", [](Fixture& f, const QString& p) { withManifest(f, p, "[\"KVRB2\"]"); }, invalidFormat},
        RefusedArchive {"UnknownFormat",
                        [](Fixture& f, const QString& p) {
                            // The hash is lowercase hex and cannot contain "KVRB2", so the format
                            // member alone changes.
                            withManifest(f, p, manifestFor(f.database()).replace("KVRB2", "KVRB3"));
                        },
                        invalidFormat},
        RefusedArchive {"VersionAsText",
                        [](Fixture& f, const QString& p) {
                            // Puts quotes around the number. The member is present, yet it is
                            // refused like a missing one.
                            withManifest(f, p, manifestFor(f.database()).replace(versionMember(), versionMember('"' + QByteArray::number(current) + '"')));
                        },
                        QStringLiteral("El respaldo no declara su versión.")},
        RefusedArchive {"VersionMissing",
                        [](Fixture& f, const QString& p) {
                            // A KVRB2 manifest must state its version; the accepted table shows a
                            // KVRB1 manifest passing without it.
                            withManifest(f, p, manifestFor(f.database()).replace(versionMember(), ""));
                        },
                        QStringLiteral("El respaldo no declara su versión.")},
        RefusedArchive {"ManifestNewerVersion",
                        [](Fixture& f, const QString& p) { withManifest(f, p, manifestFor(f.database(), newerSchema)); }, newer},
        RefusedArchive {"HashInUpperCase",
                        [](Fixture& f, const QString& p) {
                            const QByteArray hash = sha256Hex(f.database()).toLatin1();
                            // The digest is the same value in other letters, so this row fixes
                            // that the comparison is made on the text, with case.
                            withManifest(f, p, manifestFor(f.database()).replace(hash, hash.toUpper()));
                        },
                        altered},
        RefusedArchive {"HashNotText",
                        [](Fixture& f, const QString& p) {
                            // The quotes are part of the replaced piece, so the member becomes the
                            // number 7 and the manifest stays valid JSON.
                            const QByteArray quoted = '"' + sha256Hex(f.database()).toLatin1() + '"';
                            withManifest(f, p, manifestFor(f.database()).replace(quoted, "7"));
                        },
                        altered},
        RefusedArchive {"DatabaseNewerThanItsManifest",
                        [](Fixture& f, const QString& p) {
                            // The manifest declares the current version and the hash matches, so
                            // only the user_version inside the file reveals the newer schema. The
                            // message is the one for newer backups, not the one for a mismatch,
                            // which the next row expects.
                            withDatabase(f, p, alteredDatabase(f.folder(), f.database(), QByteArray("PRAGMA user_version=" + QByteArray::number(newerSchema)).constData()));
                        },
                        newer},
        RefusedArchive {"ManifestOlderThanItsDatabase",
                        [](Fixture& f, const QString& p) { withDatabase(f, p, f.database(), current - 1); },
                        QStringLiteral("La versión interna del respaldo no coincide con su manifiesto.")},
        RefusedArchive {"DatabaseWithATrigger",
                        [](Fixture& f, const QString& p) {
                            // The hash is computed after the trigger is added, so the refusal must
                            // come from looking at the schema. Restored, this trigger would empty
                            // the table on the next insert.
                            withDatabase(f, p,
                                         alteredDatabase(f.folder(), f.database(),
                                                         "CREATE TRIGGER t AFTER INSERT ON users BEGIN DELETE FROM users; END"));
                        },
                        altered},
        RefusedArchive {"DatabaseWithAView",
                        [](Fixture& f, const QString& p) {
                            // The view reads no table at all; its mere presence is enough for the
                            // refusal.
                            withDatabase(f, p, alteredDatabase(f.folder(), f.database(), "CREATE VIEW v AS SELECT 1"));
                        },
                        altered},
        RefusedArchive {"DatabaseDamaged",
                        [](Fixture& f, const QString& p) {
                            QByteArray damaged = f.database();
                            // Leaves the 100-byte SQLite header intact and overwrites bytes 100 to
                            // 3099, where the first page keeps the schema. The length does not
                            // change, and the manifest's hash is taken after the damage.
                            damaged.replace(100, 3000, QByteArray(3000, '\x5a'));
                            withDatabase(f, p, damaged);
                        },
                        QStringLiteral("La base de datos está dañada.")},
        RefusedArchive {"StoredDatabaseWithABadChecksum",
                        [](Fixture& f, const QString& p) {
                            // Stored without compression, so the database's bytes appear as they
                            // are and can be found and patched in the archive.
                            writeZip(p, {{QStringLiteral("korvel_pos.sqlite"), f.database()},
                                         {QStringLiteral("manifest.kvn"), manifestFor(f.database())}},
                                     true);
                            QByteArray bytes = readFile(p);
                            const qsizetype at = bytes.indexOf("SQLite format 3");
                            // One flipped bit breaks the entry's zip checksum as well as the
                            // manifest's hash. The expected message is the unreadable one, so the
                            // checksum has to be noticed first.
                            bytes[at + 5000] = char(bytes[at + 5000] ^ 0x01);
                            QFile file(p);
                            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                            file.write(bytes);
                        },
                        unreadable}),
    CaseName());

/** An accepted archive: how the case builds it. */
struct AcceptedArchive
{
    std::string name;
    std::function<void(BackupRestoreTest&, const QString& path)> build;
};

class AcceptedArchiveCases : public BackupRestoreTest, public ::testing::WithParamInterface<AcceptedArchive>
{
};

TEST_P(AcceptedArchiveCases, LeavesOnlyTheRestoredDatabase)
{
    auto backups = repository();
    // Added to the live database after the archive was made. Its absence at the end shows that the
    // file was replaced and not merged.
    live->connection().execute(
        QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('posterior', 'P', 'x', 'cashier')"));
    GetParam().build(*this, archivePath());
    backups->restoreBackup(BackupEntry::local(archivePath()), restoreCode);

    EXPECT_FALSE(live->isOpen());
    // The exact match also rules out a leftover log, which would belong to the replaced database
    // and not to the new file.
    EXPECT_EQ(liveNames(), QStringList {QStringLiteral("korvel_pos.sqlite")});
    EXPECT_EQ(usersOf(livePath()), QStringList {QStringLiteral("respaldado")});
}

INSTANTIATE_TEST_SUITE_P(
    Archives, AcceptedArchiveCases,
    ::testing::Values(AcceptedArchive {"AsWritten", [](Fixture& f, const QString& p) { QFile::copy(f.valid(), p); }},
                      AcceptedArchive {"TwoExtraFilesAndFolders",
                                       [](Fixture& f, const QString& p) {
                                           // Six entries pass here while five plain files are
                                           // refused above, because the two folders do not count
                                           // as extra files.
                                           writeZip(p,
                                                    {{QStringLiteral("carpeta/"), {}},
                                                     {QStringLiteral("korvel_pos.sqlite"), f.database()},
                                                     {QStringLiteral("manifest.kvn"), manifestFor(f.database())},
                                                     {QStringLiteral("otra/"), {}},
                                                     {QStringLiteral("a.txt"), "a"},
                                                     {QStringLiteral("b.txt"), "b"}});
                                       }},
                      AcceptedArchive {
                          "EarlierFormatWithoutVersion",
                          [](Fixture& f, const QString& p) {
                              // The older format is accepted without a version, although its hash
                              // is still given and matches the database.
                              withManifest(
                                  f, p,
                                  manifestFor(f.database()).replace("KVRB2", "KVRB1").replace(versionMember(), ""));
                          }},
                      AcceptedArchive {"StoredEntries",
                                       [](Fixture& f, const QString& p) {
                                           // Also the counterpart of the bad-checksum row: the
                                           // same stored archive restores when no bit is flipped.
                                           writeZip(p,
                                                    {{QStringLiteral("korvel_pos.sqlite"), f.database()},
                                                     {QStringLiteral("manifest.kvn"), manifestFor(f.database())}},
                                                    true);
                                       }}),
    CaseName());

TEST_F(BackupRestoreTest, AFailedCheckAfterTheSwapBringsThePreviousDatabaseBack)
{
    auto backups = repository();
    live->connection().execute(
        QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('en_wal', 'W', 'x', 'cashier')"));
    // The new user must still be in the log for this case to mean anything: bringing back the main
    // file without its log could lose that row.
    ASSERT_TRUE(QFileInfo::exists(livePath() + QStringLiteral("-wal")));
    // Replaces the check that runs on the file already swapped in, so the valid archive passes the
    // earlier checks and fails only at this point.
    backups->setRestoredFileCheck(
        [](const QString&) -> int { throw KorvelError(QStringLiteral("La base de datos está dañada.")); });
    try {
        backups->restoreBackup(BackupEntry::local(validArchive), restoreCode);
        FAIL() << "the restore succeeded";
    } catch (const RestoreSwapError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("La base de datos está dañada."));
        // Tells the caller that the previous database is in place again, which the users read at
        // the end confirm.
        EXPECT_TRUE(error.previousKept());
    }
    // The connection stays closed even though the old file is back, so a caller has to open the
    // database again.
    EXPECT_FALSE(live->isOpen());
    // The two filters together match names holding both parts, wherever they stand. The live
    // file's own name has no "restore" in it and passes.
    EXPECT_TRUE(liveNames().filter(QStringLiteral("korvel_")).filter(QStringLiteral("restore")).isEmpty())
        << liveNames().join(u' ').toStdString();
    EXPECT_EQ(usersOf(livePath()), (QStringList {QStringLiteral("en_wal"), QStringLiteral("vivo")}));
}

TEST_F(BackupRestoreTest, TheFifthWrongCodeLocksBeforeTheArchiveIsRead)
{
    auto backups = repository();
    // This file does not exist, yet the attempts with it count towards the lock, so the code is
    // judged before the archive is opened.
    const BackupEntry entry = BackupEntry::local(temp.filePath(QStringLiteral("no-existe.kvrb")));
    for (int i = 0; i < 5; ++i)
        EXPECT_THROW(backups->restoreBackup(entry, QStringLiteral("0000")), KorvelError);
    // The right code and a valid archive are refused on the sixth attempt, so neither of them can
    // be the reason and the lock must be.
    EXPECT_THROW(backups->restoreBackup(BackupEntry::local(validArchive), restoreCode),
                 RestoreCredentialLockedException);
    EXPECT_TRUE(live->isOpen());
}

} // namespace
