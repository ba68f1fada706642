#pragma once

#include "core/security/korvel_catalog_payload.h"
#include "repositories/distribution_import_preview.h"
#include "repositories/repository_context.h"

#include <optional>

namespace korvel {

class ProductRepository;
class SqlConnection;

/**
 * Compares a verified supplier catalogue with the local catalogue and applies what the owner chose: new
 * costs of linked products, new (inactive) products, and links to products made by hand. Never touches
 * a sale price of an existing product. Runs on the database worker; writes carry the acting party.
 *
 * Every operation takes the key pinned for the catalogue's supplier installation (nothing while none is
 * pinned) and refuses a catalogue signed with another key with CatalogFormatError "Este catálogo no es
 * confiable, contacta a tu proveedor.", before reading or writing anything.
 *
 * Every operation also refuses, naming the item, a catalogue with a price past the largest amount
 * (ArgumentError), before writing anything. Each apply is one transaction: all its items, or nothing
 * when one fails. Database errors reach the caller unchanged.
 */
class DistributionCatalogImportRepository
{
public:
    DistributionCatalogImportRepository(const RepositoryContext& context, ProductRepository& products);

    /** Sorts every item into one of the five groups. Reads only. */
    DistributionImportPreview preview(const KorvelCatalogPayload& payload, const std::optional<QString>& pinnedKey);
    /**
     * Takes each update's price as its product's cost ("Importación de catálogo de proveedor") and
     * refreshes its link; an update whose product is gone is skipped.
     */
    void applyUpdates(const KorvelCatalogPayload& payload, const QList<DistributionImportUpdate>& updates,
                      const std::optional<QString>& pinnedKey);
    /**
     * Creates one inactive product per item with sale price = cost = the item's price, its barcode
     * ("upc_primary", unless blank) and supplier code ("supplier"), and links it. An item whose supplier
     * product is already linked for this installation when its turn comes is skipped, so a catalogue
     * listing one product twice creates it once.
     */
    void applyNewProducts(const KorvelCatalogPayload& payload, const QList<DistributionImportNewProduct>& newProducts,
                          const std::optional<QString>& pinnedKey);
    /** Takes the item's price as the product's cost ("Vinculado a catálogo de proveedor") and links them. */
    void linkExistingProduct(const DistributionImportExistingProductMatch& match, const KorvelCatalogPayload& payload,
                             const std::optional<QString>& pinnedKey);

    /** The tables preview() reads, for screens that re-read after a change. */
    static QSet<QString> previewTables();

private:
    SqlConnection& db();
    void checkPin(const KorvelCatalogPayload& payload, const std::optional<QString>& pinnedKey) const;
    static void checkPrices(const KorvelCatalogPayload& payload);
    std::optional<SupplierCatalogLink> linkOf(const QString& installationId, const QString& distributionProductId);
    void _insertLink(const KorvelCatalogPayload& payload, const KorvelCatalogItem& item, const QString& productId);
    /** The supplier's price as the product's cost, unless its family sets its cost. */
    void updateCostUnlessSetByFamily(const Product& product, qint64 costPriceCents, const QString& reason);

    const RepositoryContext& _context;
    ProductRepository& _products;
};

} // namespace korvel
