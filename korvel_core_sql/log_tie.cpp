/*
 * Keeps and compares the two tokens of the row in korvel_log_tie. A row is read either through a
 * live connection, which sees file and log together, or from the file opened alone, and fits()
 * sets the two readings against each other. The calls have an order: install() first, then seal(),
 * the checkpoint and, once that copied the whole log, beginGeneration().
 */
#include "korvel_core_sql/log_tie.h"

#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"

#include <QFile>
#include <QUuid>
#include <memory>
#include <sqlite3.h>

namespace korvel {

namespace {

// Readers take the columns by position, so seal stays first and generation second, here and in
// stateSql.
const char* const readSql = "SELECT seal, generation FROM korvel_log_tie WHERE id = 1";
// Page count, schema cookie and free pages live in the file's first page.
const char* const stateSql = "SELECT seal, generation, (SELECT page_count FROM pragma_page_count()), (SELECT "
                             "schema_version FROM pragma_schema_version()), (SELECT freelist_count FROM "
                             "pragma_freelist_count()) FROM korvel_log_tie WHERE id = 1";

QString freshToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

/** @p path as a URI file name: the characters a URI gives a meaning are escaped. */
QByteArray uriOf(const QString& path)
{
    QByteArray escaped;
    for (const char byte : QFile::encodeName(path)) {
        // The percent sign is escaped too, or SQLite would decode a name that already holds one:
        // "a#1.db" becomes "a%231.db", and "a%41.db" becomes "a%2541.db".
        if (byte == '%' || byte == '?' || byte == '#')
            escaped += '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
        else
            escaped += byte;
    }
    return "file:" + escaped + "?immutable=1";
}

} // namespace

void LogTie::install(SqlConnection& connection)
{
    // OR IGNORE leaves an existing row and its tokens alone, so this may run on every open; the
    // CHECK keeps the table to one row.
    connection.executeScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS korvel_log_tie (id INTEGER PRIMARY KEY CHECK (id = 1), seal TEXT NOT NULL, "
        "generation TEXT NOT NULL); INSERT OR IGNORE INTO korvel_log_tie (id, seal, generation) VALUES (1, '', '');"));
}

std::optional<LogTie::Stamp> LogTie::read(SqlConnection& connection)
{
    const auto rows = connection.rows(QString::fromLatin1(readSql));
    if (rows.empty() || rows.front().size() < 2)
        return std::nullopt;
    return Stamp {rows.front()[0].toText(), rows.front()[1].toText()};
}

namespace {

/** Runs @p sql on the file at @p path on its own (see readFileAlone()); each row goes to @p onRow. */
template <typename OnRow> bool queryFileAlone(const QString& path, const char* sql, OnRow onRow)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(uriOf(path).constData(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is looked at, because SQLite usually hands out a handle even when
    // opening fails, and it must be closed too.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close_v2);
    if (opened != SQLITE_OK)
        return false;
    // A file that the log is being copied into may say it has more pages than it has yet: SQLite reads
    // it anyway (read-only, nothing is written) instead of calling it damaged.
    sqlite3_exec(db.get(), "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &raw_statement, nullptr) != SQLITE_OK)
        return false;
    // Declared after the connection, so it is finalized before the connection closes.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw_statement, &sqlite3_finalize);
    // Only the first row is used; false means onRow never ran, which leaves the caller's optional
    // empty.
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    onRow(statement.get());
    return true;
}

QString textOf(sqlite3_stmt* statement, int column)
{
    // SQLite's text lives only until the statement moves on or is finalized, so it is copied here.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
}

} // namespace

std::optional<LogTie::Stamp> LogTie::readFileAlone(const QString& path)
{
    std::optional<Stamp> stamp;
    queryFileAlone(path, readSql, [&stamp](sqlite3_stmt* row) { stamp = Stamp {textOf(row, 0), textOf(row, 1)}; });
    return stamp;
}

std::optional<LogTie::FileState> LogTie::readStateAlone(const QString& path)
{
    std::optional<FileState> state;
    queryFileAlone(path, stateSql, [&state](sqlite3_stmt* row) {
        state = FileState {{textOf(row, 0), textOf(row, 1)},
                           sqlite3_column_int64(row, 2),
                           sqlite3_column_int64(row, 3),
                           sqlite3_column_int64(row, 4)};
    });
    return state;
}

std::optional<LogTie::FileState> LogTie::readState(SqlConnection& connection)
{
    // The same query as readStateAlone(), so the two states can be compared field by field.
    const auto rows = connection.rows(QString::fromLatin1(stateSql));
    if (rows.empty() || rows.front().size() < 5)
        return std::nullopt;
    const auto& row = rows.front();
    return FileState {{row[0].toText(), row[1].toText()}, row[2].toInteger(), row[3].toInteger(), row[4].toInteger()};
}

// Example: seal() commits S2 and a whole checkpoint leaves the file at seal S2, generation S1.
// beginGeneration() then puts generation S2 in the new log, which matches the file's seal. If a
// later checkpoint copies the row with seal S3 and generation S2, the log still matches, now by
// generation. A log of generation S1 no longer fits a file holding S3 and S2.
bool LogTie::fits(const Stamp& fileAlone, const Stamp& replayed)
{
    return replayed.generation == fileAlone.seal || replayed.generation == fileAlone.generation;
}

QString LogTie::seal(SqlConnection& connection)
{
    const QString token = freshToken();
    connection.execute(QStringLiteral("UPDATE korvel_log_tie SET seal = ? WHERE id = 1"), {token});
    return token;
}

// Copies whatever seal the row holds now, so no other seal() may come between the checkpoint and
// this call.
void LogTie::beginGeneration(SqlConnection& connection)
{
    connection.execute(QStringLiteral("UPDATE korvel_log_tie SET generation = seal WHERE id = 1"));
}

void LogTie::forgetCopiedFrom(SqlConnection& copy)
{
    // A copy of a file without the table is left as it is; the UPDATE would fail on it.
    if (!copy.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'korvel_log_tie'")))
        return;
    // One token for both columns: the copy then shares neither with its source, so a log of the
    // source does not fit it.
    const QString token = freshToken();
    copy.execute(QStringLiteral("UPDATE korvel_log_tie SET seal = ?, generation = ? WHERE id = 1"), {token, token});
}

} // namespace korvel
