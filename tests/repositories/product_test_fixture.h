/*
 * Gives product tests repositories that already act as a fixed user and device, with shortcuts to
 * create a product, read it again, list its audit rows and build an edit. The Product values
 * returned here are copies, so after a write a test calls reread to see the stored state.
 */
#pragma once

#include "repositories/product_repository.h"
#include "repository_test_fixture.h"

namespace korvel::test {

/** An edit that keeps every field of @p p. */
inline ProductEdit editKeeping(const Product& p)
{
    // A ProductEdit field missing from this list would take its default value, and an edit meant
    // to change nothing would then reset it. Extend the list along with ProductEdit, in its
    // declaration order.
    return {.name = p.name,
            .shortName = p.shortName,
            .brand = p.brand,
            .itemType = p.itemType,
            .variant = p.variant,
            .presentationValue = p.presentationValue,
            .presentationUnit = p.presentationUnit,
            .categoryId = p.categoryId,
            .familyId = p.familyId,
            .salePriceCents = p.salePriceCents,
            .costPriceCents = p.costPriceCents,
            .wholesalePriceCents = p.wholesalePriceCents,
            .specialPrice1Cents = p.specialPrice1Cents,
            .specialPrice2Cents = p.specialPrice2Cents,
            .taxRateBps = p.taxRateBps,
            .unit = p.unit,
            .imagePath = p.imagePath,
            .inventoryMode = p.inventoryMode,
            .minStockQuantity = p.minStockQuantity};
}

/** Repositories over a fresh database, acting as user "u-1" on "KV-TEST", with helpers for products. */
class ProductTest : public RepositoryTest
{
protected:
    ProductTest() { repositories.setActing({QStringLiteral("u-1"), QStringLiteral("KV-TEST")}); }

    ProductRepository& products() { return repositories.products(); }

    Product create(const QString& name, const QStringList& codes = {}, qint64 salePriceCents = 1000)
    {
        // Fields not named here keep their defaults.
        NewProduct input {.name = name, .salePriceCents = salePriceCents, .unit = QStringLiteral("pieza")};
        for (const QString& code : codes)
            input.codes.append({code, QStringLiteral("upc_primary")});
        return products().create(input);
    }

    // The product must still be found by its id, since the result is dereferenced unchecked.
    Product reread(const Product& product) { return *products().getById(product.id); }

    /** The product's audit rows in writing order. */
    std::vector<AuditLog> productRows(const QString& productId)
    {
        // Ordering by rowid keeps the writing order even for rows that carry the same timestamp.
        return db.select<AuditLogsTable>(
            QStringLiteral("SELECT * FROM audit_logs WHERE entity_type = 'product' AND entity_id = ? ORDER BY rowid"),
            {productId});
    }

    static QStringList namesOf(const std::vector<Product>& list)
    {
        QStringList names;
        for (const Product& product : list)
            names.append(product.name);
        return names;
    }

    /** An edit that keeps every field of @p product. */
    static ProductEdit unchanged(const Product& p) { return editKeeping(p); }
};

} // namespace korvel::test
