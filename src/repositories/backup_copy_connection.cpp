/*
 * Sizes a connection's page cache to the database file, and closes it before trimming the heap.
 */
#include "repositories/backup_copy_connection.h"

#include "korvel_core_sql/korvel_sqlite_pragmas.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace korvel {

BackupCopyConnection::BackupCopyConnection(const QString& path, qint64 databaseBytes)
    : _connection(SqlConnection::open(path, korvelSqliteOpenFlags & ~SQLITE_OPEN_CREATE))
{
    _connection->keepLogOnClose(true);
    // Negative means KiB, not pages: a 100 MiB file gives -102400, a 2 MiB one the floor of -8192.
    const qint64 kibibytes = std::clamp<qint64>(databaseBytes / 1024, 8192, LargestCacheKibibytes);
    _connection->executeScript(
        QStringLiteral("PRAGMA busy_timeout=5000; PRAGMA mmap_size=0; PRAGMA cache_size=%1;").arg(-kibibytes));
}

BackupCopyConnection::~BackupCopyConnection()
{
    // Reset here, as members are destroyed only after this body, too late for the trim.
    _connection.reset();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace korvel
