/*
 * Adds the built-in produce entries the shop does not have yet, each as a product with its codes,
 * category and aliases. One run loads the known codes, names and categories into memory, then
 * walks the entries, skipping those that match and creating the rest. What it creates goes back
 * into the same in-memory sets, so later entries are compared with it without reading the database
 * again. Both sides of a comparison must pass through normalizeCatalogSearchText, or an existing
 * product would go unnoticed and be added twice.
 */
#include "repositories/catalog_import_repository.h"

#include "core/catalog/catalog_search_text.h"
#include "core/catalog/produce_catalog.h"
#include "core/catalog/product_display.h"
#include "database/korvel_database.h"
#include "repositories/category_repository.h"
#include "repositories/product_repository.h"

#include <algorithm>

namespace korvel {

namespace {

const QString internalCodeType = QStringLiteral("internal");

/** The search name, ticket name and aliases of an entry, without blanks and repeats, in that order. */
QStringList aliasesFor(const CatalogProduct& product)
{
    // Repeats are found by exact text after trimming, so "Papa" and " Papa " give one alias while
    // "Papa" and "papa" both stay.
    QStringList aliases;
    for (const QString& alias : QStringList {product.searchName, product.shortName} + product.aliases) {
        const QString trimmed = alias.trimmed();
        if (!trimmed.isEmpty() && !aliases.contains(trimmed))
            aliases << trimmed;
    }
    return aliases;
}

} // namespace

CatalogImportRepository::CatalogImportRepository(KorvelDatabase& database, CategoryRepository& categories,
                                                 ProductRepository& products)
    : _database(database)
    , _categories(categories)
    , _products(products)
{ }

QSet<QString> CatalogImportRepository::existingCodeSet()
{
    // The query does not look at the product, so an active code of an archived product still
    // blocks an entry, while an inactive code does not.
    QSet<QString> codes;
    _database.connection().query(QStringLiteral("SELECT code FROM product_codes WHERE active = 1"), {},
                                 [&](const SqlRow& row) { codes.insert(normalizeCatalogSearchText(row.text(0))); });
    return codes;
}

QSet<QString> CatalogImportRepository::existingNameSet()
{
    QSet<QString> names;
    SqlConnection& db = _database.connection();
    // Unlike codes, names count only for products that are not archived; an archived product's
    // name does not stop an entry from being added.
    for (const Product& product :
         db.select<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE archived = 0"))) {
        names.insert(normalizeCatalogSearchText(product.name));
        if (product.shortName)
            names.insert(normalizeCatalogSearchText(*product.shortName));
        names.insert(normalizeCatalogSearchText(ProductDisplayName::displayName(product)));
    }
    // The join is there to leave out the aliases of archived products, in line with the query
    // above.
    db.query(QStringLiteral("SELECT a.alias FROM product_aliases a JOIN products p ON p.id = a.product_id"
                            " WHERE p.archived = 0"),
             {}, [&](const SqlRow& row) { names.insert(normalizeCatalogSearchText(row.text(0))); });
    return names;
}

QHash<QString, QString> CatalogImportRepository::categoryIdsByName()
{
    // Categories whose names normalize alike share one key, and the later one in the list takes
    // it.
    QHash<QString, QString> categories;
    for (const Category& category : _categories.getAll(true))
        categories.insert(normalizeCatalogSearchText(category.name), category.id);
    return categories;
}

QStringList CatalogImportRepository::codesFor(const CatalogProduct& product)
{
    QStringList codes;
    // The main code comes first, then the extra ones, so the list given to the product starts with
    // its own code as written.
    for (const QString& code : QStringList {product.code} + product.extraCodes) {
        // Each code is kept as written and in normalized capitals; when both forms are equal it is
        // listed once.
        for (const QString& form : {code, normalizeCatalogSearchText(code).toUpper()})
            if (!codes.contains(form))
                codes << form;
    }
    return codes;
}

QString CatalogImportRepository::categoryIdFor(const QString& categoryName, QHash<QString, QString>& categories)
{
    const QString key = normalizeCatalogSearchText(categoryName);
    if (const auto found = categories.constFind(key); found != categories.constEnd())
        return found.value();
    const QString id = _categories.create(categoryName).id;
    // Remembering the new id lets the next entry of this category find it instead of creating the
    // category a second time.
    categories.insert(key, id);
    return id;
}

ProduceImportResult CatalogImportRepository::importFrutasVerduras()
{
    QSet<QString> codes = existingCodeSet();
    QSet<QString> names = existingNameSet();
    QHash<QString, QString> categories = categoryIdsByName();
    ProduceImportResult result;
    for (const CatalogProduct& entry : produceCatalog()) {
        const QStringList entryCodes = codesFor(entry);
        const QStringList entryNames = aliasesFor(entry);
        const auto known = [](const QSet<QString>& set, const QStringList& texts) {
            return std::any_of(texts.begin(), texts.end(),
                               [&](const QString& text) { return set.contains(normalizeCatalogSearchText(text)); });
        };
        // One shared code or one shared name is enough to skip the entry, even when the rest of it
        // is new.
        if (known(codes, entryCodes) || known(names, entryNames)) {
            ++result.skipped;
            continue;
        }
        // The product and its aliases commit together, so a product is never found without its names.
        _database.connection().transaction([&] {
            QList<ProductCodeInput> codeInputs;
            for (const QString& code : entryCodes)
                codeInputs.append({code, internalCodeType});
            // categoryIdFor() is called inside the transaction, so a category missing until now is
            // created together with the first product that needs it.
            const Product product = _products.create({.codes = codeInputs,
                                                      .name = entry.name,
                                                      .salePriceCents = 0,
                                                      .unit = entry.unit,
                                                      .shortName = entry.shortName,
                                                      .variant = entry.variant,
                                                      .categoryId = categoryIdFor(entry.category, categories)});
            for (const QString& alias : entryNames)
                _products.addAlias(alias, product.id);
        });
        // The sets grow only after the transaction has returned, so they never hold an entry whose
        // write threw.
        for (const QString& code : entryCodes)
            codes.insert(normalizeCatalogSearchText(code));
        for (const QString& name : entryNames)
            names.insert(normalizeCatalogSearchText(name));
        ++result.created;
    }
    return result;
}

} // namespace korvel
