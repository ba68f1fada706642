#include "database/audit_log_store.h"

#include "database/audit_search_terms.h"
#include "database/audit_time_fence.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <sqlite3.h>
#include <tuple>

namespace korvel {

namespace {

// The innermost batch on this thread: a connection is used by one thread at a time.
thread_local AuditReasonBatch* innermostBatch = nullptr;

/** What the index needs of an audit row: its kind first, then the columns its words come from. */
QString indexedRows(QLatin1StringView where)
{
    return QLatin1StringView("SELECT ") + MovementFilterRules::kindExpression()
        + QLatin1StringView(
               ", a.rowid, a.created_at, a.user_id, a.reason,"
               " CASE WHEN a.entity_type IN ('product', 'product_stock') THEN a.entity_id END,"
               " a.entity_type FROM audit_logs AS a LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id ")
        + where;
}

std::optional<QString> optionalText(const SqlRow& row, int index)
{
    if (row.isNull(index))
        return std::nullopt;
    return row.text(index);
}

/**
 * Writes the index rows of the rows a statement of indexedRows() reads, keeps the kinds table and the
 * time fence up to date with them. @p wanted says which of them to index.
 */
class IndexWriter
{
public:
    explicit IndexWriter(SqlConnection& connection)
        : _connection(connection)
    { }

    void add(const SqlRow& row)
    {
        const qint64 kind = row.integer(0);
        if (kind == 0)
            return;
        const qint64 rowNumber = row.integer(1);
        const qint64 at = row.integer(2);
        const std::optional<QString> user = optionalText(row, 3);
        const std::optional<QString> reason = optionalText(row, 4);
        const std::optional<QString> product = optionalText(row, 5);
        _connection.execute(QStringLiteral("INSERT INTO audit_search (rowid, terms) VALUES (?, ?)"),
                            {rowNumber, AuditSearchTerms::document(int(kind), reason, user, product)});
        _kinds.insert(kind);
        if (reason && AuditSearchTerms::indexesWhole(*reason))
            _wholeReasons.insert({.kind = int(kind), .reason = *reason});
        if (product) {
            qint64& newest = _products[{*product, row.text(6), kind, user.value_or(QString())}];
            newest = std::max(newest, at);
        }
        if (!_first)
            _first = rowNumber;
        _last = rowNumber;
        _newest = std::max(_newest.value_or(at), at);
    }

    /** Notes the rows added since the last call in the fence, and their kinds. */
    void finish()
    {
        if (!_first)
            return;
        AuditTimeFence::note(_connection, *_first, _last, *_newest);
        for (const qint64 kind : _kinds)
            _connection.execute(QStringLiteral("INSERT OR IGNORE INTO audit_search_kinds (kind) VALUES (?)"), {kind});
        for (const WholeReason& whole : _wholeReasons)
            _connection.execute(AuditLogStore::noteStatements()[0], {whole.reason, whole.kind});
        for (const auto& [key, newest] : _products) {
            const auto& [product, type, kind, user] = key;
            _connection.execute(AuditLogStore::noteStatements()[1], {product, type, kind, user, newest});
        }
        _first.reset();
        _newest.reset();
        _kinds.clear();
        _wholeReasons.clear();
        _products.clear();
    }

private:
    SqlConnection& _connection;
    std::optional<qint64> _first;
    qint64 _last = 0;
    std::optional<qint64> _newest;
    std::set<qint64> _kinds;
    std::set<WholeReason> _wholeReasons;
    /** The newest time of the rows added, by product, entity type, kind and user. */
    std::map<std::tuple<QString, QString, qint64, QString>, qint64> _products;
};

} // namespace

QString AuditLogStore::searchTable()
{
    return QStringLiteral("audit_search");
}

QString AuditLogStore::searchKindsTable()
{
    return QStringLiteral("audit_search_kinds");
}

const std::array<QString, 2>& AuditLogStore::noteStatements()
{
    static const std::array<QString, 2> statements {
        QStringLiteral("INSERT OR IGNORE INTO audit_search_reasons (reason, kind) VALUES (?1, ?2)"),
        QStringLiteral("INSERT INTO audit_search_products (product_id, entity_type, kind, user_id, newest)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)"
                       " ON CONFLICT DO UPDATE SET newest = max(newest, excluded.newest)")};
    return statements;
}

void AuditLogStore::insert(SqlConnection& connection, const AuditLogsCompanion& row)
{
    if (!MovementFilterRules::mayShow(row.entityType.value())) {
        connection.insert(AuditLogsTable(), row);
        return;
    }
    if (!connection.inTransaction()) {
        connection.transaction([&] { insertIndexed(connection, row); });
        return;
    }
    insertIndexed(connection, row);
}

void AuditLogStore::insertIndexed(SqlConnection& connection, const AuditLogsCompanion& row)
{
    // The rows go straight into the open transaction. A savepoint around them would make the full-text
    // table write its pending words out as a segment of their own at every row, and merge those later:
    // most of an audit write's cost. Without one, a failing index write takes its audit row back by hand
    // (a kind row or a fence entry left behind only widens what a search reads).
    connection.insert(AuditLogsTable(), row);
    const qint64 rowNumber = sqlite3_last_insert_rowid(connection.handle());
    if (AuditReasonBatch* batch = AuditReasonBatch::of(connection, innermostBatch)) {
        batch->_rows.push_back(rowNumber);
        return;
    }
    try {
        indexRows(connection, {rowNumber});
    } catch (...) {
        try {
            connection.execute(QStringLiteral("DELETE FROM audit_logs WHERE rowid = ?"), {rowNumber});
        } catch (const SqlException&) {
            // SQLite already rolled the whole transaction back, the audit row with it.
        }
        throw;
    }
}

void AuditLogStore::indexRows(SqlConnection& connection, const std::vector<qint64>& rows)
{
    if (rows.empty())
        return;
    // Built once: the kind expression tests every filter's rule.
    static const QString read = indexedRows(QLatin1StringView("WHERE a.rowid BETWEEN ?1 AND ?2 ORDER BY a.rowid"));
    IndexWriter writer(connection);
    connection.query(read, {rows.front(), rows.back()}, [&](const SqlRow& row) {
        // Rows of the range that are not queued were stored past this batch (an outer one writes them).
        if (std::ranges::binary_search(rows, row.integer(1)))
            writer.add(row);
    });
    writer.finish();
}

void AuditLogStore::rebuildSearchIndex(SqlConnection& connection)
{
    connection.transaction([&] {
        connection.executeScript(
            QStringLiteral("DROP TABLE IF EXISTS audit_reason_search; DROP TABLE IF EXISTS audit_reason_kinds;"
                           " DROP TABLE IF EXISTS audit_search; DROP TABLE IF EXISTS audit_search_kinds;"
                           " DROP TABLE IF EXISTS audit_search_fence; DROP TABLE IF EXISTS audit_search_reasons;"
                           " DROP TABLE IF EXISTS audit_search_products;"
                           " CREATE TABLE audit_search_kinds (kind INTEGER NOT NULL PRIMARY KEY);"
                           " CREATE TABLE audit_search_reasons (reason TEXT NOT NULL, kind INTEGER NOT NULL,"
                           " PRIMARY KEY (reason, kind)) WITHOUT ROWID;"
                           // The user is "" for rows of none: a key's columns cannot be NULL.
                           " CREATE TABLE audit_search_products (product_id TEXT NOT NULL, entity_type TEXT NOT NULL,"
                           " kind INTEGER NOT NULL, user_id TEXT NOT NULL, newest INTEGER NOT NULL,"
                           " PRIMARY KEY (product_id, entity_type, kind, user_id)) WITHOUT ROWID;"
                           // Without content and positions: a hit is read back from its audit row and tested there.
                           " CREATE VIRTUAL TABLE audit_search USING fts5(terms, content = '', detail = none,"
                           " columnsize = 0, tokenize = 'ascii');"));
        connection.executeScript(AuditTimeFence::createSql());
        IndexWriter writer(connection);
        qint64 block = -1;
        connection.query(indexedRows(QLatin1StringView("ORDER BY a.rowid")), {}, [&](const SqlRow& row) {
            // One fence entry per block, noted when the next block begins.
            const qint64 rowBlock = row.integer(1) >> AuditTimeFence::BlockBits;
            if (rowBlock != block)
                writer.finish();
            block = rowBlock;
            writer.add(row);
        });
        writer.finish();
        // Written in one go, the index holds many segments of its own pending words; merged into one, each
        // word of a search is read from one place.
        connection.execute(QStringLiteral("INSERT INTO audit_search (audit_search) VALUES ('optimize')"));
    });
}

std::vector<int> AuditLogStore::kindsShownBy(SqlConnection& connection, MovementFilter filter)
{
    std::vector<int> kinds;
    connection.query(QStringLiteral("SELECT kind FROM audit_search_kinds WHERE kind & ? <> 0 ORDER BY kind"),
                     {MovementFilterRules::bit(filter)},
                     [&](const SqlRow& row) { kinds.push_back(int(row.integer(0))); });
    return kinds;
}

std::optional<std::vector<WholeReason>>
AuditLogStore::wholeReasonsLike(SqlConnection& connection, MovementFilter filter, const QString& text, int most)
{
    std::vector<WholeReason> reasons;
    connection.query(
        QStringLiteral("SELECT kind, reason FROM audit_search_reasons WHERE kind & ?1 <> 0"
                       " AND reason LIKE +?2 LIMIT ?3"),
        {MovementFilterRules::bit(filter), QString(u'%' + text + u'%'), qint64(most) + 1},
        [&](const SqlRow& row) { reasons.push_back({.kind = int(row.integer(0)), .reason = row.text(1)}); });
    if (reasons.size() > size_t(most))
        return std::nullopt;
    return reasons;
}

std::vector<AuditLogStore::ProductRows> AuditLogStore::newestProductRows(SqlConnection& connection,
                                                                         MovementFilter filter,
                                                                         const std::optional<QString>& userId,
                                                                         const std::vector<QString>& products)
{
    const QJsonArray ids = QJsonArray::fromStringList(QStringList(products.begin(), products.end()));
    std::vector<ProductRows> rows;
    connection.query(
        QStringLiteral("SELECT p.entity_type, p.product_id, max(p.newest) FROM json_each(?1) AS j"
                       " CROSS JOIN audit_search_products AS p ON p.product_id = j.value"
                       " WHERE p.kind & ?2 <> 0 AND (?3 IS NULL OR p.user_id = ?3)"
                       " GROUP BY p.product_id, p.entity_type"),
        {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)), MovementFilterRules::bit(filter),
         userId},
        [&](const SqlRow& row) { rows.push_back({.type = row.text(0), .id = row.text(1), .newest = row.integer(2)}); });
    return rows;
}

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

AuditReasonBatch* AuditReasonBatch::of(const SqlConnection& connection, AuditReasonBatch* from)
{
    for (AuditReasonBatch* batch = from; batch != nullptr; batch = batch->_outer) {
        if (&batch->_connection == &connection)
            return batch;
    }
    return nullptr;
}

void AuditReasonBatch::write()
{
    std::vector<qint64> rows = std::exchange(_rows, {});
    if (AuditReasonBatch* outer = of(_connection, _outer)) {
        outer->_rows.insert(outer->_rows.end(), rows.begin(), rows.end());
        return;
    }
    // A row number rolled back may have been given again to a later row: it is indexed once.
    std::ranges::sort(rows);
    rows.erase(std::ranges::unique(rows).begin(), rows.end());
    AuditLogStore::indexRows(_connection, rows);
}

} // namespace korvel
