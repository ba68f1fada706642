/*
 * Derives 300 damaged archives from one valid archive and a three-entry twin, and hands them one
 * by one to checkRestore of a repository bound to a second, live database. The bytes of the live
 * folder are recorded once before the loop and compared after every mutant, so the test's own
 * writes to the live database have to come before that snapshot. A refusal is accepted only when
 * its text is in knownMessages, and the final count makes sure the damage was noticed at least
 * once.
 */
#include "backup_archive_builder.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/backup_repository.h"
#include "support/temp_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <random>

using namespace korvel;
using namespace korvel::test;

namespace {

// A file that cannot be opened reads as empty bytes, so a vanished file and an empty one look
// alike here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mutants share one path and differ in length, so the old content is cut off first. A failed
// ASSERT_TRUE leaves this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

/** Every refusal a restore check may give, and nothing else. */
const QStringList knownMessages = {
    QStringLiteral("El respaldo excede el tamaño permitido."),
    QStringLiteral("El respaldo está dañado o no es un archivo .kvrb."),
    QStringLiteral("El respaldo contiene archivos inesperados."),
    QStringLiteral("El respaldo no contiene korvel_pos.sqlite."),
    QStringLiteral("El respaldo no contiene manifest.kvn."),
    QStringLiteral("Formato de respaldo Korvel inválido."),
    QStringLiteral("El respaldo no declara su versión."),
    QStringLiteral("Este respaldo requiere una versión más nueva de Korvel POS."),
    QStringLiteral("El respaldo fue modificado o está dañado."),
    QStringLiteral("La base de datos está dañada."),
    QStringLiteral("La versión interna del respaldo no coincide con su manifiesto."),
};

/**
 * Seeded mutants of one valid archive, checked for restore against a live database: each passes or is
 * refused with a known message, and none touches the live files or leaves its extraction file.
 */
TEST(BackupArchiveFuzzTest, MutantsPassOrFailWithAKnownMessageAndTouchNothing)
{
    TempFolder temp;
    KorvelDatabase source([&] { return temp.filePath(QStringLiteral("origen/korvel_pos.sqlite")); });
    source.connection().execute(
        QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('respaldado', 'R', 'x', 'owner')"));
    const QString valid = BackupRepository(source, temp.filePath(QStringLiteral("origen"))).createBackup();
    const QByteArray database = readZipEntry(valid, "korvel_pos.sqlite");
    const QByteArray manifest = readZipEntry(valid, "manifest.kvn");
    // A third entry whose name differs in its last letter, to be patched into a duplicate or a rename.
    const QString withTwin = temp.filePath(QStringLiteral("gemelo.kvrb"));
    // libzip refuses to add a second entry under a name already present, so the twin gets a name
    // of equal length that is patched in the finished bytes.
    ASSERT_TRUE(writeZip(withTwin, {{QStringLiteral("korvel_pos.sqlite"), database},
                                    {QStringLiteral("manifest.kvn"), manifest},
                                    {QStringLiteral("korvel_pos.sqlitX"), database}},
                         true));
    const QByteArray validBytes = readFile(valid);
    const QByteArray twinBytes = readFile(withTwin);

    KorvelDatabase live([&] { return temp.filePath(QStringLiteral("vivo/korvel_pos.sqlite")); });
    live.connection().execute(QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('vivo', 'V', 'x', 'owner')"));
    // Setting the code and checking it must derive the same bytes; one SHA-256 over the code
    // followed by the salt does that.
    RestoreCredentialStore::Seams cheap;
    cheap.derive = [](const QString& code, const QByteArray& salt) {
        return QCryptographicHash::hash(QByteArray(code.toUtf8() + salt), QCryptographicHash::Sha256);
    };
    RestoreCredentialStore store(temp.filePath(QStringLiteral("Security")), {}, cheap);
    // A restore is refused while the initial code stands, with a message that is not in
    // knownMessages.
    store.change(RestoreCredentialStore::initialCode, QStringLiteral("2468"));
    BackupRepository backups(live, temp.filePath(QStringLiteral("Respaldos")), store);

    const QDir liveFolder(temp.filePath(QStringLiteral("vivo")));
    auto liveFiles = [&] {
        std::map<QString, QByteArray> files;
        for (const QString& name : liveFolder.entryList(QDir::Files | QDir::Hidden)) {
            // SQLite may change the shared-memory index even for a reader, so its bytes would
            // differ without any data being touched.
            if (!name.endsWith(QStringLiteral("-shm")))
                files[name] = readFile(liveFolder.filePath(name));
        }
        return files;
    };
    const auto before = liveFiles();

    // The seed fixes the draws, but the mutants also depend on the archive's bytes and on the
    // library's distribution, so a failing index may not repeat elsewhere.
    std::mt19937 random(20250304);
    // Both ends are included. An inverted range collapses to its start: pick(30, 10) gives 30.
    auto pick = [&random](qsizetype from, qsizetype to) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(from, std::max(from, to))(random));
    };
    const QString mutantPath = temp.filePath(QStringLiteral("mutante.kvrb"));
    int passed = 0;
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = validBytes;
        // The last directory header is the manifest's, so the bytes between manifestAt and this
        // offset also take in the database's directory header.
        const qsizetype directory = bytes.lastIndexOf("PK\x01\x02");
        const qsizetype manifestAt = bytes.indexOf("manifest.kvn");
        std::string kind;
        // The remainder gives each kind 50 of the 300 mutants; mutant 7, for example, has its
        // directory flipped.
        switch (i % 6) {
        case 0:
            kind = "truncated";
            bytes.truncate(pick(0, bytes.size() - 1));
            break;
        case 1:
            kind = "directory flipped";
            // Each flip toggles one bit: a draw of 3 gives the mask 0x08. Two flips can hit the
            // same bit and cancel out.
            for (int n = pick(1, 4); n > 0; --n)
                bytes[pick(bytes.indexOf("PK\x01\x02"), bytes.size() - 1)] ^= char(1 << pick(0, 7));
            break;
        case 2:
            kind = "database entry flipped";
            // A local zip header has 30 fixed bytes before the name, so flips start at the first
            // entry's name and reach into the manifest's local header.
            for (int n = pick(1, 4); n > 0; --n)
                bytes[pick(30, manifestAt - 1)] ^= char(1 << pick(0, 7));
            break;
        case 3:
            kind = "manifest entry flipped";
            for (int n = pick(1, 4); n > 0; --n)
                bytes[pick(manifestAt, directory - 1)] ^= char(1 << pick(0, 7));
            break;
        case 4:
            kind = "duplicated entry";
            bytes = twinBytes;
            // Both names have 17 bytes, so the recorded offsets and lengths still hold and only
            // the duplicate is wrong.
            bytes.replace("korvel_pos.sqlitX", "korvel_pos.sqlite");
            if (pick(0, 1) == 1)
                bytes[pick(0, bytes.size() - 1)] ^= char(1 << pick(0, 7));
            break;
        default:
            kind = "renamed entry";
            // Old and new name are drawn separately. Putting the 12-byte name in place of the
            // 17-byte one shifts what follows by 5 bytes per occurrence, while the recorded
            // offsets stay.
            bytes = pick(0, 1) == 1 ? validBytes : twinBytes;
            bytes.replace(pick(0, 1) == 1 ? QByteArray("manifest.kvn") : QByteArray("korvel_pos.sqlite"),
                          pick(0, 1) == 1 ? QByteArray("Manifest.kvn") : QByteArray("korvel_pos.sqlitE"));
            break;
        }
        writeFile(mutantPath, bytes);
        try {
            // An exception that is not a KorvelError passes the handler below and fails the test.
            backups.checkRestore(BackupEntry::local(mutantPath), QStringLiteral("2468"));
            ++passed;
        } catch (const KorvelError& error) {
            EXPECT_TRUE(knownMessages.contains(error.message()))
                << "mutant " << i << " (" << kind << "): " << error.message().toStdString();
        }
        // Stops at the first difference, since later mutants would be compared with files already
        // changed.
        ASSERT_EQ(liveFiles(), before) << "mutant " << i << " (" << kind << ")";
        ASSERT_TRUE(liveFolder.entryList({QStringLiteral(".korvel_restore_*")}, QDir::Files | QDir::Hidden).isEmpty())
            << "mutant " << i << " (" << kind << ")";
    }
    EXPECT_LT(passed, 300) << "the mutants were all harmless: the table tests nothing";
    EXPECT_TRUE(live.isOpen());
}

} // namespace
