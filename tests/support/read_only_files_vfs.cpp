/*
 * Registers a copy of SQLite's default file system whose opening turns read-write into read-only
 * for the listed files. setReadOnly() keeps the list and open() looks it up, both under one mutex
 * and by absolute path, so a relative and a full name of one file match. The list counts only at
 * the opening: a handle already open keeps its mode.
 */
#include "support/read_only_files_vfs.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <sqlite3.h>
#include <stdexcept>

namespace korvel::test {

struct ReadOnlyFilesVfs::Registration
{
    // Must stay the first member, since open() casts SQLite's pointer to it back to the
    // Registration.
    sqlite3_vfs vfs {};
    sqlite3_vfs* base = nullptr;
    QMutex mutex;
    QSet<QString> readOnly;

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* self = reinterpret_cast<Registration*>(vfs);
        bool refused = false;
        if (name != nullptr && (flags & SQLITE_OPEN_READWRITE) != 0) {
            const QMutexLocker lock(&self->mutex);
            refused = self->readOnly.contains(QFileInfo(QString::fromUtf8(name)).absoluteFilePath());
        }
        // What SQLite does itself when the system refuses to open a file for writing: it reads it only.
        if (refused)
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        // Runs after the lock is released. The default file system reports the changed mode in
        // outFlags, which tells SQLite the file is read-only.
        return self->base->xOpen(self->base, name, file, flags, outFlags);
    }
};

ReadOnlyFilesVfs::ReadOnlyFilesVfs()
    : _registration(std::make_unique<Registration>())
{
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr)
        throw std::runtime_error("no default SQLite file system");
    // Everything but the opening is the default file system's own, its private data included.
    _registration->base = base;
    _registration->vfs = *base;
    // The link belongs to SQLite's own list of file systems, so the copied value is dropped.
    _registration->vfs.pNext = nullptr;
    _registration->vfs.zName = "korvel-read-only-files";
    _registration->vfs.xOpen = &Registration::open;
    if (sqlite3_vfs_register(&_registration->vfs, 1) != SQLITE_OK)
        throw std::runtime_error("cannot register the read-only file system");
}

ReadOnlyFilesVfs::~ReadOnlyFilesVfs()
{
    sqlite3_vfs_unregister(&_registration->vfs);
}

void ReadOnlyFilesVfs::setReadOnly(const QString& path, bool readOnly)
{
    const QMutexLocker lock(&_registration->mutex);
    const QString file = QFileInfo(path).absoluteFilePath();
    if (readOnly)
        _registration->readOnly.insert(file);
    else
        _registration->readOnly.remove(file);
}

} // namespace korvel::test
