#pragma once

#include "database/index_decl.h"
#include "database/tables/audit_logs_table.h"
#include "database/tables/business_profiles_table.h"
#include "database/tables/cash_movements_table.h"
#include "database/tables/cash_registers_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/client_product_prices_table.h"
#include "database/tables/clients_table.h"
#include "database/tables/daily_production_entries_table.h"
#include "database/tables/families_table.h"
#include "database/tables/family_stock_table.h"
#include "database/tables/inventory_mobile_batches_table.h"
#include "database/tables/inventory_mobile_devices_table.h"
#include "database/tables/layaway_items_table.h"
#include "database/tables/layaways_table.h"
#include "database/tables/medicine_batches_table.h"
#include "database/tables/medicine_products_table.h"
#include "database/tables/memberships_table.h"
#include "database/tables/product_aliases_table.h"
#include "database/tables/product_codes_table.h"
#include "database/tables/product_stock_table.h"
#include "database/tables/products_table.h"
#include "database/tables/quote_folios_table.h"
#include "database/tables/quote_items_table.h"
#include "database/tables/quotes_table.h"
#include "database/tables/receivable_payments_table.h"
#include "database/tables/receivables_table.h"
#include "database/tables/recharge_amounts_table.h"
#include "database/tables/sale_batch_allocations_table.h"
#include "database/tables/sale_folios_table.h"
#include "database/tables/sale_items_table.h"
#include "database/tables/sale_modes_table.h"
#include "database/tables/sale_returns_table.h"
#include "database/tables/sales_table.h"
#include "database/tables/shift_transitions_table.h"
#include "database/tables/supplier_catalog_links_table.h"
#include "database/tables/ticket_items_table.h"
#include "database/tables/tickets_table.h"
#include "database/tables/users_table.h"
#include "database/tables/watched_product_counts_table.h"
#include "korvel_core_sql/sql_database.h"

#include <vector>

namespace korvel {

/**
 * The one database of the installation: korvel_pos.sqlite with its declared tables and indexes. Opens on
 * the first call of connection() (see SqlDatabase); a new file is built and an older one upgraded by
 * KorvelSchemaMigration, inside the opening transaction.
 *
 * Threads: the writer (DatabaseWorker) owns the read-write connection and runs every write; the read
 * threads (ReadPool) each open a read-only connection once the writer opened and migrated the file, and
 * while a read runs, connection() on that thread gives the thread's own connection. Repositories are
 * built once per thread (RepositoryRunner) and read through connection() wherever they run.
 */
class KorvelDatabase : public SqlDatabase
{
public:
    static constexpr int SchemaVersion = 53;

    /** A database at the path that resolvePath gives on first use. */
    explicit KorvelDatabase(PathResolver resolvePath);
    /** The installation's database in the user's Documents folder. */
    static std::unique_ptr<KorvelDatabase> openInDocuments();

    int schemaVersion() const override { return SchemaVersion; }

    /** @name Tables, without alias, each built once on first use. */
    ///@{
    const BusinessProfilesTable& businessProfiles() const { return table<BusinessProfilesTable>(); }
    const CategoriesTable& categories() const { return table<CategoriesTable>(); }
    const FamiliesTable& families() const { return table<FamiliesTable>(); }
    const ProductsTable& products() const { return table<ProductsTable>(); }
    const ProductCodesTable& productCodes() const { return table<ProductCodesTable>(); }
    const ProductAliasesTable& productAliases() const { return table<ProductAliasesTable>(); }
    const SaleModesTable& saleModes() const { return table<SaleModesTable>(); }
    const ProductStockTable& productStock() const { return table<ProductStockTable>(); }
    const MedicineProductsTable& medicineProducts() const { return table<MedicineProductsTable>(); }
    const MedicineBatchesTable& medicineBatches() const { return table<MedicineBatchesTable>(); }
    const FamilyStockTable& familyStock() const { return table<FamilyStockTable>(); }
    const UsersTable& users() const { return table<UsersTable>(); }
    const CashRegistersTable& cashRegisters() const { return table<CashRegistersTable>(); }
    const CashMovementsTable& cashMovements() const { return table<CashMovementsTable>(); }
    const SalesTable& sales() const { return table<SalesTable>(); }
    const SaleItemsTable& saleItems() const { return table<SaleItemsTable>(); }
    const SaleBatchAllocationsTable& saleBatchAllocations() const { return table<SaleBatchAllocationsTable>(); }
    const SaleReturnsTable& saleReturns() const { return table<SaleReturnsTable>(); }
    const TicketsTable& tickets() const { return table<TicketsTable>(); }
    const TicketItemsTable& ticketItems() const { return table<TicketItemsTable>(); }
    const AuditLogsTable& auditLogs() const { return table<AuditLogsTable>(); }
    const WatchedProductCountsTable& watchedProductCounts() const { return table<WatchedProductCountsTable>(); }
    const ShiftTransitionsTable& shiftTransitions() const { return table<ShiftTransitionsTable>(); }
    const ClientsTable& clients() const { return table<ClientsTable>(); }
    const MembershipsTable& memberships() const { return table<MembershipsTable>(); }
    const QuotesTable& quotes() const { return table<QuotesTable>(); }
    const QuoteItemsTable& quoteItems() const { return table<QuoteItemsTable>(); }
    const QuoteFoliosTable& quoteFolios() const { return table<QuoteFoliosTable>(); }
    const DailyProductionEntriesTable& dailyProductionEntries() const { return table<DailyProductionEntriesTable>(); }
    const RechargeAmountsTable& rechargeAmounts() const { return table<RechargeAmountsTable>(); }
    const ClientProductPricesTable& clientProductPrices() const { return table<ClientProductPricesTable>(); }
    const SaleFoliosTable& saleFolios() const { return table<SaleFoliosTable>(); }
    const ReceivablesTable& receivables() const { return table<ReceivablesTable>(); }
    const ReceivablePaymentsTable& receivablePayments() const { return table<ReceivablePaymentsTable>(); }
    const LayawaysTable& layaways() const { return table<LayawaysTable>(); }
    const LayawayItemsTable& layawayItems() const { return table<LayawayItemsTable>(); }
    const SupplierCatalogLinksTable& supplierCatalogLinks() const { return table<SupplierCatalogLinksTable>(); }
    const InventoryMobileDevicesTable& inventoryMobileDevices() const { return table<InventoryMobileDevicesTable>(); }
    const InventoryMobileBatchesTable& inventoryMobileBatches() const { return table<InventoryMobileBatchesTable>(); }
    ///@}

    /** @name Declared indexes. idx_product_codes_code is replaced by a case-insensitive one at creation. */
    ///@{
    static const IndexDecl& idxProductCodesCode();
    static const IndexDecl& idxCashMovementsRegisterId();
    static const IndexDecl& idxSalesCreatedAt();
    static const IndexDecl& idxSalesRegisterId();
    static const IndexDecl& idxSaleItemsSaleId();
    static const IndexDecl& idxAuditLogsCreatedAt();
    static const IndexDecl& idxAuditLogsEntity();
    static const IndexDecl& idxAuditLogsEntityTime();
    static const IndexDecl& idxAuditLogsRelatedProduct();
    static const IndexDecl& idxAuditLogsSource();
    static const IndexDecl& idxTicketItemsTicketId();
    static const IndexDecl& idxProductsInternalCode();
    static const IndexDecl& idxProductsInternalNumber();
    static const IndexDecl& idxProductsFamilyId();
    ///@}

    /**
     * The number of a product's internal code: the digits after a leading "P" (either case) without their
     * leading zeros, as an integer; NULL for any other code and for numbers that do not fit 64 bits with
     * room for the next one, so an imported huge code cannot decide the next one. Indexed by
     * idx_products_internal_number: a query must use this very text to be served by it.
     */
    static constexpr const char* internalCodeNumberSql
        = "(CASE WHEN upper(substr(internal_code, 1, 1)) = 'P' AND length(internal_code) > 1"
          " AND substr(internal_code, 2) NOT GLOB '*[^0-9]*'"
          " AND (length(ltrim(substr(internal_code, 2), '0')) < 19"
          " OR (length(ltrim(substr(internal_code, 2), '0')) = 19"
          " AND ltrim(substr(internal_code, 2), '0') <= '9223372036854775806'))"
          " THEN CAST(ltrim(substr(internal_code, 2), '0') AS INTEGER) END)";

    /** Every declared table, in the order the schema creates them. */
    static std::vector<const TableDecl*> declaredTables();
    /** Every declared index, in the order the schema creates them (after the tables). */
    static std::vector<const IndexDecl*> declaredIndexes();

protected:
    void onCreate(SqlConnection& connection) override;
    void onUpgrade(SqlConnection& connection, int from, int to) override;
    QHash<QString, QStringList> deletePropagation() const override;

private:
    template <typename Table> static const Table& table()
    {
        static const Table instance;
        return instance;
    }
};

/**
 * The path of korvel_pos.sqlite in the user's Documents folder. Throws a KorvelError when the system
 * reports no Documents folder; a reported folder that does not exist is created on open.
 */
QString korvelDatabaseFilePath();

} // namespace korvel
