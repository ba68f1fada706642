#pragma once

#include "repositories/produce_import_result.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace korvel {

class CategoryRepository;
class KorvelDatabase;
class ProductRepository;
struct CatalogProduct;

/**
 * Adds built-in catalogues to the shop's products without duplicating what it already has. Runs on
 * the database worker; the product and category writes audit with the acting user and register.
 */
class CatalogImportRepository
{
public:
    CatalogImportRepository(KorvelDatabase& database, CategoryRepository& categories, ProductRepository& products);

    /**
     * Adds the built-in fruit, vegetable, chile and herb products the shop lacks, priced at 0 with their
     * internal codes, aliases and category (found by name or created). An entry is skipped when one of
     * its codes is an active code of any product, or its name, ticket name or an alias is already a name,
     * ticket name, display name or alias of a product that is not archived (compared by
     * normalizeCatalogSearchText). Each product commits on its own with its aliases: a failure keeps the
     * products added before it, and running the import again skips them.
     */
    ProduceImportResult importFrutasVerduras();

private:
    QSet<QString> existingCodeSet();
    QSet<QString> existingNameSet();
    QHash<QString, QString> categoryIdsByName();
    static QStringList codesFor(const CatalogProduct& product);
    QString categoryIdFor(const QString& categoryName, QHash<QString, QString>& categories);

    KorvelDatabase& _database;
    CategoryRepository& _categories;
    ProductRepository& _products;
};

} // namespace korvel
