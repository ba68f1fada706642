/*
 * Declares the owner of one context and of the repositories built on it, each held in its own
 * slot. Callers reach a repository through its accessor and get a reference to an object that
 * stays owned here. The acting party lives inside the shared context, so it has to be set before
 * the repository call it applies to, and changing it affects the repositories already built as
 * well. The accessors change slots without locking, which is why RepositoryRunner uses a separate
 * set for each read thread.
 */
#pragma once

#include "database/korvel_database.h"
#include "repositories/repository_context.h"

#include <memory>

namespace korvel {

// Forward declarations are enough for the references and unique_ptr members below. Code that calls
// a method on a repository must include that repository's own header.
class AuditLogRepository;
class BackupRepository;
class BusinessProfileRepository;
class CatalogTransferRepository;
class CatalogImportRepository;
class CategoryRepository;
class ClientPricingRepository;
class ClientRepository;
class DistributionCatalogImportRepository;
class FamilyRepository;
class InventoryMobileRepository;
class InventoryRepository;
class LayawayRepository;
class MedicineCatalogRepository;
class MedicineRepository;
class MembershipRepository;
class ProductRepository;
class QuoteRepository;
class ReceivablesRepository;
class RechargeRepository;
class ReportsRepository;
class ReturnsRepository;
class SalesRepository;
class TicketRepository;
class CashRegisterRepository;
class UserRepository;
class WatchedProductsRepository;

/**
 * Every repository of the process, living on the database worker. Work submitted through
 * RepositoryRunner receives this object; repositories are created on first use and then shared.
 * Each repository keeps a reference to the context owned here, so this object never moves.
 */
class Repositories
{
public:
    // The context is taken by value, but its database member is a reference, so the database must
    // outlive this object.
    explicit Repositories(RepositoryContext context);
    ~Repositories();
    // A copy would have a context of its own while existing repositories still refer to the first
    // one. Declaring the copy operations deleted also keeps the compiler from generating moves.
    Repositories(const Repositories&) = delete;
    Repositories& operator=(const Repositories&) = delete;

    KorvelDatabase& database() { return _context.database; }
    // RepositoryRunner reads this to build the repositories of the read threads from the same
    // settings.
    const RepositoryContext& context() const { return _context; }

    /** Who does the calls that follow, and on which register (see RepositoryRunner). */
    void setActing(ActingParty acting) { _context.acting = std::move(acting); }
    // Refers to the live value, which the next setActing() overwrites. Copy it to keep it, as
    // RepositoryRunner's ActingScope does to restore the previous party.
    const ActingParty& acting() const { return _context.acting; }

    // None of the accessors is const, because a first call may fill several slots.
    AuditLogRepository& auditLog();
    BackupRepository& backups();
    UserRepository& users();
    BusinessProfileRepository& businessProfile();
    CatalogTransferRepository& catalogTransfer();
    CategoryRepository& categories();
    CatalogImportRepository& catalogImport();
    FamilyRepository& families();
    InventoryMobileRepository& inventoryMobile();
    InventoryRepository& inventory();
    LayawayRepository& layaways();
    MedicineRepository& medicines();
    MedicineCatalogRepository& medicineCatalog();
    MembershipRepository& memberships();
    ProductRepository& products();
    QuoteRepository& quotes();
    ClientRepository& clients();
    ClientPricingRepository& clientPricing();
    DistributionCatalogImportRepository& distributionCatalogImport();
    ReceivablesRepository& receivables();
    RechargeRepository& recharges();
    ReportsRepository& reports();
    ReturnsRepository& returns();
    SalesRepository& sales();
    TicketRepository& tickets();
    CashRegisterRepository& cashRegisters();
    WatchedProductsRepository& watchedProducts();

private:
    // Must stay the first member: members are destroyed in reverse order, so the context outlives
    // the repositories that refer to it.
    RepositoryContext _context;
    // The slots are destroyed from the last declared to the first, whatever order they were filled
    // in. A dependency may therefore go before its user: _cashRegisters is destroyed before
    // _sales, and _inventory before _families. A repository's destructor must not call into the
    // other repositories it was given.
    std::unique_ptr<AuditLogRepository> _auditLog;
    std::unique_ptr<BackupRepository> _backups;
    std::unique_ptr<UserRepository> _users;
    std::unique_ptr<BusinessProfileRepository> _businessProfile;
    std::unique_ptr<CatalogTransferRepository> _catalogTransfer;
    std::unique_ptr<CategoryRepository> _categories;
    std::unique_ptr<CatalogImportRepository> _catalogImport;
    std::unique_ptr<FamilyRepository> _families;
    std::unique_ptr<InventoryMobileRepository> _inventoryMobile;
    std::unique_ptr<InventoryRepository> _inventory;
    std::unique_ptr<LayawayRepository> _layaways;
    std::unique_ptr<MedicineRepository> _medicines;
    std::unique_ptr<MedicineCatalogRepository> _medicineCatalog;
    std::unique_ptr<MembershipRepository> _memberships;
    std::unique_ptr<ProductRepository> _products;
    std::unique_ptr<QuoteRepository> _quotes;
    std::unique_ptr<ClientRepository> _clients;
    std::unique_ptr<ClientPricingRepository> _clientPricing;
    std::unique_ptr<DistributionCatalogImportRepository> _distributionCatalogImport;
    std::unique_ptr<ReceivablesRepository> _receivables;
    std::unique_ptr<RechargeRepository> _recharges;
    std::unique_ptr<ReportsRepository> _reports;
    std::unique_ptr<ReturnsRepository> _returns;
    std::unique_ptr<SalesRepository> _sales;
    std::unique_ptr<TicketRepository> _tickets;
    std::unique_ptr<CashRegisterRepository> _cashRegisters;
    std::unique_ptr<WatchedProductsRepository> _watchedProducts;
};

} // namespace korvel
