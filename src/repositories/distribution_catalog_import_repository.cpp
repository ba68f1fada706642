/*
 * Brings a supplier's catalogue into the shop: preview sorts its items without writing, while
 * apply, createApart and linkExistingProduct write what was chosen from them. A row of
 * supplier_catalog_links ties a supplier installation and its product id to a local product, and
 * whether linkOf finds one decides if an item is an update or something new. These entry points
 * run checkPin and checkPrices before they touch the database. Chosen new products are planned
 * together before the first write, then created inactive and linked, so the next catalogue from
 * that supplier finds them as updates.
 */
#include "repositories/distribution_catalog_import_repository.h"

#include "core/security/catalog_format_error.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/inventory_repository.h"
#include "repositories/merge_chain.h"
#include "repositories/product_repository.h"

namespace korvel {

namespace {

const QString linksTable = QStringLiteral("supplier_catalog_links");
// codesOf gives barcodes this type and createApart looks for it when it drops a taken barcode, so
// both must use the same text.
const QString upcPrimary = QStringLiteral("upc_primary");

} // namespace

DistributionCatalogImportRepository::DistributionCatalogImportRepository(const RepositoryContext& context,
                                                                         ProductRepository& products,
                                                                         InventoryRepository& inventory)
    : _context(context)
    , _products(products)
    , _inventory(inventory)
{ }

SqlConnection& DistributionCatalogImportRepository::db()
{
    return _context.database.connection();
}

// Products and their codes are included because preview also matches by barcode: when a local
// product gains an unlinked item's barcode, that item moves from newProducts to
// existingProductMatches.
QSet<QString> DistributionCatalogImportRepository::previewTables()
{
    return {linksTable, QStringLiteral("products"), QStringLiteral("product_codes")};
}

// With no pinned key there is nothing to compare and the payload passes. The caller supplies the
// pinned key; this class does not look it up.
void DistributionCatalogImportRepository::checkPin(const KorvelCatalogPayload& payload,
                                                   const std::optional<QString>& pinnedKey) const
{
    // The catalogue proves only that whoever holds the key inside it signed it: once an installation
    // has a pinned key, another key under the same id is somebody else.
    if (pinnedKey && *pinnedKey != payload.supplierInstallationPublicKey)
        throw CatalogFormatError::untrusted();
}

// Looks at the whole payload, not just the chosen items, so one unacceptable price refuses the
// import even if its line was left out. Negative prices are tested first to get their own message;
// zero is not negative and goes on to the bounds test.
void DistributionCatalogImportRepository::checkPrices(const KorvelCatalogPayload& payload)
{
    for (const KorvelCatalogItem& item : payload.items) {
        if (item.priceCents < 0)
            throw ArgumentError(item.negativePriceMessage());
        if (!EntryBounds::isAcceptedAmount(item.priceCents))
            throw ArgumentError(QStringLiteral("El precio de ") + item.lineName()
                                + QStringLiteral(" es demasiado grande. ") + EntryBounds::tooLargeAmountMessage()
                                + QStringLiteral(" Pide a tu proveedor un catálogo corregido."));
    }
}

// Both halves of the key are needed: product "A7" of one installation and "A7" of another are
// different goods, and preview treats the second as a conflict rather than as a link.
std::optional<SupplierCatalogLink> DistributionCatalogImportRepository::linkOf(const QString& installationId,
                                                                               const QString& distributionProductId)
{
    // Two links of one installation for one supplier product can exist (a product created twice by
    // hand-made links); the earliest made is the one that counts.
    return db().selectOne<SupplierCatalogLinksTable>(
        QStringLiteral("SELECT * FROM supplier_catalog_links WHERE distribution_product_id = ? "
                       "AND supplier_installation_id = ? ORDER BY rowid LIMIT 1"),
        {distributionProductId, installationId});
}

// Puts each item in exactly one of five lists, and the order of the tests decides which: a link of
// this supplier, then links of other suppliers, then a barcode match, and otherwise a new product.
// The link must be tried before the barcode, or an already linked item would be found through its
// own product and offered for linking again.
DistributionImportPreview DistributionCatalogImportRepository::preview(const KorvelCatalogPayload& payload,
                                                                       const std::optional<QString>& pinnedKey)
{
    checkPin(payload, pinnedKey);
    checkPrices(payload);
    DistributionImportPreview preview;
    for (const KorvelCatalogItem& item : payload.items) {
        if (const std::optional<SupplierCatalogLink> link
            = linkOf(payload.supplierInstallationId, item.distributionProductId)) {
            // The comparison is exact. A link that last saw 750100 and an item that now carries
            // 750200 make a reassignment; once writeUpdate has stored 750200, the same catalogue
            // previews as a plain update.
            if (link->lastUpcSeen == item.upc)
                preview.updates.append({*link, item});
            else
                preview.upcReassignments.append({*link, item});
            continue;
        }
        // Reached only when this installation has no link for the item. Several other suppliers
        // may use the same product id, so all their links go with the conflict, and the barcode is
        // not tried.
        const std::vector<SupplierCatalogLink> others = db().select<SupplierCatalogLinksTable>(
            QStringLiteral("SELECT * FROM supplier_catalog_links WHERE distribution_product_id = ? "
                           "AND supplier_installation_id <> ? ORDER BY rowid"),
            {item.distributionProductId, payload.supplierInstallationId});
        if (!others.empty()) {
            preview.multiSupplierConflicts.append({item, QList<SupplierCatalogLink>(others.begin(), others.end())});
            continue;
        }
        // A blank barcode names nothing: it must not match a product by an empty code.
        const std::optional<Product> match
            = item.upc.trimmed().isEmpty() ? std::nullopt : _products.findByCode(item.upc);
        if (match)
            preview.existingProductMatches.append({item, *match});
        else
            preview.newProducts.append({item});
    }
    return preview;
}

// Updates and new products share one transaction, and plan runs inside it so that its checks and
// the writes work on the same state of the shop. The payload is used for the checks and for the
// supplier's identity on new links; the items written come from the two lists.
void DistributionCatalogImportRepository::apply(const KorvelCatalogPayload& payload,
                                                const QList<DistributionImportUpdate>& updates,
                                                const QList<DistributionImportNewProduct>& newProducts,
                                                const std::optional<QString>& pinnedKey)
{
    checkPin(payload, pinnedKey);
    checkPrices(payload);
    db().transaction([&] {
        // Every new product is judged against the shop as it is now, and against the rest of the catalogue,
        // before the first cost changes.
        const std::vector<PlannedProduct> planned = plan(payload, newProducts);
        for (const DistributionImportUpdate& update : updates)
            writeUpdate(update);
        for (const PlannedProduct& product : planned)
            writeNewProduct(payload, product);
    });
}

void DistributionCatalogImportRepository::applyUpdates(const KorvelCatalogPayload& payload,
                                                       const QList<DistributionImportUpdate>& updates,
                                                       const std::optional<QString>& pinnedKey)
{
    // With no new products, plan returns an empty vector and only the update loop has work. The
    // whole payload is still checked.
    apply(payload, updates, {}, pinnedKey);
}

void DistributionCatalogImportRepository::applyNewProducts(const KorvelCatalogPayload& payload,
                                                           const QList<DistributionImportNewProduct>& newProducts,
                                                           const std::optional<QString>& pinnedKey)
{
    // An item that has been linked since the preview is skipped by plan without an error, so
    // applying the same list twice does not create its products twice.
    apply(payload, {}, newProducts, pinnedKey);
}

// The alternative to linkExistingProduct for the same match: the item becomes a product of its
// own. If local product P holds barcode 750100 and the supplier code is A7, the new product gets
// only A7 and 750100 still leads to P.
void DistributionCatalogImportRepository::createApart(const DistributionImportExistingProductMatch& match,
                                                      const KorvelCatalogPayload& payload,
                                                      const std::optional<QString>& pinnedKey)
{
    checkPin(payload, pinnedKey);
    checkPrices(payload);
    db().transaction([&] {
        // A repeated call ends here, since the first one left a link; without this test it would
        // go on to create a second product.
        if (linkOf(payload.supplierInstallationId, match.item.distributionProductId))
            return;
        // The barcode keeps finding the product that has it; the new one is found by its supplier code.
        QList<ProductCodeInput> codes = codesOf(match.item);
        // Only a barcode may be dropped. A supplier code that is taken stays in the list, so that
        // requireFreeCodes refuses it. A barcode that has become free since the preview is kept.
        codes.removeIf([this](const ProductCodeInput& code) {
            return code.type == upcPrimary && _products.codeTakenElsewhere(code.code);
        });
        PlannedProduct product {match.item, codes};
        // The map is empty because a single item has no other catalogue lines to clash with; only
        // the shop's products are checked.
        requireFreeCodes(product, {});
        writeNewProduct(payload, product);
    });
}

// Barcode "750100" with supplier id "A7" gives two codes; barcode "ABC1" with id " abc1 " gives
// just the barcode, because the comparison ignores case and outer spaces. A blank barcode adds no
// code.
QList<ProductCodeInput> DistributionCatalogImportRepository::codesOf(const KorvelCatalogItem& item)
{
    QList<ProductCodeInput> codes;
    if (!item.upc.trimmed().isEmpty())
        codes.append({item.upc, upcPrimary});
    // A supplier whose own code is the barcode gives the product that one code.
    if (item.distributionProductId.trimmed().compare(item.upc.trimmed(), Qt::CaseInsensitive) != 0)
        codes.append({item.distributionProductId, QStringLiteral("supplier")});
    return codes;
}

// Decides what to create without writing anything, and throws at the first code that clashes.
// Accepted items leave their codes in catalogueCodes for later ones to be judged against: if A7
// and B2 both carry 750100, B2 is refused with a message naming A7's line.
std::vector<DistributionCatalogImportRepository::PlannedProduct>
DistributionCatalogImportRepository::plan(const KorvelCatalogPayload& payload,
                                          const QList<DistributionImportNewProduct>& newProducts)
{
    std::vector<PlannedProduct> planned;
    QSet<QString> supplierProducts;
    QHash<QString, QString> catalogueCodes;
    for (const DistributionImportNewProduct& entry : newProducts) {
        const KorvelCatalogItem& item = entry.item;
        // A supplier product already linked, or listed again in this catalogue, is created once.
        if (supplierProducts.contains(item.distributionProductId)
            || linkOf(payload.supplierInstallationId, item.distributionProductId))
            continue;
        supplierProducts.insert(item.distributionProductId);
        PlannedProduct product {item, codesOf(item)};
        // The check comes before the item's codes enter the map; the other way round, each item
        // would clash with itself.
        requireFreeCodes(product, catalogueCodes);
        // Keys are trimmed and lower-cased here exactly as in requireFreeCodes. If the two
        // differed, "ABC1" and "abc1 " could pass as separate codes.
        for (const ProductCodeInput& code : std::as_const(product.codes))
            catalogueCodes.insert(code.code.trimmed().toLower(), item.lineName());
        planned.push_back(std::move(product));
    }
    return planned;
}

// Throws unless every code is free, first within the catalogue and then in the shop. The map goes
// from normalized code to the line name of the earlier item, which the message quotes so the user
// knows which two lines collide.
void DistributionCatalogImportRepository::requireFreeCodes(const PlannedProduct& product,
                                                           const QHash<QString, QString>& catalogueCodes)
{
    for (const ProductCodeInput& code : product.codes) {
        const QString key = code.code.trimmed().toLower();
        if (const auto earlier = catalogueCodes.constFind(key); earlier != catalogueCodes.constEnd())
            throw ArgumentError(QStringLiteral("El código ") + code.code.trimmed() + QStringLiteral(" de ")
                                + product.item.lineName() + QStringLiteral(" es también el de ") + *earlier
                                + QStringLiteral(" en este catálogo. Pide a tu proveedor un catálogo corregido, o "
                                                 "desmarca uno de los dos."));
        // Another product may have taken it since the preview (a connected register, another screen).
        if (_products.codeTakenElsewhere(code.code.trimmed()))
            throw ArgumentError(QStringLiteral("El código ") + code.code.trimmed() + QStringLiteral(" de ")
                                + product.item.lineName()
                                + QStringLiteral(" ya pertenece a otro producto. Vuelve a abrir el catálogo para "
                                                 "revisarlo."));
    }
}

// Expects to run inside apply's transaction. If the linked product cannot be found, it returns
// before touching the link, so the remembered barcode and price stay as they were.
void DistributionCatalogImportRepository::writeUpdate(const DistributionImportUpdate& update)
{
    const std::optional<Product> product = _products.getById(update.link.productId);
    if (!product)
        return;
    // A linked product merged into another stands for the product its codes and goods went to: the new
    // cost reaches that one, as a receipt's prices do. Merged into a product no longer kept, it has no cost
    // to update; the link still remembers the supplier's price.
    const MergeChain::End end = MergeChain(db()).endOf(*product);
    if (!end.refusal) {
        updateCostUnlessSetByFamily(end.product, update.item.priceCents,
                                    QStringLiteral("Importación de catálogo de proveedor"));
    }
    // Written even when no cost changed above, because the next preview compares the item's
    // barcode with lastUpcSeen. The row is found by the link's own id, so it stays attached to the
    // original product even when the cost went to the one it was merged into.
    SupplierCatalogLinksCompanion link;
    link.lastUpcSeen = update.item.upc;
    link.lastPriceCents = update.item.priceCents;
    link.lastImportedAt = _context.clock.now();
    db().update(SupplierCatalogLinksTable(), link, QStringLiteral("id = ?"), {update.link.id});
}

// Must run inside the caller's transaction, since it makes three dependent writes: the product,
// its inactive state and its link, the last two using the id that create returns. Codes come from
// the plan rather than the item, because createApart may have removed the barcode.
void DistributionCatalogImportRepository::writeNewProduct(const KorvelCatalogPayload& payload,
                                                          const PlannedProduct& planned)
{
    const KorvelCatalogItem& item = planned.item;
    NewProduct product;
    product.codes = planned.codes;
    product.name = item.name;
    // The supplier's price serves as both sale price and cost: an item at 1250 cents starts at
    // 1250 for each, with no margin until one of them is changed.
    product.salePriceCents = item.priceCents;
    product.costPriceCents = item.priceCents;
    product.unit = item.unit;
    product.brand = item.brand;
    const Product created = _products.create(product);
    // A plain update: the product waits, unaudited, until the owner reviews or receives it.
    ProductsCompanion inactive;
    inactive.active = false;
    db().update(ProductsTable(), inactive, QStringLiteral("id = ?"), {created.id});
    _insertLink(payload, item, created.id);
}

// Links the matched product instead of creating another. It is read again by id because the match
// may be older than the shop's current state; a product that is gone raises an error here, whereas
// writeUpdate passes over it.
void DistributionCatalogImportRepository::linkExistingProduct(const DistributionImportExistingProductMatch& match,
                                                              const KorvelCatalogPayload& payload,
                                                              const std::optional<QString>& pinnedKey)
{
    checkPin(payload, pinnedKey);
    checkPrices(payload);
    db().transaction([&] {
        const std::optional<Product> product = _products.getById(match.product.id);
        if (!product)
            throw StateError(QStringLiteral("El producto ya no existe."));
        updateCostUnlessSetByFamily(*product, match.item.priceCents,
                                    QStringLiteral("Vinculado a catálogo de proveedor"));
        _insertLink(payload, match.item, product->id);
    });
}

// A name from costSetterName means that the cost is set elsewhere, so nothing is written and no
// error is raised. Callers record the supplier's price on the link themselves, whichever way this
// goes.
void DistributionCatalogImportRepository::updateCostUnlessSetByFamily(const Product& product, qint64 costPriceCents,
                                                                      const QString& reason)
{
    // The supplier's price is remembered on the link; a member's cost stays its family's.
    if (!_products.costSetterName(product))
        _products.updateCostPrice(product, costPriceCents, reason);
}

// Stores the barcode and price as this catalogue gave them, the starting point for the next
// preview. Several neighbouring arguments are plain strings, so the compiler would not notice the
// local product id and the supplier's product id being swapped.
void DistributionCatalogImportRepository::_insertLink(const KorvelCatalogPayload& payload,
                                                      const KorvelCatalogItem& item, const QString& productId)
{
    db().insert(SupplierCatalogLinksTable(),
                SupplierCatalogLinksCompanion::insert(newRowId(), productId,
                                                      item.distributionProductId, payload.supplierInstallationId,
                                                      payload.supplierBusinessName, item.upc, item.priceCents,
                                                      _context.clock.now()));
}

} // namespace korvel
