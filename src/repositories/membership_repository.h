#pragma once

#include "database/tables/memberships_table.h"
#include "database/tables/products_table.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class CategoryRepository;
class ClientRepository;
class KorvelDatabase;
class ProductRepository;

/**
 * Membership plans and the clients' memberships. A plan is a product of item type "membership" (its
 * sale price is the plan's price, its presentation value the length in days) in the category
 * "Membresías". Selling a plan records or extends a membership and nothing else: no sale, payment or
 * cash movement (the plan's price is charged by selling its product like any other). Membership audit
 * rows name no user and no device. "Now" comes from the context's clock.
 */
class MembershipRepository
{
public:
    MembershipRepository(const RepositoryContext& context, CategoryRepository& categories, ProductRepository& products,
                         ClientRepository& clients, AuditLogRepository& auditLog);

    /**
     * Creates the plan product (internal code type, code from the name, unit "servicio", shared stock
     * so no stock row, presentation @p days "días") and answers it. The category "Membresías" is
     * created when missing, in the same transaction as the product. Validates nothing.
     */
    Product createPlan(const QString& name, qint64 priceCents, int days);
    /** The plans on offer: membership products not archived, by name in binary order. */
    std::vector<Product> watchPlans();
    /** The tables watchPlans() reads. */
    static QSet<QString> planTables() { return {QStringLiteral("products")}; }

    /**
     * Records or renews the client's membership with @p plan and answers it as stored. A membership still
     * active now is extended by the plan's days from its end (same row, start kept); otherwise a new row
     * runs from now. Now is taken in whole seconds, so the stored end and the audit text agree. One
     * transaction with its audit row ("Membresía nueva: " or "Renovación: " and the plan's name).
     */
    Membership sellPlanToClient(const QString& clientId, const Product& plan);
    /** The client's membership with the latest end, when that end is after @p instant; else nothing. */
    std::optional<Membership> currentMembership(const QString& clientId, const QDateTime& instant);
    /** Every membership of the client, latest end first. */
    std::vector<Membership> watchForClient(const QString& clientId);
    /** The tables watchForClient() reads. */
    static QSet<QString> membershipTables() { return {QStringLiteral("memberships")}; }

    /** The plan's length in whole days: its presentation value rounded half away from zero, 30 without one. */
    static int planDurationDays(const Product& plan);

private:
    /** "MB" and the first four capital letters or digits of the upper-cased name, padded with "X". */
    static QString _codeFor(const QString& name);
    /** @p base when no product uses it as a code or internal code, else @p base with the first free number. */
    QString uniquePlanCode(const QString& base);
    /** The category whose lower-cased name is "membresías" (archived ones count), created when missing. */
    QString _categoryId();

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    CategoryRepository& _categories;
    ProductRepository& _products;
    ClientRepository& _clients;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
