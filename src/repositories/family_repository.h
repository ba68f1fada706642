#pragma once

#include "database/tables/families_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class SqlConnection;

/**
 * The families that group products sold as variants of one article. This is the read side: the
 * product form lists the families and takes the inventory mode of the chosen one at save time.
 * Runs on the database worker; a screen keeps a read live by watching tables().
 */
class FamilyRepository
{
public:
    explicit FamilyRepository(const RepositoryContext& context);

    /** The families that are not archived, by name. */
    std::vector<Family> getAll();
    /** The family with this id, archived ones included, or nothing. */
    std::optional<Family> getById(const QString& familyId);
    /** The tables getAll() and getById() read. */
    static QSet<QString> tables();

private:
    SqlConnection& db();

    const RepositoryContext& _context;
};

} // namespace korvel
