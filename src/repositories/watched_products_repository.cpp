#include "repositories/watched_products_repository.h"

#include "database/korvel_database.h"

namespace korvel {

WatchedProductsRepository::WatchedProductsRepository(const RepositoryContext& context)
    : _context(context)
{ }

std::vector<Product> WatchedProductsRepository::watched()
{
    return _context.database.connection().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE watched = 1 AND archived = 0 ORDER BY name, rowid"));
}

QSet<QString> WatchedProductsRepository::watchedTables()
{
    return {QStringLiteral("products")};
}

} // namespace korvel
