#include "database/audit_time_fence.h"

#include "korvel_core_sql/sql_connection.h"

namespace korvel {

QString AuditTimeFence::table()
{
    return QStringLiteral("audit_search_fence");
}

QString AuditTimeFence::createSql()
{
    // The entries' times grow with their blocks, so the index on time finds the last block at or before
    // a time in one step.
    return QStringLiteral("CREATE TABLE audit_search_fence (block INTEGER NOT NULL PRIMARY KEY,"
                          " newest INTEGER NOT NULL);"
                          " CREATE INDEX idx_audit_search_fence_newest ON audit_search_fence (newest);");
}

const std::array<QString, 2>& AuditTimeFence::noteStatements()
{
    // An entry at or above the first block now also covers the new rows; only the last entry can be. The
    // last block's entry then holds the newest time of all.
    static const std::array<QString, 2> statements {
        QStringLiteral("UPDATE audit_search_fence SET newest = max(newest, ?2) WHERE block >= ?1"),
        QStringLiteral("INSERT INTO audit_search_fence (block, newest) VALUES (?1,"
                       " max(?2, coalesce((SELECT max(newest) FROM audit_search_fence), ?2)))"
                       " ON CONFLICT (block) DO UPDATE SET newest = excluded.newest")};
    return statements;
}

void AuditTimeFence::note(SqlConnection& connection, qint64 firstRow, qint64 lastRow, qint64 newest)
{
    connection.execute(noteStatements()[0], {firstRow >> BlockBits, newest});
    connection.execute(noteStatements()[1], {lastRow >> BlockBits, newest});
}

QString AuditTimeFence::olderRowsStatement()
{
    return QStringLiteral("SELECT coalesce((SELECT (block + 1) << %1 FROM audit_search_fence WHERE newest <= ?1"
                          " ORDER BY newest DESC, block DESC LIMIT 1), 0)")
        .arg(BlockBits);
}

qint64 AuditTimeFence::olderRowsBelow(SqlConnection& connection, qint64 at)
{
    return connection.scalar(olderRowsStatement(), {at})->toInteger();
}

QString AuditTimeFence::newerRowsStatement()
{
    return QStringLiteral("SELECT EXISTS (SELECT 1 FROM audit_logs WHERE rowid BETWEEN ?1 AND ?2 AND created_at > ?3)");
}

bool AuditTimeFence::mayHoldNewerRows(SqlConnection& connection, qint64 lowest, qint64 highest, qint64 at)
{
    if (highest - lowest >= ShortRangeRows)
        return true;
    return connection.scalar(newerRowsStatement(), {lowest, highest, at})->toInteger() != 0;
}

} // namespace korvel
