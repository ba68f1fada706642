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

    /** @name The watched mark */
    ///@{
    /**
     * Sets or clears the watched mark of @p product (nothing else of the row changes) and records its
     * "watched" audit row with the acting user and device, in one transaction. The old value is the
     * mark of the row as given.
     */
    void setWatched(const Product& product, bool watched);
    ///@}

private:
    const RepositoryContext& _context;
};

} // namespace korvel
