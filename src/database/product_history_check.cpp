/*
 * Looks a product id up in a fixed list of tables, one query per table, and stops at the first row
 * found. A product without history therefore costs one query for every table.
 */
#include "database/product_history_check.h"

#include "korvel_core_sql/sql_connection.h"

namespace korvel {

namespace {

const char* const historyTableNames[] = {
    "sale_items", "sale_returns", "ticket_items", "quote_items", "layaway_items", "daily_production_entries",
};

} // namespace

ProductHistoryCheck::ProductHistoryCheck(SqlConnection& connection)
    : _connection(connection)
{ }

std::span<const char* const> ProductHistoryCheck::historyTables()
{
    return historyTableNames;
}

bool ProductHistoryCheck::hasHistory(const QString& productId) const
{
    for (const char* table : historyTableNames) {
        // Only the fixed names above are written into the statement; the id is bound.
        const QString sql = QLatin1StringView("SELECT 1 FROM ") + QLatin1StringView(table)
            + QLatin1StringView(" WHERE product_id = ? LIMIT 1");
        // Only the presence of a row matters, since the selected value is the constant 1.
        if (_connection.scalar(sql, {productId}).has_value())
            return true;
    }
    return false;
}

} // namespace korvel
