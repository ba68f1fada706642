#include "database/audit_log_store.h"

#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"

#include <QRegularExpression>
#include <QStringList>
#include <set>

namespace korvel {

namespace {

// A kind is written as one character of the private use area, which no tokenizer folds and no reason
// of this system holds. Kind 0 (no filter shows the row) is never stored, so its phrases match nothing.
constexpr char32_t KindCharacterBase = 0xE000;

/** "SELECT <kind>, ... FROM audit_logs AS a LEFT JOIN cash_movements AS cm ..." with @p rest after it. */
QString kindSelect(QLatin1StringView columns, QLatin1StringView rest)
{
    return QLatin1StringView("SELECT ") + MovementFilterRules::kindExpression() + columns
        + QLatin1StringView(" FROM audit_logs AS a LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id ") + rest;
}

QString phrase(const QString& text)
{
    QString quoted = text;
    return QLatin1Char('"') + quoted.replace(QLatin1Char('"'), QLatin1StringView("\"\"")) + QLatin1Char('"');
}

} // namespace

QString AuditLogStore::reasonIndexTable()
{
    return QStringLiteral("audit_reason_search");
}

QString AuditLogStore::reasonKindsTable()
{
    return QStringLiteral("audit_reason_kinds");
}

void AuditLogStore::insert(SqlConnection& connection, const AuditLogsCompanion& row)
{
    const std::optional<QString>& reason = row.reason.optional();
    if (!reason) {
        connection.insert(AuditLogsTable(), row);
        return;
    }
    if (!connection.inTransaction()) {
        connection.transaction([&] { insertIndexed(connection, row, *reason); });
        return;
    }
    insertIndexed(connection, row, *reason);
}

void AuditLogStore::insertIndexed(SqlConnection& connection, const AuditLogsCompanion& row, const QString& reason)
{
    // The rows go straight into the open transaction. A savepoint around them would make the full-text
    // table write its pending terms out as a segment of their own at every row, and merge those later:
    // most of an audit write's cost. Without one, a failing index write takes its audit row back by hand
    // (a kind row left behind only adds a phrase that matches nothing).
    connection.insert(AuditLogsTable(), row);
    if (AuditReasonBatch* batch = AuditReasonBatch::of(connection)) {
        batch->_rows.emplace_back(row.id.value(), reason);
        return;
    }
    try {
        indexRow(connection, row.id.value(), reason);
    } catch (...) {
        try {
            connection.execute(QStringLiteral("DELETE FROM audit_logs WHERE id = ?"), {row.id.value()});
        } catch (const SqlException&) {
            // SQLite already rolled the whole transaction back, the audit row with it.
        }
        throw;
    }
}

void AuditLogStore::indexRow(SqlConnection& connection, const QString& logId, const QString& reason)
{
    // Built once: the expression tests every filter's rule.
    static const QString kindOfRow = kindSelect({}, QLatin1StringView("WHERE a.id = ?"));
    const std::optional<SqlValue> found = connection.scalar(kindOfRow, {logId});
    const qint64 kind = found ? found->toInteger() : 0;
    if (kind == 0)
        return;
    connection.execute(QStringLiteral("INSERT OR IGNORE INTO audit_reason_kinds (kind) VALUES (?)"), {kind});
    connection.execute(QStringLiteral("INSERT INTO audit_reason_search (document, log_id) VALUES (?, ?)"),
                       {document(int(kind), reason), logId});
}

void AuditLogStore::createReasonIndex(SqlConnection& connection)
{
    if (connection.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"), {reasonKindsTable()}))
        return;
    // An index of an older shape (reasons without kinds) is built again.
    connection.executeScript(QStringLiteral("DROP TABLE IF EXISTS audit_reason_search;"
                                            " CREATE TABLE audit_reason_kinds (kind INTEGER NOT NULL PRIMARY KEY);"
                                            // No relevance ranking is ever asked for, so the per-row token
                                            // counts are not kept.
                                            " CREATE VIRTUAL TABLE audit_reason_search USING fts5(document,"
                                            " log_id UNINDEXED, tokenize = 'trigram', columnsize = 0)"));
    connection.transaction([&] { fillReasonIndex(connection); });
}

void AuditLogStore::fillReasonIndex(SqlConnection& connection)
{
    std::set<qint64> kinds;
    connection.query(kindSelect(QLatin1StringView(", a.reason, a.id"),
                                QLatin1StringView("WHERE a.reason IS NOT NULL ORDER BY a.rowid")),
                     {}, [&](const SqlRow& row) {
                         const qint64 kind = row.integer(0);
                         if (kind == 0)
                             return;
                         kinds.insert(kind);
                         connection.execute(
                             QStringLiteral("INSERT INTO audit_reason_search (document, log_id) VALUES (?, ?)"),
                             {document(int(kind), row.text(1)), row.text(2)});
                     });
    for (const qint64 kind : kinds)
        connection.execute(QStringLiteral("INSERT INTO audit_reason_kinds (kind) VALUES (?)"), {kind});
}

QString AuditLogStore::document(int kind, const QString& reason)
{
    const char32_t mark = KindCharacterBase + char32_t(kind);
    std::u32string text;
    const QList<uint> characters = reason.toUcs4();
    text.reserve(size_t(characters.size()) * 2 + 1);
    for (const uint character : characters) {
        text += mark;
        text += char32_t(character);
    }
    text += mark;
    return QString::fromStdU32String(text);
}

std::vector<int> AuditLogStore::kindsShownBy(SqlConnection& connection, MovementFilter filter)
{
    std::vector<int> kinds;
    connection.query(QStringLiteral("SELECT kind FROM audit_reason_kinds WHERE kind & ? <> 0 ORDER BY kind"),
                     {MovementFilterRules::bit(filter)},
                     [&](const SqlRow& row) { kinds.push_back(int(row.integer(0))); });
    return kinds;
}

std::optional<QString> AuditLogStore::reasonCandidates(const QString& text, const std::vector<int>& kinds)
{
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    const QStringList runs = text.split(wildcards, Qt::SkipEmptyParts);
    if (runs.isEmpty())
        return std::nullopt;
    // No stored row passes the filter: a phrase of kind 0, which nothing is stored under.
    const std::vector<int> searched = kinds.empty() ? std::vector<int> {0} : kinds;
    QStringList alternatives;
    for (const int kind : searched) {
        QStringList phrases;
        for (const QString& run : runs)
            phrases << phrase(document(kind, run));
        alternatives << QLatin1Char('(') + phrases.join(QLatin1StringView(" AND ")) + QLatin1Char(')');
    }
    return alternatives.join(QLatin1StringView(" OR "));
}

namespace {

// The innermost batch on this thread: a connection is used by one thread at a time.
thread_local AuditReasonBatch* innermostBatch = nullptr;

} // namespace

AuditReasonBatch::AuditReasonBatch(SqlConnection& connection)
    : _connection(connection)
    , _outer(innermostBatch)
{
    innermostBatch = this;
}

AuditReasonBatch::~AuditReasonBatch()
{
    innermostBatch = _outer;
}

AuditReasonBatch* AuditReasonBatch::of(const SqlConnection& connection)
{
    for (AuditReasonBatch* batch = innermostBatch; batch != nullptr; batch = batch->_outer) {
        if (&batch->_connection == &connection)
            return batch;
    }
    return nullptr;
}

void AuditReasonBatch::write()
{
    const std::vector<std::pair<QString, QString>> rows = std::exchange(_rows, {});
    for (const auto& [logId, reason] : rows)
        AuditLogStore::indexRow(_connection, logId, reason);
}

} // namespace korvel
