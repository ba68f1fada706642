#pragma once

#include "korvel_core_sql/sql_value.h"
#include "korvel_core_sql/table_decl.h"
#include "korvel_core_sql/value.h"

#include <vector>

namespace korvel {

/** The index that stands for SQLite's implicit rowid in a column map. */
inline constexpr int RowIdColumn = -1;

/** One present field of a companion: the column's index in its table declaration and the value. */
struct ColumnValue
{
    int column;
    SqlValue value;

    bool operator==(const ColumnValue&) const = default;
};

/** The present fields of a companion in declared order, the rowid last. */
using ColumnValues = std::vector<ColumnValue>;

template <typename T> void appendPresent(ColumnValues& out, int column, const Value<T>& field)
{
    if (field.isNull())
        out.push_back({column, SqlValue()});
    else if (field.isPresent())
        out.push_back({column, SqlValue(field.value())});
}

/** The SQL column name of an entry: the declared name, or "rowid". */
QString columnName(const TableDecl& table, const ColumnValue& entry);

} // namespace korvel
