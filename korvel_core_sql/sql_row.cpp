/*
 * Turns the current row of a SQLite statement into Qt values, on two levels. SqlRow wraps SQLite's
 * column calls by result position and keeps no data of its own. resolveColumns matches a table's
 * declared columns to result positions, and RowReader then reads by declared column number through
 * that ColumnIndexes. Text reads write to the indexes' mutable recentText, so one ColumnIndexes
 * must not serve two threads at once.
 */
#include "korvel_core_sql/sql_row.h"

#include "korvel_core_sql/sql_error.h"

#include <cstring>
#include <type_traits>
#include <sqlite3.h>

namespace korvel {

int SqlRow::columnCount() const
{
    return sqlite3_column_count(_statement);
}

QString SqlRow::columnName(int index) const
{
    return QString::fromUtf8(columnNameUtf8(index));
}

const char* SqlRow::columnNameUtf8(int index) const
{
    return sqlite3_column_name(_statement, index);
}

bool SqlRow::isNull(int index) const
{
    return sqlite3_column_type(_statement, index) == SQLITE_NULL;
}

QString SqlRow::text(int index) const
{
    return QString::fromUtf8(utf8(index));
}

QByteArrayView SqlRow::utf8(int index) const
{
    // The text call comes before the byte count: it may convert the value to UTF-8, and the count
    // is then that of the converted text. The integer 12 gives 2 bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, index));
    return QByteArrayView(data, sqlite3_column_bytes(_statement, index));
}

qint64 SqlRow::integer(int index) const
{
    return sqlite3_column_int64(_statement, index);
}

double SqlRow::real(int index) const
{
    return sqlite3_column_double(_statement, index);
}

bool SqlRow::boolean(int index) const
{
    // Compared at 64 bits: cut to a 32-bit int, 4294967296 would become 0 and read as false.
    return sqlite3_column_int64(_statement, index) != 0;
}

QDateTime SqlRow::dateTime(int index) const
{
    return QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(_statement, index));
}

QByteArray SqlRow::blob(int index) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(_statement, index));
    return QByteArray(data, sqlite3_column_bytes(_statement, index));
}

SqlValue SqlRow::value(int index) const
{
    // Follows the storage class of this one value, not the declared kind: a stored boolean comes
    // back as the integer 1 or 0. The type is asked first, since a text or blob read may convert
    // the value.
    switch (sqlite3_column_type(_statement, index)) {
    case SQLITE_INTEGER:
        return integer(index);
    case SQLITE_FLOAT:
        return real(index);
    case SQLITE_TEXT:
        return text(index);
    case SQLITE_BLOB:
        return blob(index);
    default:
        return {};
    }
}

ColumnIndexes resolveColumns(const SqlRow& row, const TableDecl& table, QStringView prefix)
{
    // Runs once per query, so it must stay cheap for one-row lookups: plain byte comparisons, no
    // allocation per column.
    const QByteArray keyPrefix = prefix.isEmpty() ? QByteArray() : prefix.toUtf8() + '.';
    const int count = row.columnCount();
    const auto isColumn = [&](int position, const char* name) {
        const char* found = row.columnNameUtf8(position);
        // With the prefix "o" the key is "o.", and the result column "o.id" matches the declared
        // name "id". Equal prefixes also prove the name long enough to skip past them.
        if (found == nullptr || std::strncmp(found, keyPrefix.constData(), size_t(keyPrefix.size())) != 0)
            return false;
        return std::strcmp(found + keyPrefix.size(), name) == 0;
    };

    ColumnIndexes indexes {&table, std::vector<int>(table.columns.size(), -1)};
    for (size_t column = 0; column < table.columns.size(); ++column) {
        const char* name = table.columns[column].sqlName;
        // Result columns usually come in declared order (SELECT *): try the same position first.
        if (int(column) < count && isColumn(int(column), name)) {
            indexes.index[column] = int(column);
            continue;
        }
        // Otherwise searched from the left, so of two result columns with the same name the first
        // is taken; no match leaves -1.
        for (int position = 0; position < count; ++position) {
            if (isColumn(position, name)) {
                indexes.index[column] = position;
                break;
            }
        }
    }
    return indexes;
}

int RowReader::position(int column) const
{
    return _indexes.index[size_t(column)];
}

// Also reached when the column is missing from the result, so the message about nulls can mean
// that the query did not select it.
void RowReader::throwNull(int column) const
{
    const ColumnDecl& decl = _indexes.table->columns[size_t(column)];
    throw SqlException(QStringLiteral("Error de base de datos: la columna %1.%2 no admite valores nulos")
                           .arg(_indexes.table->name(), decl.name()),
                       SQLITE_MISMATCH);
}

QString RowReader::text(int column, int position) const
{
    const QByteArrayView bytes = _row.utf8(position);
    const char* data = bytes.data();
    const auto size = size_t(bytes.size());
    std::vector<RecentText>& recent = _indexes.recentText;
    if (recent.empty())
        recent.resize(_indexes.index.size());
    RecentText& last = recent[size_t(column)];
    // An unused entry holds zero bytes, just like an empty text. The isNull test tells them apart,
    // so a first "" is decoded to an empty string instead of coming back as a null one.
    if (last.utf8.size() == size && std::memcmp(last.utf8.data(), data, size) == 0 && !last.text.isNull())
        return last.text;
    last.utf8.assign(data, size);
    last.text = QString::fromUtf8(data, qsizetype(size));
    return last.text;
}

namespace {

template <typename T> T readAs(const SqlRow& row, int position);

template <> qint64 readAs<qint64>(const SqlRow& row, int position)
{
    return row.integer(position);
}
template <> double readAs<double>(const SqlRow& row, int position)
{
    return row.real(position);
}
template <> bool readAs<bool>(const SqlRow& row, int position)
{
    return row.boolean(position);
}
template <> QDateTime readAs<QDateTime>(const SqlRow& row, int position)
{
    return row.dateTime(position);
}

} // namespace

template <typename T> T RowReader::required(int column) const
{
    const int at = position(column);
    // The position is tested first, so -1 never reaches SQLite as a column number.
    if (at < 0 || _row.isNull(at))
        throwNull(column);
    if constexpr (std::is_same_v<T, QString>)
        return text(column, at);
    else
        return readAs<T>(_row, at);
}

template <typename T> std::optional<T> RowReader::optional(int column) const
{
    const int at = position(column);
    if (at < 0 || _row.isNull(at))
        return std::nullopt;
    if constexpr (std::is_same_v<T, QString>)
        return text(column, at);
    else
        return readAs<T>(_row, at);
}

// The template bodies live here, so other files can link just these types. A new type needs a
// readAs specialization and both instantiations; QString goes through text() instead.
template QString RowReader::required<QString>(int) const;
template qint64 RowReader::required<qint64>(int) const;
template double RowReader::required<double>(int) const;
template bool RowReader::required<bool>(int) const;
template QDateTime RowReader::required<QDateTime>(int) const;
template std::optional<QString> RowReader::optional<QString>(int) const;
template std::optional<qint64> RowReader::optional<qint64>(int) const;
template std::optional<double> RowReader::optional<double>(int) const;
template std::optional<bool> RowReader::optional<bool>(int) const;
template std::optional<QDateTime> RowReader::optional<QDateTime>(int) const;

} // namespace korvel
