/*
 * Puts a thin layer between SQLite and the system's own file system, so that a guard is asked
 * before a batch of writes to a main database file and told after it. Calls are passed on to the
 * inner file; writes, cuts and size hints are also counted per open file. A count above zero means
 * a batch is open, and it ends when full, at a sync or cut, or when a checkpoint is done. A
 * connection has to be opened with the name from name() first, and guard() then sets the guard on
 * it.
 */
#include "korvel_core_sql/own_writes_vfs.h"

#include <algorithm>
#include <mutex>
#include <sqlite3.h>

namespace korvel {

namespace {

/** Asked of a file through sqlite3_file_control(): sets its guard. Far from SQLite's own codes. */
constexpr int SetGuardOp = 0x4b560001;

/** Room kept for the system file system's own file, whatever it is when a file is opened. */
constexpr int InnerFileBytes = 1024;

// SQLite sees only the base, which must stay the first member for the casts to hold. The inner
// file lies right behind this struct in the same memory, and the guard is borrowed, not owned.
struct GuardedFile
{
    sqlite3_file base;
    sqlite3_file* inner;
    const OwnWritesVfs::Guard* guard;
    int batchWrites;
    bool databaseFile;
};

sqlite3_file* innerOf(sqlite3_file* file)
{
    return reinterpret_cast<GuardedFile*>(file)->inner;
}

/** The batch written so far is told to the guard: the file is synced or cut, or the batch is full. */
void endBatch(GuardedFile& file)
{
    // A sync with nothing written since the last batch tells the guard nothing. Files other than
    // the main database are not counted, so they stop here as well.
    if (file.batchWrites == 0 || file.guard == nullptr)
        return;
    file.batchWrites = 0;
    file.guard->batchWritten();
}

// The guard is asked only before the first write of a batch; later ones pass on the count. A
// refusal leaves the count at zero, so the next attempt asks again.
bool batchMayBegin(GuardedFile& file)
{
    return file.guard == nullptr || file.batchWrites > 0 || file.guard->batchMayBegin();
}

int close(sqlite3_file* file)
{
    sqlite3_file* inner = innerOf(file);
    // The inner file has no methods when its open failed early, and then there is nothing to
    // close.
    const int code = inner->pMethods != nullptr ? inner->pMethods->xClose(inner) : SQLITE_OK;
    file->pMethods = nullptr;
    return code;
}

int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return innerOf(file)->pMethods->xRead(innerOf(file), buffer, amount, offset);
}

int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    auto& guarded = *reinterpret_cast<GuardedFile*>(file);
    // Refused before the inner file is touched: SQLite gets a write error and the page does not
    // reach the file.
    if (guarded.databaseFile && !batchMayBegin(guarded))
        return SQLITE_IOERR_WRITE;
    const int code = guarded.inner->pMethods->xWrite(guarded.inner, buffer, amount, offset);
    // Counted even when the write failed, since part of it may have reached the file. The write
    // that brings the count to BatchPages closes the batch.
    if (guarded.databaseFile && guarded.guard != nullptr && ++guarded.batchWrites >= OwnWritesVfs::BatchPages)
        endBatch(guarded);
    return code;
}

int truncate(sqlite3_file* file, sqlite3_int64 size)
{
    auto& guarded = *reinterpret_cast<GuardedFile*>(file);
    if (guarded.databaseFile && !batchMayBegin(guarded))
        return SQLITE_IOERR_TRUNCATE;
    // Counted before the cut, so that endBatch() below reports it even when the cut is the batch's
    // only change.
    if (guarded.databaseFile && guarded.guard != nullptr)
        ++guarded.batchWrites;
    const int code = guarded.inner->pMethods->xTruncate(guarded.inner, size);
    endBatch(guarded);
    return code;
}

int sync(sqlite3_file* file, int flags)
{
    auto& guarded = *reinterpret_cast<GuardedFile*>(file);
    const int code = guarded.inner->pMethods->xSync(guarded.inner, flags);
    // Told after the sync, whatever its result, so the guard hears of the batch once the system
    // was asked to store it.
    endBatch(guarded);
    return code;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return innerOf(file)->pMethods->xFileSize(innerOf(file), size);
}

int lock(sqlite3_file* file, int level)
{
    return innerOf(file)->pMethods->xLock(innerOf(file), level);
}

int unlock(sqlite3_file* file, int level)
{
    return innerOf(file)->pMethods->xUnlock(innerOf(file), level);
}

int checkReservedLock(sqlite3_file* file, int* reserved)
{
    return innerOf(file)->pMethods->xCheckReservedLock(innerOf(file), reserved);
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    // Answered here and not passed on, as the system's file does not know this code. A null
    // argument takes the guard off, and a batch still open is dropped without being told.
    if (op == SetGuardOp) {
        auto& guarded = *reinterpret_cast<GuardedFile*>(file);
        guarded.guard = static_cast<const OwnWritesVfs::Guard*>(argument);
        guarded.batchWrites = 0;
        return SQLITE_OK;
    }
    // A copy's pages are written between these two: whatever it wrote is a batch once it is done, even when
    // it stops short of the log's end (a read holds it back) and SQLite neither syncs nor cuts the file.
    if (op == SQLITE_FCNTL_CKPT_DONE)
        endBatch(*reinterpret_cast<GuardedFile*>(file));
    // With a memory map, a hint of the size the copy will reach grows the file at once: a write like any.
    if (op == SQLITE_FCNTL_SIZE_HINT) {
        auto& guarded = *reinterpret_cast<GuardedFile*>(file);
        if (guarded.databaseFile && !batchMayBegin(guarded))
            return SQLITE_IOERR_TRUNCATE;
        // The batch stays open after the hint: the page writes that follow join it without asking
        // again, and the hint uses up one of its BatchPages.
        if (guarded.databaseFile && guarded.guard != nullptr)
            ++guarded.batchWrites;
    }
    return innerOf(file)->pMethods->xFileControl(innerOf(file), op, argument);
}

int sectorSize(sqlite3_file* file)
{
    return innerOf(file)->pMethods->xSectorSize(innerOf(file));
}

int deviceCharacteristics(sqlite3_file* file)
{
    return innerOf(file)->pMethods->xDeviceCharacteristics(innerOf(file));
}

int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return innerOf(file)->pMethods->xShmMap(innerOf(file), region, size, extend, memory);
}

int shmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return innerOf(file)->pMethods->xShmLock(innerOf(file), offset, count, flags);
}

void shmBarrier(sqlite3_file* file)
{
    innerOf(file)->pMethods->xShmBarrier(innerOf(file));
}

int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return innerOf(file)->pMethods->xShmUnmap(innerOf(file), deleteFlag);
}

// SQLite only reads through mapped pages and writes with xWrite, so no guard is needed here.
int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    return innerOf(file)->pMethods->xFetch(innerOf(file), offset, amount, pointer);
}

int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    return innerOf(file)->pMethods->xUnfetch(innerOf(file), offset, pointer);
}

/** The methods of a wrapped file, for inner files of @p version (1 to 3): only what the inner one has. */
const sqlite3_io_methods* methodsFor(int version)
{
    // Static because open files keep pointing at these tables. SQLite goes by the version in the
    // first field and leaves the null entries alone.
    static const sqlite3_io_methods methods[3] = {
        {1, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
         deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
         deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr},
        {3, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl, sectorSize,
         deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch},
    };
    // Version 1 gives index 0 and version 3 index 2; a later version, say 4, is clamped to 3, the
    // newest one wrapped here.
    return &methods[std::clamp(version, 1, 3) - 1];
}

sqlite3_vfs* systemVfs()
{
    // A null name finds the default file system. This layer is registered as not the default, so
    // it does not find itself and call itself without end.
    return sqlite3_vfs_find(nullptr);
}

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto& guarded = *reinterpret_cast<GuardedFile*>(file);
    // SQLite hands over raw memory of szOsFile bytes, and the inner file starts right after this
    // struct. Only main database files are marked; logs, journals and temporary files pass through
    // unguarded.
    guarded = GuardedFile {{nullptr}, reinterpret_cast<sqlite3_file*>(&guarded + 1), nullptr, 0,
                           (flags & SQLITE_OPEN_MAIN_DB) != 0};
    sqlite3_vfs* system = systemVfs();
    // Looked at on each open, because the room was fixed at registration: a larger inner file
    // would write past the end of the memory.
    if (system->szOsFile > InnerFileBytes)
        return SQLITE_CANTOPEN;
    guarded.inner->pMethods = nullptr;
    const int code = system->xOpen(system, name, guarded.inner, flags, outFlags);
    // Goes by the inner methods and not by the result: SQLite closes a file whose methods are set
    // even after a failed open, and the inner file needs that close exactly when it set its own.
    if (guarded.inner->pMethods != nullptr)
        file->pMethods = methodsFor(guarded.inner->pMethods->iVersion);
    return code;
}

int remove(sqlite3_vfs*, const char* name, int syncFolder)
{
    // The system's file system is passed in place of this layer's, since its methods expect their
    // own struct.
    return systemVfs()->xDelete(systemVfs(), name, syncFolder);
}

int access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return systemVfs()->xAccess(systemVfs(), name, flags, result);
}

int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return systemVfs()->xFullPathname(systemVfs(), name, size, out);
}

int randomness(sqlite3_vfs*, int size, char* out)
{
    return systemVfs()->xRandomness(systemVfs(), size, out);
}

int sleep(sqlite3_vfs*, int microseconds)
{
    return systemVfs()->xSleep(systemVfs(), microseconds);
}

int currentTime(sqlite3_vfs*, double* now)
{
    return systemVfs()->xCurrentTime(systemVfs(), now);
}

int lastError(sqlite3_vfs*, int size, char* out)
{
    return systemVfs()->xGetLastError(systemVfs(), size, out);
}

int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return systemVfs()->xCurrentTimeInt64(systemVfs(), now);
}

} // namespace

const char* OwnWritesVfs::name()
{
    // Static, because SQLite keeps the pointer after registration; call_once lets several threads
    // ask for the name at once.
    static sqlite3_vfs vfs {};
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Version 2 is what makes SQLite look at xCurrentTimeInt64.
        vfs.iVersion = 2;
        // SQLite reserves this much for each file: the wrapper and, behind it, the room for the
        // inner file that open() relies on.
        vfs.szOsFile = int(sizeof(GuardedFile)) + InnerFileBytes;
        vfs.mxPathname = systemVfs()->mxPathname;
        vfs.zName = "korvel-own-writes";
        vfs.xOpen = open;
        vfs.xDelete = remove;
        vfs.xAccess = access;
        vfs.xFullPathname = fullPathname;
        vfs.xRandomness = randomness;
        vfs.xSleep = sleep;
        vfs.xCurrentTime = currentTime;
        vfs.xGetLastError = lastError;
        vfs.xCurrentTimeInt64 = currentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

// Reaches fileControl() of the connection's main database file. Only the pointer is kept, so the
// guard must outlive its use there or be taken off first with null.
void OwnWritesVfs::guard(sqlite3* db, const Guard* guard)
{
    sqlite3_file_control(db, "main", SetGuardOp, const_cast<Guard*>(guard));
}

} // namespace korvel
