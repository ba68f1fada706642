#include "repositories/repositories.h"

#include "repositories/audit_log_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/category_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/user_repository.h"

namespace korvel {

namespace {

template <typename Repository, typename... Args>
Repository& createOnFirstUse(std::unique_ptr<Repository>& slot, Args&&... args)
{
    if (!slot)
        slot = std::make_unique<Repository>(std::forward<Args>(args)...);
    return *slot;
}

} // namespace

Repositories::Repositories(RepositoryContext context)
    : _context(std::move(context))
{ }

Repositories::~Repositories() = default;

AuditLogRepository& Repositories::auditLog()
{
    return createOnFirstUse(_auditLog, _context);
}

UserRepository& Repositories::users()
{
    return createOnFirstUse(_users, _context, auditLog());
}

CategoryRepository& Repositories::categories()
{
    return createOnFirstUse(_categories, _context, auditLog());
}

BusinessProfileRepository& Repositories::businessProfile()
{
    return createOnFirstUse(_businessProfile, _context.database, _context.clock);
}

InventoryRepository& Repositories::inventory()
{
    return createOnFirstUse(_inventory, _context, auditLog());
}

ProductRepository& Repositories::products()
{
    return createOnFirstUse(_products, _context, auditLog());
}

} // namespace korvel
