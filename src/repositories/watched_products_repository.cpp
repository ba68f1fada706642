#include "repositories/watched_products_repository.h"

#include "database/korvel_database.h"
#include "repositories/audit_log_repository.h"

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

// --- The watched mark ---

void WatchedProductsRepository::setWatched(const Product& product, bool watched)
{
    const auto flagText = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    SqlConnection& db = _context.database.connection();
    AuditLogRepository auditLog(_context);
    db.transaction([&] {
        db.execute(QStringLiteral("UPDATE products SET watched = ? WHERE id = ?"), {watched, product.id});
        auditLog.recordByActing(product.id, QStringLiteral("product"),
                                {.fieldName = QStringLiteral("watched"),
                                 .oldValue = flagText(product.watched),
                                 .newValue = flagText(watched),
                                 .reason = watched ? QStringLiteral("Marcado como vigilado")
                                                   : QStringLiteral("Ya no vigilado")});
    });
}

} // namespace korvel
