/*
 * Rebuilds the schema of an older version from the current declarations and two lists of
 * exceptions. Declared tables and indexes are filtered by the version they arrived in; dropped
 * columns and raw objects carry a first and a last version, both inclusive. createSchemaAtVersion
 * runs the parts in order of dependency, with the tables ahead of the ALTER and CREATE INDEX
 * statements that need them, and stamps the version at the end. A schema change that drops a
 * column, adds an index or touches a raw object therefore has to be entered here too.
 */
#include "schema_at_version.h"

#include "database/korvel_database.h"
#include "korvel_core_sql/schema_sql.h"

namespace korvel::test {

namespace {

/** A column that an old version held and a later upgrade step removed. */
struct DroppedColumn
{
    int firstVersion;
    int lastVersion;
    const char* addSql;
};

// Open end of a range: entries that use it follow SchemaVersion without an edit. When such an
// object is changed or dropped, its entry needs the last version that still had it instead.
constexpr int current = KorvelDatabase::SchemaVersion;

// Version 7 takes the first seven entries, version 6 takes five, version 12 none and version 21
// only the catalogue key. A range may not begin before its table exists, or the ALTER fails.
// SQLite also demands a non-null default when a NOT NULL column is added.
const DroppedColumn droppedColumns[] = {
    {1, 11, "ALTER TABLE product_stock ADD COLUMN min_stock REAL NOT NULL DEFAULT 0"},
    {1, 11, "ALTER TABLE family_stock ADD COLUMN min_stock REAL NOT NULL DEFAULT 0"},
    {6, 7, "ALTER TABLE tickets ADD COLUMN store_credit_code TEXT NULL"},
    {6, 7, "ALTER TABLE tickets ADD COLUMN store_credit_applied_cents INTEGER NOT NULL DEFAULT 0"},
    {6, 7, "ALTER TABLE sale_returns ADD COLUMN refund_method TEXT NOT NULL DEFAULT 'cash'"},
    {7, 7, "ALTER TABLE sales ADD COLUMN store_credit_code TEXT NULL"},
    {7, 7, "ALTER TABLE sales ADD COLUMN store_credit_applied_cents INTEGER NOT NULL DEFAULT 0"},
    {21, 21, "ALTER TABLE business_profiles ADD COLUMN catalog_key_base64 TEXT NULL"},
};

/** Raw statements of the objects outside the declared tables, with the versions that held them. */
struct RawObject
{
    int firstVersion;
    int lastVersion;
    const char* createSql;
};

// Entries that create the same name have ranges that do not overlap, since a second CREATE without
// IF NOT EXISTS would fail: version 39 gets the plain product code index, version 40 the NOCASE
// one. They run in array order, so a table has to stand before an index on it.
const RawObject rawObjects[] = {
    {6, 7,
     "CREATE TABLE store_credits (id TEXT NOT NULL PRIMARY KEY, code TEXT NOT NULL, "
     "balance_cents INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)"},
    {32, 39, "CREATE INDEX idx_product_codes_code ON product_codes (code)"},
    {40, current, "CREATE INDEX idx_product_codes_code ON product_codes (code COLLATE NOCASE)"},
    {35, current, "ALTER TABLE inventory_mobile_devices ADD COLUMN kind TEXT NOT NULL DEFAULT 'inventory'"},
    {35, current, "ALTER TABLE inventory_mobile_devices ADD COLUMN last_data_sync_at INTEGER"},
    {35, current,
     "CREATE TABLE holvano_batches (id TEXT PRIMARY KEY, device_id TEXT NOT NULL, register_id TEXT NOT NULL, "
     "user_id TEXT NOT NULL, payload_hash TEXT NOT NULL, payload_json TEXT NOT NULL, "
     "status TEXT NOT NULL DEFAULT 'pending', sale_count INTEGER NOT NULL, sales_total_cents INTEGER NOT NULL, "
     "provider_payments_cents INTEGER NOT NULL, created_at INTEGER NOT NULL, applied_at INTEGER)"},
    {35, current, "CREATE INDEX idx_holvano_batches_status_register ON holvano_batches (status, register_id)"},
    {43, current, "CREATE INDEX idx_quotes_device_folio ON quotes (device_id, folio)"},
    {43, current,
     "CREATE UNIQUE INDEX idx_tickets_source_quote ON tickets (source_quote_id) "
     "WHERE source_quote_id IS NOT NULL"},
    {47, 49,
     "CREATE VIRTUAL TABLE audit_reason_search USING fts5(reason, log_id UNINDEXED, tokenize = 'trigram',"
     " columnsize = 0)"},
    {50, 50, "CREATE TABLE audit_reason_kinds (kind INTEGER NOT NULL PRIMARY KEY)"},
    {50, 50,
     "CREATE VIRTUAL TABLE audit_reason_search USING fts5(document, log_id UNINDEXED, tokenize = 'trigram',"
     " columnsize = 0)"},
    {51, current, "CREATE TABLE audit_search_kinds (kind INTEGER NOT NULL PRIMARY KEY)"},
    {51, current,
     "CREATE VIRTUAL TABLE audit_search USING fts5(terms, content = '', detail = none, columnsize = 0,"
     " tokenize = 'ascii')"},
    {51, 51,
     "CREATE TABLE audit_search_fence (block INTEGER NOT NULL PRIMARY KEY, newest INTEGER NOT NULL);"
     " CREATE INDEX idx_audit_search_fence_newest ON audit_search_fence (newest)"},
    {52, current,
     "CREATE TABLE audit_search_fence (block INTEGER NOT NULL PRIMARY KEY, newest INTEGER NOT NULL,"
     " own INTEGER NOT NULL); CREATE INDEX idx_audit_search_fence_newest ON audit_search_fence (newest)"},
    {53, current,
     "CREATE TABLE audit_search_reasons (reason TEXT NOT NULL, kind INTEGER NOT NULL, PRIMARY KEY (reason, kind))"
     " WITHOUT ROWID"},
    {53, current,
     "CREATE TABLE audit_search_products (product_id TEXT NOT NULL, entity_type TEXT NOT NULL, kind INTEGER NOT NULL,"
     " user_id TEXT NOT NULL, newest INTEGER NOT NULL, PRIMARY KEY (product_id, entity_type, kind, user_id))"
     " WITHOUT ROWID"},
};

/** The version whose upgrade step first created each declared index. */
int indexVersion(const IndexDecl& index)
{
    // The comparison is by address, so it needs the accessors and declaredIndexes() to hand out
    // the same objects. An index without a branch falls through to 32; one that arrives later
    // needs its own branch, or it turns up in files from version 32 on.
    if (&index == &KorvelDatabase::idxProductsInternalNumber())
        return 49;
    if (&index == &KorvelDatabase::idxProductsFamilyId())
        return 48;
    if (&index == &KorvelDatabase::idxAuditLogsEntityTime())
        return 46;
    if (&index == &KorvelDatabase::idxTicketItemsTicketId() || &index == &KorvelDatabase::idxProductsInternalCode())
        return 45;
    const bool stockMovementIndex
        = &index == &KorvelDatabase::idxAuditLogsRelatedProduct() || &index == &KorvelDatabase::idxAuditLogsSource();
    return stockMovementIndex ? 39 : 32;
}

} // namespace

std::unique_ptr<SqlConnection> createSchemaAtVersion(const QString& path, int version)
{
    std::unique_ptr<SqlConnection> db = SqlConnection::open(path);
    // since() picks the tables, and the version argument picks the columns inside each. There is
    // no upper bound, so a declared table is taken to exist from its first version onward.
    for (const TableDecl* table : KorvelDatabase::declaredTables()) {
        if (table->since() <= version)
            db->executeScript(createTableStatement(*table, version));
    }
    for (const DroppedColumn& column : droppedColumns) {
        if (column.firstVersion <= version && version <= column.lastVersion)
            db->executeScript(QLatin1StringView(column.addSql));
    }
    for (const IndexDecl* index : KorvelDatabase::declaredIndexes()) {
        // The product code index is a raw object: its form changed at version 40.
        if (index != &KorvelDatabase::idxProductCodesCode() && indexVersion(*index) <= version)
            db->executeScript(index->createStatement());
    }
    for (const RawObject& object : rawObjects) {
        if (object.firstVersion <= version && version <= object.lastVersion)
            db->executeScript(QLatin1StringView(object.createSql));
    }
    db->executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
    return db;
}

} // namespace korvel::test
