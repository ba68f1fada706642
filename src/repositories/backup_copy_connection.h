#pragma once

#include "korvel_core_sql/sql_connection.h"

#include <QString>
#include <memory>

namespace korvel {

/**
 * A connection of a backup's own on the live database file, for the two statements that read the whole of it:
 * the quick check and VACUUM INTO. It is opened read-write, whatever connection the backup was asked on (a read
 * thread's is read-only): SQLite leaves the CHECK constraints out of the tables of a database opened read-only,
 * so there VACUUM INTO takes each table of the copy, which has them, for a different table, gives up its quick
 * transfer and copies the rows one by one, inserting every key into its index where it belongs. On a year's
 * file that made the copy five times slower, with indexes a tenth larger. Both statements only read the live
 * file, and the connection never checkpoints the log at close, so the file and its log stay as the writer
 * left them.
 *
 * Its page cache is as large as the file, up to 256 MiB, for the copy: VACUUM INTO builds the copy in a cache
 * as large as the connection's, and with the usual 8 MiB the copy's index pages did not fit, so each of a
 * year's 293,000 pages was written out and read back some twenty times. The cache goes with the connection,
 * and the memory it freed is handed back to the system, or the process would keep the copy's half a gigabyte
 * resident for the rest of the day.
 *
 * Its statements stop once the read they run in is stopped (ReadStop), as the read's own would.
 */
class BackupCopyConnection
{
public:
    static constexpr qint64 LargestCacheKibibytes = 262'144;

    /** Opens @p path, the live database file (never created here), for a file of @p databaseBytes. */
    BackupCopyConnection(const QString& path, qint64 databaseBytes);
    /** Closes the connection and hands the freed memory back. */
    ~BackupCopyConnection();
    BackupCopyConnection(const BackupCopyConnection&) = delete;
    BackupCopyConnection& operator=(const BackupCopyConnection&) = delete;

    SqlConnection& connection() { return *_connection; }

private:
    std::unique_ptr<SqlConnection> _connection;
};

} // namespace korvel
