/*
 * Checks how a failed database write becomes something a person can act on. causeOf sorts an
 * SqlException by its SQLite code together with the system's errno, and gives no cause for
 * failures the person cannot put right. diskFull turns the file's size and the free space into
 * whole megabytes for its message, and keeps the needed amount in bytes for a later attempt. Both
 * are driven by tables of cases.
 */
#include "korvel_core_sql/database_write_error.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace korvel;
using Cause = DatabaseWriteError::Cause;

namespace {

struct CauseCase
{
    const char* name;
    int code;
    int systemErrno;
    // Empty when causeOf must name no cause.
    std::optional<Cause> expected;
};

class CauseOfAFailure : public ::testing::TestWithParam<CauseCase>
{
};

struct DiskFullCase
{
    const char* name;
    qint64 fileBytes;
    qint64 freeBytes;
    /** Needed, free, to free, in MB. */
    int needed;
    int free;
    int toFree;
};

class ADiskFullMessage : public ::testing::TestWithParam<DiskFullCase>
{
};

// A 64-bit constant, so that products such as row.needed * MB are computed in 64 bits even though
// the row holds an int.
constexpr qint64 MB = 1024 * 1024;

} // namespace

TEST_P(CauseOfAFailure, IsOnlyOneThePersonCanPutRight)
{
    const SqlException error(QStringLiteral("Error de base de datos"), GetParam().code, GetParam().systemErrno);
    EXPECT_EQ(DatabaseWriteError::causeOf(error), GetParam().expected);
}

// Neither number is enough alone. SQLITE_IOERR_WRITE gives three causes depending on errno:
// ENOSPC, EROFS or EIO. ENOSPC beside a plain SQLITE_ERROR gives none. The extended code counts
// too: SQLITE_READONLY_DBMOVED belongs to the SQLITE_READONLY family, yet it must not be reported
// as a lack of permission.
INSTANTIATE_TEST_SUITE_P(
    Table, CauseOfAFailure,
    ::testing::Values(CauseCase {"readOnlyFile", SQLITE_READONLY, 0, Cause::NoPermission},
                      CauseCase {"readOnlyFolder", SQLITE_READONLY_DIRECTORY, 0, Cause::NoPermission},
                      CauseCase {"logIndexNotWritable", SQLITE_READONLY_CANTINIT, 0, Cause::NoPermission},
                      CauseCase {"fileMovedWhileOpen", SQLITE_READONLY_DBMOVED, 0, std::nullopt},
                      CauseCase {"creationRefused", SQLITE_CANTOPEN, ENOENT, Cause::NoPermission},
                      CauseCase {"pathIsAFolder", SQLITE_CANTOPEN_ISDIR, EISDIR, std::nullopt},
                      CauseCase {"full", SQLITE_FULL, 0, Cause::DiskFull},
                      CauseCase {"writeOutOfSpace", SQLITE_IOERR_WRITE, ENOSPC, Cause::DiskFull},
                      CauseCase {"writeOverQuota", SQLITE_IOERR_FSYNC, EDQUOT, Cause::DiskFull},
                      CauseCase {"readOnlyFileSystem", SQLITE_IOERR_WRITE, EROFS, Cause::NoPermission},
                      CauseCase {"failingDisk", SQLITE_IOERR_WRITE, EIO, Cause::DiskFailure},
                      CauseCase {"outOfMemory", SQLITE_IOERR_NOMEM, 0, std::nullopt},
                      CauseCase {"failingStep", SQLITE_ERROR, ENOSPC, std::nullopt},
                      CauseCase {"constraint", SQLITE_CONSTRAINT_UNIQUE, 0, std::nullopt},
                      CauseCase {"busy", SQLITE_BUSY, 0, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_P(ADiskFullMessage, SaysHowMuchTheOpeningNeedsAndHowMuchToFree)
{
    const QString path = QStringLiteral("/home/ana/Documents/korvel_pos.sqlite");
    const DiskFullCase& row = GetParam();
    const DatabaseWriteError error = DatabaseWriteError::diskFull(path, row.fileBytes, row.freeBytes, SQLITE_FULL);

    EXPECT_EQ(error.message(),
              QStringLiteral("No hay espacio suficiente para abrir tus datos (%1): se necesitan cerca de %2 MB libres "
                             "y hay %3 MB. Libera al menos %4 MB en el disco de %5.")
                  .arg(QDir::toNativeSeparators(path), QString::number(row.needed), QString::number(row.free),
                       QString::number(row.toFree), QDir::toNativeSeparators(QStringLiteral("/home/ana/Documents"))));
    // The byte figure is the rounded one from the message, not the raw estimate, so a person who
    // frees what the message asks for reaches the threshold.
    EXPECT_EQ(error.neededFreeBytes(), row.needed * MB) << "the opening is tried again once that much is free";
    EXPECT_EQ(error.code(), SQLITE_FULL);
}

// For 178 MB a third is 59.3, rounded up to 60; the 23.5 MB free are rounded down to 23, which
// leaves 37 to free, and 23.5 + 37 does cover 60. A 100 KB file still asks for 1 MB. In the last
// row a third of 30 MB is 10, less than the 50 already free, so the need becomes 50 + 10 = 60.
INSTANTIATE_TEST_SUITE_P(Table, ADiskFullMessage,
                         ::testing::Values(
                             // An upgrade logs about a third of the file before it reaches it.
                             DiskFullCase {"largeFile", 178 * MB, 23 * MB + MB / 2, 60, 23, 37},
                             DiskFullCase {"smallFileOnAFullDisk", 100 * 1024, 0, 1, 0, 1},
                             // It did not fit in what was free, whatever the estimate says: as much again.
                             DiskFullCase {"moreFreeThanTheEstimate", 30 * MB, 50 * MB, 60, 50, 10}),
                         [](const auto& row) { return std::string(row.param.name); });
