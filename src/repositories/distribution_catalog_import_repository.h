#pragma once

#include "core/security/korvel_catalog_payload.h"
#include "repositories/distribution_import_preview.h"
#include "repositories/product_inputs.h"
#include "repositories/repository_context.h"

#include <optional>

namespace korvel {

class InventoryRepository;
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
 * Every operation also refuses, naming the item, a catalogue with a price below zero or past the largest
 * amount (ArgumentError), before writing anything. Each write is one transaction: all its items, or nothing
 * when one fails. No road here puts a barcode on two products: every code of a new product is checked
 * against every product as it is at the write and against the rest of the catalogue first, and a refused
 * line is named in Spanish. Other database errors reach the caller unchanged.
 */
class DistributionCatalogImportRepository
{
public:
    DistributionCatalogImportRepository(const RepositoryContext& context, ProductRepository& products,
                                        InventoryRepository& inventory);

    /** Sorts every item into one of the five groups. Reads only. */
    DistributionImportPreview preview(const KorvelCatalogPayload& payload, const std::optional<QString>& pinnedKey);
    /**
     * What the owner ticked, in one transaction, each list in the given order:
     * - each update's price becomes its product's cost ("Importación de catálogo de proveedor") and its link
     *   is refreshed; an update whose product is gone is skipped; a product a merge archived passes the cost
     *   to the product it was merged into;
     * - each new product is created inactive with sale price = cost = the item's price, its barcode
     *   ("upc_primary", unless blank) and supplier code ("supplier", unless it is the barcode), and linked.
     *   An item whose supplier product is already linked for this installation, or came earlier in the list,
     *   is skipped, so a catalogue listing one product twice creates it once.
     * Refuses with ArgumentError naming the line, before anything is written, a new product whose code is
     * active on a product that is not archived or on an earlier new product of the list.
     */
    void apply(const KorvelCatalogPayload& payload, const QList<DistributionImportUpdate>& updates,
               const QList<DistributionImportNewProduct>& newProducts, const std::optional<QString>& pinnedKey);
    /** apply() with updates only. */
    void applyUpdates(const KorvelCatalogPayload& payload, const QList<DistributionImportUpdate>& updates,
                      const std::optional<QString>& pinnedKey);
    /** apply() with new products only. */
    void applyNewProducts(const KorvelCatalogPayload& payload, const QList<DistributionImportNewProduct>& newProducts,
                          const std::optional<QString>& pinnedKey);
    /**
     * Creates the item of a match as a product of its own, as apply() creates a new product, except that
     * the barcode stays with the product that has it: one barcode finds one product.
     */
    void createApart(const DistributionImportExistingProductMatch& match, const KorvelCatalogPayload& payload,
                     const std::optional<QString>& pinnedKey);
    /** Takes the item's price as the product's cost ("Vinculado a catálogo de proveedor") and links them. */
    void linkExistingProduct(const DistributionImportExistingProductMatch& match, const KorvelCatalogPayload& payload,
                             const std::optional<QString>& pinnedKey);

    /** The tables preview() reads, for screens that re-read after a change. */
    static QSet<QString> previewTables();

private:
    /** A new product to create: its item and the codes it will carry. */
    struct PlannedProduct
    {
        KorvelCatalogItem item;
        QList<ProductCodeInput> codes;
    };

    SqlConnection& db();
    void checkPin(const KorvelCatalogPayload& payload, const std::optional<QString>& pinnedKey) const;
    static void checkPrices(const KorvelCatalogPayload& payload);
    std::optional<SupplierCatalogLink> linkOf(const QString& installationId, const QString& distributionProductId);
    static QList<ProductCodeInput> codesOf(const KorvelCatalogItem& item);
    /** The new products to create, every one checked; refuses the first line that may not be written. */
    std::vector<PlannedProduct> plan(const KorvelCatalogPayload& payload,
                                     const QList<DistributionImportNewProduct>& newProducts);
    /**
     * Refuses, naming the line, a code active on a product here or taken by an earlier line (@p catalogueCodes:
     * lower-cased code to the line that takes it).
     */
    void requireFreeCodes(const PlannedProduct& product, const QHash<QString, QString>& catalogueCodes);
    void writeUpdate(const DistributionImportUpdate& update);
    void writeNewProduct(const KorvelCatalogPayload& payload, const PlannedProduct& planned);
    void _insertLink(const KorvelCatalogPayload& payload, const KorvelCatalogItem& item, const QString& productId);
    /** The supplier's price as the product's cost, unless its family sets its cost. */
    void updateCostUnlessSetByFamily(const Product& product, qint64 costPriceCents, const QString& reason);

    const RepositoryContext& _context;
    ProductRepository& _products;
    InventoryRepository& _inventory;
};

} // namespace korvel
