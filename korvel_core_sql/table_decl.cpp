/*
 * Answers questions about a table by scanning its declared columns.
 */
#include "korvel_core_sql/table_decl.h"

#include <algorithm>

namespace korvel {

int TableDecl::since() const
{
    // Columns since 3, 1 and 4 give 1; a table without columns also counts as 1.
    int oldest = columns.empty() ? 1 : columns.front().since;
    for (const ColumnDecl& column : columns)
        oldest = std::min(oldest, column.since);
    return oldest;
}

int TableDecl::indexOf(QStringView sqlColumnName) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name() == sqlColumnName)
            return int(i);
    }
    return -1;
}

} // namespace korvel
