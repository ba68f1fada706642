/*
 * Gives repository tests a shop to sell from: product and stock rows are written straight into the
 * test database, while tickets and sales go through the repositories under one user and device. A
 * test describes a product with a setup struct, gets the stored row back, sells it and then reads
 * the stock through the inventory repository. Stock has to be set before a sale that checks it.
 */
#pragma once

#include "korvel_errors/korvel_error.h"
#include "repositories/inventory_repository.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"
#include "repository_test_fixture.h"

#include <QUuid>
#include <functional>

namespace korvel::test {

/** A product written directly by SaleTest::addProduct. */
struct ProductSetup
{
    qint64 priceCents = 1000;
    // An empty value writes no product_stock row, which is not the same as a row holding zero.
    // Shared products, services and lot-controlled medicines start that way.
    std::optional<double> stock = 10;
    QString itemType = QStringLiteral("physical");
    std::optional<QString> familyId;
    QString inventoryMode = QStringLiteral("individual");
    std::optional<qint64> taxRateBps;
    std::optional<qint64> costCents;
    QString unit = QStringLiteral("pieza");
};

/** Products with stock written directly, and the ticket and sales repositories acting as u-1 on KV-TEST. */
class SaleTest : public RepositoryTest
{
protected:
    // Both members are set by their initialisers before this body runs, so they are ready here
    // although they are declared last.
    SaleTest() { repositories.setActing({userId, deviceId}); }

    // The id is "p-" plus the name, so a name can be used once per test. The row is read back
    // after the insert, so the returned product also carries the columns the database filled in.
    Product addProduct(const QString& name, const ProductSetup& setup = {})
    {
        const QString id = QStringLiteral("p-") + name;
        ProductsCompanion row = ProductsCompanion::insert(id, QStringLiteral("INT-") + name, name, setup.priceCents);
        row.itemType = setup.itemType;
        row.familyId = setup.familyId;
        row.inventoryMode = setup.inventoryMode;
        row.taxRateBps = setup.taxRateBps;
        row.costPriceCents = setup.costCents;
        row.unit = setup.unit;
        db.insert(ProductsTable(), row);
        if (setup.stock)
            setStock(id, *setup.stock);
        return product(id);
    }

    Product product(const QString& id)
    {
        // The result is dereferenced unchecked, so the id must belong to a stored product.
        return *db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {id});
    }

    void setStock(const QString& productId, double quantity)
    {
        // Replaces the quantity instead of adding to it: over a row of 10, a call with 4 leaves 4.
        db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"
                                  " ON CONFLICT (product_id) DO UPDATE SET quantity = excluded.quantity"),
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), productId, quantity});
    }

    void setFamilyStock(const QString& familyId, double quantity)
    {
        db.execute(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES (?, ?, ?)"
                                  " ON CONFLICT (family_id) DO UPDATE SET quantity = excluded.quantity"),
                   {QString(QStringLiteral("fs-") + familyId), familyId, quantity});
    }

    double stockOf(const QString& productId) { return repositories.inventory().getProductQuantity(productId); }
    double bagOf(const QString& familyId) { return repositories.inventory().watchSharedFamilyBag(familyId); }

    void addSaleMode(const QString& productId, const QString& type, std::optional<double> quantity,
                     std::optional<qint64> price, bool autoApply = false, const QString& label = {})
    {
        SaleModesCompanion row
            = SaleModesCompanion::insert(QUuid::createUuid().toString(QUuid::WithoutBraces), productId, type);
        row.presetQuantity = quantity;
        row.presetPriceCents = price;
        row.autoApply = autoApply;
        if (!label.isEmpty())
            row.label = label;
        db.insert(SaleModesTable(), row);
    }

    TicketRepository& tickets() { return repositories.tickets(); }
    SalesRepository& sales() { return repositories.sales(); }

    Ticket ticket(const QString& id) { return *tickets().watchOne(id); }
    // The size expectation does not end the test and front() needs an element, so the ticket must
    // have a line.
    TicketItem onlyLine(const QString& ticketId)
    {
        const std::vector<TicketItem> lines = tickets().watchItems(ticketId);
        EXPECT_EQ(lines.size(), 1u);
        return lines.front();
    }

    const QString userId = QStringLiteral("u-1");
    const QString deviceId = QStringLiteral("KV-TEST");
};

} // namespace korvel::test
