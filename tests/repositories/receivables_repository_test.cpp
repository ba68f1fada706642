#include "repositories/client_pricing_repository.h"
#include "repositories/client_repository.h"
#include "repositories/receivables_repository.h"
#include "sale_test_fixture.h"

namespace korvel::test {
namespace {

class ReceivablesRepositoryTest : public SaleTest
{
protected:
    ReceivablesRepository& receivables() { return repositories.receivables(); }

    ReceivableSource source(qint64 amount)
    {
        return {.amountCents = amount,
                .clientId = u"c-1"_qs,
                .description = u"Venta a crédito V000001"_qs,
                .deviceId = deviceId,
                .sourceId = u"s-1"_qs,
                .sourceType = u"sale"_qs,
                .userId = userId};
    }

    qint64 receivableAuditRows()
    {
        return db.scalar(u"SELECT count(*) FROM audit_logs WHERE entity_type = 'receivable'"_qs)->toInteger();
    }
};

TEST_F(ReceivablesRepositoryTest, OneReceivablePerSource)
{
    EXPECT_EQ(errorOf([&] { receivables().createForSource(source(0)); }),
              QStringLiteral("El adeudo debe ser mayor a cero"));
    const Receivable first = receivables().createForSource(source(5000));
    EXPECT_EQ(first.originalCents, 5000);
    EXPECT_EQ(first.balanceCents, 5000);
    EXPECT_EQ(first.status, QStringLiteral("open"));
    EXPECT_EQ(first.createdBy, userId);
    const Receivable again = receivables().createForSource(source(9000));
    EXPECT_EQ(again, first);
    EXPECT_EQ(count(u"receivables"_qs), 1);
    const auto rows = audit().forEntity(u"receivable"_qs, first.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].newValue, QStringLiteral("5000"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("Venta a crédito V000001"));
    EXPECT_EQ(receivables().findBySource(u"sale"_qs, u"s-1"_qs), first);
    EXPECT_EQ(receivables().findBySource(u"layaway"_qs, u"s-1"_qs), std::nullopt);
}

TEST_F(ReceivablesRepositoryTest, CancellingWithoutRefundRecordsThePreviousStatusOnce)
{
    const Receivable created = receivables().createForSource(source(5000));
    db.execute(u"UPDATE receivables SET status = 'paid', balance_cents = 0"_qs);
    const Receivable paid = *receivables().findBySource(u"sale"_qs, u"s-1"_qs);
    advance(60);
    receivables().cancelWithoutRefund(paid, deviceId, u"Cancelación venta V000001: error"_qs, userId);
    const Receivable cancelled = *receivables().findBySource(u"sale"_qs, u"s-1"_qs);
    EXPECT_EQ(cancelled.status, QStringLiteral("cancelled"));
    EXPECT_EQ(cancelled.balanceCents, 0);
    EXPECT_EQ(cancelled.updatedAt, now);
    const auto rows = audit().forEntity(u"receivable"_qs, created.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("paid"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("cancelled"));

    receivables().cancelWithoutRefund(cancelled, deviceId, u"otra vez"_qs, userId);
    EXPECT_EQ(receivableAuditRows(), 2);
}

TEST_F(ReceivablesRepositoryTest, ClientReadsForTheTill)
{
    db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c-2', 'Zoe', 0), ('c-1', 'Ana', 0),"
               " ('c-3', 'Beto', 1)"_qs);
    std::vector<QString> names;
    for (const Client& client : repositories.clients().activeClients())
        names.push_back(client.name);
    EXPECT_EQ(names, (std::vector<QString> {u"Ana"_qs, u"Zoe"_qs}));
    EXPECT_EQ(repositories.clients().byId(u"c-3"_qs)->name, QStringLiteral("Beto"));

    db.execute(u"INSERT INTO memberships (id, client_id, plan_name_snapshot, start_date, end_date)"
               " VALUES ('m-1', 'c-1', 'Mensual', ?, ?)"_qs,
               {now.addDays(5), now.addDays(30)});
    const std::vector<Membership> memberships = repositories.clients().memberships(u"c-1"_qs);
    ASSERT_EQ(memberships.size(), 1u);
    EXPECT_TRUE(ClientRepository::isMembershipActive(memberships[0], now)) << "the start is not examined";
    EXPECT_FALSE(ClientRepository::isMembershipActive(memberships[0], now.addDays(30)));

    db.execute(u"INSERT INTO client_product_prices (id, client_id, product_id, price_cents)"
               " VALUES ('x-1', 'c-1', 'p-1', 850)"_qs);
    EXPECT_EQ(repositories.clientPricing().priceFor(u"c-1"_qs, u"p-1"_qs), 850);
    EXPECT_EQ(repositories.clientPricing().priceFor(u"c-2"_qs, u"p-1"_qs), std::nullopt);
}

// The shared stock of a family

TEST_F(ReceivablesRepositoryTest, FamilyStockMovesCreateTheBagAndActivateMembers)
{
    const ProductSetup shared {.stock = std::nullopt, .familyId = u"f-1"_qs, .inventoryMode = u"shared"_qs};
    const Product red = addProduct(QStringLiteral("Rojo"), shared);
    const Product blue = addProduct(QStringLiteral("Azul"), shared);
    db.execute(u"UPDATE products SET active = 0"_qs);
    InventoryRepository& inventory = repositories.inventory();

    inventory.adjustFamilyStock(u"f-1"_qs, u"Entrada"_qs, 5, {.relatedProductId = red.id});
    EXPECT_EQ(bagOf(u"f-1"_qs), 5.0);
    EXPECT_TRUE(product(red.id).active);
    EXPECT_FALSE(product(blue.id).active);
    const auto rows = audit().forEntity(u"family_stock"_qs, u"f-1"_qs);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("0.0"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("5.0"));
    EXPECT_EQ(rows[0].relatedProductId, red.id);

    inventory.adjustFamilyStock(u"f-1"_qs, u"Entrada"_qs, 1);
    EXPECT_TRUE(product(blue.id).active) << "without a related product every member is activated";

    EXPECT_EQ(errorOf([&] { inventory.adjustFamilyStock(u"f-1"_qs, u"Venta V1"_qs, -7); }),
              QStringLiteral("La operación dejaría el inventario en negativo."));
    EXPECT_EQ(bagOf(u"f-1"_qs), 6.0);
    inventory.adjustFamilyStock(u"f-1"_qs, u"Venta V1"_qs, -7, {.allowNegative = true});
    EXPECT_EQ(bagOf(u"f-1"_qs), -1.0);
    EXPECT_EQ(errorOf([&] { inventory.adjustFamilyStock(u"f-1"_qs, u"x"_qs, std::nan("")); }),
              QStringLiteral("El ajuste de inventario es inválido."));
}

} // namespace
} // namespace korvel::test
