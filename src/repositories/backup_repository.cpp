#include "repositories/backup_repository.h"

#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sqlite3.h>
#include <zip.h>

namespace korvel {

namespace {

const QString damagedMessage = QStringLiteral("La base de datos está dañada.");

/** Removes the named files when it goes out of scope, whatever happened before. */
class TemporaryFiles
{
public:
    explicit TemporaryFiles(QStringList paths)
        : _paths(std::move(paths))
    { }
    ~TemporaryFiles()
    {
        for (const QString& path : _paths)
            QFile::remove(path);
    }
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

private:
    QStringList _paths;
};

/** Opens @p path read-only with a handle of its own, runs the quick check and answers its user_version. */
int assertSqliteFileIntegrity(const QString& path)
{
    sqlite3* handle = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        throw KorvelError(damagedMessage);
    }
    QStringList results;
    int version = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            results << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    if (results != QStringList {QStringLiteral("ok")})
        throw KorvelError(damagedMessage);
    return version;
}

/** Lower-case hexadecimal SHA-256 of a file, read in chunks. */
QString sha256File(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw StateError(QStringLiteral("No se calculó la huella SHA-256."));
    return QString::fromLatin1(hash.result().toHex());
}

void writeTextFile(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw KorvelError(QStringLiteral("No se pudo escribir ") + path + QStringLiteral(": ") + file.errorString());
}

QString zipMessage(zip_t* archive)
{
    return QStringLiteral("No se pudo escribir el respaldo: ") + QString::fromUtf8(zip_strerror(archive));
}

/** Writes the archive with the copy then the manifest; a failure discards the archive. */
void writeArchive(const QString& archivePath, const QString& databasePath, const QString& manifestPath)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const QString message = QString::fromUtf8(zip_error_strerror(&details));
        zip_error_fini(&details);
        throw KorvelError(QStringLiteral("No se pudo crear el respaldo: ") + message);
    }
    const std::pair<const char*, QString> entries[]
        = {{"korvel_pos.sqlite", databasePath}, {"manifest.kvn", manifestPath}};
    for (const auto& [entryName, source] : entries) {
        zip_source_t* file = zip_source_file(archive, source.toUtf8().constData(), 0, 0);
        if (!file || zip_file_add(archive, entryName, file, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            const QString message = zipMessage(archive);
            if (file)
                zip_source_free(file);
            zip_discard(archive);
            throw KorvelError(message);
        }
    }
    if (zip_close(archive) < 0) {
        const QString message = zipMessage(archive);
        zip_discard(archive);
        QFile::remove(archivePath);
        throw KorvelError(message);
    }
}

QString isoUtc(const QDateTime& stamp)
{
    const QDateTime utc = stamp.toUTC();
    // Qt keeps milliseconds only, so the microsecond digits are always zero and never written.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace

BackupRepository::BackupRepository(KorvelDatabase& database, QString backupsFolder)
    : _database(database)
    , _backupsFolder(std::move(backupsFolder))
{ }

QString BackupRepository::backupsDir() const
{
    const QString folder = !_backupsFolder.isEmpty()
        ? _backupsFolder
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Korvel POS Respaldos");
    if (!QDir().mkpath(folder))
        throw KorvelError(QStringLiteral("No se pudo crear la carpeta ") + folder);
    return folder;
}

QString BackupRepository::archiveName(const QDateTime& stamp)
{
    return QStringLiteral("korvel_pos_respaldo_") + stamp.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".kvrb");
}

QString BackupRepository::manifestJson(const QDateTime& stamp, const QString& sha256Hex, int schemaVersion)
{
    // Written by hand: the members keep this order.
    return QStringLiteral(R"({"format":"KVRB2","createdAt":"%1","databaseSha256":"%2","schemaVersion":%3})")
        .arg(isoUtc(stamp), sha256Hex)
        .arg(schemaVersion);
}

void BackupRepository::assertDatabaseIntegrity()
{
    const std::vector<std::vector<SqlValue>> rows = _database.connection().rows(QStringLiteral("PRAGMA quick_check"));
    if (rows.size() != 1 || rows.front().size() != 1 || rows.front().front().toText() != u"ok")
        throw KorvelError(damagedMessage);
}

QString BackupRepository::createBackup(const std::optional<QDateTime>& stamp)
{
    const QDateTime when = stamp.value_or(QDateTime::currentDateTime());
    const QString folder = backupsDir();
    const QString local = when.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString archivePath = folder + QLatin1Char('/') + archiveName(when);
    const QString copyPath = folder + QStringLiteral("/.") + local + QStringLiteral(".sqlite.tmp");
    const QString manifestPath = folder + QStringLiteral("/.") + local + QStringLiteral(".manifest.tmp");
    const TemporaryFiles temporaries({copyPath, manifestPath});

    assertDatabaseIntegrity();
    QFile::remove(copyPath); // VACUUM INTO refuses an existing file.
    _database.connection().execute(QStringLiteral("VACUUM INTO ?"), {copyPath});
    const int version = assertSqliteFileIntegrity(copyPath);
    writeTextFile(manifestPath, manifestJson(when, sha256File(copyPath), version));
    writeArchive(archivePath, copyPath, manifestPath);
    return archivePath;
}

void BackupRepository::createAutomaticBackupIfNeeded()
{
    static_cast<void>(_database);
}

} // namespace korvel
