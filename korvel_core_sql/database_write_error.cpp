#include "korvel_core_sql/database_write_error.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sqlite3.h>

namespace korvel {

namespace {

constexpr qint64 Megabyte = 1024 * 1024;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

/** The cause an operating system error number gives, when it is one a person can put right. */
std::optional<DatabaseWriteError::Cause> causeOfSystemError(int systemErrno)
{
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        return DatabaseWriteError::Cause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return DatabaseWriteError::Cause::NoPermission;
    default:
        return std::nullopt;
    }
}

/**
 * The file itself, or the write-ahead log or its index beside it, when one of them is there and this
 * user may not write it (a run as another user leaves them so); otherwise nothing.
 */
std::optional<QString> unwritableFile(const QString& path)
{
    for (const QString& candidate :
         {path, QString(path + QStringLiteral("-wal")), QString(path + QStringLiteral("-shm"))}) {
        const QFileInfo info(candidate);
        if (info.exists() && !info.isWritable())
            return candidate;
    }
    return std::nullopt;
}

} // namespace

DatabaseWriteError::DatabaseWriteError(QString message, int code, Cause cause, QString filePath, qint64 neededFreeBytes)
    : SqlException(std::move(message), code)
    , _cause(cause)
    , _filePath(std::move(filePath))
    , _neededFreeBytes(neededFreeBytes)
{ }

std::optional<DatabaseWriteError::Cause> DatabaseWriteError::causeOf(const SqlException& error)
{
    const int code = error.code();
    switch (code & 0xff) {
    case SQLITE_FULL:
        return Cause::DiskFull;
    case SQLITE_PERM:
        return Cause::NoPermission;
    case SQLITE_READONLY:
        // A file moved or deleted while open is not a matter of permissions.
        if (code == SQLITE_READONLY_DBMOVED)
            return std::nullopt;
        return Cause::NoPermission;
    case SQLITE_CANTOPEN:
        // SQLite reports the error number of its last attempt, often "no such file" after a refused
        // creation; a path that names a folder is no matter of permissions either.
        if (code == SQLITE_CANTOPEN_ISDIR)
            return std::nullopt;
        return causeOfSystemError(error.systemErrno()).value_or(Cause::NoPermission);
    case SQLITE_IOERR:
        if (code == SQLITE_IOERR_NOMEM)
            return std::nullopt;
        return causeOfSystemError(error.systemErrno()).value_or(Cause::DiskFailure);
    default:
        return std::nullopt;
    }
}

std::optional<DatabaseWriteError> DatabaseWriteError::explain(const SqlException& error, const QString& path,
                                                              qint64 freeBytes)
{
    const std::optional<Cause> cause = causeOf(error);
    if (!cause)
        return std::nullopt;
    switch (*cause) {
    case Cause::NoPermission:
        return noPermission(path, error.code(), error.readOnlyFile());
    case Cause::DiskFull:
        return diskFull(path, QFileInfo(path).size(), freeBytes, error.code());
    case Cause::DiskFailure:
        return diskFailure(path, error.code());
    }
    return std::nullopt;
}

std::optional<DatabaseWriteError> DatabaseWriteError::explainCreation(int systemErrno, const QString& path,
                                                                      qint64 freeBytes)
{
    return explain(SqlException(QString(), SQLITE_CANTOPEN, systemErrno), path, freeBytes);
}

DatabaseWriteError DatabaseWriteError::noPermission(const QString& path, int code, const QString& readOnlyFile)
{
    const QString folder = QFileInfo(path).absolutePath();
    const std::optional<QString> file = unwritableFile(path);
    if (!file && QFileInfo::exists(folder) && !QFileInfo(folder).isWritable()) {
        return DatabaseWriteError(QStringLiteral("Korvel POS no puede escribir en la carpeta %1. Revisa que tu "
                                                 "usuario tenga permiso de escritura en ella.")
                                      .arg(native(folder)),
                                  code, Cause::NoPermission, path);
    }
    return DatabaseWriteError(QStringLiteral("Korvel POS no puede escribir en %1. Revisa que tu usuario tenga "
                                             "permiso de escritura en ese archivo y en su carpeta.")
                                  .arg(native(file.value_or(readOnlyFile.isEmpty() ? path : readOnlyFile))),
                              code, Cause::NoPermission, path);
}

DatabaseWriteError DatabaseWriteError::diskFull(const QString& path, qint64 fileBytes, qint64 freeBytes, int code)
{
    const qint64 freeMegabytes = std::max<qint64>(0, freeBytes) / Megabyte;
    // An upgrade writes its changes to a log beside the file before they reach it: about a third of the
    // file. Whatever the estimate, it did not fit in what is free now.
    qint64 neededMegabytes = std::max<qint64>(1, (fileBytes / 3 + Megabyte - 1) / Megabyte);
    if (neededMegabytes <= freeMegabytes)
        neededMegabytes += freeMegabytes;
    return DatabaseWriteError(
        QStringLiteral("No hay espacio suficiente para abrir tus datos (%1): se necesitan cerca de %2 MB libres y "
                       "hay %3 MB. Libera al menos %4 MB en el disco de %5.")
            .arg(native(path), QString::number(neededMegabytes), QString::number(freeMegabytes),
                 QString::number(neededMegabytes - freeMegabytes), native(QFileInfo(path).absolutePath())),
        code, Cause::DiskFull, path, neededMegabytes * Megabyte);
}

DatabaseWriteError DatabaseWriteError::diskFailure(const QString& path, int code)
{
    return DatabaseWriteError(QStringLiteral("Korvel POS no pudo leer o escribir %1: el disco dio un error. Revisa "
                                             "que el disco esté conectado y funcione bien.")
                                  .arg(native(path)),
                              code, Cause::DiskFailure, path);
}

} // namespace korvel
