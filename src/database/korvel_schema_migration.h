#pragma once

#include "korvel_core_sql/korvel_sql_migration_helpers.h"

#include <initializer_list>
#include <vector>

namespace korvel {

class SqlConnection;
struct IndexDecl;

/**
 * Builds the schema of KorvelDatabase in a new file, or brings an older file up to schema version 50
 * through the ordered list of upgrade steps. Besides the declared tables and indexes it owns the objects
 * that exist only as raw SQL: the case-insensitive product code index, the quote and ticket indexes,
 * the contingency-register batches table with the two extra device columns, and the default recharge
 * amounts.
 *
 * Runs inside the transaction that SqlDatabase opens for the migration, so a failing step leaves the
 * file at its old version and content. Steps 15 to 50 (22 aside) check what they change; the earlier
 * ones and step 22 change unconditionally. Throws what the connection throws.
 */
class KorvelSchemaMigration
{
public:
    /** A migration on connection, which must outlive it. */
    explicit KorvelSchemaMigration(SqlConnection& connection);

    /** Creates every table, index and raw object of a new file and the default recharge amounts. */
    void create();
    /** Runs, in order, every upgrade step whose guard accepts the stored version from. */
    void upgrade(int from);

private:
    struct Step;
    using StepFunction = void (KorvelSchemaMigration::*)();
    static const std::vector<Step>& upgradeSteps();

    void _createProductCodeLookupIndex();
    void _createQuoteIndexes();
    void _createHolvanoSchema();
    void _seedDefaultRechargeAmounts();

    // The upgrade steps, named after what they bring; upgradeSteps() gives their versions and guards.
    void addOpenTickets();
    void addCashCountBreakdown();
    void addWatchedProducts();
    void addSaleReturns();
    void dropStoreCredit();
    void addCashCountMode();
    void addOtherPayments();
    void addMinimumStock();
    void dropStockMinimums();
    void addInventoryTracking();
    void addProductDetails();
    void addClients();
    void addQuotes();
    void addDailyProduction();
    void addTicketQuantitySteps();
    void addWholesalePrices();
    void addRechargeAmounts();
    void dropCatalogKey();
    void addUserPermissions();
    void addClientPrices();
    void addBusinessRecovery();
    void addClientDiscounts();
    void addMedicines();
    void addSaleFolios();
    void addTenderedAndChange();
    void addCredit();
    void addSupplierLinks();
    void addLookupIndexes();
    void addShiftTransitions();
    void addMobileDevices();
    void addHolvanoSchema();
    void addDollarPayments();
    void addCashDenominations();
    void addUserDeletion();
    void addStockMovementData();
    void makeCodeLookupCaseInsensitive();
    void addCostSnapshots();
    void addSpecialPrices();
    void addChargedAmountsAndQuoteLinks();
    void addUserRecovery();
    void addTicketAndInternalCodeIndexes();
    void addEntityHistoryIndex();
    void addReasonSearch();
    void addFamilyMembersIndex();
    void addInternalCodeNumberIndex();
    void indexReasonsByKind();
    void indexMovementsByWord();
    void fenceEachBlock();
    void indexWholeReasons();

    void createTables(std::initializer_list<const TableDecl*> tables);
    void createTablesIfMissing(std::initializer_list<const TableDecl*> tables);
    void addColumns(const TableDecl& table, std::initializer_list<const char*> columns);
    void addColumnsIfMissing(const TableDecl& table, std::initializer_list<const char*> columns);
    void dropColumns(const char* table, std::initializer_list<const char*> columns);
    void createIndexesIfMissing(std::initializer_list<const IndexDecl*> indexes);
    bool tableExists(const TableDecl& table) const;

    SqlConnection& _connection;
    KorvelSqlMigrationHelpers _helpers;
    int _from = 0;
};

} // namespace korvel
