/*
 * Builds repositories on demand and wires them to one another. An accessor passes its slot, the
 * shared context or parts of it, and the repositories it depends on to one helper, which
 * constructs the object if the slot is empty and returns it. Dependencies are obtained through the
 * other accessors, so asking for one repository fills the slots beneath it first, and users of the
 * same dependency share one instance. The wiring must stay free of cycles, because two accessors
 * that ask for each other would recurse without end.
 */
#include "repositories/repositories.h"

#include "repositories/audit_log_repository.h"
#include "repositories/backup_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/catalog_import_repository.h"
#include "repositories/category_repository.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/client_repository.h"
#include "repositories/distribution_catalog_import_repository.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/layaway_repository.h"
#include "repositories/medicine_catalog_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/product_repository.h"
#include "repositories/quote_repository.h"
#include "repositories/receivables_repository.h"
#include "repositories/recharge_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/returns_repository.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/user_repository.h"
#include "repositories/watched_products_repository.h"

#include <QStandardPaths>

namespace korvel {

namespace {

// The arguments are evaluated before the slot is looked at, so an accessor calls its dependency
// accessors again on later calls too; they then just return what they hold. C++ leaves the order
// of those argument calls open, so no repository may count on a sibling being built before it.
template <typename Repository, typename... Args>
Repository& createOnFirstUse(std::unique_ptr<Repository>& slot, Args&&... args)
{
    // There is no lock around this check and the assignment, so two threads must not use the same
    // Repositories at once. If the constructor throws, the slot stays empty and the next call
    // tries again.
    if (!slot)
        slot = std::make_unique<Repository>(std::forward<Args>(args)...);
    // The reference stays valid until the Repositories object is destroyed, since no slot is reset
    // before that.
    return *slot;
}

} // namespace

// Only stores the context; no repository is built until an accessor asks for it.
Repositories::Repositories(RepositoryContext context)
    : _context(std::move(context))
{ }

// Defined here, where the includes make the repository types complete: a unique_ptr cannot delete
// a type that is only forward declared.
Repositories::~Repositories() = default;

AuditLogRepository& Repositories::auditLog()
{
    return createOnFirstUse(_auditLog, _context);
}

BackupRepository& Repositories::backups()
{
    return createOnFirstUse(_backups, _context.database);
}

UserRepository& Repositories::users()
{
    return createOnFirstUse(_users, _context, auditLog());
}

// Gets the whole Repositories object instead of chosen dependencies. Its slot is still empty while
// its constructor runs, so a call to catalogTransfer() from there would start a second
// construction.
CatalogTransferRepository& Repositories::catalogTransfer()
{
    return createOnFirstUse(_catalogTransfer, *this);
}

CategoryRepository& Repositories::categories()
{
    return createOnFirstUse(_categories, _context, auditLog());
}

// Takes the database instead of the context, so the acting party is not handed to it directly; the
// category and product repositories it receives do get the context.
CatalogImportRepository& Repositories::catalogImport()
{
    return createOnFirstUse(_catalogImport, _context.database, categories(), products());
}

FamilyRepository& Repositories::families()
{
    return createOnFirstUse(_families, _context, auditLog(), inventory());
}

BusinessProfileRepository& Repositories::businessProfile()
{
    return createOnFirstUse(_businessProfile, _context.database, _context.clock);
}

InventoryMobileRepository& Repositories::inventoryMobile()
{
    // The fallback path depends on the application and organization names set in Qt, so those must
    // be set before the first call.
    const QString folder = _context.secretKeyFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : _context.secretKeyFolder;
    // A SecretProtector is made on each call, but only the one from the call that fills the slot
    // reaches the repository.
    return createOnFirstUse(_inventoryMobile, _context.database, SecretProtector(folder), _context.clock);
}

InventoryRepository& Repositories::inventory()
{
    return createOnFirstUse(_inventory, _context, auditLog());
}

LayawayRepository& Repositories::layaways()
{
    return createOnFirstUse(_layaways, _context, auditLog(), inventory(), receivables(), cashRegisters());
}

MedicineRepository& Repositories::medicines()
{
    return createOnFirstUse(_medicines, _context, inventory(), auditLog());
}

MedicineCatalogRepository& Repositories::medicineCatalog()
{
    return createOnFirstUse(_medicineCatalog, _context, catalogTransfer(), inventory());
}

MembershipRepository& Repositories::memberships()
{
    return createOnFirstUse(_memberships, _context, categories(), products(), clients(), auditLog());
}

ProductRepository& Repositories::products()
{
    return createOnFirstUse(_products, _context, auditLog(), inventory());
}

DistributionCatalogImportRepository& Repositories::distributionCatalogImport()
{
    return createOnFirstUse(_distributionCatalogImport, _context, products(), inventory());
}

ClientRepository& Repositories::clients()
{
    return createOnFirstUse(_clients, _context, auditLog());
}

ClientPricingRepository& Repositories::clientPricing()
{
    return createOnFirstUse(_clientPricing, _context);
}

ReceivablesRepository& Repositories::receivables()
{
    return createOnFirstUse(_receivables, _context, auditLog());
}

// On an empty object this first call fills seven slots: audit log, inventory, categories,
// products, business profile, tickets and finally recharges.
RechargeRepository& Repositories::recharges()
{
    return createOnFirstUse(_recharges, _context, categories(), products(), tickets(), inventory());
}

ReportsRepository& Repositories::reports()
{
    return createOnFirstUse(_reports, _context);
}

ReturnsRepository& Repositories::returns()
{
    return createOnFirstUse(_returns, _context, auditLog(), inventory(), cashRegisters(), &medicines(), &receivables());
}

// Medicines and receivables go in as pointers, yet they are never null here, because they are
// addresses of what the accessors return. Layaways and returns get the same inventory and cash
// register instances.
SalesRepository& Repositories::sales()
{
    return createOnFirstUse(_sales, _context, auditLog(), inventory(), businessProfile(), cashRegisters(), &medicines(),
                            &receivables());
}

QuoteRepository& Repositories::quotes()
{
    return createOnFirstUse(_quotes, _context, auditLog(), tickets());
}

TicketRepository& Repositories::tickets()
{
    return createOnFirstUse(_tickets, _context, auditLog(), businessProfile(), &inventory());
}

CashRegisterRepository& Repositories::cashRegisters()
{
    return createOnFirstUse(_cashRegisters, _context, auditLog());
}

WatchedProductsRepository& Repositories::watchedProducts()
{
    return createOnFirstUse(_watchedProducts, _context, inventory());
}

} // namespace korvel
