#pragma once

// The raw twin of any read, made from the read itself: the statements a connection of ours ran are traced
// (sqlite3_trace_v2, the text as prepared and as expanded with its bound values) and run again through the
// SQLite C API alone, each text prepared once and kept, its values bound again, every column of every row read.
// So the twin runs exactly our statements, in our order, with our caching of prepared statements.
#include "raw_rows.h"

#include <QByteArray>
#include <QHash>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <variant>
#include <vector>

namespace korvel::bench {

/** A value bound to a parameter, as sqlite3_expanded_sql() writes it. */
using RawLiteral = std::variant<std::monostate, qint64, double, QByteArray>;

/** One statement as it ran: its text with parameters and, by parameter number, the values bound. */
struct TracedStatement
{
    QByteArray sql;
    std::vector<std::pair<int, RawLiteral>> values;
};

namespace detail {

/** The literal at @p at of an expanded text, and where it ends; none when it is no literal. */
inline std::optional<std::pair<RawLiteral, qsizetype>> literalAt(const QByteArray& text, qsizetype at)
{
    if (text.mid(at, 4) == "NULL")
        return std::pair {RawLiteral {}, at + 4};
    if (text.mid(at, 1) == "'") {
        QByteArray value;
        qsizetype i = at + 1;
        for (; i < text.size(); ++i) {
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    value += '\'';
                    ++i;
                    continue;
                }
                return std::pair {RawLiteral {value}, i + 1};
            }
            value += text[i];
        }
        return std::nullopt;
    }
    qsizetype end = at;
    bool real = false;
    while (end < text.size() && (std::isdigit(uchar(text[end])) || QByteArray("-+.eE").contains(text[end]))) {
        real = real || text[end] == '.' || text[end] == 'e' || text[end] == 'E';
        ++end;
    }
    if (end == at)
        return std::nullopt; // a blob or something else: no read of ours binds one
    const QByteArray number = text.mid(at, end - at);
    return std::pair {real ? RawLiteral {number.toDouble()} : RawLiteral {number.toLongLong()}, end};
}

} // namespace detail

/**
 * Splits @p expanded (the text @p sql with its parameters replaced by their values) into the values of its
 * parameters; none when the two texts do not line up.
 */
inline std::optional<TracedStatement> traced(const QByteArray& sql, const QByteArray& expanded)
{
    TracedStatement statement {sql, {}};
    qsizetype i = 0;
    qsizetype j = 0;
    int lastParameter = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            if (close < 0 || sql.mid(i, close + 1 - i) != expanded.mid(j, close + 1 - i))
                return std::nullopt;
            j += close + 1 - i;
            i = close + 1;
            continue;
        }
        if (c == '?') {
            qsizetype digits = i + 1;
            while (digits < sql.size() && std::isdigit(uchar(sql[digits])))
                ++digits;
            const int number = digits > i + 1 ? sql.mid(i + 1, digits - i - 1).toInt() : lastParameter + 1;
            lastParameter = std::max(lastParameter, number);
            const auto literal = detail::literalAt(expanded, j);
            if (!literal)
                return std::nullopt;
            statement.values.emplace_back(number, literal->first);
            j = literal->second;
            i = digits;
            continue;
        }
        if (j >= expanded.size() || expanded[j] != c)
            return std::nullopt;
        ++i;
        ++j;
    }
    return statement;
}

/** Collects what the connections it is installed on run, from any thread. */
class StatementTrace
{
public:
    /** Starts tracing @p db into this trace. */
    void install(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementTrace::onStatement, this); }
    static void uninstall(sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); }

    /** What ran, in order; false when a statement could not be taken apart. */
    bool take(std::vector<TracedStatement>& statements)
    {
        const std::lock_guard lock(_mutex);
        statements = std::move(_statements);
        _statements.clear();
        return !std::exchange(_unreadable, false);
    }

private:
    static int onStatement(unsigned, void* self, void* statement, void* text)
    {
        auto* trace = static_cast<StatementTrace*>(self);
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        if (QByteArray(static_cast<const char*>(text)).startsWith("--"))
            return 0; // a trigger's statement runs inside its own
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        const std::optional<TracedStatement> taken = traced(sql, QByteArray(expanded));
        sqlite3_free(expanded);
        const std::lock_guard lock(trace->_mutex);
        if (taken)
            trace->_statements.push_back(*taken);
        else
            trace->_unreadable = true;
        return 0;
    }

    std::mutex _mutex;
    std::vector<TracedStatement> _statements;
    bool _unreadable = false;
};

/** Runs traced statements on a raw handle, each text prepared once for the handle's life. */
class StatementReplay
{
public:
    explicit StatementReplay(sqlite3* db)
        : _db(db)
    { }
    ~StatementReplay()
    {
        for (sqlite3_stmt* statement : std::as_const(_prepared))
            sqlite3_finalize(statement);
    }
    StatementReplay(const StatementReplay&) = delete;
    StatementReplay& operator=(const StatementReplay&) = delete;

    /** Runs @p statements in order; answers the rows they gave, -1 when one failed. */
    qint64 run(const std::vector<TracedStatement>& statements)
    {
        qint64 rows = 0;
        for (const TracedStatement& traced : statements) {
            sqlite3_stmt* statement = prepared(traced.sql);
            if (!statement)
                return -1;
            for (const auto& [number, value] : traced.values)
                bind(statement, number, value);
            rows += stepEveryColumn(statement);
            if (sqlite3_errcode(_db) != SQLITE_OK && sqlite3_errcode(_db) != SQLITE_DONE
                && sqlite3_errcode(_db) != SQLITE_ROW)
                return -1;
            sqlite3_clear_bindings(statement);
        }
        return rows;
    }

private:
    sqlite3_stmt* prepared(const QByteArray& sql)
    {
        if (sqlite3_stmt* statement = _prepared.value(sql))
            return statement;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK)
            return nullptr;
        _prepared.insert(sql, statement);
        return statement;
    }

    static void bind(sqlite3_stmt* statement, int number, const RawLiteral& value)
    {
        if (const auto* integer = std::get_if<qint64>(&value))
            sqlite3_bind_int64(statement, number, *integer);
        else if (const auto* real = std::get_if<double>(&value))
            sqlite3_bind_double(statement, number, *real);
        else if (const auto* text = std::get_if<QByteArray>(&value))
            sqlite3_bind_text64(statement, number, text->constData(), sqlite3_uint64(text->size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
        else
            sqlite3_bind_null(statement, number);
    }

    sqlite3* _db;
    QHash<QByteArray, sqlite3_stmt*> _prepared;
};

} // namespace korvel::bench
