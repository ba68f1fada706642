#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

namespace korvel {

class SqlConnection;

/**
 * How far back in time the indexed audit rows below a row number reach, so a search that reads the
 * index by row number (the order rows were stored in) knows when the rows it has not read can no longer
 * be newer than those it keeps.
 *
 * Rows are mostly stored in time order, but not always: a replayed sale or a remote register's cart
 * keeps the time it was made, and the clock may be set back, or have run ahead. The fence keeps, for
 * blocks of 2^BlockBits row numbers, the newest time of every indexed row up to the end of the block
 * (newest) and the newest time of the rows of the block itself (own). A block may have no entry of its
 * own: the next entry above it then holds for it too (it can only be newer), and its own time covers the
 * rows of every block since the entry below.
 *
 * The first tells below which row no row can be newer than a time; the second which blocks above it may
 * hold one. A single row stamped ahead (a clock that ran ahead, a peer's replayed row) thus makes a
 * search read its own block again, not every row stored since.
 */
class AuditTimeFence
{
public:
    static constexpr int BlockBits = 6;

    /** The statements that create the fence's table and index. */
    static QString createSql();
    /**
     * Builds the fence again from the stored audit rows (every row, whether indexed or not: a time too new
     * for a row that is not indexed only makes a search read its block).
     */
    static void rebuild(SqlConnection& connection);
    /** The fence's table. */
    static QString table();

    /**
     * Notes that indexed rows numbered @p firstRow to @p lastRow were stored, the newest of them stamped
     * @p newest (Unix seconds). Rows are only ever added after every stored row.
     */
    static void note(SqlConnection& connection, qint64 firstRow, qint64 lastRow, qint64 newest);
    /**
     * The statements note() runs, in order: the first with the first row's block and the time, the
     * second with the last row's block and the time.
     */
    static const std::array<QString, 2>& noteStatements();

    /**
     * The statement that gives the lowest row number below which every indexed row is stamped at or
     * before ?1 (0 when the fence cannot tell, and every row may be newer).
     */
    static QString olderRowsStatement();
    /** olderRowsStatement() for @p at. */
    static qint64 olderRowsBelow(SqlConnection& connection, qint64 at);
    /** A range of row numbers, both ends included. */
    struct RowRange
    {
        qint64 lowest;
        qint64 highest;
    };
    /**
     * The ranges of the rows numbered @p lowest to @p highest that may hold a row stamped after @p at, in
     * ascending order: the blocks whose own time is newer, adjacent ones joined, those of fewer than
     * ShortRangeRows rows left out when no row of theirs is newer (mayHoldNewerRows()).
     */
    static std::vector<RowRange> newerRanges(SqlConnection& connection, qint64 lowest, qint64 highest, qint64 at);
    /**
     * The statement that gives, for the entries covering the rows numbered ?1 to ?2, the rows each covers
     * (the first from ?1 on) when its own time is after ?3.
     */
    static QString newerBlocksStatement();
    /**
     * Whether an audit row numbered @p lowest to @p highest may be stamped after @p at. The fence only
     * knows whole blocks, so rows stored in time order leave a few rows below the one a search stopped at
     * that it cannot tell apart: a range of fewer than ShortRangeRows is looked at row by row
     * (newerRowsStatement()), a longer one is taken to hold newer rows.
     */
    static bool mayHoldNewerRows(SqlConnection& connection, qint64 lowest, qint64 highest, qint64 at);
    static constexpr qint64 ShortRangeRows = qint64(4) << BlockBits;
    /** The statement that gives 1 when an audit row numbered ?1 to ?2 is stamped after ?3, else 0. */
    static QString newerRowsStatement();
};

} // namespace korvel
