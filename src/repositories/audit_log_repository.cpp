#include "repositories/audit_log_repository.h"

#include "core/catalog/product_display.h"
#include "core/utils/row_id.h"
#include "database/audit_log_store.h"
#include "database/korvel_database.h"

#include <QStringList>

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
                            " WHERE hp.name LIKE ?3 OR hc.name LIKE ?3)")
        + searchBounds(query, QLatin1StringView("s"));
}

/**
 * Whether the movements statement gathers candidate rows: a search within dates always does; over the
 * whole history only along the gathering path and with a text the reason index can look up.
 */
bool gathers(const MovementQuery& query, MovementSearchPath path)
{
    const QString search = query.query.trimmed();
    if (search.isEmpty())
        return false;
    if (query.from || query.to)
        return true;
    return path == MovementSearchPath::gather && AuditLogStore::reasonCandidates(search, {}).has_value();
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
 * Runs a query whose first extraColumns columns are joined texts followed by the audit columns under the
 * alias "a"; onRow receives the mapped audit row and the row to read the texts from.
 */
template <typename OnRow>
void queryWithAuditRows(SqlConnection& db, const QString& sql, const SqlArgs& args, OnRow onRow)
{
    std::optional<ColumnIndexes> indexes;
    db.query(sql, args, [&](const SqlRow& row) {
        if (!indexes)
            indexes = resolveColumns(row, AuditLogsTable::declaration(), u"a");
        onRow(AuditLogsTable::mapRow(RowReader(row, *indexes)), row);
    });
}

template <typename Entry>
void append(std::vector<Entry>& list, Entry entry)
{
    list.push_back(std::move(entry));
}

/** Appends the entry a row made, if it made one. */
template <typename Entry>
void append(std::vector<Entry>& list, std::optional<Entry> entry)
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
    queryWithAuditRows(db, sql, args, [&](AuditLog log, const SqlRow& row) { append(list, make(std::move(log), row)); });
    return list;
}

} // namespace

AuditLogRepository::AuditLogRepository(const RepositoryContext& context)
    : _context(context)
    , _database(context.database)
{ }

void AuditLogRepository::record(const QString& entityId, const QString& entityType, const AuditEntry& entry)
{
    AuditLogsCompanion row
        = AuditLogsCompanion::insert(newRowId(), entityType, entityId);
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
    QStringList conditions {MovementFilterRules::condition(query.filter)};
    if (query.userId)
        conditions << QStringLiteral("a.user_id = ?4");
    if (query.from)
        conditions << QStringLiteral("a.created_at >= ?1");
    if (query.to)
        conditions << QStringLiteral("a.created_at < ?2");
    // The search's one rule, whichever way its rows are found: the name of the product a product row
    // names or of that product's category, or the reason, is like the pattern.
    const bool searching = !query.query.trimmed().isEmpty();
    if (searching)
        conditions << QStringLiteral("((a.entity_type IN ('product', 'product_stock') AND (p.name LIKE ?3"
                                     " OR c.name LIKE ?3)) OR a.reason LIKE ?3)");
    // A search that names few rows gathers them first, from the products it names (through the entity
    // and time index) and from the reasons, then reads the newest ?7 of them and sorts them; a product
    // row's time comes with its index entry, so older product rows are never read. Chosen dates bound
    // the gathering, so a search of one day reads that day's rows; over the whole history the reasons
    // come from their full-text index. Otherwise the time index is walked newest first and the walk
    // stops at the limit.
    const bool bounded = query.from || query.to;
    QString source;
    if (gathers(query, path)) {
        const QString reasonHits = bounded
            ? QString(QLatin1StringView("SELECT r.rowid, r.created_at FROM audit_logs AS r"
                                        " INDEXED BY idx_audit_logs_created_at WHERE r.reason LIKE ?3")
                      + searchBounds(query, QLatin1StringView("r")))
            : QString(QLatin1StringView("SELECT r.rowid, r.created_at FROM ") + AuditLogStore::reasonIndexTable()
                      + QLatin1StringView(" AS f JOIN audit_logs AS r ON r.id = f.log_id WHERE f.")
                      + AuditLogStore::reasonIndexTable() + QLatin1StringView(" MATCH ?6"));
        source = QLatin1StringView("WITH hits(rid, at) AS MATERIALIZED (") + productRowsOf(query)
            + QLatin1StringView(" UNION ") + reasonHits
            + QLatin1StringView(" ORDER BY 2 DESC, 1 DESC LIMIT ?7)"
                                " SELECT p.name, p.unit, u.name, c.name, cm.type, %1"
                                " FROM hits CROSS JOIN audit_logs AS a ON a.rowid = hits.rid");
    } else {
        source = QLatin1StringView("SELECT p.name, p.unit, u.name, c.name, cm.type, %1"
                                   " FROM audit_logs AS a INDEXED BY idx_audit_logs_created_at");
    }
    return source.arg(auditAlias.selectColumns())
        + QLatin1StringView(" LEFT JOIN products AS p ON p.id = a.entity_id"
                            " LEFT JOIN cash_movements AS cm ON cm.id = a.entity_id"
                            " LEFT JOIN users AS u ON u.id = a.user_id"
                            " LEFT JOIN categories AS c ON c.id = p.category_id"
                            " WHERE ")
        + conditions.join(QLatin1StringView(" AND "))
        + QLatin1StringView(" ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?5");
}

SqlArgs AuditLogRepository::movementsArguments(const MovementQuery& query, MovementSearchPath path,
                                               std::optional<int> window, const std::optional<QString>& reasonMatch)
{
    const QString search = query.query.trimmed();
    std::optional<QString> pattern;
    if (!search.isEmpty())
        pattern = QLatin1Char('%') + search + QLatin1Char('%');
    SqlArgs args {query.from, query.to, pattern, query.userId, ListLimit};
    if (gathers(query, path)) {
        args.push_back(query.from || query.to ? std::nullopt : reasonMatch);
        args.push_back(window.value_or(-1));
    }
    return args;
}

MovementSearchPlan AuditLogRepository::movementSearchPlan(const MovementQuery& query)
{
    const QString search = query.query.trimmed();
    if (search.isEmpty() || query.from || query.to)
        return {};
    SqlConnection& db = _database.connection();
    const std::optional<QString> reasons
        = AuditLogStore::reasonCandidates(search, AuditLogStore::kindsShownBy(db, query.filter));
    if (!reasons)
        return {.path = MovementSearchPath::walk};
    // Both counts stop at the cap, so choosing costs at most a bounded read of two indexes. The reasons
    // counted are those of rows the filter shows, so a word that many rows the filter hides hold costs
    // no more than one that nothing holds.
    const QString sql = QLatin1StringView("SELECT (SELECT count(*) FROM (") + productRowsOf(query)
        + QLatin1StringView(" LIMIT ?7)) + (SELECT count(*) FROM (SELECT 1 FROM ") + AuditLogStore::reasonIndexTable()
        + QLatin1StringView(" WHERE ") + AuditLogStore::reasonIndexTable() + QLatin1StringView(" MATCH ?6 LIMIT ?7))");
    const SqlArgs args {std::nullopt, std::nullopt, QString(u'%' + search + u'%'), std::nullopt, std::nullopt,
                        *reasons, GatherLimit};
    // A row both named by a product and matched by its reason counts twice, so the count may pass the
    // window when the candidates do not: the window then holds them all, and a short list is read twice.
    const qint64 candidates = db.scalar(sql, args)->toInteger();
    if (candidates >= GatherLimit)
        return {.path = MovementSearchPath::walk, .reasonMatch = reasons};
    if (candidates > GatherWindow)
        return {.window = GatherWindow, .reasonMatch = reasons};
    return {.reasonMatch = reasons};
}

std::vector<MovementEntry> AuditLogRepository::movements(const MovementQuery& query)
{
    const MovementSearchPlan plan = movementSearchPlan(query);
    std::vector<MovementEntry> result = readMovements(query, plan, plan.window);
    // The filter set aside too many of the newest candidates to fill the list: the older ones may belong.
    if (plan.window && result.size() < size_t(ListLimit))
        result = readMovements(query, plan, std::nullopt);
    return result;
}

std::vector<MovementEntry> AuditLogRepository::readMovements(const MovementQuery& query,
                                                             const MovementSearchPlan& plan, std::optional<int> window)
{
    return auditRowList<MovementEntry>(_database.connection(), movementsStatement(query, plan.path),
                                       movementsArguments(query, plan.path, window, plan.reasonMatch), ListLimit,
                                       [](AuditLog log, const SqlRow& row) {
                                           return MovementEntry {
                                               .log = std::move(log),
                                               .productName = optionalText(row, 0),
                                               .productUnit = optionalText(row, 1),
                                               .userName = optionalText(row, 2),
                                               .categoryName = optionalText(row, 3),
                                               .cashMovementType = optionalText(row, 4),
                                           };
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

    return auditRowList<ProductAuditEntry>(_database.connection(), sql, args, HistoryLimit,
                                           [](AuditLog log, const SqlRow& row) {
                                               return ProductAuditEntry {.log = std::move(log),
                                                                         .userName = optionalText(row, 0)};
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

    return auditRowList<KardexEntry>(_database.connection(), sql, args, KardexLimit,
                                     [](AuditLog log, const SqlRow& row) {
                                         std::optional<QString> related;
                                         if (!row.isNull(0)) {
                                             const std::optional<double> size
                                                 = row.isNull(2) ? std::nullopt : std::optional(row.real(2));
                                             related = ProductDisplayName::displayName(
                                                 row.text(0), optionalText(row, 1), size, optionalText(row, 3));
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
