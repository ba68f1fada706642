/*
 * Registers a SQLite file system that passes its calls on to the default one and keeps in memory
 * what has been synced of each database, write-ahead log and rollback journal.
 * Registration::open() wraps the real handle in a TrackedFile and ties it to a record found by
 * path. Writes and truncations then queue in that record, a sync folds them into its synced
 * content, and cutPower() writes out that content alone. Records outlive the handles and are
 * shared by the connections to one path. SQLite holds plain pointers into this object, so its
 * connections must be closed before it is destroyed.
 */
#include "support/power_cut_vfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace korvel::test {

struct PowerCutVfs::File
{
    /** A write (data at offset) or, with truncate set, a truncation to offset. */
    struct Change
    {
        bool truncate = false;
        sqlite3_int64 offset = 0;
        std::string data;
    };

    /** The content as of the last sync: what a power cut leaves. */
    std::string synced;
    std::vector<Change> unsynced;

    // Replays the queued changes in the order they were made, since a truncation and a write do
    // not commute. With 10 bytes synced, a truncation to 4 and then 3 bytes written at 6 leave 9
    // bytes: the first 4, two zero bytes and the new 3.
    void sync()
    {
        for (const Change& change : unsynced) {
            if (change.truncate) {
                synced.resize(size_t(change.offset));
                continue;
            }
            // A write beyond the end first grows the content with zero bytes, as a gap in a file
            // reads; replace() would throw on an offset past the end.
            const size_t end = size_t(change.offset) + change.data.size();
            if (synced.size() < end)
                synced.resize(end);
            synced.replace(size_t(change.offset), change.data.size(), change.data);
        }
        unsynced.clear();
    }
};

namespace {

// Shared by every instance, so only one may be registered at a time: SQLite leaves two file
// systems of the same name undefined.
constexpr const char* VfsName = "korvel-power-cut";

/** What SQLite holds for a file of ours: the real file follows it in the same allocation. */
struct TrackedFile
{
    // Must stay the first member: SQLite hands back a pointer to it, which tracked() casts to the
    // whole struct.
    sqlite3_file base;
    sqlite3_file* real;
    // Borrowed from the _files map of the PowerCutVfs, and valid only as long as its entry there.
    PowerCutVfs::File* record;
};

// The struct's size rounded up to a multiple of 8, to keep the real file aligned: 20 would give 27
// & ~7 = 24, and 24 stays 24.
constexpr int realOffset = int((sizeof(TrackedFile) + 7) & ~size_t(7));

sqlite3_vfs* realVfs(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

TrackedFile* tracked(sqlite3_file* file)
{
    return reinterpret_cast<TrackedFile*>(file);
}

sqlite3_file* real(sqlite3_file* file)
{
    return tracked(file)->real;
}

int fileClose(sqlite3_file* file)
{
    // What was not synced stays lost to a power cut, closed or not.
    const int code = real(file)->pMethods->xClose(real(file));
    // A null method table marks the handle as not open, so SQLite does not close it again.
    file->pMethods = nullptr;
    return code;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

// The real file is written first and the change queued only when that worked, so the record never
// holds a write SQLite was told had failed. The bytes are copied, because the buffer is SQLite's
// and only lent for the call.
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    const int code = real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
    if (code == SQLITE_OK)
        tracked(file)->record->unsynced.push_back(
            {false, offset, std::string(static_cast<const char*>(buffer), size_t(amount))});
    return code;
}

// Queued like a write: until the next sync, a power cut still leaves the longer content.
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    const int code = real(file)->pMethods->xTruncate(real(file), size);
    if (code == SQLITE_OK)
        tracked(file)->record->unsynced.push_back({true, size, {}});
    return code;
}

// Settles every change queued for this path, including those made through another connection,
// since they share one record. A failed sync settles nothing, and the changes stay queued.
int fileSync(sqlite3_file* file, int flags)
{
    const int code = real(file)->pMethods->xSync(real(file), flags);
    if (code == SQLITE_OK)
        tracked(file)->record->sync();
    return code;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

int fileLock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int fileUnlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int fileSectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int fileDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, memory);
}

int fileShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
}

void fileShmBarrier(sqlite3_file* file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, pointer);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, pointer);
}

// Version 3 announces the shared-memory and memory-mapping entries. Each function calls the same
// entry of the real file's table without looking at its version, so the default file system must
// provide them all.
const sqlite3_io_methods trackedMethods = {
    .iVersion = 3,
    .xClose = fileClose,
    .xRead = fileRead,
    .xWrite = fileWrite,
    .xTruncate = fileTruncate,
    .xSync = fileSync,
    .xFileSize = fileSize,
    .xLock = fileLock,
    .xUnlock = fileUnlock,
    .xCheckReservedLock = fileCheckReservedLock,
    .xFileControl = fileControl,
    .xSectorSize = fileSectorSize,
    .xDeviceCharacteristics = fileDeviceCharacteristics,
    .xShmMap = fileShmMap,
    .xShmLock = fileShmLock,
    .xShmBarrier = fileShmBarrier,
    .xShmUnmap = fileShmUnmap,
    .xFetch = fileFetch,
    .xUnfetch = fileUnfetch,
};

} // namespace

struct PowerCutVfs::Registration
{
    // Must stay the first member: SQLite passes its address to the functions below, and ownerOf()
    // casts it back to the Registration.
    sqlite3_vfs vfs {};
    PowerCutVfs* owner = nullptr;

    static PowerCutVfs& ownerOf(sqlite3_vfs* vfs) { return *reinterpret_cast<Registration*>(vfs)->owner; }

    // A file that is not tracked gets the real handle at the very start of the memory, with the
    // real method table, so its later calls do not come through the functions above. A tracked one
    // has the wrapper there and the real handle at realOffset.
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        sqlite3_vfs* base = realVfs(vfs);
        // Temporary files and the like are not kept across a power cut by anyone: passed through untracked.
        if (name == nullptr || (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) == 0)
            return base->xOpen(base, name, file, flags, outFlags);
        auto* wrapper = tracked(file);
        // SQLite closes a handle whose method table is set even when opening it failed, so this
        // stays null until the wrapper is complete.
        wrapper->base.pMethods = nullptr;
        wrapper->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset);
        const int code = base->xOpen(base, name, wrapper->real, flags, outFlags);
        if (code != SQLITE_OK)
            return code;
        // A path opened before finds its old record, with its unsynced changes still queued:
        // closing and reopening a file does not make them survive.
        std::shared_ptr<File>& record = ownerOf(vfs)._files[name];
        if (!record) {
            // Found on the disk before this model saw it: taken as synced.
            record = std::make_shared<File>();
            sqlite3_int64 size = 0;
            wrapper->real->pMethods->xFileSize(wrapper->real, &size);
            record->synced.resize(size_t(size));
            if (size > 0)
                wrapper->real->pMethods->xRead(wrapper->real, record->synced.data(), int(size), 0);
        }
        wrapper->record = record.get();
        wrapper->base.pMethods = &trackedMethods;
        return SQLITE_OK;
    }

    // A deletion survives the power cut at once, whatever syncFolder says. A file created later
    // under the same name starts a new record.
    static int remove(sqlite3_vfs* vfs, const char* name, int syncFolder)
    {
        sqlite3_vfs* base = realVfs(vfs);
        const int code = base->xDelete(base, name, syncFolder);
        if (code == SQLITE_OK)
            ownerOf(vfs)._files.erase(name);
        return code;
    }

    static int access(sqlite3_vfs* vfs, const char* name, int flags, int* out)
    {
        return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
    }
    // SQLite opens files by the name made here, with a suffix for the journal and the log, so this
    // is also what the records are keyed by.
    static int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
    {
        return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
    }
    static void* dlOpen(sqlite3_vfs* vfs, const char* name) { return realVfs(vfs)->xDlOpen(realVfs(vfs), name); }
    static void dlError(sqlite3_vfs* vfs, int size, char* out) { realVfs(vfs)->xDlError(realVfs(vfs), size, out); }
    static void (*dlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
    {
        return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
    }
    static void dlClose(sqlite3_vfs* vfs, void* handle) { realVfs(vfs)->xDlClose(realVfs(vfs), handle); }
    static int randomness(sqlite3_vfs* vfs, int size, char* out)
    {
        return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
    }
    static int sleep(sqlite3_vfs* vfs, int microseconds) { return realVfs(vfs)->xSleep(realVfs(vfs), microseconds); }
    static int currentTime(sqlite3_vfs* vfs, double* out) { return realVfs(vfs)->xCurrentTime(realVfs(vfs), out); }
    static int lastError(sqlite3_vfs* vfs, int size, char* out)
    {
        return realVfs(vfs)->xGetLastError(realVfs(vfs), size, out);
    }
    static int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
    {
        return realVfs(vfs)->xCurrentTimeInt64(realVfs(vfs), out);
    }
};

PowerCutVfs::PowerCutVfs()
    : _registration(std::make_unique<Registration>())
{
    // Looked up before registering: afterwards the default would be this file system itself, and
    // its calls would go round in a circle.
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr)
        throw std::runtime_error("no default SQLite file system");
    sqlite3_vfs& vfs = _registration->vfs;
    _registration->owner = this;
    // Version 2 takes in xCurrentTimeInt64 and ends before the system-call entries of version 3,
    // which are not filled in.
    vfs.iVersion = 2;
    // SQLite allocates this much for each handle: room for the wrapper and, behind it, the real
    // file. With an offset of 24 and a real handle of 120 bytes that is 144.
    vfs.szOsFile = realOffset + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = VfsName;
    vfs.pAppData = base;
    vfs.xOpen = &Registration::open;
    vfs.xDelete = &Registration::remove;
    vfs.xAccess = &Registration::access;
    vfs.xFullPathname = &Registration::fullPathname;
    vfs.xDlOpen = &Registration::dlOpen;
    vfs.xDlError = &Registration::dlError;
    vfs.xDlSym = &Registration::dlSym;
    vfs.xDlClose = &Registration::dlClose;
    vfs.xRandomness = &Registration::randomness;
    vfs.xSleep = &Registration::sleep;
    vfs.xCurrentTime = &Registration::currentTime;
    vfs.xGetLastError = &Registration::lastError;
    vfs.xCurrentTimeInt64 = &Registration::currentTimeInt64;
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK)
        throw std::runtime_error("cannot register the power-cut file system");
}

PowerCutVfs::~PowerCutVfs()
{
    sqlite3_vfs_unregister(&_registration->vfs);
}

// Changes neither the records nor the files in use, so it can be called at several points of one
// run. The folder must exist, or opening the copy fails and this throws. A new file that was never
// synced comes out empty.
void PowerCutVfs::cutPower(const QString& folder) const
{
    for (const auto& [path, record] : _files) {
        // Only the last part of the path is kept, so tracked files from different folders need
        // different names.
        QFile copy(QDir(folder).filePath(QFileInfo(QString::fromStdString(path)).fileName()));
        if (!copy.open(QIODevice::WriteOnly)
            || copy.write(record->synced.data(), qint64(record->synced.size())) != qint64(record->synced.size()))
            throw std::runtime_error("cannot write what the power cut left");
    }
}

} // namespace korvel::test
