#pragma once

#include "korvel_core_sql/sql_value.h"
#include "korvel_core_sql/table_decl.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace korvel {

/** The current result row of a running statement; valid until the statement steps again. */
class SqlRow
{
public:
    explicit SqlRow(sqlite3_stmt* statement)
        : _statement(statement)
    { }

    int columnCount() const;
    QString columnName(int index) const;
    /** The column's name as SQLite holds it (UTF-8), valid while the statement lives. */
    const char* columnNameUtf8(int index) const;
    bool isNull(int index) const;

    QString text(int index) const;
    /** The column's text as SQLite holds it (UTF-8), valid until the statement steps again. */
    QByteArrayView utf8(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    /** Any value other than 0 reads as true. */
    bool boolean(int index) const;
    /** Unix seconds read back as a local date-time. */
    QDateTime dateTime(int index) const;
    QByteArray blob(int index) const;
    SqlValue value(int index) const;
    /** The statement the row comes from. */
    sqlite3_stmt* statement() const { return _statement; }

private:
    sqlite3_stmt* _statement;
};

/** The text a column gave on the row read before, kept with its UTF-8 bytes to spot a repeat. */
struct RecentText
{
    std::string utf8;
    QString text;
};

/** Where each declared column of a table stands in a result row (-1 when it is not there). */
struct ColumnIndexes
{
    const TableDecl* table = nullptr;
    std::vector<int> index;
    /**
     * Per column, the last text read from it: a list repeats the same type, owner or user on row after
     * row, and those rows then share one string instead of decoding and allocating it again.
     */
    mutable std::vector<RecentText> recentText;
};

/**
 * Finds each declared column in the result columns under prefix + "." + name (or the bare name when no
 * prefix is given). Resolved once per query, then used for every row.
 */
ColumnIndexes resolveColumns(const SqlRow& row, const TableDecl& table, QStringView prefix = {});

/** Reads the declared columns of one row by their resolved positions; the generated map functions use it. */
class RowReader
{
public:
    RowReader(const SqlRow& row, const ColumnIndexes& indexes)
        : _row(row)
        , _indexes(indexes)
    { }

    /** The value of a NOT NULL column; a NULL or a missing column is an error. */
    template <typename T> T required(int column) const;
    /** The value of a nullable column, empty for NULL. */
    template <typename T> std::optional<T> optional(int column) const;

private:
    int position(int column) const;
    /** The text at @p position, shared with the previous row's when its bytes are the same. */
    QString text(int column, int position) const;
    [[noreturn]] void throwNull(int column) const;

    const SqlRow& _row;
    const ColumnIndexes& _indexes;
};

} // namespace korvel
