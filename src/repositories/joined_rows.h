#pragma once

#include "korvel_core_sql/sql_connection.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

/**
 * The rows of a query that joins two declared tables, each read under its alias: @p sql starts after
 * "SELECT <columns of both>" with its FROM clause, for instance
 *
 *     selectJoined(db, ReceivablesTable(u"r"_s), ClientsTable(u"c"_s),
 *                  u" FROM receivables r JOIN clients c ON c.id = r.client_id"_s);
 *
 * Both tables must carry their alias.
 */
template <typename First, typename Second>
std::vector<std::pair<typename First::Row, typename Second::Row>>
selectJoined(SqlConnection& connection, const First& first, const Second& second, const QString& sql,
             const SqlArgs& args = {})
{
    std::vector<std::pair<typename First::Row, typename Second::Row>> result;
    std::optional<ColumnIndexes> firstColumns;
    std::optional<ColumnIndexes> secondColumns;
    const QString select
        = QStringLiteral("SELECT ") + first.selectColumns() + QStringLiteral(", ") + second.selectColumns() + sql;
    connection.query(select, args, [&](const SqlRow& row) {
        if (!firstColumns) {
            firstColumns = resolveColumns(row, First::declaration(), first.aliasedName());
            secondColumns = resolveColumns(row, Second::declaration(), second.aliasedName());
        }
        result.emplace_back(First::mapRow(RowReader(row, *firstColumns)),
                            Second::mapRow(RowReader(row, *secondColumns)));
    });
    return result;
}

} // namespace korvel
