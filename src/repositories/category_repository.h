#pragma once

#include "database/tables/categories_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <vector>

namespace korvel {

class AuditLogRepository;
class SqlConnection;

/**
 * The categories that group products and families. Names are stored exactly as given: neither trimmed
 * nor checked for duplicates. Each change commits together with its "category" audit row, which names
 * the acting user and register. Runs on the database worker.
 */
class CategoryRepository
{
public:
    CategoryRepository(const RepositoryContext& context, AuditLogRepository& auditLog);

    /** Stores a new active category with a fresh id and answers the stored row. */
    Category create(const QString& name);
    /** Categories by name; archived ones only when @p includeArchived. */
    std::vector<Category> getAll(bool includeArchived = false);
    /** The tables getAll() reads. */
    static QSet<QString> tables();

    void rename(const Category& category, const QString& newName);
    void archive(const Category& category);
    void unarchive(const Category& category);
    /**
     * Deletes the category when no product (archived and inactive ones included) points to it and
     * answers true; answers false and writes nothing otherwise. Families and department overrides that
     * name it keep the id.
     */
    bool deleteIfUnused(const Category& category);

    /** The business categories every shop starts with, in creation order. */
    static const QStringList& defaultBusinessCategoryNames();
    /**
     * Creates each default business category whose normalised name no category has (archived ones
     * count), one by one: a failure keeps those created before it. Answers the created ones in order.
     */
    std::vector<Category> ensureDefaultBusinessCategories();

private:
    SqlConnection& db();
    void setArchived(const Category& category, bool archived);
    void record(const QString& categoryId, const QString& field, const std::optional<QString>& oldValue,
                const std::optional<QString>& newValue, const std::optional<QString>& reason = {});

    const RepositoryContext& _context;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
