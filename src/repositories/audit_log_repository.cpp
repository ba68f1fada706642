#include "repositories/audit_log_repository.h"

#include "core/catalog/product_display.h"
#include "core/utils/row_id.h"
#include "database/audit_log_store.h"
#include "database/audit_search_terms.h"
#include "database/audit_time_fence.h"
#include "database/korvel_database.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
#include <numeric>

namespace korvel {

namespace {

std::optional<QString> optionalText(const SqlRow& row, int index)
{
    if (row.isNull(index))
        return std::nullopt;
    return row.text(index);
}

const AuditLogsTable auditAlias(QStringLiteral("a"));

const QLatin1StringView priceFields("('salePriceCents', 'costPriceCents', 'wholesalePriceCents', 'taxRateBps',"
                                    " 'suggestedSalePriceCents', 'suggestedCostPriceCents', 'suggestedMarginBps')");

/** " AND <alias>.created_at >= ?1" and "... < ?2" for the dates the query gives. */
QString searchBounds(const MovementQuery& query, QLatin1StringView alias)
{
    QString text;
    if (query.from)
        text += QLatin1StringView(" AND ") + alias + QLatin1StringView(".created_at >= ?1");
    if (query.to)
        text += QLatin1StringView(" AND ") + alias + QLatin1StringView(".created_at < ?2");
    return text;
}

/**
 * The row ids and times of the product and product stock rows of the products whose name, or whose
 * category's name, is like the pattern ?3, within the query's dates, read from the entity and time index.
 */
QString productRowsOf(const MovementQuery& query)
{
    return QLatin1StringView("SELECT s.rowid, s.created_at FROM audit_logs AS s INDEXED BY ")
        + KorvelDatabase::idxAuditLogsEntityTime().name()
        + QLatin1StringView(" WHERE s.entity_type IN ('product', 'product_stock') AND s.entity_id IN (SELECT hp.id"
                            " FROM products AS hp LEFT JOIN categories AS hc ON hc.id = hp.category_id"
                            " WHERE hp.name LIKE +?3 OR hc.name LIKE +?3)")
        + searchBounds(query, QLatin1StringView("s"));
}

/** The owner's rows, and those of its family when one is given: "(...)" with its bound values in args. */
QString entityCondition(const QString& ownType, const QString& productId, const QString& familyType,
                        const std::optional<QString>& familyId, SqlArgs& args)
{
    QString condition = QStringLiteral("((a.entity_type = '%1' AND a.entity_id = ?)").arg(ownType);
    args.push_back(productId);
    if (familyId) {
        condition += QStringLiteral(" OR (a.entity_type = '%1' AND a.entity_id = ?)").arg(familyType);
        args.push_back(*familyId);
    }
    return condition + QLatin1Char(')');
}

/** Appends the date bounds, compared in the stored whole seconds: from inclusive, to exclusive. */
void appendBounds(QStringList& conditions, SqlArgs& args, const std::optional<QDateTime>& from,
                  const std::optional<QDateTime>& to)
{
    if (from) {
        conditions << QStringLiteral("a.created_at >= ?");
        args.push_back(*from);
    }
    if (to) {
        conditions << QStringLiteral("a.created_at < ?");
        args.push_back(*to);
    }
}

/**
 * The row ids of one owner's newest stock rows, at most KardexLimit, read from the entity-time index:
 * "SELECT ..." with its bound values appended to args.
 */
QString kardexRowsOf(const QString& entityType, const QString& entityId, const std::optional<QDateTime>& from,
                     const std::optional<QDateTime>& to, SqlArgs& args)
{
    QStringList conditions {QStringLiteral("a.entity_type = '%1' AND a.entity_id = ?").arg(entityType),
                            QStringLiteral("a.field_name = 'quantity'")};
    args.push_back(entityId);
    appendBounds(conditions, args, from, to);
    args.push_back(AuditLogRepository::KardexLimit);
    return QLatin1StringView("SELECT * FROM (SELECT a.rowid AS kardex_row FROM audit_logs AS a INDEXED BY ")
        + KorvelDatabase::idxAuditLogsEntityTime().name() + QLatin1StringView(" WHERE ")
        + conditions.join(QLatin1StringView(" AND "))
        + QLatin1StringView(" ORDER BY a.created_at DESC, a.id DESC LIMIT ?)");
}

/**
 * Runs a query whose first columns are joined texts followed by the audit columns under the alias "a";
 * onRow receives the reader of the audit columns (AuditLogsTable::mapRow()) and the row to read the texts
 * from.
 */
template <typename OnRow>
void queryWithAuditRows(SqlConnection& db, const QString& sql, const SqlArgs& args, OnRow onRow)
{
    std::optional<ColumnIndexes> indexes;
    db.query(sql, args, [&](const SqlRow& row) {
        if (!indexes)
            indexes = resolveColumns(row, AuditLogsTable::declaration(), u"a");
        onRow(RowReader(row, *indexes), row);
    });
}

template <typename Entry> void append(std::vector<Entry>& list, Entry entry)
{
    list.push_back(std::move(entry));
}

/** Appends the entry a row made, if it made one. */
template <typename Entry> void append(std::vector<Entry>& list, std::optional<Entry> entry)
{
    if (entry)
        list.push_back(std::move(*entry));
}

/**
 * The list of queryWithAuditRows(): @p make turns each audit row and its joined texts into an Entry (or
 * an optional one, for rows it drops). The statement returns at most @p limit rows.
 */
template <typename Entry, typename Make>
std::vector<Entry> auditRowList(SqlConnection& db, const QString& sql, const SqlArgs& args, int limit, Make make)
{
    std::vector<Entry> list;
    // An entry is large (every audit column): growing the list step by step would move each one several
    // times into fresh memory, so room for the whole limit is taken once.
    list.reserve(size_t(limit));
    queryWithAuditRows(db, sql, args, [&](const RowReader& audit, const SqlRow& row) {
        append(list, make(AuditLogsTable::mapRow(audit), row));
    });
    return list;
}

} // namespace

AuditLogRepository::AuditLogRepository(const RepositoryContext& context)
    : _context(context)
    , _database(context.database)
{ }

void AuditLogRepository::record(const QString& entityId, const QString& entityType, const AuditEntry& entry)
{
    AuditLogsCompanion row = AuditLogsCompanion::insert(newRowId(), entityType, entityId);
    row.fieldName = entry.fieldName;
    row.oldValue = entry.oldValue;
    row.newValue = entry.newValue;
    row.userId = entry.userId;
    row.deviceId = entry.deviceId;
    row.reason = entry.reason;
    row.movementType = entry.movementType;
    row.relatedProductId = entry.relatedProductId;
    row.sourceType = entry.sourceType;
    row.sourceId = entry.sourceId;
    row.sourceFolio = entry.sourceFolio;
    row.unitSnapshot = entry.unitSnapshot;
    row.costBeforeCents = entry.costBeforeCents;
    row.costAppliedCents = entry.costAppliedCents;
    row.costAfterCents = entry.costAfterCents;
    row.reversedLogId = std::nullopt;
    row.automatic = entry.automatic;
    row.createdAt = entry.createdAt ? *entry.createdAt : _context.clock.now();
    AuditLogStore::insert(_database.connection(), row);
}

void AuditLogRepository::recordByActing(const QString& entityId, const QString& entityType, AuditEntry entry)
{
    const auto orNull = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
    entry.userId = orNull(_context.acting.userId);
    entry.deviceId = orNull(_context.acting.deviceId);
    record(entityId, entityType, entry);
}

QString AuditLogRepository::movementsStatement(const MovementQuery& query, MovementSearchPath path)
{
    // Read through the index, a row's filter was tested when it was stored: its words carry the kinds it
    // passes, and an audit row never changes. Only the walk tests it on every row it reads.
    QStringList conditions;
    if (path == MovementSearchPath::walk)
        conditions << MovementFilterRules::condition(query.filter);
    if (query.userId)
        conditions << QStringLiteral("a.user_id = ?4");
    if (query.from)
        conditions << QStringLiteral("a.created_at >= ?1");
    if (query.to)
        conditions << QStringLiteral("a.created_at < ?2");
    // The search's one rule, whichever way its rows are found: the name of the product a product row
    // names or of that product's category, or the reason, is like the pattern. Its patterns are written
    // "+?N" throughout this file: SQLite plans a statement again each time a pattern bound to a bare
    // parameter is bound anew, in case its first characters could be looked up in an index, and these
    // patterns always begin with "%", which no index can look up. The reason is tested first: most rows
    // a search finds are found by it, and then the names are not tested at all.
    const bool searching = !query.query.trimmed().isEmpty();
    if (searching)
        conditions << QStringLiteral("(a.reason LIKE +?3 OR (a.entity_type IN ('product', 'product_stock')"
                                     " AND (p.name LIKE +?3 OR p.category_id IN"
                                     " (SELECT c.id FROM categories AS c WHERE c.name LIKE +?3))))");
    static const QLatin1StringView columns("SELECT a.rowid, a.created_at, p.name, p.unit, p.category_id, cm.type, %1");
    QString source;
    QString order = QStringLiteral(" ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?5");
    if (path == MovementSearchPath::listed) {
        source
            = columns + QLatin1StringView(" FROM json_each(?6) AS h CROSS JOIN audit_logs AS a ON a.rowid = h.value");
    } else if (path != MovementSearchPath::walk) {
        conditions << QStringLiteral("s.audit_search MATCH ?6 AND s.rowid BETWEEN ?7 AND ?8");
        source = columns + QLatin1StringView(" FROM audit_search AS s CROSS JOIN audit_logs AS a ON a.rowid = s.rowid");
        // Newest stored first: the index hands its rows out in that order, so the read stops at the limit.
        if (path == MovementSearchPath::index)
            order = QStringLiteral(" ORDER BY s.rowid DESC LIMIT ?5");
    } else if (searching) {
        // A search within dates gathers its rows first, from the products it names (through the entity and
        // time index, which gives each row's time, so older product rows are never read) and from the
        // reasons of the chosen dates, then reads and sorts them.
        source = QLatin1StringView("WITH hits(rid, at) AS MATERIALIZED (") + productRowsOf(query)
            + QLatin1StringView(" UNION SELECT r.rowid, r.created_at FROM audit_logs AS r"
                                " INDEXED BY idx_audit_logs_created_at WHERE r.reason LIKE +?3")
            + searchBounds(query, QLatin1StringView("r")) + QLatin1StringView(") ") + columns
            + QLatin1StringView(" FROM hits CROSS JOIN audit_logs AS a ON a.rowid = hits.rid");
    } else {
        // The time index walked newest first: the walk stops at the limit.
        source = columns + QLatin1StringView(" FROM audit_logs AS a INDEXED BY idx_audit_logs_created_at");
    }
    if (conditions.isEmpty())
        conditions << QStringLiteral("1");
    return source.arg(auditAlias.selectColumns())
        + QLatin1StringView(" LEFT JOIN products AS p ON p.id = a.entity_id"
                            " LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id"
                            " WHERE ")
        + conditions.join(QLatin1StringView(" AND ")) + order;
}

SqlArgs AuditLogRepository::movementsArguments(const MovementQuery& query, MovementSearchPath path,
                                               const MovementIndexRange& range)
{
    const QString search = query.query.trimmed();
    std::optional<QString> pattern;
    if (!search.isEmpty())
        pattern = QLatin1Char('%') + search + QLatin1Char('%');
    SqlArgs args {query.from, query.to, pattern, query.userId, range.limit};
    if (path != MovementSearchPath::walk)
        args.push_back(range.match);
    if (path == MovementSearchPath::index || path == MovementSearchPath::indexByTime) {
        args.push_back(range.lowest);
        args.push_back(range.highest);
    }
    return args;
}

MovementSearchPlan AuditLogRepository::movementSearchPlan(const MovementQuery& query)
{
    SqlConnection& db = _database.connection();
    AuditSearchRequest request {.kinds = AuditLogStore::kindsShownBy(db, query.filter),
                                .text = query.query.trimmed(),
                                .userId = query.userId,
                                .productIds = std::vector<QString> {}};
    if (!request.text.isEmpty())
        request.wholeReasons = AuditLogStore::wholeReasonsLike(db, query.filter, request.text, WholeReasonWordLimit);
    const auto productKinds = std::ranges::count_if(request.kinds, &AuditSearchTerms::mayHoldProductRows);
    std::optional<std::vector<QString>> productsReadOneByOne;
    if (!request.text.isEmpty() && productKinds > 0) {
        // The products the text names, one word each under every kind that holds product rows, up to a
        // bound on the words; past it, every row of those kinds is read and its product's name tested.
        const qint64 most = ProductWordLimit / qint64(productKinds);
        std::vector<QString> products;
        // The categories the text names are found once, not looked up for every product.
        db.query(QStringLiteral("SELECT hp.id FROM products AS hp WHERE hp.name LIKE +?1 OR hp.category_id IN"
                                " (SELECT hc.id FROM categories AS hc WHERE hc.name LIKE +?1) LIMIT ?2"),
                 {QString(u'%' + request.text + u'%'), qint64(ProductReadLimit) + 1},
                 [&](const SqlRow& row) { products.push_back(row.text(0)); });
        if (qint64(products.size()) <= most) {
            request.productIds = std::move(products);
        } else if (products.size() <= size_t(ProductReadLimit)) {
            // Too many to name in the index query, which then finds rows by their reasons alone.
            productsReadOneByOne = std::move(products);
        } else {
            request.productIds.reset();
        }
    }
    MovementSearchPlan plan {.match = AuditSearchTerms::match(request), .products = std::move(productsReadOneByOne)};
    // A text of one or two characters is looked up by every word that begins with it, which a common one
    // fills with most of the filter's rows; a text naming many products is read product by product, which
    // costs as much whether their rows are recent or not. The filter's newest rows are searched first, and
    // fill the list when the text is common in them.
    if (AuditSearchTerms::looksUpByPrefix(request.text) || plan.products) {
        request.text.clear();
        plan.rowsOfFilter = AuditSearchTerms::match(request);
    }
    return plan;
}

QString AuditLogRepository::newestRowsStatement()
{
    return QStringLiteral("SELECT s.rowid FROM audit_search AS s WHERE s.audit_search MATCH ?1"
                          " ORDER BY s.rowid DESC LIMIT 1 OFFSET ?2");
}

/**
 * A shop has a handful of users and categories: their names are read once for a list and given to its rows
 * as they are read, instead of being joined to each row, which looks each one up again.
 */
class AuditLogRepository::MovementNames
{
public:
    explicit MovementNames(SqlConnection& db)
    {
        db.query(QStringLiteral("SELECT id, name FROM users"), {},
                 [&](const SqlRow& row) { _users.insert(row.text(0), row.text(1)); });
        db.query(QStringLiteral("SELECT id, name FROM categories"), {},
                 [&](const SqlRow& row) { _categories.insert(row.utf8(0).toByteArray(), row.text(1)); });
    }

    std::optional<QString> user(const std::optional<QString>& id) const
    {
        return id ? find(_users, *id) : std::nullopt;
    }

    /** The name of the category whose id is column @p index of @p row, when it has one. */
    std::optional<QString> category(const SqlRow& row, int index) const
    {
        if (row.isNull(index))
            return std::nullopt;
        // Looked up by the bytes SQLite holds, not copied: most rows name one of a few categories.
        const QByteArrayView id = row.utf8(index);
        return find(_categories, QByteArray::fromRawData(id.data(), id.size()));
    }

private:
    template <typename Key> static std::optional<QString> find(const QHash<Key, QString>& names, const Key& id)
    {
        const auto found = names.constFind(id);
        return found == names.cend() ? std::nullopt : std::optional(*found);
    }

    QHash<QString, QString> _users;
    QHash<QByteArray, QString> _categories;
};

std::vector<MovementEntry> AuditLogRepository::movements(const MovementQuery& query)
{
    const MovementNames names(_database.connection());
    if (query.from || query.to) {
        MovementRows rows {.names = names};
        readMovements(query, MovementSearchPath::walk, {}, rows);
        return std::move(rows.entries);
    }
    const MovementSearchPlan plan = movementSearchPlan(query);
    if (plan.rowsOfFilter) {
        const std::optional<SqlValue> lowest
            = _database.connection().scalar(newestRowsStatement(), {*plan.rowsOfFilter, ShortTextRows - 1});
        MovementRows rows = lowest ? readIndexed(query, *plan.rowsOfFilter, names, lowest->toInteger())
                                   : readIndexed(query, *plan.rowsOfFilter, names);
        // Filled, or every row of the filter was read.
        if (!lowest || rows.size() == size_t(ListLimit))
            return std::move(rows.entries);
    }
    MovementRows rows = readIndexed(query, plan.match, names);
    if (plan.products)
        readProductRows(query, *plan.products, rows);
    return std::move(rows.entries);
}

void AuditLogRepository::readProductRows(const MovementQuery& query, const std::vector<QString>& products,
                                         MovementRows& rows)
{
    SqlConnection& db = _database.connection();
    const auto jsonList
        = [](const QJsonArray& list) { return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)); };
    // Only a list over the whole history reads product by product. The user is ?9 in every statement.
    QString shown = MovementFilterRules::condition(query.filter);
    if (query.userId)
        shown += QLatin1StringView(" AND a.user_id = ?9");
    const QLatin1StringView byEntityTime(" INDEXED BY idx_audit_logs_entity_time");
    const QLatin1StringView cash(" LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id");
    const auto argsWith = [&](SqlArgs args) {
        if (query.userId) {
            args.resize(8);
            args.push_back(*query.userId);
        }
        return args;
    };

    // Each product's newest row of each entity type that the list shows, newest first, as the store keeps
    // it: a product without such a row is not read at all.
    std::vector<AuditLogStore::ProductRows> owners
        = AuditLogStore::newestProductRows(db, query.filter, query.userId, products);
    std::ranges::sort(owners, [](const auto& a, const auto& b) { return a.newest > b.newest; });

    // The newest rows found so far, the list's rows included: rows older than the last of them, once the
    // list is full, cannot enter it. With a row of each of ListLimit owners, that many rows are as new as
    // the last of those owners' newest ones.
    using Key = MovementRows::Key;
    const auto newer = [](const Key& a, const Key& b) { return a.at != b.at ? a.at > b.at : a.row > b.row; };
    std::vector<Key> kept = rows.keys;
    std::ranges::sort(kept, newer);
    std::vector<qint64> listed;
    listed.reserve(rows.keys.size());
    for (const Key& key : rows.keys)
        listed.push_back(key.row);
    std::ranges::sort(listed);
    const size_t limit = size_t(ListLimit);
    const auto keep = [&](const SqlRow& row) {
        const Key key {.row = row.integer(0), .at = row.integer(1)};
        // A product row the list already holds (its reason found it) is kept once.
        if ((kept.size() >= limit && !newer(key, kept.back())) || std::ranges::binary_search(listed, key.row))
            return;
        kept.insert(std::ranges::upper_bound(kept, key, newer), key);
        if (kept.size() > limit)
            kept.pop_back();
    };
    const QString rowsOf = QLatin1StringView("SELECT a.rowid, a.created_at FROM ");
    const QString order = QStringLiteral(" ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?3");
    std::optional<qint64> bound;
    if (owners.size() >= limit)
        bound = owners[limit - 1].newest;
    if (kept.size() >= limit)
        bound = std::max(bound.value_or(kept.back().at), kept.back().at);
    size_t readAlready = 0;
    if (bound) {
        // Every row of the owners whose newest shown row is as new as the bound, in one read.
        QJsonArray recentOwners;
        for (; readAlready < owners.size() && owners[readAlready].newest >= *bound; ++readAlready)
            recentOwners.append(
                QJsonArray {owners[readAlready].type, owners[readAlready].id, owners[readAlready].newest});
        db.query(rowsOf + QLatin1StringView("json_each(?1) AS j CROSS JOIN audit_logs AS a") + byEntityTime
                     + QLatin1StringView(" ON a.entity_type = json_extract(j.value, '$[0]')"
                                         " AND a.entity_id = json_extract(j.value, '$[1]')"
                                         " AND a.created_at BETWEEN ?2 AND json_extract(j.value, '$[2]')")
                     + cash + QLatin1StringView(" WHERE ") + shown + order,
                 argsWith({jsonList(recentOwners), *bound, qint64(limit)}), keep);
    }
    // The other owners, each one's newest rows, stopping at the oldest kept once full: after the read above,
    // the first of them is older than the list's last row, and nothing more is read. Each owner's rows are
    // read from its newest shown one down: the rows after it (another cashier's, another filter's) are
    // never walked.
    const QString sql = rowsOf + QLatin1StringView("audit_logs AS a") + byEntityTime + cash
        + QLatin1StringView(" WHERE a.entity_type = ?4 AND a.entity_id = ?1 AND a.created_at BETWEEN ?2 AND ?5 AND ")
        + shown + order;
    for (size_t i = readAlready; i < owners.size(); ++i) {
        const AuditLogStore::ProductRows& owner = owners[i];
        const bool full = kept.size() >= limit;
        if (full && owner.newest < kept.back().at)
            break;
        const qint64 from = full ? kept.back().at : std::numeric_limits<qint64>::min();
        db.query(sql, argsWith({owner.id, from, qint64(limit), owner.type, owner.newest}), keep);
    }
    // The rows kept that the list does not hold yet are read whole.
    QJsonArray missing;
    for (const Key& key : kept) {
        if (!std::ranges::binary_search(listed, key.row))
            missing.append(key.row);
    }
    if (missing.isEmpty())
        return;
    readMovements(query, MovementSearchPath::listed, {.match = jsonList(missing), .limit = ListLimit}, rows);
    rows.keepNewest(limit);
}

AuditLogRepository::MovementRows AuditLogRepository::readIndexed(const MovementQuery& query, const QString& match,
                                                                 const MovementNames& names, qint64 lowest)
{
    MovementIndexRange range {.match = match, .lowest = lowest, .limit = ListLimit};
    MovementRows rows {.names = names};
    readMovements(query, MovementSearchPath::index, range, rows);
    if (rows.size() < size_t(ListLimit)) {
        rows.keepNewest(size_t(ListLimit));
        return rows;
    }
    // The rows were read newest stored first; a row stored earlier (below the lowest bound too) may still
    // be newer than the last one kept. The fence tells below which row number none can be, and which
    // blocks above it may hold one: those are read too. A row of the same time as the last one kept
    // stays out, since it was stored before it (ties go by row number, newest first).
    const qint64 lowestRead = rows.keys.back().row;
    rows.keepNewest(size_t(ListLimit));
    const qint64 oldestKept = rows.keys.back().at;
    SqlConnection& db = _database.connection();
    const qint64 below = AuditTimeFence::olderRowsBelow(db, oldestKept);
    if (below >= lowestRead)
        return rows;
    std::vector<AuditTimeFence::RowRange> ranges = AuditTimeFence::newerRanges(db, below, lowestRead - 1, oldestKept);
    // Ranges scattered over the history (a file whose older years were stored after its newest) are read
    // in one go.
    if (ranges.size() > size_t(MostNewerRanges))
        ranges = {{ranges.front().lowest, ranges.back().highest}};
    for (const AuditTimeFence::RowRange& newer : ranges) {
        // Those rows may be many: only the newest of them by time can reach the list, and SQLite keeps no
        // more than the list's length of them.
        range.lowest = newer.lowest;
        range.highest = newer.highest;
        readMovements(query, MovementSearchPath::indexByTime, range, rows);
    }
    rows.keepNewest(size_t(ListLimit));
    return rows;
}

void AuditLogRepository::MovementRows::keepNewest(size_t limit)
{
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::ranges::sort(order, [&](size_t a, size_t b) {
        return keys[a].at != keys[b].at ? keys[a].at > keys[b].at : keys[a].row > keys[b].row;
    });
    // Each entry moved once into its place, following the cycles of the order.
    std::vector<Key> sortedKeys;
    sortedKeys.reserve(order.size());
    for (const size_t from : order)
        sortedKeys.push_back(keys[from]);
    std::vector<bool> placed(order.size());
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        MovementEntry first = std::move(entries[start]);
        size_t to = start;
        for (size_t from = order[to]; from != start; from = order[to]) {
            entries[to] = std::move(entries[from]);
            placed[to] = true;
            to = from;
        }
        entries[to] = std::move(first);
        placed[to] = true;
    }
    keys = std::move(sortedKeys);
    if (entries.size() > limit) {
        entries.erase(entries.begin() + qsizetype(limit), entries.end());
        keys.resize(limit);
    }
}

void AuditLogRepository::readMovements(const MovementQuery& query, MovementSearchPath path,
                                       const MovementIndexRange& range, MovementRows& rows)
{
    if (rows.entries.empty()) {
        rows.entries.reserve(size_t(ListLimit));
        rows.keys.reserve(size_t(ListLimit));
    }
    queryWithAuditRows(_database.connection(), movementsStatement(query, path), movementsArguments(query, path, range),
                       [&](const RowReader& audit, const SqlRow& row) {
                           rows.keys.push_back({.row = row.integer(0), .at = row.integer(1)});
                           // The audit row is read straight into the entry: it holds every audit column,
                           // and each move of one costs.
                           MovementEntry& entry = rows.entries.emplace_back(MovementEntry {
                               .log = AuditLogsTable::mapRow(audit),
                               .productName = optionalText(row, 2),
                               .productUnit = optionalText(row, 3),
                               .categoryName = rows.names.category(row, 4),
                               .cashMovementType = optionalText(row, 5),
                           });
                           entry.userName = rows.names.user(entry.log.userId);
                       });
}

QSet<QString> AuditLogRepository::movementsTables()
{
    return {QStringLiteral("audit_logs"), QStringLiteral("products"), QStringLiteral("cash_movements"),
            QStringLiteral("users"), QStringLiteral("categories")};
}

std::vector<MovementEntry> AuditLogRepository::ownerActivity()
{
    const QString sql
        = QLatin1StringView("SELECT p.name, u.name, ") + auditAlias.selectColumns()
        + QLatin1StringView(
              " FROM audit_logs AS a"
              " JOIN users AS u ON u.id = a.user_id"
              " LEFT JOIN products AS p ON p.id = a.entity_id"
              " WHERE u.role <> 'owner' AND ("
              "(a.entity_type IN ('product', 'family') AND a.field_name IN ('salePriceCents', 'costPriceCents',"
              " 'wholesalePriceCents', 'suggestedSalePriceCents', 'suggestedCostPriceCents', 'suggestedMarginBps'))"
              " OR (a.entity_type = 'product' AND (a.field_name IN ('archived', 'deleted')"
              " OR a.reason = 'Producto creado'))"
              " OR (a.entity_type IN ('product_stock', 'family_stock') AND a.field_name = 'quantity'"
              " AND a.source_type = 'manual_adjustment'))"
              " ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?");

    return auditRowList<MovementEntry>(_database.connection(), sql, {ListLimit}, ListLimit,
                                       [](AuditLog log, const SqlRow& row) {
                                           return MovementEntry {
                                               .log = std::move(log),
                                               .productName = optionalText(row, 0),
                                               .userName = optionalText(row, 1),
                                           };
                                       });
}

QSet<QString> AuditLogRepository::ownerActivityTables()
{
    return {QStringLiteral("audit_logs"), QStringLiteral("users"), QStringLiteral("products")};
}

std::vector<AuditLog> AuditLogRepository::forEntity(const QString& entityType, const QString& entityId)
{
    return _database.connection().select<AuditLogsTable>(
        QStringLiteral("SELECT * FROM audit_logs WHERE entity_type = ? AND entity_id = ?"
                       " ORDER BY created_at DESC, rowid DESC"),
        {entityType, entityId});
}

std::vector<ProductAuditEntry>
AuditLogRepository::watchProductHistory(const QString& productId, const std::optional<QString>& familyId, bool prices,
                                        const std::optional<QDateTime>& from, const std::optional<QDateTime>& to)
{
    SqlArgs args;
    QStringList conditions {
        entityCondition(QStringLiteral("product"), productId, QStringLiteral("family"), familyId, args)};
    // A row without a field name (a creation) is no price change: it belongs to the other view.
    conditions << (prices ? QString(QLatin1StringView("a.field_name IN ") + priceFields)
                          : QString(QLatin1StringView("(a.field_name IS NULL OR a.field_name NOT IN ") + priceFields
                                    + QLatin1Char(')')));
    appendBounds(conditions, args, from, to);
    args.push_back(HistoryLimit);
    const QString sql = QLatin1StringView("SELECT u.name, ") + auditAlias.selectColumns()
        + QLatin1StringView(" FROM audit_logs AS a LEFT JOIN users AS u ON u.id = a.user_id WHERE ")
        + conditions.join(QLatin1StringView(" AND "))
        + QLatin1StringView(" ORDER BY a.created_at DESC, a.id DESC LIMIT ?");

    return auditRowList<ProductAuditEntry>(
        _database.connection(), sql, args, HistoryLimit, [](AuditLog log, const SqlRow& row) {
            return ProductAuditEntry {.log = std::move(log), .userName = optionalText(row, 0)};
        });
}

QSet<QString> AuditLogRepository::productHistoryTables()
{
    return {QStringLiteral("audit_logs"), QStringLiteral("users")};
}

std::vector<KardexEntry> AuditLogRepository::watchProductKardex(const QString& productId,
                                                                const std::optional<QString>& familyId,
                                                                const std::optional<QDateTime>& from,
                                                                const std::optional<QDateTime>& to)
{
    return productKardex(productId, familyId, from, to, true);
}

std::vector<KardexEntry> AuditLogRepository::productKardexUntuned(const QString& productId,
                                                                  const std::optional<QString>& familyId,
                                                                  const std::optional<QDateTime>& from,
                                                                  const std::optional<QDateTime>& to)
{
    return productKardex(productId, familyId, from, to, false);
}

std::vector<KardexEntry> AuditLogRepository::productKardex(const QString& productId,
                                                           const std::optional<QString>& familyId,
                                                           const std::optional<QDateTime>& from,
                                                           const std::optional<QDateTime>& to, bool tuned)
{
    SqlArgs args;
    QString source = QStringLiteral("audit_logs AS a");
    QString where;
    if (tuned) {
        // Each owner's newest rows come from its own range of the entity-time index, which stops at the
        // limit: a busy product's kardex reads the rows it keeps, however long its history.
        QStringList owners {kardexRowsOf(QStringLiteral("product_stock"), productId, from, to, args)};
        if (familyId)
            owners << kardexRowsOf(QStringLiteral("family_stock"), *familyId, from, to, args);
        source = QLatin1Char('(') + owners.join(QLatin1StringView(" UNION ALL "))
            + QLatin1StringView(") AS kardex_rows CROSS JOIN audit_logs AS a ON a.rowid = kardex_rows.kardex_row");
    } else {
        QStringList conditions {
            entityCondition(QStringLiteral("product_stock"), productId, QStringLiteral("family_stock"), familyId, args),
            QStringLiteral("a.field_name = 'quantity'")};
        appendBounds(conditions, args, from, to);
        where = QLatin1StringView(" WHERE ") + conditions.join(QLatin1StringView(" AND "));
    }
    args.push_back(KardexLimit);
    const QString sql = QLatin1StringView("SELECT kardex_related_products.name, kardex_related_products.variant,"
                                          " kardex_related_products.presentation_value,"
                                          " kardex_related_products.presentation_unit, u.name, ")
        + auditAlias.selectColumns() + QLatin1StringView(" FROM ") + source
        + QLatin1StringView(" LEFT JOIN users AS u ON u.id = a.user_id"
                            " LEFT JOIN products AS kardex_related_products"
                            " ON kardex_related_products.id = a.related_product_id")
        + where + QLatin1StringView(" ORDER BY a.created_at DESC, a.id DESC LIMIT ?");

    return auditRowList<KardexEntry>(
        _database.connection(), sql, args, KardexLimit, [](AuditLog log, const SqlRow& row) {
            std::optional<QString> related;
            if (!row.isNull(0)) {
                const std::optional<double> size = row.isNull(2) ? std::nullopt : std::optional(row.real(2));
                related
                    = ProductDisplayName::displayName(row.text(0), optionalText(row, 1), size, optionalText(row, 3));
            }
            return KardexEntry::fromRow(std::move(log), related, optionalText(row, 4));
        });
}

QSet<QString> AuditLogRepository::productKardexTables()
{
    return {QStringLiteral("audit_logs"), QStringLiteral("users"), QStringLiteral("products")};
}

QSet<QString> AuditLogRepository::forEntityTables()
{
    return {QStringLiteral("audit_logs")};
}

} // namespace korvel
