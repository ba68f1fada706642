#pragma once

#include "database/tables/families_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class InventoryRepository;
class SqlConnection;

/** What the family form saves: every column a person chooses. */
struct FamilyInput
{
    QString name;
    std::optional<QString> categoryId;
    /** "individual", "shared" or "detailed". */
    QString inventoryMode = QStringLiteral("individual");
    std::optional<qint64> suggestedSalePriceCents;
    std::optional<qint64> suggestedCostPriceCents;
    std::optional<qint64> suggestedMarginBps;
};

/**
 * The families that group products sold as variants of one article, and the one place that creates,
 * changes and deletes them. A change of mode reaches every member; in the modes "shared" and
 * "detailed" the family sets its members' sale price and cost: entering such a mode, or changing a
 * suggested price or cost in it, gives every member the family's value, each with its own history row. Every write runs
 * in one transaction with its history rows, signed by the acting user and device. Runs on the database worker; a screen
 * keeps a read live by watching tables().
 */
class FamilyRepository
{
public:
    FamilyRepository(const RepositoryContext& context, AuditLogRepository& auditLog, InventoryRepository& inventory);

    /** The families that are not archived, by name. */
    std::vector<Family> getAll();
    /** The family with this id, archived ones included, or nothing. */
    std::optional<Family> getById(const QString& familyId);
    /** The tables getAll() and getById() read. */
    static QSet<QString> tables();

    /** Stores a new family (with its empty stock pool when it is "shared") and returns it. */
    Family create(const FamilyInput& input);
    /**
     * Writes @p input over @p family (the row as the caller read it) and brings the members in line: each
     * member takes the family's mode, and a member that comes to sell from the shared stock moves its own
     * stock into it (two audit rows, as a merge). Leaving "shared" keeps the shared stock in the family,
     * where it counts again when the family returns to "shared". Moving to "shared" is refused while a
     * member is a medicine: a medicine's stock lives in its lots.
     */
    void update(const Family& family, const FamilyInput& input);
    /**
     * The stock that changes place when @p family moves to @p newMode: the members' own stock that goes
     * into the shared stock (entering "shared"), or the shared stock that stays in the family unsold
     * (leaving it). 0 when nothing moves; the family form asks before saving otherwise.
     */
    double stockMovedByModeChange(const Family& family, const QString& newMode);
    /** Deletes the family and its pool; refused while any product, archived ones included, names it. */
    void deleteFamily(const QString& familyId);

private:
    SqlConnection& db();
    void ensureStockPool(const QString& familyId);
    void syncMemberModes(const Family& family, const QString& newMode);
    void poolMemberStock(const Family& family, const QString& familyName);
    enum class MemberPrice
    {
        Sale,
        Cost
    };
    /**
     * Gives every member the family's price or cost it sets from now on: one history row per member whose
     * value changes, with @p reason.
     */
    void pushSuggestedPrices(const Family& family, const FamilyInput& input);
    void setMembersPrice(const QString& familyId, MemberPrice price, qint64 cents, const QString& reason);
    void recordChangedFields(const Family& family, const FamilyInput& input);
    void record(const QString& familyId, const std::optional<QString>& field, const std::optional<QString>& oldValue,
                const std::optional<QString>& newValue, const std::optional<QString>& reason);

    const RepositoryContext& _context;
    AuditLogRepository& _auditLog;
    InventoryRepository& _inventory;
};

} // namespace korvel
