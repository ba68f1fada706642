#include "repositories/backup_repository.h"

#include "database/korvel_database.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_core_sql/durable_files.h"
#include "korvel_core_sql/log_tie.h"
#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_crypto/crypto.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/preferences.h"
#include "repositories/backup_copy_connection.h"
#include "repositories/restore_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

namespace korvel {

namespace {

const QString damagedMessage = QStringLiteral("La base de datos está dañada.");
const QString tooLargeMessage = QStringLiteral("El respaldo excede el tamaño permitido.");
const QString alteredMessage = QStringLiteral("El respaldo fue modificado o está dañado.");
const QString unreadableMessage = QStringLiteral("El respaldo está dañado o no es un archivo .kvrb.");
const QString invalidFormatMessage = QStringLiteral("Formato de respaldo Korvel inválido.");
const QString newerMessage = QStringLiteral("Este respaldo requiere una versión más nueva de Korvel POS.");
const QString interruptedMessage
    = QStringLiteral("El respaldo se interrumpió porque Korvel POS se está cerrando; no se creó ningún respaldo.");
const char* const databaseEntry = "korvel_pos.sqlite";
const char* const manifestEntry = "manifest.kvn";
constexpr qint64 chunkSize = 1 << 20;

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

/** Closes a SQLite handle on every path out. */
struct SqliteHandle
{
    sqlite3* handle = nullptr;
    ~SqliteHandle() { sqlite3_close(handle); }

    QStringList column(const char* sql) const
    {
        QStringList values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return values;
    }
};

/** Stops a check running on a thread of its own once the read @p scope belongs to was stopped. */
int stopWhenStopped(void* scope)
{
    return static_cast<const ReadStop::Scope*>(scope)->isStopped() ? 1 : 0;
}

/**
 * Opens @p path read-only with a handle of its own, runs the quick check and answers its user_version.
 * An archive's database is opened defensively, without trusting its schema, and one holding triggers
 * or views (the application's schema has none) is refused as altered. @p readScope, when given, stops the
 * check once its read is stopped (it then fails).
 */
int assertSqliteFileIntegrity(const QString& path, bool fromArchive = false,
                              const ReadStop::Scope* readScope = nullptr)
{
    SqliteHandle db;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw KorvelError(damagedMessage);
    if (readScope != nullptr)
        sqlite3_progress_handler(db.handle, 1000, &stopWhenStopped, const_cast<ReadStop::Scope*>(readScope));
    if (fromArchive) {
        sqlite3_db_config(db.handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db.handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        const QStringList objects = db.column("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')");
        if (objects == QStringList {QStringLiteral("0")}) {
        } else if (objects.isEmpty()) {
            throw KorvelError(damagedMessage);
        } else {
            throw KorvelError(alteredMessage);
        }
    }
    if (db.column("PRAGMA quick_check") != QStringList {QStringLiteral("ok")})
        throw KorvelError(damagedMessage);
    const QStringList version = db.column("PRAGMA user_version");
    return version.size() == 1 ? version.front().toInt() : -1;
}

/**
 * One entry of an archive being written, handed to libzip as a source that calls back into this object,
 * which must outlive the archive. A failure of the entry's own making is kept and passed on once the
 * archive has been discarded, since no exception may cross libzip.
 */
class ArchiveEntrySource
{
public:
    virtual ~ArchiveEntrySource() { zip_error_fini(&_error); }
    ArchiveEntrySource(const ArchiveEntrySource&) = delete;
    ArchiveEntrySource& operator=(const ArchiveEntrySource&) = delete;

    zip_source_t* source(zip_t* archive) { return zip_source_function(archive, &ArchiveEntrySource::call, this); }
    void rethrowFailure() const
    {
        if (_failure)
            std::rethrow_exception(_failure);
    }

protected:
    ArchiveEntrySource() { zip_error_init(&_error); }
    /** Prepares a reading from the first byte; false when it cannot. */
    virtual bool open() = 0;
    /** Reads up to @p length bytes into @p data: how many, 0 at the end, -1 on an error. */
    virtual qint64 read(char* data, qint64 length) = 0;
    virtual void close() { }
    /** The entry's size in bytes, -1 when it is not known yet. */
    virtual qint64 size() = 0;
    /** Runs @p make; an exception it throws is kept for rethrowFailure() and reported as false. */
    template <typename Make> bool capture(Make make)
    {
        try {
            make();
            return true;
        } catch (...) {
            _failure = std::current_exception();
            return false;
        }
    }

private:
    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<ArchiveEntrySource*>(self)->handle(data, length, command);
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return open() ? 0 : failed(ZIP_ER_OPEN);
        case ZIP_SOURCE_READ: {
            const qint64 read = this->read(static_cast<char*>(data), qint64(std::min<zip_uint64_t>(length, chunkSize)));
            return read >= 0 ? read : failed(ZIP_ER_READ);
        }
        case ZIP_SOURCE_CLOSE:
            close();
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &_error);
            const qint64 bytes = stat ? size() : -1;
            if (bytes < 0)
                return failed(ZIP_ER_INCONS);
            zip_stat_init(stat);
            stat->size = zip_uint64_t(bytes);
            stat->mtime = std::time(nullptr);
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&_error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return failed(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t failed(int code)
    {
        if (zip_error_code_zip(&_error) == ZIP_ER_OK)
            zip_error_set(&_error, code, 0);
        return -1;
    }

    zip_error_t _error;
    std::exception_ptr _failure;
};

/**
 * A file as an archive entry whose bytes go through a SHA-256 as libzip reads them, so the file is read
 * once for both. The digest is there once libzip has read the file to its end.
 */
class HashedFileEntry : public ArchiveEntrySource
{
public:
    /** @p onRead hears the bytes read so far after each read. */
    explicit HashedFileEntry(const QString& path, std::function<void(qint64)> onRead = {})
        : _file(path)
        , _onRead(std::move(onRead))
    { }

    /** Lower-case hexadecimal SHA-256 of the whole file; throws when it was not read whole. */
    QString digest() const
    {
        if (!_digest)
            throw StateError(QStringLiteral("No se calculó la huella SHA-256."));
        return QString::fromLatin1(_digest->toHex());
    }

private:
    bool open() override
    {
        _hash.reset();
        _digest.reset();
        _read = 0;
        return _file.open(QIODevice::ReadOnly);
    }
    qint64 read(char* data, qint64 length) override
    {
        const qint64 read = _file.read(data, length);
        if (read > 0) {
            _hash.add(QByteArrayView(data, read));
            _read += read;
            // What it throws (a stopped read) ends the archive, kept until libzip has let go.
            if (_onRead && !capture([this] { _onRead(_read); }))
                return -1;
        } else if (read == 0 && !_digest) {
            _digest = _hash.result();
        }
        return read;
    }
    void close() override { _file.close(); }
    qint64 size() override { return QFileInfo(_file.fileName()).size(); }

    QFile _file;
    std::function<void(qint64)> _onRead;
    qint64 _read = 0;
    crypto::Sha256Stream _hash;
    std::optional<QByteArray> _digest;
};

/**
 * Passes a step's progress on when it has moved by at least a fraction of the whole, so a sink on
 * another thread gets a few hundred calls for a file of any size.
 */
class ProgressThrottle
{
public:
    ProgressThrottle(const BackupProgressSink& sink, BackupProgress start)
        : _sink(sink)
        , _progress(start)
        , _stride(std::max<qint64>(chunkSize, start.totalBytes / 200))
    {
        if (_sink)
            _sink(_progress);
    }

    void bytes(qint64 done)
    {
        if (!_sink || done - _progress.doneBytes < _stride)
            return;
        _progress.doneBytes = std::min(done, _progress.totalBytes);
        _sink(_progress);
    }

private:
    const BackupProgressSink& _sink;
    BackupProgress _progress;
    qint64 _stride;
};

/** Runs a callback every few thousand SQLite steps of a connection while it lives. */
class StepWatch
{
public:
    StepWatch(sqlite3* db, std::function<void()> onSteps)
        : _db(db)
        , _onSteps(std::move(onSteps))
    {
        if (_onSteps)
            sqlite3_progress_handler(_db, 20'000, &StepWatch::call, this);
    }
    ~StepWatch()
    {
        if (_onSteps)
            sqlite3_progress_handler(_db, 0, nullptr, nullptr);
    }
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

private:
    static int call(void* self)
    {
        static_cast<StepWatch*>(self)->_onSteps();
        // In place of the connection's own handler while it lives: a stopped read stops here too.
        return ReadStop::Scope::stopped() ? 1 : 0;
    }

    sqlite3* _db;
    std::function<void()> _onSteps;
};

/**
 * An entry whose bytes are made only when libzip comes to it, after the entries before it have been
 * read: the manifest, which carries the digest of the database entry.
 */
class LateEntry : public ArchiveEntrySource
{
public:
    explicit LateEntry(std::function<QByteArray()> make)
        : _make(std::move(make))
    { }

private:
    bool open() override
    {
        _offset = 0;
        return size() >= 0;
    }
    qint64 read(char* data, qint64 length) override
    {
        const qint64 count = std::min(length, qint64(_bytes->size()) - _offset);
        std::copy_n(_bytes->constData() + _offset, count, data);
        _offset += count;
        return count;
    }
    qint64 size() override
    {
        if (!_bytes && !capture([this] { _bytes = _make(); }))
            return -1;
        return _bytes->size();
    }

    std::function<QByteArray()> _make;
    std::optional<QByteArray> _bytes;
    qint64 _offset = 0;
};

/**
 * What a person reads when libzip could not write the archive in @p folder (its error @p error): the
 * cause in Spanish, the disk's folder named, instead of libzip's English.
 */
QString zipMessage(const QString& action, const zip_error_t* error, const QString& folder)
{
    const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    const QString shown = QStringLiteral("«") + QDir::toNativeSeparators(folder) + QStringLiteral("»");
    QString cause;
    switch (system) {
    case ENOSPC:
    case EDQUOT:
        cause = QStringLiteral("no queda espacio en el disco de %1. Libera espacio y vuelve a intentarlo.");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        cause = QStringLiteral("no hay permiso para escribir en la carpeta %1.");
        break;
    default:
        cause = QStringLiteral("falló la escritura en la carpeta %1. Revisa que el disco funcione y vuelve a "
                               "intentarlo.");
        break;
    }
    return action + QStringLiteral(": ") + cause.arg(shown);
}

QString zipMessage(zip_t* archive, const QString& folder)
{
    return zipMessage(QStringLiteral("No se pudo escribir el respaldo"), zip_get_error(archive), folder);
}

/** Marks an entry as a Unix file of mode 0600, which unzip gives the copy it makes of the database. */
bool keepPrivateWhenUnpacked(zip_t* archive, zip_uint64_t index)
{
    return zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0600) << 16) == 0;
}

/** Writes the archive with the entries in their order; a failure discards the archive. */
void writeArchive(DurableFiles& files, const QString& archivePath,
                  std::initializer_list<std::pair<const char*, ArchiveEntrySource*>> entries)
{
    // libzip keeps the mode of the file it replaces: created private first, the archive stays private.
    files.create(archivePath);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const QString folder = QFileInfo(archivePath).absolutePath();
    if (!archive) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const QString message = zipMessage(QStringLiteral("No se pudo crear el respaldo"), &details, folder);
        zip_error_fini(&details);
        throw KorvelError(message);
    }
    for (const auto& [entryName, source] : entries) {
        zip_source_t* file = source->source(archive);
        const zip_int64_t index
            = file ? zip_file_add(archive, entryName, file, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        // The fastest deflate level: a backup at closing time must not keep the shop waiting, and the
        // database's pages shrink almost as well as at the default level.
        if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0
            || !keepPrivateWhenUnpacked(archive, zip_uint64_t(index))) {
            const QString message = zipMessage(archive, folder);
            if (file && index < 0)
                zip_source_free(file);
            zip_discard(archive);
            throw KorvelError(message);
        }
    }
    if (zip_close(archive) < 0) {
        const QString message = zipMessage(archive, folder);
        zip_discard(archive);
        for (const auto& entry : entries)
            entry.second->rethrowFailure();
        throw KorvelError(message);
    }
    ::chmod(QFile::encodeName(archivePath).constData(), 0600);
}

QString isoUtc(const QDateTime& stamp)
{
    const QDateTime utc = stamp.toUTC();
    // Qt keeps milliseconds only, so the microsecond digits are always zero and never written.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

/** A zip archive opened for reading, closed on every path out. */
class ArchiveReader
{
public:
    explicit ArchiveReader(const QString& path)
    {
        int error = 0;
        _archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!_archive)
            throw KorvelError(unreadableMessage);
    }
    ~ArchiveReader() { zip_discard(_archive); }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    struct Entry
    {
        zip_uint64_t index = 0;
        zip_uint64_t declaredSize = 0;
    };

    /** The file entries (folders left out) in their stored order, with their names. */
    std::vector<std::pair<QByteArray, Entry>> fileEntries() const
    {
        std::vector<std::pair<QByteArray, Entry>> entries;
        const zip_int64_t count = zip_get_num_entries(_archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(_archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
                throw KorvelError(unreadableMessage);
            const QByteArray name(stat.name);
            if (name.endsWith('/'))
                continue;
            entries.push_back({name, {zip_uint64_t(i), (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0}});
        }
        return entries;
    }

    /**
     * Feeds the entry's bytes to @p sink chunk by chunk, stopping with tooLargeMessage once more than
     * @p limit bytes came out whatever the entry declared. A read error or a bad CRC is unreadableMessage.
     */
    template <typename Sink> void read(const Entry& entry, qint64 limit, Sink sink)
    {
        zip_file_t* file = zip_fopen_index(_archive, entry.index, 0);
        if (!file)
            throw KorvelError(unreadableMessage);
        QByteArray buffer(chunkSize, Qt::Uninitialized);
        qint64 total = 0;
        try {
            for (;;) {
                const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
                if (got < 0)
                    throw KorvelError(unreadableMessage);
                if (got == 0)
                    break;
                total += got;
                if (total > limit)
                    throw KorvelError(tooLargeMessage);
                sink(QByteArrayView(buffer.constData(), qsizetype(got)));
            }
        } catch (...) {
            zip_fclose(file);
            throw;
        }
        if (zip_fclose(file) != 0)
            throw KorvelError(unreadableMessage);
    }

private:
    zip_t* _archive = nullptr;
};

/** The manifest's members that the restore uses. */
struct Manifest
{
    QJsonObject object;
    std::optional<int> schemaVersion;
};

Manifest parseManifest(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw KorvelError(invalidFormatMessage);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw KorvelError(invalidFormatMessage);
    Manifest manifest {document.object(), std::nullopt};
    const QString format = manifest.object.value(QStringLiteral("format")).toString();
    if (format != QStringLiteral("KVRB2") && format != QStringLiteral("KVRB1"))
        throw KorvelError(invalidFormatMessage);
    const QJsonValue version = manifest.object.value(QStringLiteral("schemaVersion"));
    const double number = version.toDouble();
    const bool isInteger = version.isDouble() && number == double(qint64(number)) && std::abs(number) < 1e15;
    // JSON has one number type: 44.0 reads as 44, while "44" stays a text.
    if (isInteger)
        manifest.schemaVersion = int(std::clamp<double>(number, -1, 1 << 30));
    else if (format == QStringLiteral("KVRB2"))
        throw KorvelError(QStringLiteral("El respaldo no declara su versión."));
    return manifest;
}

} // namespace

BackupEntry BackupEntry::local(const QString& path)
{
    const QFileInfo info(path);
    return {info.fileName(), info.size(), info.lastModified(), info.absoluteFilePath()};
}

RestoreCandidate::~RestoreCandidate()
{
    if (!_path.isEmpty())
        QFile::remove(_path);
}

BackupRepository::BackupRepository(KorvelDatabase& database, QString backupsFolder, RestoreCredentialStore store)
    : _database(database)
    , _backupsFolder(std::move(backupsFolder))
    , _store(std::move(store))
{ }

QString BackupRepository::backupsDir() const
{
    const QString folder = !_backupsFolder.isEmpty() ? _backupsFolder : defaultBackupsFolder();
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

void BackupRepository::assertDatabaseIntegrity(SqlConnection& connection)
{
    const std::vector<std::vector<SqlValue>> rows = connection.rows(QStringLiteral("PRAGMA quick_check"));
    if (rows.size() != 1 || rows.front().size() != 1 || rows.front().front().toText() != u"ok")
        throw KorvelError(damagedMessage);
}

// An interrupted backup (the program is ending) says so: its temporaries are gone, and no archive was made.
QString BackupRepository::createBackup(const std::optional<QDateTime>& stamp, const BackupProgressSink& progress)
try {
    const QDateTime when = stamp.value_or(QDateTime::currentDateTime());
    const QString folder = backupsDir();
    const QString local = when.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString archivePath = folder + QLatin1Char('/') + archiveName(when);
    // The archive is written under a name the listing ignores and renamed once whole, so a failure
    // leaves nothing and an archive of the same second is replaced only by a complete one.
    const QString partialPath = folder + QStringLiteral("/.") + archiveName(when) + QStringLiteral(".part");
    const QString copyPath = folder + QStringLiteral("/.") + local + QStringLiteral(".sqlite.tmp");
    const TemporaryFiles temporaries({copyPath, partialPath});
    DurableFiles files(*_fileOperations);

    SqlConnection& live = _database.connection();
    const qint64 total = live.scalar(QStringLiteral("PRAGMA page_count"))->toInteger()
        * live.scalar(QStringLiteral("PRAGMA page_size"))->toInteger();
    if (progress)
        progress({BackupProgress::Step::Checking, 0, total});
    {
        BackupCopyConnection reader(live.path(), total);
        assertDatabaseIntegrity(reader.connection());
        files.create(copyPath); // VACUUM INTO writes into an empty file and keeps its mode.
        copyDatabase(reader.connection(), copyPath, {BackupProgress::Step::Copying, 0, total}, progress);
    }
    // The copy is checked on a second core while the archive is written from it (both only read the
    // file), and hashed as it goes into the archive. The manifest comes last and waits for both: a copy
    // that fails its check discards the archive. The check ends before the copy is removed.
    std::future<int> version = std::async(std::launch::async, [copyPath, scope = ReadStop::Scope::current()] {
        return assertSqliteFileIntegrity(copyPath, false, scope);
    });
    ProgressThrottle compressing(progress, {BackupProgress::Step::Compressing, 0, QFileInfo(copyPath).size()});
    HashedFileEntry database(copyPath, [&compressing](qint64 read) {
        if (ReadStop::Scope::stopped())
            throw KorvelError(interruptedMessage);
        compressing.bytes(read);
    });
    LateEntry manifest([&] { return manifestJson(when, database.digest(), version.get()).toUtf8(); });
    writeArchive(files, partialPath, {{databaseEntry, &database}, {manifestEntry, &manifest}});
    // "Respaldo creado" must still hold after a power cut: the archive is on the disk before it takes
    // its name, and the name is on the disk before the call returns.
    try {
        files.moveIntoPlace(partialPath, archivePath);
    } catch (const KorvelError&) {
        throw KorvelError(QStringLiteral("No se pudo guardar el respaldo ") + archivePath);
    }
    return archivePath;
} catch (const KorvelError&) {
    if (ReadStop::Scope::stopped())
        throw KorvelError(interruptedMessage);
    throw;
}

void BackupRepository::copyDatabase(SqlConnection& connection, const QString& copyPath, const BackupProgress& start,
                                    const BackupProgressSink& progress)
{
    ProgressThrottle copying(progress, start);
    // The copy's size on the disk is how far VACUUM INTO has got: a stat now and then, between steps.
    const StepWatch watch(
        connection.handle(),
        progress ? std::function<void()>([&copying, &copyPath] { copying.bytes(QFileInfo(copyPath).size()); })
                 : std::function<void()>());
    connection.execute(QStringLiteral("VACUUM INTO ?"), {copyPath});
    // The copy lays the pages out anew: put back after a crash, no log of the live file may replay onto it.
    LogTie::forgetCopiedFrom(*SqlConnection::open(copyPath));
}

QList<BackupEntry> BackupRepository::listBackups() const
{
    const QString folder = !_backupsFolder.isEmpty() ? _backupsFolder : defaultBackupsFolder();
    QList<BackupEntry> entries;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath().toLower().endsWith(QStringLiteral(".kvrb")))
            entries << BackupEntry::local(file.absoluteFilePath());
    }
    return entries;
}

QString BackupRepository::databasePath()
{
    for (const std::vector<SqlValue>& row : _database.connection().rows(QStringLiteral("PRAGMA database_list"))) {
        if (row.size() >= 3 && row[1].toText() == u"main")
            return row[2].toText();
    }
    throw StateError(QStringLiteral("No se encontró el archivo de la base de datos."));
}

std::unique_ptr<RestoreCandidate> BackupRepository::checkRestore(const BackupEntry& entry, const QString& code)
{
    DatabaseFileGuard::check(entry.path);
    // The initial code is printed in the screen's warning: it only serves the owner's first change.
    if (_store.mustChange())
        throw StateError(QStringLiteral("El Dueño debe cambiar la clave temporal de restauración antes de restaurar."));
    if (!_store.verify(code))
        throw KorvelError(QStringLiteral("La clave de restauración no coincide."));
    if (QFileInfo(entry.path).size() > maxArchiveBytes)
        throw KorvelError(tooLargeMessage);

    ArchiveReader archive(entry.path);
    const auto files = archive.fileEntries();
    if (files.size() > size_t(maxFileEntries))
        throw KorvelError(QStringLiteral("El respaldo contiene archivos inesperados."));
    auto find = [&files](const char* name) {
        const auto found
            = std::find_if(files.begin(), files.end(), [name](const auto& file) { return file.first == name; });
        if (found == files.end())
            throw KorvelError(QStringLiteral("El respaldo no contiene ") + QString::fromUtf8(name) + QLatin1Char('.'));
        return found->second;
    };
    const ArchiveReader::Entry database = find(databaseEntry);
    const ArchiveReader::Entry manifestFile = find(manifestEntry);
    if (database.declaredSize > zip_uint64_t(maxDatabaseBytes)
        || manifestFile.declaredSize > zip_uint64_t(maxManifestBytes))
        throw KorvelError(tooLargeMessage);

    QByteArray manifestBytes;
    archive.read(manifestFile, maxManifestBytes, [&manifestBytes](QByteArrayView chunk) { manifestBytes += chunk; });
    const Manifest manifest = parseManifest(manifestBytes);
    if (manifest.schemaVersion && *manifest.schemaVersion > _database.schemaVersion())
        throw KorvelError(newerMessage);

    const QString live = databasePath();
    auto candidate = std::make_unique<RestoreCandidate>(
        QFileInfo(live).absolutePath() + QStringLiteral("/.korvel_restore_")
        + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QStringLiteral(".sqlite"));
    DurableFiles::Output output
        = DurableFiles(*_fileOperations).create(candidate->path(), DurableFiles::Creation::Exclusive);
    crypto::Sha256Stream hash;
    archive.read(database, maxDatabaseBytes, [&](QByteArrayView chunk) {
        hash.add(chunk);
        output.write(chunk);
    });
    output.finish();
    const QJsonValue declared = manifest.object.value(QStringLiteral("databaseSha256"));
    const std::optional<QByteArray> digest = hash.result();
    if (!digest || !declared.isString() || declared.toString() != QString::fromLatin1(digest->toHex()))
        throw KorvelError(alteredMessage);

    const int version = assertSqliteFileIntegrity(candidate->path(), true);
    if (version > _database.schemaVersion())
        throw KorvelError(newerMessage);
    if (manifest.schemaVersion && *manifest.schemaVersion != version)
        throw KorvelError(QStringLiteral("La versión interna del respaldo no coincide con su manifiesto."));
    return candidate;
}

void BackupRepository::swapIn(RestoreCandidate& candidate)
{
    const QString live = databasePath();
    // Everything in the write-ahead log goes into the file first; a log that remains travels with it.
    try {
        _database.connection().rows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const KorvelError&) { }
    _database.close();
    RestoreSwap(live, *_fileOperations).run(candidate.path(), [this](const QString& path) {
        if (_restoredFileCheck)
            _restoredFileCheck(path);
        else
            assertSqliteFileIntegrity(path);
    });
}

QString BackupRepository::recoverInterruptedRestore(const QString& livePath)
{
    return RestoreSwap::recover(livePath, [](const QString& path) { assertSqliteFileIntegrity(path); });
}

QString BackupRepository::defaultBackupsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Korvel POS Respaldos");
}

void BackupRepository::restoreBackup(const BackupEntry& entry, const QString& code)
{
    const std::unique_ptr<RestoreCandidate> candidate = checkRestore(entry, code);
    swapIn(*candidate);
}

void BackupRepository::changeRestoreCredential(const QString& currentCode, const QString& newCode)
{
    _store.change(currentCode, newCode);
}

bool BackupRepository::restoreCredentialMustChange()
{
    return _store.mustChange();
}

bool BackupRepository::isAutoBackupEnabled(const Preferences& preferences)
{
    return preferences.boolValue(PreferenceKey::AutoBackupEnabled);
}

void BackupRepository::setAutoBackupEnabled(Preferences& preferences, bool enabled)
{
    preferences.setBool(PreferenceKey::AutoBackupEnabled, enabled);
}

std::optional<QDateTime> BackupRepository::lastAutoBackupAt(const Preferences& preferences)
{
    if (!preferences.contains(PreferenceKey::LastAutoBackupDate))
        return std::nullopt;
    const QString text = preferences.stringValue(PreferenceKey::LastAutoBackupDate).trimmed();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

void BackupRepository::storeAutoBackupDate(Preferences& preferences, const QDateTime& at)
{
    preferences.setString(PreferenceKey::LastAutoBackupDate, dateOnly(at));
}

QString BackupRepository::dateOnly(const QDateTime& at)
{
    return at.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> BackupRepository::createAutomaticBackupIfNeeded(bool enabled,
                                                                       const std::optional<QDateTime>& lastAutoBackupAt,
                                                                       const QDateTime& now)
{
    if (!enabled)
        return std::nullopt;
    if (lastAutoBackupAt && dateOnly(*lastAutoBackupAt) == dateOnly(now))
        return std::nullopt;
    return createBackup(now);
}

} // namespace korvel
