/*
 * Carries one execution of a prepared statement: bind the arguments, step through the rows, then
 * let the destructor end the lease. The statement pointer marks who holds the lease, and errors
 * from binding or stepping leave through the connection, which must outlive this object.
 */
#include "korvel_core_sql/sql_statement.h"

#include "korvel_core_sql/sql_connection.h"

#include <sqlite3.h>

namespace korvel {

SqlStatement::SqlStatement(SqlConnection& connection, sqlite3_stmt* statement, bool cached)
    : _connection(&connection)
    , _statement(statement)
    , _cached(cached)
{ }

// Takes the lease over: the source is left with a null statement, so its destructor returns early
// and the statement is not given back or finalized twice.
SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : _connection(other._connection)
    , _statement(std::exchange(other._statement, nullptr))
    , _cached(other._cached)
{ }

SqlStatement::~SqlStatement()
{
    if (_statement == nullptr)
        return;
    if (_cached) {
        // The reset ends the execution even when rows were left unread. It keeps the bindings, so
        // they are cleared separately; otherwise the next borrower could run with old values.
        sqlite3_reset(_statement);
        sqlite3_clear_bindings(_statement);
        _connection->giveBack(_statement);
    } else {
        sqlite3_finalize(_statement);
    }
}

void SqlStatement::bind(const SqlArgs& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        // SQLite numbers parameters from 1, so args[0] goes to parameter 1. One argument too many
        // fails with a range error and throws.
        const int index = int(i) + 1;
        const auto& storage = args[i].storage();
        int code = SQLITE_OK;
        if (const auto* integer = std::get_if<qint64>(&storage)) {
            code = sqlite3_bind_int64(_statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&storage)) {
            code = sqlite3_bind_double(_statement, index, *real);
        } else if (const auto* text = std::get_if<QString>(&storage)) {
            // These bytes die at the end of the branch, before the statement steps, so
            // SQLITE_TRANSIENT has SQLite make its own copy.
            const QByteArray utf8 = text->toUtf8();
            code = sqlite3_bind_text64(_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* blob = std::get_if<QByteArray>(&storage)) {
            code = sqlite3_bind_blob64(_statement, index, blob->constData(), sqlite3_uint64(blob->size()),
                                       SQLITE_TRANSIENT);
        } else {
            code = sqlite3_bind_null(_statement, index);
        }
        if (code != SQLITE_OK)
            _connection->throwLastError(code);
    }
}

bool SqlStatement::step()
{
    const int code = sqlite3_step(_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    _connection->throwLastError(code);
}

void SqlStatement::run()
{
    while (step()) { }
}

} // namespace korvel
