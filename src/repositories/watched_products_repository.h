#pragma once

#include "database/tables/products_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <vector>

namespace korvel {

/** The products marked to be counted at every change of shift. */
class WatchedProductsRepository
{
public:
    explicit WatchedProductsRepository(const RepositoryContext& context);

    /** The watched products that are not archived, by name. */
    std::vector<Product> watched();
    /** The tables watched() reads. */
    static QSet<QString> watchedTables();

private:
    const RepositoryContext& _context;
};

} // namespace korvel
