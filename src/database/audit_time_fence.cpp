#include "database/audit_time_fence.h"

#include "korvel_core_sql/sql_connection.h"

#include <algorithm>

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
                          " newest INTEGER NOT NULL, own INTEGER NOT NULL);"
                          " CREATE INDEX idx_audit_search_fence_newest ON audit_search_fence (newest);");
}

void AuditTimeFence::rebuild(SqlConnection& connection)
{
    connection.executeScript(QStringLiteral("DROP TABLE IF EXISTS audit_search_fence;") + createSql());
    connection.execute(QStringLiteral("INSERT INTO audit_search_fence (block, newest, own)"
                                      " SELECT block, max(own) OVER (ORDER BY block), own FROM"
                                      " (SELECT rowid >> %1 AS block, max(created_at) AS own FROM audit_logs"
                                      " GROUP BY rowid >> %1)")
                           .arg(BlockBits));
}

const std::array<QString, 2>& AuditTimeFence::noteStatements()
{
    // An entry at or above the first block now also covers the new rows; only the last entry can be. The
    // last block's entry then holds the newest time of all, and covers the rows of the blocks between.
    static const std::array<QString, 2> statements {
        QStringLiteral("UPDATE audit_search_fence SET newest = max(newest, ?2), own = max(own, ?2) WHERE block >= ?1"),
        QStringLiteral("INSERT INTO audit_search_fence (block, newest, own) VALUES (?1,"
                       " max(?2, coalesce((SELECT max(newest) FROM audit_search_fence), ?2)), ?2)"
                       " ON CONFLICT (block) DO UPDATE SET newest = excluded.newest, own = max(own, excluded.own)")};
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

QString AuditTimeFence::newerBlocksStatement()
{
    // The entries from the block of ?1 up to the first at or above the block of ?2 (which covers it), each
    // with the rows it covers: from the row after the entry below it.
    return QStringLiteral("SELECT lowest, highest FROM (SELECT coalesce((lag(block) OVER (ORDER BY block) + 1) << %1,"
                          " ?1) AS lowest, ((block + 1) << %1) - 1 AS highest, own FROM audit_search_fence"
                          " WHERE block BETWEEN ?1 >> %1 AND coalesce((SELECT min(block) FROM audit_search_fence"
                          " WHERE block >= ?2 >> %1), ?2 >> %1)) WHERE own > ?3")
        .arg(BlockBits);
}

std::vector<AuditTimeFence::RowRange> AuditTimeFence::newerRanges(SqlConnection& connection, qint64 lowest,
                                                                  qint64 highest, qint64 at)
{
    std::vector<RowRange> ranges;
    connection.query(newerBlocksStatement(), {lowest, highest, at}, [&](const SqlRow& row) {
        const RowRange range {std::max(row.integer(0), lowest), std::min(row.integer(1), highest)};
        if (range.lowest > range.highest)
            return;
        if (!ranges.empty() && ranges.back().highest + 1 >= range.lowest)
            ranges.back().highest = range.highest;
        else
            ranges.push_back(range);
    });
    std::erase_if(
        ranges, [&](const RowRange& range) { return !mayHoldNewerRows(connection, range.lowest, range.highest, at); });
    return ranges;
}

bool AuditTimeFence::mayHoldNewerRows(SqlConnection& connection, qint64 lowest, qint64 highest, qint64 at)
{
    if (highest - lowest >= ShortRangeRows)
        return true;
    return connection.scalar(newerRowsStatement(), {lowest, highest, at})->toInteger() != 0;
}

} // namespace korvel
