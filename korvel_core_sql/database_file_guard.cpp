/*
 * Keeps a process-wide list of the databases now open and refuses paths that would reach one of
 * them or its side files. Openings and closings must be reported in pairs, with the same path. A
 * check looks at the name first and then compares device and inode with the list, so another name
 * for the same file is caught as well.
 */
#include "korvel_core_sql/database_file_guard.h"

#include "korvel_errors/korvel_error.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace korvel {

namespace {

// Held for every read and change of the list below, as connections may open and close on different
// threads.
std::mutex openDatabasesMutex;
/** One entry per opening: the same file may be open through several connections. */
QStringList openDatabases;

const char16_t* const sideSuffixes[] = {u"-wal", u"-shm", u"-journal"};

/** The device and inode @p path leads to (through symbolic links), or nothing when there is no file. */
std::optional<std::pair<dev_t, ino_t>> identityOf(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::pair(status.st_dev, status.st_ino);
}

bool isOpenDatabaseFile(const QString& path)
{
    // A path with no file behind it cannot be an open database, so a new export target is judged
    // by its name alone.
    const auto identity = identityOf(path);
    if (!identity)
        return false;
    std::lock_guard lock(openDatabasesMutex);
    for (const QString& database : std::as_const(openDatabases)) {
        if (identityOf(database) == identity)
            return true;
        for (const char16_t* suffix : sideSuffixes) {
            // A side file that does not exist yields no identity, which never equals the one found
            // above.
            if (identityOf(database + QStringView(suffix)) == identity)
                return true;
        }
    }
    return false;
}

// Used both when recording and when forgetting, so that the two strings match.
QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QString DatabaseFileGuard::refusalMessage()
{
    return QStringLiteral("Ese archivo es la base de datos de Korvel POS. Elige otro archivo.");
}

void DatabaseFileGuard::databaseOpened(const QString& path)
{
    std::lock_guard lock(openDatabasesMutex);
    openDatabases.append(absolute(path));
}

void DatabaseFileGuard::databaseClosed(const QString& path)
{
    std::lock_guard lock(openDatabasesMutex);
    // Removes a single entry: a file opened twice stays guarded until its second closing.
    openDatabases.removeOne(absolute(path));
}

bool DatabaseFileGuard::refuses(const QString& path)
{
    if (path.isEmpty())
        return false;
    return isDatabaseFileName(QFileInfo(path).fileName()) || isOpenDatabaseFile(path);
}

void DatabaseFileGuard::check(const QString& path)
{
    if (refuses(path))
        throw ArgumentError(refusalMessage());
}

bool DatabaseFileGuard::isDatabaseFileName(const QString& fileName)
{
    // Letter case is ignored, so "Tienda.SQLITE" is refused even when no such file exists.
    for (const char16_t* suffix : {u".sqlite", u".korvel_pre_restore", u".korvel_restore_swap"}) {
        if (fileName.endsWith(QStringView(suffix), Qt::CaseInsensitive))
            return true;
    }
    return isDatabaseSideFileName(fileName);
}

bool DatabaseFileGuard::isDatabaseSideFileName(const QString& fileName)
{
    for (const char16_t* suffix : {u".sqlite-wal", u".sqlite-shm", u".sqlite-journal"}) {
        if (fileName.endsWith(QStringView(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace korvel
