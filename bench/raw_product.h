/*
 * Turns the row a statement stands on into a Product. Small readers fetch one column each and keep
 * SQL NULL apart from a real value, and rawProduct() calls them for columns 0 to 26. The caller
 * steps the statement and must select the columns in that order.
 */
#pragma once

// Reading a products row with the SQLite C API alone, so the benchmarks compare our layer with raw
// SQLite building the same Product values.
#include "database/tables/products_table.h"

#include <optional>
#include <sqlite3.h>

namespace korvel::bench {

// An empty text comes back as an empty string, not as nullopt.
inline std::optional<QString> rawText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The type is asked first because sqlite3_column_int64() gives 0 for NULL, which would look like a
// stored 0.
inline std::optional<qint64> rawInteger(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

inline std::optional<double> rawReal(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(statement, column);
}

// Columns read with a leading * must not be NULL, since an empty optional may not be dereferenced.
inline Product rawProduct(sqlite3_stmt* s)
{
    // Values are matched by position, so a change in the order of Product's members or of the
    // selected columns must be made here too. Flags are true for any non-zero integer, and the
    // last two columns are seconds since the epoch.
    return Product {*rawText(s, 0),
                    *rawText(s, 1),
                    *rawText(s, 2),
                    rawText(s, 3),
                    rawText(s, 4),
                    *rawText(s, 5),
                    rawText(s, 6),
                    rawReal(s, 7),
                    rawText(s, 8),
                    *rawText(s, 9),
                    rawText(s, 10),
                    rawText(s, 11),
                    *rawInteger(s, 12),
                    rawInteger(s, 13),
                    rawInteger(s, 14),
                    rawInteger(s, 15),
                    rawInteger(s, 16),
                    rawInteger(s, 17),
                    *rawText(s, 18),
                    rawText(s, 19),
                    *rawText(s, 20),
                    *rawInteger(s, 21) != 0,
                    *rawInteger(s, 22) != 0,
                    *rawInteger(s, 23) != 0,
                    rawReal(s, 24),
                    QDateTime::fromSecsSinceEpoch(*rawInteger(s, 25)),
                    QDateTime::fromSecsSinceEpoch(*rawInteger(s, 26))};
}

} // namespace korvel::bench
