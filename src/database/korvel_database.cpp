#include "database/korvel_database.h"

#include "database/korvel_schema_migration.h"
#include "korvel_errors/korvel_error.h"

#include <QDir>
#include <QStandardPaths>

namespace korvel {

namespace {

constexpr IndexDecl productCodesCode {"idx_product_codes_code", "product_codes", "code"};
constexpr IndexDecl cashMovementsRegisterId {"idx_cash_movements_register_id", "cash_movements", "register_id"};
constexpr IndexDecl salesCreatedAt {"idx_sales_created_at", "sales", "created_at"};
constexpr IndexDecl salesRegisterId {"idx_sales_register_id", "sales", "register_id"};
constexpr IndexDecl saleItemsSaleId {"idx_sale_items_sale_id", "sale_items", "sale_id"};
constexpr IndexDecl auditLogsCreatedAt {"idx_audit_logs_created_at", "audit_logs", "created_at"};
constexpr IndexDecl auditLogsEntity {"idx_audit_logs_entity", "audit_logs", "entity_type, entity_id"};
// One product's (or family's) history newest first, as the kardex reads it: a range of this index holds
// only that entity's rows, already in time order, so a read stops at its limit.
constexpr IndexDecl auditLogsEntityTime {"idx_audit_logs_entity_time", "audit_logs",
                                         "entity_type, entity_id, created_at"};
constexpr IndexDecl auditLogsRelatedProduct {"idx_audit_logs_related_product", "audit_logs",
                                             "related_product_id, created_at"};
constexpr IndexDecl auditLogsSource {"idx_audit_logs_source", "audit_logs", "source_type, source_id"};
// Ticket lines stay after each sale as product history, so a ticket's lines are found by index.
constexpr IndexDecl ticketItemsTicketId {"idx_ticket_items_ticket_id", "ticket_items", "ticket_id"};
// A scanned code that is no product code is looked up as an internal code, ignoring letter case.
constexpr IndexDecl productsInternalCode {"idx_products_internal_code", "products", "internal_code COLLATE NOCASE"};
// A family's members are read by family (its stock, its page, the inventory home's sums per family).
constexpr IndexDecl productsFamilyId {"idx_products_family_id", "products", "family_id"};
// The number of each "P" + digits internal code, so the next code is one step down this index, not a
// read of every product. The text is the one ProductRepository asks for: SQLite matches it term by term.
constexpr IndexDecl productsInternalNumber {"idx_products_internal_number", "products",
                                           KorvelDatabase::internalCodeNumberSql};

} // namespace

KorvelDatabase::KorvelDatabase(PathResolver resolvePath)
    : SqlDatabase(std::move(resolvePath))
{ }

std::unique_ptr<KorvelDatabase> KorvelDatabase::openInDocuments()
{
    return std::make_unique<KorvelDatabase>(&korvelDatabaseFilePath);
}

const IndexDecl& KorvelDatabase::idxProductCodesCode()
{
    return productCodesCode;
}
const IndexDecl& KorvelDatabase::idxCashMovementsRegisterId()
{
    return cashMovementsRegisterId;
}
const IndexDecl& KorvelDatabase::idxSalesCreatedAt()
{
    return salesCreatedAt;
}
const IndexDecl& KorvelDatabase::idxSalesRegisterId()
{
    return salesRegisterId;
}
const IndexDecl& KorvelDatabase::idxSaleItemsSaleId()
{
    return saleItemsSaleId;
}
const IndexDecl& KorvelDatabase::idxAuditLogsCreatedAt()
{
    return auditLogsCreatedAt;
}
const IndexDecl& KorvelDatabase::idxAuditLogsEntity()
{
    return auditLogsEntity;
}
const IndexDecl& KorvelDatabase::idxAuditLogsEntityTime()
{
    return auditLogsEntityTime;
}
const IndexDecl& KorvelDatabase::idxAuditLogsRelatedProduct()
{
    return auditLogsRelatedProduct;
}
const IndexDecl& KorvelDatabase::idxAuditLogsSource()
{
    return auditLogsSource;
}
const IndexDecl& KorvelDatabase::idxTicketItemsTicketId()
{
    return ticketItemsTicketId;
}
const IndexDecl& KorvelDatabase::idxProductsInternalCode()
{
    return productsInternalCode;
}
const IndexDecl& KorvelDatabase::idxProductsInternalNumber()
{
    return productsInternalNumber;
}
const IndexDecl& KorvelDatabase::idxProductsFamilyId()
{
    return productsFamilyId;
}

std::vector<const TableDecl*> KorvelDatabase::declaredTables()
{
    // Parents before the tables whose foreign keys name them: products and medicine_batches before
    // the tables that reference them.
    return {
        &BusinessProfilesTable::declaration(),
        &CategoriesTable::declaration(),
        &FamiliesTable::declaration(),
        &ProductsTable::declaration(),
        &ProductCodesTable::declaration(),
        &ProductAliasesTable::declaration(),
        &SaleModesTable::declaration(),
        &ProductStockTable::declaration(),
        &MedicineProductsTable::declaration(),
        &MedicineBatchesTable::declaration(),
        &FamilyStockTable::declaration(),
        &UsersTable::declaration(),
        &CashRegistersTable::declaration(),
        &CashMovementsTable::declaration(),
        &SalesTable::declaration(),
        &SaleItemsTable::declaration(),
        &SaleBatchAllocationsTable::declaration(),
        &SaleReturnsTable::declaration(),
        &TicketsTable::declaration(),
        &TicketItemsTable::declaration(),
        &AuditLogsTable::declaration(),
        &WatchedProductCountsTable::declaration(),
        &ShiftTransitionsTable::declaration(),
        &ClientsTable::declaration(),
        &MembershipsTable::declaration(),
        &QuotesTable::declaration(),
        &QuoteItemsTable::declaration(),
        &QuoteFoliosTable::declaration(),
        &DailyProductionEntriesTable::declaration(),
        &RechargeAmountsTable::declaration(),
        &ClientProductPricesTable::declaration(),
        &SaleFoliosTable::declaration(),
        &ReceivablesTable::declaration(),
        &ReceivablePaymentsTable::declaration(),
        &LayawaysTable::declaration(),
        &LayawayItemsTable::declaration(),
        &SupplierCatalogLinksTable::declaration(),
        &InventoryMobileDevicesTable::declaration(),
        &InventoryMobileBatchesTable::declaration(),
    };
}

std::vector<const IndexDecl*> KorvelDatabase::declaredIndexes()
{
    return {&productCodesCode, &cashMovementsRegisterId, &salesCreatedAt,       &salesRegisterId,
            &saleItemsSaleId,  &auditLogsCreatedAt,      &auditLogsEntity,      &auditLogsRelatedProduct,
            &auditLogsSource,  &ticketItemsTicketId,     &productsInternalCode, &auditLogsEntityTime,
            &productsFamilyId, &productsInternalNumber};
}

void KorvelDatabase::onCreate(SqlConnection& connection)
{
    KorvelSchemaMigration(connection).create();
}

void KorvelDatabase::onUpgrade(SqlConnection& connection, int from, int to)
{
    Q_UNUSED(to);
    KorvelSchemaMigration(connection).upgrade(from);
}

QHash<QString, QStringList> KorvelDatabase::deletePropagation() const
{
    // Rows that SQLite removes through ON DELETE CASCADE, reported to watchers with their parent.
    return {
        {QStringLiteral("products"), {QStringLiteral("medicine_products"), QStringLiteral("medicine_batches")}},
        {QStringLiteral("sale_items"), {QStringLiteral("sale_batch_allocations")}},
    };
}

QString korvelDatabaseFilePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw KorvelError(QStringLiteral("No se pudo encontrar la carpeta Documentos del usuario."));
    return QDir(documents).filePath(QStringLiteral("korvel_pos.sqlite"));
}

} // namespace korvel
