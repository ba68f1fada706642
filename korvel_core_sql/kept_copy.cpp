#include "korvel_core_sql/kept_copy.h"

#include "korvel_core_sql/durable_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>

namespace korvel {

namespace {

/** A free name beside @p path for a copy of it made now: "<name>.conservado-<date>-<time>[-n].<suffix>". */
QString keptCopyPath(const QString& path)
{
    const QFileInfo file(path);
    const QString stem
        = file.dir().filePath(file.completeBaseName() + QStringLiteral(".conservado-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    QString candidate = stem + suffix;
    for (int n = 2; DurableFiles::exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return candidate;
}

KeptCopy::Missing missingFor(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return KeptCopy::Missing::Room;
    case EACCES:
    case EPERM:
    case EROFS:
        return KeptCopy::Missing::Permission;
    default:
        return KeptCopy::Missing::Other;
    }
}

/** The bytes a copy of what @p source reads takes. */
qint64 bytesOf(sqlite3* source)
{
    qint64 bytes = 1;
    for (const char* sql : {"PRAGMA page_count", "PRAGMA page_size"}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(source, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            bytes *= sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    return bytes;
}

/** Copies what @p source reads into the empty file @p copy; answers SQLite's code. */
int backUp(sqlite3* source, const QString& copy)
{
    sqlite3* target = nullptr;
    int code = sqlite3_open_v2(QFile::encodeName(copy).constData(), &target,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        code = backup == nullptr ? sqlite3_errcode(target) : sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        code = code == SQLITE_DONE ? finished : code;
    }
    const int closed = sqlite3_close(target);
    return code == SQLITE_OK ? closed : code;
}

} // namespace

qint64 KeptCopy::systemFreeBytes(const QString& folder)
{
    return QStorageInfo(folder).bytesAvailable();
}

KeptCopy::Made KeptCopy::make(sqlite3* source, const QString& path, FileOperations& operations,
                              const FreeBytes& freeBytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder))
        return {{}, Missing::Other};
    // Not begun on a disk that cannot hold it: a copy cut short by a full disk would only fill it.
    if (freeBytes && freeBytes(folder) < bytesOf(source))
        return {{}, Missing::Room};
    const QString copy = keptCopyPath(path);
    // Made first, empty, so it has the owner-only mode of the program's other copies of the data.
    const int fd = operations.open(QFile::encodeName(copy), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {{}, missingFor(errno)};
    operations.close(fd);
    const int code = backUp(source, copy);
    Missing missing = Missing::Nothing;
    if ((code & 0xff) == SQLITE_FULL)
        missing = Missing::Room;
    else if ((code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_CANTOPEN || (code & 0xff) == SQLITE_PERM)
        missing = Missing::Permission;
    else if (code != SQLITE_OK)
        missing = Missing::Other;
    if (missing == Missing::Nothing) {
        try {
            DurableFiles(operations).syncFolder(copy);
        } catch (const std::exception&) {
            missing = Missing::Other;
        }
    }
    if (missing != Missing::Nothing) {
        QFile::remove(copy);
        return {{}, missing};
    }
    return {copy, Missing::Nothing};
}

} // namespace korvel
