#pragma once

#include "korvel_core_sql/sql_row.h"
#include "korvel_core_sql/sql_value.h"

struct sqlite3_stmt;

namespace korvel {

class SqlConnection;

/**
 * A prepared statement lent by its connection for one execution. Cached statements go back to the
 * cache (reset, bindings cleared) when the lease ends; one-off statements are finalized.
 */
class SqlStatement
{
public:
    SqlStatement(SqlConnection& connection, sqlite3_stmt* statement, bool cached);
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    SqlStatement& operator=(SqlStatement&&) = delete;
    ~SqlStatement();

    /** Binds the arguments to the parameters 1..n. */
    void bind(const SqlArgs& args);
    /** Runs to the next row: true when a row is ready, false when the statement is done. Throws on error. */
    bool step();
    /** Steps until the statement is done. */
    void run();
    SqlRow row() const { return SqlRow(_statement); }

private:
    SqlConnection* _connection;
    sqlite3_stmt* _statement;
    bool _cached;
};

} // namespace korvel
