#pragma once

// Stepping a statement through the SQLite C API and reading every column of every row, as a list
// screen's read does: the raw twin of a query through our layer.
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace korvel::bench {

/** Steps @p statement to its end, reads each column, resets it and gives the number of rows. */
inline qint64 stepEveryColumn(sqlite3_stmt* statement)
{
    qint64 rows = 0;
    qint64 bytes = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column)
            if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
                bytes += sqlite3_column_bytes(statement, column);
            else
                bytes += sqlite3_column_int64(statement, column);
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_reset(statement);
    return rows;
}

} // namespace korvel::bench
