#pragma once

#include "database/korvel_database.h"
#include "repositories/repository_context.h"

#include <memory>

namespace korvel {

class AuditLogRepository;
class BusinessProfileRepository;
class CategoryRepository;
class InventoryRepository;
class ProductRepository;
class UserRepository;

/**
 * Every repository of the process, living on the database worker. Work submitted through
 * RepositoryRunner receives this object; repositories are created on first use and then shared.
 * Each repository keeps a reference to the context owned here, so this object never moves.
 */
class Repositories
{
public:
    explicit Repositories(RepositoryContext context);
    ~Repositories();
    Repositories(const Repositories&) = delete;
    Repositories& operator=(const Repositories&) = delete;

    KorvelDatabase& database() { return _context.database; }
    const RepositoryContext& context() const { return _context; }

    /** Who does the calls that follow, and on which register (see RepositoryRunner). */
    void setActing(ActingParty acting) { _context.acting = std::move(acting); }
    const ActingParty& acting() const { return _context.acting; }

    AuditLogRepository& auditLog();
    UserRepository& users();
    BusinessProfileRepository& businessProfile();
    CategoryRepository& categories();
    InventoryRepository& inventory();
    ProductRepository& products();

private:
    RepositoryContext _context;
    std::unique_ptr<AuditLogRepository> _auditLog;
    std::unique_ptr<UserRepository> _users;
    std::unique_ptr<BusinessProfileRepository> _businessProfile;
    std::unique_ptr<CategoryRepository> _categories;
    std::unique_ptr<InventoryRepository> _inventory;
    std::unique_ptr<ProductRepository> _products;
};

} // namespace korvel
