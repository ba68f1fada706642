#pragma once

#include "core/security/korvel_catalog_item.h"
#include "database/tables/products_table.h"
#include "database/tables/supplier_catalog_links_table.h"

#include <QList>
#include <algorithm>

namespace korvel {

/** An item already linked to a product for this supplier, arriving with the same barcode: a cost update. */
struct DistributionImportUpdate
{
    SupplierCatalogLink link;
    KorvelCatalogItem item;
};

/** An item linked for this supplier that arrives with another barcode than the link last saw. */
struct DistributionImportUpcReassignment
{
    SupplierCatalogLink link;
    KorvelCatalogItem item;
};

/** An item whose supplier product is linked only under other supplier installations. */
struct DistributionImportMultiSupplierConflict
{
    KorvelCatalogItem item;
    QList<SupplierCatalogLink> otherLinks;

    /** The lowest of the other suppliers' last prices and this item's price, in cents. */
    qint64 cheapestCents() const
    {
        qint64 cheapest = item.priceCents;
        for (const SupplierCatalogLink& link : otherLinks)
            cheapest = std::min(cheapest, link.lastPriceCents);
        return cheapest;
    }
};

/** An item that no supplier link reaches whose barcode names a product made by hand. */
struct DistributionImportExistingProductMatch
{
    KorvelCatalogItem item;
    Product product;
};

/** An item that matches nothing here. */
struct DistributionImportNewProduct
{
    KorvelCatalogItem item;
};

/** What a catalogue would change, each list in catalogue order. */
struct DistributionImportPreview
{
    QList<DistributionImportUpdate> updates;
    QList<DistributionImportUpcReassignment> upcReassignments;
    QList<DistributionImportMultiSupplierConflict> multiSupplierConflicts;
    QList<DistributionImportNewProduct> newProducts;
    QList<DistributionImportExistingProductMatch> existingProductMatches;

    bool isEmpty() const
    {
        return updates.isEmpty() && upcReassignments.isEmpty() && multiSupplierConflicts.isEmpty()
            && newProducts.isEmpty() && existingProductMatches.isEmpty();
    }
};

} // namespace korvel
