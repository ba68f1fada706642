/*
 * Builds the database schema in a new file, or takes an older file forward one step at a time.
 * create() works straight from the declared tables and indexes, then adds the raw SQL objects;
 * upgrade() walks a fixed table of versioned steps and calls each matching one through a member
 * function pointer. The raw SQL routines are shared by both paths, so a change to one reaches new
 * and upgraded files alike. Steps pass the present table declarations, so a table made by an early
 * step may already hold columns that a later step adds, which the later step's check allows for.
 */
#include "database/korvel_schema_migration.h"

#include "database/audit_log_store.h"
#include "database/audit_time_fence.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/schema_sql.h"
#include "korvel_core_sql/sql_connection.h"

namespace korvel {

namespace {

// The drop has to come first: an index of this name may already exist with the default collation,
// and creating it again would fail. SQLite uses an index for a comparison only when the collations
// agree, so a NOCASE lookup needs this one. NOCASE folds ASCII letters only: 'ab1' finds 'AB1',
// but 'ñ' does not find 'Ñ'.
const char* const caseInsensitiveCodeLookupSql[] = {
    "DROP INDEX IF EXISTS idx_product_codes_code",
    "CREATE INDEX idx_product_codes_code ON product_codes (code COLLATE NOCASE)",
};

constexpr const char* quoteDeviceFolioIndexSql
    = "CREATE INDEX IF NOT EXISTS idx_quotes_device_folio ON quotes (device_id, folio)";
// At most one ticket may carry a given quote; tickets without a quote are not limited.
constexpr const char* ticketSourceQuoteIndexSql = "CREATE UNIQUE INDEX IF NOT EXISTS idx_tickets_source_quote "
                                                  "ON tickets (source_quote_id) WHERE source_quote_id IS NOT NULL";

// SQLite has no IF NOT EXISTS for ADD COLUMN, so the caller tests for the column first. NOT NULL
// needs the default here, because rows already in the table take it: existing devices become
// 'inventory'.
constexpr const char* deviceKindColumnSql
    = "ALTER TABLE inventory_mobile_devices ADD COLUMN kind TEXT NOT NULL DEFAULT 'inventory'";
constexpr const char* deviceLastDataSyncColumnSql
    = "ALTER TABLE inventory_mobile_devices ADD COLUMN last_data_sync_at INTEGER";
// An insert may leave out status, which then starts as 'pending', and applied_at, which stays NULL
// until someone sets it.
constexpr const char* holvanoBatchesTableSql = "CREATE TABLE IF NOT EXISTS holvano_batches ("
                                               "id TEXT PRIMARY KEY, "
                                               "device_id TEXT NOT NULL, "
                                               "register_id TEXT NOT NULL, "
                                               "user_id TEXT NOT NULL, "
                                               "payload_hash TEXT NOT NULL, "
                                               "payload_json TEXT NOT NULL, "
                                               "status TEXT NOT NULL DEFAULT 'pending', "
                                               "sale_count INTEGER NOT NULL, "
                                               "sales_total_cents INTEGER NOT NULL, "
                                               "provider_payments_cents INTEGER NOT NULL, "
                                               "created_at INTEGER NOT NULL, "
                                               "applied_at INTEGER)";
// With status first, the index serves searches by status alone or by status and register, but
// hardly helps one by register alone.
constexpr const char* holvanoBatchesIndexSql = "CREATE INDEX IF NOT EXISTS idx_holvano_batches_status_register "
                                               "ON holvano_batches (status, register_id)";

// Amounts are in cents, so 1000 stands for 10.00. The order here becomes the sort order of the
// seeded rows, and each value becomes part of its row's id.
constexpr qint64 defaultRechargeAmountsCents[] = {1000, 2000, 3000, 5000, 8000, 10000, 15000, 20000};

// Older sale lines take the product's cost at the time of the upgrade; a product without a cost, or one
// that no longer exists, leaves NULL.
constexpr const char* costSnapshotBackfillSql
    = "UPDATE sale_items SET cost_price_cents_snapshot = (SELECT cost_price_cents FROM products "
      "WHERE products.id = sale_items.product_id) WHERE cost_price_cents_snapshot IS NULL";

// Spreads each older sale's total over its lines in proportion to their subtotals (largest remainder):
// each line takes its truncated share, and the cents lost to truncation go one by one to the lines with
// the largest remainders, ties to the smaller line id. Integer arithmetic throughout; a sale with a zero
// subtotal charges 0 on every line; lines without a sale row, and lines that hold a value, are left alone.
constexpr const char* chargedSubtotalBackfillSql
    = "WITH shares AS ("
      "  SELECT sale_items.id AS item_id, sale_items.sale_id AS sale_id,"
      "    sales.total_cents AS sale_total, sales.subtotal_cents AS sale_subtotal,"
      "    CASE WHEN sales.subtotal_cents = 0 THEN 0"
      "      ELSE (sale_items.subtotal_cents * sales.total_cents) / sales.subtotal_cents END AS base,"
      "    CASE WHEN sales.subtotal_cents = 0 THEN 0"
      "      ELSE (sale_items.subtotal_cents * sales.total_cents) % sales.subtotal_cents END AS remainder"
      "  FROM sale_items JOIN sales ON sales.id = sale_items.sale_id"
      "), ranked AS ("
      "  SELECT item_id, base,"
      "    CASE WHEN sale_subtotal = 0 THEN 0 ELSE sale_total - SUM(base) OVER (PARTITION BY sale_id) END AS missing,"
      "    ROW_NUMBER() OVER (PARTITION BY sale_id ORDER BY remainder DESC, item_id ASC) AS position"
      "  FROM shares"
      ") "
      "UPDATE sale_items SET charged_subtotal_cents = ranked.base + "
      "  (CASE WHEN ranked.position <= ranked.missing THEN 1 ELSE 0 END) "
      "FROM ranked WHERE ranked.item_id = sale_items.id AND sale_items.charged_subtotal_cents IS NULL";

// Reads the bytes as Latin-1, which is right for the plain ASCII statements above. UTF-8 text with
// accents would come out garbled.
QString sql(const char* text)
{
    return QLatin1StringView(text);
}

// No step leads to version 6 or 7, so a file coming from version 5 or below never gains store
// credit on its way up and must not enter the drop step.
bool fromStoreCreditVersion(int from)
{
    return from == 6 || from == 7;
}

// No step leads to version 21 either: a file from version 20 goes straight on to step 23 without
// having had the column.
bool fromCatalogKeyVersion(int from)
{
    return from == 21;
}

} // namespace

struct KorvelSchemaMigration::Step
{
    /** The schema version the step brings the file to. */
    int version;
    StepFunction apply;
    /** Whether the step runs for a file stored at from; without it, every file below version. */
    bool (*runsFrom)(int from) = nullptr;

    // A guard replaces the version comparison and is not added to it. Step 8 therefore skips a
    // file stored at 3, although 3 is below 8, while step 9, which has no guard, runs for it.
    bool runs(int from) const { return runsFrom != nullptr ? runsFrom(from) : from < version; }
};

KorvelSchemaMigration::KorvelSchemaMigration(SqlConnection& connection)
    : _connection(connection)
    , _helpers(connection)
{ }

// Runs none of the upgrade steps, so whatever a step sets up outside the declarations must be set
// up here too. Tables come first, since the indexes, the extra device columns, the seeded rows and
// the search index all build on them. The backfills of the steps have no counterpart, as a new
// file has no sales to fill.
void KorvelSchemaMigration::create()
{
    for (const TableDecl* table : KorvelDatabase::declaredTables())
        _connection.executeScript(createTableStatement(*table));
    for (const IndexDecl* index : KorvelDatabase::declaredIndexes())
        _connection.executeScript(index->createStatement());
    // Must follow the loop over the declared indexes, because it replaces the plain product code
    // index with the case-insensitive one.
    _createProductCodeLookupIndex();
    _createQuoteIndexes();
    _createHolvanoSchema();
    _seedDefaultRechargeAmounts();
    AuditLogStore::rebuildSearchIndex(_connection);
}

// Each step is tested against the version the file had at the start, not the one reached so far.
// From 40, steps 41 to 53 run; from 7, step 8 and then everything after it except 22; from 53,
// nothing.
void KorvelSchemaMigration::upgrade(int from)
{
    // Step functions take no arguments, so a step that depends on the starting version, such as
    // dropStoreCredit(), reads it from here.
    _from = from;
    for (const Step& step : upgradeSteps()) {
        if (step.runs(from))
            (this->*step.apply)();
    }
}

// The list is run as written and nothing sorts it, so a new step belongs at the end with a higher
// version. Later steps rely on tables and columns that earlier ones bring. It is built once, on
// the first call, and shared by all migrations.
const std::vector<KorvelSchemaMigration::Step>& KorvelSchemaMigration::upgradeSteps()
{
    using M = KorvelSchemaMigration;
    static const std::vector<Step> steps = {
        {2, &M::addOpenTickets},
        {3, &M::addCashCountBreakdown},
        {4, &M::addWatchedProducts},
        {5, &M::addSaleReturns},
        {8, &M::dropStoreCredit, &fromStoreCreditVersion},
        {9, &M::addCashCountMode},
        {10, &M::addOtherPayments},
        {11, &M::addMinimumStock},
        {12, &M::dropStockMinimums},
        {13, &M::addInventoryTracking},
        {14, &M::addProductDetails},
        {15, &M::addClients},
        {16, &M::addQuotes},
        {17, &M::addDailyProduction},
        {18, &M::addTicketQuantitySteps},
        {19, &M::addWholesalePrices},
        {20, &M::addRechargeAmounts},
        {22, &M::dropCatalogKey, &fromCatalogKeyVersion},
        {23, &M::addUserPermissions},
        {24, &M::addClientPrices},
        {25, &M::addBusinessRecovery},
        {26, &M::addClientDiscounts},
        {27, &M::addMedicines},
        {28, &M::addSaleFolios},
        {29, &M::addTenderedAndChange},
        {30, &M::addCredit},
        {31, &M::addSupplierLinks},
        {32, &M::addLookupIndexes},
        {33, &M::addShiftTransitions},
        {34, &M::addMobileDevices},
        {35, &M::addHolvanoSchema},
        {36, &M::addDollarPayments},
        {37, &M::addCashDenominations},
        {38, &M::addUserDeletion},
        {39, &M::addStockMovementData},
        {40, &M::makeCodeLookupCaseInsensitive},
        {41, &M::addCostSnapshots},
        {42, &M::addSpecialPrices},
        {43, &M::addChargedAmountsAndQuoteLinks},
        {44, &M::addUserRecovery},
        {45, &M::addTicketAndInternalCodeIndexes},
        {46, &M::addEntityHistoryIndex},
        {47, &M::addReasonSearch},
        {48, &M::addFamilyMembersIndex},
        {49, &M::addInternalCodeNumberIndex},
        {50, &M::indexReasonsByKind},
        {51, &M::indexMovementsByWord},
        {52, &M::fenceEachBlock},
        {53, &M::indexWholeReasons},
    };
    return steps;
}

// Raw schema objects ----------------------------------------------------------------------------------

void KorvelSchemaMigration::_createProductCodeLookupIndex()
{
    for (const char* statement : caseInsensitiveCodeLookupSql)
        _connection.executeScript(sql(statement));
}

void KorvelSchemaMigration::_createQuoteIndexes()
{
    if (_helpers.tableExists(QStringLiteral("quotes")))
        _connection.executeScript(sql(quoteDeviceFolioIndexSql));
    // The column test matters because SQLite refuses an index on a column the table lacks. Without
    // the column the index is passed over silently, so a caller that adds source_quote_id must do
    // so before calling.
    if (_helpers.tableExists(QStringLiteral("tickets"))
        && _helpers.columnExists(QStringLiteral("tickets"), QStringLiteral("source_quote_id")))
        _connection.executeScript(sql(ticketSourceQuoteIndexSql));
}

// Can run again on the same file: each column is tested on its own, so a table that has one gets
// just the other. The devices table must exist by now; create() makes the tables first, and step
// 34 comes before step 35.
void KorvelSchemaMigration::_createHolvanoSchema()
{
    const QString devices = QStringLiteral("inventory_mobile_devices");
    if (!_helpers.columnExists(devices, QStringLiteral("kind")))
        _connection.executeScript(sql(deviceKindColumnSql));
    if (!_helpers.columnExists(devices, QStringLiteral("last_data_sync_at")))
        _connection.executeScript(sql(deviceLastDataSyncColumnSql));
    _connection.executeScript(sql(holvanoBatchesTableSql));
    _connection.executeScript(sql(holvanoBatchesIndexSql));
}

// Fills only an empty table, so defaults are never mixed into a list that already has entries. The
// rows run from default-recharge-1000 with sort order 0 to default-recharge-20000 with sort order
// 7.
void KorvelSchemaMigration::_seedDefaultRechargeAmounts()
{
    // COUNT yields a row even for an empty table, so there is a value to dereference.
    if (_connection.scalar(QStringLiteral("SELECT COUNT(id) FROM recharge_amounts"))->toInteger() != 0)
        return;
    const RechargeAmountsTable rechargeAmounts;
    qint64 sortOrder = 0;
    for (const qint64 amountCents : defaultRechargeAmountsCents) {
        RechargeAmountsCompanion row
            = RechargeAmountsCompanion::insert(QStringLiteral("default-recharge-%1").arg(amountCents), amountCents);
        row.sortOrder = sortOrder++;
        _connection.insert(rechargeAmounts, row);
    }
}

// Upgrade steps, in version order ----------------------------------------------------------------------

void KorvelSchemaMigration::addOpenTickets()
{
    // The present declarations can already include what later steps add to these tables, such as
    // client_id from step 24 or quantity_step from step 18. That is why those steps test for the
    // column.
    createTables({&TicketsTable::declaration(), &TicketItemsTable::declaration()});
}

void KorvelSchemaMigration::addCashCountBreakdown()
{
    addColumns(CashRegistersTable::declaration(), {"count_breakdown_json"});
}

void KorvelSchemaMigration::addWatchedProducts()
{
    addColumns(ProductsTable::declaration(), {"watched"});
    createTables({&WatchedProductCountsTable::declaration()});
}

void KorvelSchemaMigration::addSaleReturns()
{
    createTables({&SaleReturnsTable::declaration()});
}

void KorvelSchemaMigration::dropStoreCredit()
{
    // Store credit existed only in files last opened at versions 6 and 7; its sale columns only at 7.
    _helpers.deleteTable(QStringLiteral("store_credits"));
    // These drops make no test of their own and rely on the step's guard having let in only
    // versions 6 and 7.
    dropColumns("tickets", {"store_credit_code", "store_credit_applied_cents"});
    dropColumns("sale_returns", {"refund_method"});
    if (_from == 7)
        dropColumns("sales", {"store_credit_code", "store_credit_applied_cents"});
}

void KorvelSchemaMigration::addCashCountMode()
{
    addColumns(BusinessProfilesTable::declaration(), {"cash_count_mode"});
}

void KorvelSchemaMigration::addOtherPayments()
{
    addColumns(SalesTable::declaration(), {"other_amount_cents", "other_label"});
}

void KorvelSchemaMigration::addMinimumStock()
{
    // Must come before step 12, which takes NULL in this column as the sign that a product still
    // has no minimum.
    addColumns(ProductsTable::declaration(), {"min_stock_quantity"});
}

// A product with NULL here and a stock minimum of 5 gets 5; one whose stock minimum is 0, or that
// has no stock row, stays NULL; one that already has 3 keeps 3. The EXISTS part is what keeps the
// 0 from being copied.
void KorvelSchemaMigration::dropStockMinimums()
{
    // Before the drop, each product's own minimum is copied to products.min_stock_quantity (added in the
    // previous step) where that is still empty. The old column defaulted to 0, which means "no minimum",
    // so only values above 0 are copied. Family stock has no per-product minimum: its values go.
    _connection.execute(
        QStringLiteral("UPDATE products SET min_stock_quantity ="
                       " (SELECT ps.min_stock FROM product_stock AS ps WHERE ps.product_id = products.id)"
                       " WHERE min_stock_quantity IS NULL AND EXISTS"
                       " (SELECT 1 FROM product_stock AS ps WHERE ps.product_id = products.id AND ps.min_stock > 0)"));
    // Only after the update above, which still reads this column.
    dropColumns("product_stock", {"min_stock"});
    dropColumns("family_stock", {"min_stock"});
}

void KorvelSchemaMigration::addInventoryTracking()
{
    addColumns(SalesTable::declaration(), {"inventory_tracked"});
}

void KorvelSchemaMigration::addProductDetails()
{
    addColumns(ProductsTable::declaration(),
               {"item_type", "variant", "presentation_value", "presentation_unit", "review_status"});
    createTables({&ProductAliasesTable::declaration(), &SaleModesTable::declaration()});
}

void KorvelSchemaMigration::addClients()
{
    createTablesIfMissing({&ClientsTable::declaration(), &MembershipsTable::declaration()});
}

void KorvelSchemaMigration::addQuotes()
{
    createTablesIfMissing({&QuotesTable::declaration(), &QuoteItemsTable::declaration()});
}

void KorvelSchemaMigration::addDailyProduction()
{
    createTablesIfMissing({&DailyProductionEntriesTable::declaration()});
}

void KorvelSchemaMigration::addTicketQuantitySteps()
{
    addColumnsIfMissing(TicketItemsTable::declaration(), {"quantity_step"});
}

void KorvelSchemaMigration::addWholesalePrices()
{
    addColumnsIfMissing(ProductsTable::declaration(), {"wholesale_price_cents"});
}

void KorvelSchemaMigration::addRechargeAmounts()
{
    createTablesIfMissing({&RechargeAmountsTable::declaration()});
    // Needs the table from the line above, since it begins by counting its rows. A table that was
    // already there and has amounts keeps them unchanged.
    _seedDefaultRechargeAmounts();
}

void KorvelSchemaMigration::dropCatalogKey()
{
    // The column existed only in files last opened at version 21.
    dropColumns("business_profiles", {"catalog_key_base64"});
}

void KorvelSchemaMigration::addUserPermissions()
{
    addColumnsIfMissing(UsersTable::declaration(), {"permissions_json"});
}

void KorvelSchemaMigration::addClientPrices()
{
    createTablesIfMissing({&ClientProductPricesTable::declaration()});
    addColumnsIfMissing(TicketsTable::declaration(), {"client_id"});
}

void KorvelSchemaMigration::addBusinessRecovery()
{
    addColumnsIfMissing(BusinessProfilesTable::declaration(), {"security_question", "security_answer_hash"});
}

void KorvelSchemaMigration::addClientDiscounts()
{
    addColumnsIfMissing(ClientsTable::declaration(), {"discount_bps"});
}

void KorvelSchemaMigration::addMedicines()
{
    createTablesIfMissing({&MedicineProductsTable::declaration(), &MedicineBatchesTable::declaration(),
                           &SaleBatchAllocationsTable::declaration()});
}

void KorvelSchemaMigration::addSaleFolios()
{
    createTablesIfMissing({&SaleFoliosTable::declaration()});
}

void KorvelSchemaMigration::addTenderedAndChange()
{
    addColumnsIfMissing(SalesTable::declaration(), {"tendered_cents", "change_cents"});
}

void KorvelSchemaMigration::addCredit()
{
    addColumnsIfMissing(SalesTable::declaration(), {"client_id"});
    createTablesIfMissing({&ReceivablesTable::declaration(), &ReceivablePaymentsTable::declaration(),
                           &LayawaysTable::declaration(), &LayawayItemsTable::declaration()});
}

void KorvelSchemaMigration::addSupplierLinks()
{
    createTablesIfMissing({&SupplierCatalogLinksTable::declaration()});
}

void KorvelSchemaMigration::addLookupIndexes()
{
    // The product code index is created plain here; step 40 makes it case-insensitive.
    createIndexesIfMissing({&KorvelDatabase::idxProductCodesCode(), &KorvelDatabase::idxSalesCreatedAt(),
                            &KorvelDatabase::idxSalesRegisterId(), &KorvelDatabase::idxSaleItemsSaleId(),
                            &KorvelDatabase::idxCashMovementsRegisterId(), &KorvelDatabase::idxAuditLogsCreatedAt(),
                            &KorvelDatabase::idxAuditLogsEntity()});
}

// Several of these tables may have been created earlier in the same run, watched_product_counts by
// step 4 and sale_modes by step 14, and then may have the new columns already. Each column is
// therefore tested separately.
void KorvelSchemaMigration::addShiftTransitions()
{
    createTablesIfMissing({&ShiftTransitionsTable::declaration()});
    addColumnsIfMissing(WatchedProductCountsTable::declaration(), {"physical_count_at_capture", "shift_transition_id"});
    addColumnsIfMissing(SaleModesTable::declaration(), {"auto_apply"});
    addColumnsIfMissing(SalesTable::declaration(), {"shift_transition_id"});
    addColumnsIfMissing(SaleItemsTable::declaration(), {"regular_unit_price_cents", "adjustment_label"});
}

void KorvelSchemaMigration::addMobileDevices()
{
    // Step 35 alters the devices table, so this has to run before it.
    createTablesIfMissing({&InventoryMobileDevicesTable::declaration(), &InventoryMobileBatchesTable::declaration()});
}

void KorvelSchemaMigration::addHolvanoSchema()
{
    _createHolvanoSchema();
}

void KorvelSchemaMigration::addDollarPayments()
{
    addColumnsIfMissing(SalesTable::declaration(), {"dollar_amount_cents", "dollar_cents_usd", "exchange_rate_millis"});
}

void KorvelSchemaMigration::addCashDenominations()
{
    addColumnsIfMissing(BusinessProfilesTable::declaration(),
                        {"cash_denomination_bills_json", "cash_denomination_coins_json"});
}

void KorvelSchemaMigration::addUserDeletion()
{
    addColumnsIfMissing(UsersTable::declaration(), {"deleted"});
}

void KorvelSchemaMigration::addStockMovementData()
{
    // Columns go in before the indexes below, because an index cannot name a column that does not
    // exist yet.
    addColumnsIfMissing(AuditLogsTable::declaration(),
                        {"movement_type", "related_product_id", "source_type", "source_id", "source_folio",
                         "unit_snapshot", "cost_before_cents", "cost_applied_cents", "cost_after_cents",
                         "reversed_log_id", "automatic"});
    createIndexesIfMissing({&KorvelDatabase::idxAuditLogsRelatedProduct(), &KorvelDatabase::idxAuditLogsSource()});
}

void KorvelSchemaMigration::makeCodeLookupCaseInsensitive()
{
    // Takes the place of the plain index from step 32, through the same routine that create()
    // uses.
    _createProductCodeLookupIndex();
}

void KorvelSchemaMigration::addCostSnapshots()
{
    // The column must exist before the backfill writes to it. The backfill touches only NULL
    // values: a line of a product that costs 750 now gets 750, and running the statement again
    // after a price change would leave it at 750.
    addColumnsIfMissing(SaleItemsTable::declaration(), {"cost_price_cents_snapshot"});
    _connection.executeScript(sql(costSnapshotBackfillSql));
}

void KorvelSchemaMigration::addSpecialPrices()
{
    addColumnsIfMissing(ProductsTable::declaration(), {"special_price1_cents", "special_price2_cents"});
}

void KorvelSchemaMigration::addChargedAmountsAndQuoteLinks()
{
    // Altering a missing table would fail, so each part of this step depends on its table being
    // there. The result is kept because the backfill at the end needs the same answer.
    const bool saleItemsExist = tableExists(SaleItemsTable::declaration());
    if (saleItemsExist)
        addColumnsIfMissing(SaleItemsTable::declaration(), {"charged_subtotal_cents"});
    if (tableExists(TicketsTable::declaration()))
        addColumnsIfMissing(TicketsTable::declaration(), {"source_quote_id", "frozen_total_cents"});
    if (tableExists(QuotesTable::declaration()))
        addColumnsIfMissing(QuotesTable::declaration(), {"converted_sale_id"});
    createTablesIfMissing({&QuoteFoliosTable::declaration()});
    // Has to follow the change to tickets above; before it, the unique index on source_quote_id
    // would be skipped without an error.
    _createQuoteIndexes();
    // Reads both sales and sale_items, hence the two tests. For a sale with subtotal 1000, total
    // 900 and lines of 333, 333 and 334, the truncated shares are 299, 299 and 300, with
    // remainders 700, 700 and 600. That makes 898, so 2 cents are missing; they go to the first
    // two lines, and every line ends at 300.
    if (saleItemsExist && tableExists(SalesTable::declaration()))
        _connection.executeScript(sql(chargedSubtotalBackfillSql));
}

void KorvelSchemaMigration::addUserRecovery()
{
    if (tableExists(UsersTable::declaration()))
        addColumnsIfMissing(UsersTable::declaration(), {"security_question", "security_answer_hash"});
}

void KorvelSchemaMigration::addTicketAndInternalCodeIndexes()
{
    createIndexesIfMissing({&KorvelDatabase::idxTicketItemsTicketId(), &KorvelDatabase::idxProductsInternalCode()});
}

void KorvelSchemaMigration::addEntityHistoryIndex()
{
    createIndexesIfMissing({&KorvelDatabase::idxAuditLogsEntityTime()});
}

// Can stay empty because a file below 47 is also below 51, so step 51 follows in the same run.
void KorvelSchemaMigration::addReasonSearch()
{
    // The index is built once, in its current shape, by step 51.
}

void KorvelSchemaMigration::addFamilyMembersIndex()
{
    createIndexesIfMissing({&KorvelDatabase::idxProductsFamilyId()});
}

void KorvelSchemaMigration::addInternalCodeNumberIndex()
{
    createIndexesIfMissing({&KorvelDatabase::idxProductsInternalNumber()});
}

// Empty for the same reason as step 47: each file that gets here goes on to step 51.
void KorvelSchemaMigration::indexReasonsByKind()
{
    // The index is built once, in its current shape, by step 51.
}

void KorvelSchemaMigration::indexMovementsByWord()
{
    // Always built again, whatever the file holds: an index of an older shape is dropped, and so is one
    // that misses rows a tool wrote past the application (it sets the version back to have them indexed).
    AuditLogStore::rebuildSearchIndex(_connection);
}

// The test matters for a file stored at 51, whose fence may lack the own column. One coming from
// 50 or below has just been through step 51 and is left alone, which saves a second rebuild.
void KorvelSchemaMigration::fenceEachBlock()
{
    // A file upgraded by step 51 just now already has the fence of this shape.
    if (!_helpers.columnExists(AuditTimeFence::table(), QStringLiteral("own")))
        AuditTimeFence::rebuild(_connection);
}

// Does its work for files stored at 51 or 52 that lack the table. It looks for the table itself,
// not the version, so an index just built by step 51 is not built twice.
void KorvelSchemaMigration::indexWholeReasons()
{
    // A file upgraded by step 51 just now already has the index of this shape.
    if (!_helpers.tableExists(QStringLiteral("audit_search_reasons")))
        AuditLogStore::rebuildSearchIndex(_connection);
}

// Helpers ----------------------------------------------------------------------------------------------

void KorvelSchemaMigration::createTables(std::initializer_list<const TableDecl*> tables)
{
    for (const TableDecl* table : tables)
        _helpers.createTable(*table);
}

void KorvelSchemaMigration::createTablesIfMissing(std::initializer_list<const TableDecl*> tables)
{
    for (const TableDecl* table : tables)
        _helpers.createTableIfMissing(*table);
}

// Takes the whole declaration and not just the table's name, because a bare column name says
// nothing of its type or default.
void KorvelSchemaMigration::addColumns(const TableDecl& table, std::initializer_list<const char*> columns)
{
    for (const char* column : columns)
        _helpers.addColumn(table, QLatin1StringView(column));
}

void KorvelSchemaMigration::addColumnsIfMissing(const TableDecl& table, std::initializer_list<const char*> columns)
{
    // Tested column by column, so a table that has some of them gets the rest.
    for (const char* column : columns)
        _helpers.addColumnIfMissing(table, QLatin1StringView(column));
}

// Plain names are enough here, and a dropped column need not appear in any present declaration.
void KorvelSchemaMigration::dropColumns(const char* table, std::initializer_list<const char*> columns)
{
    for (const char* column : columns)
        _helpers.dropColumn(QLatin1StringView(table), QLatin1StringView(column));
}

void KorvelSchemaMigration::createIndexesIfMissing(std::initializer_list<const IndexDecl*> indexes)
{
    // IF NOT EXISTS in SQLite goes by the index name alone. An index of the same name with another
    // definition stays as it is, so changing a definition takes a drop first, as in step 40.
    for (const IndexDecl* index : indexes)
        _connection.executeScript(index->createIfMissingStatement());
}

bool KorvelSchemaMigration::tableExists(const TableDecl& table) const
{
    return _helpers.tableExists(table.name());
}

} // namespace korvel
