/*
 * Checks how debts on account are created, paid and cancelled, along with the client reads and the
 * shared family stock that sit beside them. Each test acts through a repository and then reads the
 * tables or the audit log, because the stored rows matter as much as the returned value. The
 * payment tests are table driven: a row of PaymentCase sets up the debt and the shift, makes one
 * payment, and lists what must be left behind. State that no repository call here produces is
 * written with direct SQL, and the clock is moved before calls whose timestamp is checked.
 */
#include "repositories/cash_register_repository.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/client_repository.h"
#include "repositories/receivables_repository.h"
#include "sale_test_fixture.h"
#include "support/case_name.h"

#include <tuple>

namespace korvel::test {
namespace {

class ReceivablesRepositoryTest : public SaleTest
{
protected:
    ReceivablesRepository& receivables() { return repositories.receivables(); }

    // Every call yields the same source type and id, so two calls within a test name the same debt
    // and differ only in amount.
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
        // Counts across all receivables, so an extra audit row is noticed whichever debt it
        // belongs to.
        return db.scalar(u"SELECT count(*) FROM audit_logs WHERE entity_type = 'receivable'"_qs)->toInteger();
    }
};

TEST_F(ReceivablesRepositoryTest, OneReceivablePerSource)
{
    // The refusal comes before anything is stored; the later count of one receivable would be two
    // if this call had left a row.
    EXPECT_EQ(errorOf([&] { receivables().createForSource(source(0)); }),
              QStringLiteral("El adeudo debe ser mayor a cero"));
    const Receivable first = receivables().createForSource(source(5000));
    EXPECT_EQ(first.originalCents, 5000);
    EXPECT_EQ(first.balanceCents, 5000);
    EXPECT_EQ(first.status, QStringLiteral("open"));
    EXPECT_EQ(first.createdBy, userId);
    // A repeated source returns the existing debt and ignores the new amount: the balance stays
    // 5000 and does not become 9000 or 14000. Repeating the creation step of a sale therefore
    // cannot charge the client twice.
    const Receivable again = receivables().createForSource(source(9000));
    EXPECT_EQ(again, first);
    EXPECT_EQ(count(u"receivables"_qs), 1);
    const auto rows = audit().forEntity(u"receivable"_qs, first.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].newValue, QStringLiteral("5000"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("Venta a crédito V000001"));
    EXPECT_EQ(receivables().findBySource(u"sale"_qs, u"s-1"_qs), first);
    // The lookup key is the pair of type and id, so the same id under another type is a different
    // source.
    EXPECT_EQ(receivables().findBySource(u"layaway"_qs, u"s-1"_qs), std::nullopt);
}

TEST_F(ReceivablesRepositoryTest, CancellingWithoutRefundRecordsThePreviousStatusOnce)
{
    const Receivable created = receivables().createForSource(source(5000));
    // Settles the debt directly, without a payment, so that the audit log holds only the creation
    // row when the cancellation starts.
    db.execute(u"UPDATE receivables SET status = 'paid', balance_cents = 0"_qs);
    // A Receivable is a snapshot: the one returned at creation still says open, so the current row
    // is read again before it is handed to the cancellation.
    const Receivable paid = *receivables().findBySource(u"sale"_qs, u"s-1"_qs);
    // Without this step updatedAt would equal the creation time, and the check against now would
    // prove nothing.
    advance(60);
    receivables().cancelWithoutRefund(paid, deviceId, u"Cancelación venta V000001: error"_qs, userId);
    const Receivable cancelled = *receivables().findBySource(u"sale"_qs, u"s-1"_qs);
    EXPECT_EQ(cancelled.status, QStringLiteral("cancelled"));
    EXPECT_EQ(cancelled.balanceCents, 0);
    EXPECT_EQ(cancelled.updatedAt, now);
    const auto rows = audit().forEntity(u"receivable"_qs, created.id);
    ASSERT_EQ(rows.size(), 2u);
    // The newest audit row comes first, so index 0 is the cancellation and index 1 the creation.
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("paid"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("cancelled"));

    // Cancelling again raises no error and writes no audit row; the total stays at two, one for
    // the creation and one for the first cancellation.
    receivables().cancelWithoutRefund(cancelled, deviceId, u"otra vez"_qs, userId);
    EXPECT_EQ(receivableAuditRows(), 2);
}

TEST_F(ReceivablesRepositoryTest, ClientReadsForTheTill)
{
    // Zoe is inserted before Ana, so the expected order cannot come from the order of insertion.
    // Beto is archived: he is left out of the active list but can still be read by id.
    db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c-2', 'Zoe', 0), ('c-1', 'Ana', 0),"
               " ('c-3', 'Beto', 1)"_qs);
    std::vector<QString> names;
    for (const Client& client : repositories.clients().activeClients())
        names.push_back(client.name);
    EXPECT_EQ(names, (std::vector<QString> {u"Ana"_qs, u"Zoe"_qs}));
    EXPECT_EQ(repositories.clients().byId(u"c-3"_qs)->name, QStringLiteral("Beto"));

    // The membership starts five days from now, which lets the next checks separate the start date
    // from the end date.
    db.execute(u"INSERT INTO memberships (id, client_id, plan_name_snapshot, start_date, end_date)"
               " VALUES ('m-1', 'c-1', 'Mensual', ?, ?)"_qs,
               {now.addDays(5), now.addDays(30)});
    const std::vector<Membership> memberships = repositories.clients().memberships(u"c-1"_qs);
    ASSERT_EQ(memberships.size(), 1u);
    EXPECT_TRUE(ClientRepository::isMembershipActive(memberships[0], now)) << "the start is not examined";
    // At the end date itself the membership no longer counts as active.
    EXPECT_FALSE(ClientRepository::isMembershipActive(memberships[0], now.addDays(30)));

    db.execute(u"INSERT INTO client_product_prices (id, client_id, product_id, price_cents)"
               " VALUES ('x-1', 'c-1', 'p-1', 850)"_qs);
    EXPECT_EQ(repositories.clientPricing().priceFor(u"c-1"_qs, u"p-1"_qs), 850);
    // A client without a special price gets no value instead of zero, so a missing price cannot be
    // taken for a free product.
    EXPECT_EQ(repositories.clientPricing().priceFor(u"c-2"_qs, u"p-1"_qs), std::nullopt);
}

// Payments on account

struct PaymentCase
{
    const char* name;
    qint64 amountCents;
    const char* paymentType;
    // The defaults from here on describe a payment that changes nothing on an open sale debt of
    // 5000 cents. A refusal case therefore states only the condition it breaks and the message it
    // expects.
    bool shiftOpen = true;
    bool alreadyPaid = false;
    const char* sourceType = "sale";
    /** The refusal, or empty when the payment is taken. */
    const char* error = "";
    qint64 balanceAfter = 5000;
    // Not consulted when a payment on an already paid debt is refused; the test then expects the
    // status to remain paid.
    const char* statusAfter = "open";
    /** The reason of the "cash_in" movement, or empty when none is written. */
    const char* movementReason = "";
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one from the fixture.
class RecordPaymentTest : public ReceivablesRepositoryTest, public ::testing::WithParamInterface<PaymentCase>
{
};

TEST_P(RecordPaymentTest, ChecksInOrderAndWritesAllOrNothing)
{
    const PaymentCase& c = GetParam();
    const QString sourceType = QString::fromUtf8(c.sourceType);
    // The layaway exists in every case and shares the id s-1 with the debt, so the final status
    // check always has a row to read, also when the debt comes from a sale.
    db.execute(u"INSERT INTO layaways (id, folio, client_id, total_cents, created_by, device_id)"
               " VALUES ('s-1', 'A000001', 'c-1', 5000, 'u-1', 'KV-TEST')"_qs);
    ReceivableSource debt = source(5000);
    debt.sourceType = sourceType;
    const Receivable receivable = receivables().createForSource(debt);
    // Only the status changes and the balance stays 5000. A payment of 100 would still fit the
    // balance, so the refusal has to come from the status.
    if (c.alreadyPaid)
        db.execute(u"UPDATE receivables SET status = 'paid'"_qs);
    // Opened with no cash, so the expected cash afterwards is the payment alone. Closed-shift
    // cases need it too, since the payment must name a register.
    const CashRegister shift = repositories.cashRegisters().open(deviceId, 0, userId);
    if (!c.shiftOpen)
        db.execute(u"UPDATE cash_registers SET status = 'closed'"_qs);
    advance(90);

    const ReceivablePaymentInput payment {.amountCents = c.amountCents,
                                          .deviceId = deviceId,
                                          .paymentType = QString::fromUtf8(c.paymentType),
                                          .receivableId = receivable.id,
                                          .registerId = shift.id,
                                          .userId = userId};
    // Stays empty when recordPayment throws, which is how a refused payment is told from a stored
    // one.
    std::optional<Receivable> stored;
    const QString error = errorOf([&] { stored = receivables().recordPayment(payment); });
    EXPECT_EQ(error, QString::fromUtf8(c.error));
    const Receivable after = *receivables().findBySource(sourceType, u"s-1"_qs);
    EXPECT_EQ(after.balanceCents, c.balanceAfter);
    EXPECT_EQ(after.status, c.alreadyPaid && !error.isEmpty() ? u"paid"_qs : QString::fromUtf8(c.statusAfter));

    // Read before the branch because both outcomes examine them: a refusal must leave both empty,
    // and an accepted payment must leave its audit row.
    const auto movements = db.rows(u"SELECT reason, amount_cents, type FROM cash_movements"_qs);
    const auto paymentAudit = db.rows(u"SELECT reason, new_value, device_id, user_id FROM audit_logs"
                                      " WHERE entity_type = 'receivable_payment'"_qs);
    if (!error.isEmpty()) {
        EXPECT_FALSE(stored.has_value());
        EXPECT_EQ(count(u"receivable_payments"_qs), 0);
        EXPECT_TRUE(movements.empty());
        EXPECT_TRUE(paymentAudit.empty());
        return;
    }
    // The returned debt equals a fresh read, so a caller can show the new balance without querying
    // again.
    EXPECT_EQ(stored, after);
    EXPECT_EQ(after.updatedAt, now);
    const auto paid = db.rows(u"SELECT register_id, user_id, amount_cents, payment_type FROM receivable_payments"_qs);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0][0].toText(), shift.id);
    EXPECT_EQ(paid[0][2].toInteger(), c.amountCents);
    EXPECT_EQ(paid[0][3].toText(), QString::fromUtf8(c.paymentType));
    // Tests the first character of the C string; an empty reason means that the payment puts no
    // cash in the drawer, as with card and other.
    if (*c.movementReason) {
        ASSERT_EQ(movements.size(), 1u);
        EXPECT_EQ(movements[0][0].toText(), QString::fromUtf8(c.movementReason));
        EXPECT_EQ(movements[0][1].toInteger(), c.amountCents);
        EXPECT_EQ(movements[0][2].toText(), u"cash_in"_qs);
        // The movement must also reach the shift total: 0 at opening plus 1500 paid in cash gives
        // 1500.
        EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), c.amountCents);
    } else {
        EXPECT_TRUE(movements.empty());
    }
    EXPECT_EQ(count(u"audit_logs WHERE entity_type = 'cash_movement'"_qs), 0) << "the payment has one audit row";
    ASSERT_EQ(paymentAudit.size(), 1u);
    // The reason carries the remaining balance in cents: 1500 paid on 5000 gives "Abono; saldo
    // restante 3500".
    EXPECT_EQ(paymentAudit[0][0].toText(), u"Abono; saldo restante "_qs + QString::number(c.balanceAfter));
    EXPECT_EQ(paymentAudit[0][1].toText(), QString::number(c.amountCents));
    EXPECT_EQ(paymentAudit[0][2].toText(), deviceId);
    const QString layawayStatus = db.scalar(u"SELECT status FROM layaways"_qs)->toText();
    // The layaway turns paid only when the debt comes from it and nothing is left to pay;
    // otherwise it stays open.
    EXPECT_EQ(layawayStatus, sourceType == u"layaway" && c.balanceAfter == 0 ? u"paid"_qs : u"open"_qs);
}

// Each refusal breaks a single condition. The closed-shift case pays by card, showing that an open
// shift is required even when no cash moves, and 5001 is one cent above the 5000 balance. The last
// case pays exactly 5000, which brings the balance to 0 and settles debt and layaway together.
INSTANTIATE_TEST_SUITE_P(
    Payments, RecordPaymentTest,
    ::testing::Values(
        PaymentCase {.name = "ZeroAmount", .amountCents = 0, .paymentType = "cash",
                     .error = "El abono debe ser mayor a cero"},
        PaymentCase {.name = "VoucherType", .amountCents = 100, .paymentType = "vale",
                     .error = "Método de abono inválido"},
        PaymentCase {.name = "CardOnClosedShift", .amountCents = 100, .paymentType = "card", .shiftOpen = false,
                     .error = "Se necesita una caja abierta para registrar el abono"},
        PaymentCase {.name = "PaidReceivable", .amountCents = 100, .paymentType = "cash", .alreadyPaid = true,
                     .error = "La cuenta ya no está pendiente"},
        PaymentCase {.name = "AboveBalance", .amountCents = 5001, .paymentType = "cash",
                     .error = "El abono supera el saldo pendiente"},
        PaymentCase {.name = "PartialCash", .amountCents = 1500, .paymentType = "cash", .balanceAfter = 3500,
                     .movementReason = "Abono: Venta a crédito V000001"},
        PaymentCase {.name = "PartialCard", .amountCents = 1500, .paymentType = "card", .balanceAfter = 3500},
        PaymentCase {.name = "ExactBalanceSettlesTheLayaway", .amountCents = 5000, .paymentType = "other",
                     .sourceType = "layaway", .balanceAfter = 0, .statusAfter = "paid"}),
    CaseName());

TEST_F(ReceivablesRepositoryTest, APaymentInsideAnOuterTransactionRollsBackWithIt)
{
    const Receivable receivable = receivables().createForSource(source(5000));
    const CashRegister shift = repositories.cashRegisters().open(deviceId, 0, userId);
    EXPECT_EQ(errorOf([&] {
                  db.transaction([&] {
                      receivables().recordPayment({.amountCents = 700,
                                                   .deviceId = deviceId,
                                                   .paymentType = u"cash"_qs,
                                                   .receivableId = receivable.id,
                                                   .registerId = shift.id,
                                                   .userId = userId});
                      // Thrown after the payment has succeeded, so whatever it wrote must be
                      // undone by the outer transaction. The same message must reach the caller.
                      throw StateError(u"otro paso falló"_qs);
                  });
              }),
              u"otro paso falló"_qs);
    // The balance is back at 5000 instead of 4300, and neither the payment nor its cash movement
    // remains.
    EXPECT_EQ(receivables().findBySource(u"sale"_qs, u"s-1"_qs)->balanceCents, 5000);
    EXPECT_EQ(count(u"receivable_payments"_qs), 0);
    EXPECT_EQ(count(u"cash_movements"_qs), 0);
}

// Manual debts and the open list

TEST_F(ReceivablesRepositoryTest, ManualDebtsStoreTheTrimmedConceptAndAuditItAsTyped)
{
    struct Case
    {
        QString typed;
        QString stored;
    };
    // The three inputs are a null string, a string of blanks and a padded text. The first two fall
    // back to the default concept, and the third loses only its outer spaces.
    for (const Case& c : {Case {QString(), u"Adeudo manual"_qs}, Case {u"   "_qs, u"Adeudo manual"_qs},
                          Case {u"  Fiado de la semana "_qs, u"Fiado de la semana"_qs}}) {
        const Receivable debt = receivables().createManual(
            {.amountCents = 2500, .clientId = u"c-1"_qs, .description = c.typed, .deviceId = deviceId, .userId = userId});
        EXPECT_EQ(debt.description, c.stored);
        EXPECT_EQ(debt.sourceType, u"manual"_qs);
        // A manual debt is its own source. Its key is therefore unique, and three debts of equal
        // amount for one client stay three rows instead of collapsing into the first.
        EXPECT_EQ(debt.sourceId, debt.id);
        EXPECT_EQ(std::tuple(debt.originalCents, debt.balanceCents, debt.status), std::tuple(2500, 2500, u"open"_qs));
        EXPECT_EQ(debt.createdBy, userId);
        EXPECT_EQ(debt.dueAt, std::nullopt);
        const auto rows = audit().forEntity(u"receivable"_qs, debt.id);
        ASSERT_EQ(rows.size(), 1u);
        // The audit reason keeps the untrimmed text, outer spaces included, so it differs from the
        // stored description.
        EXPECT_EQ(rows[0].reason, u"Cuenta por cobrar creada: "_qs + c.typed);
        EXPECT_EQ(rows[0].newValue, u"2500"_qs);
        EXPECT_EQ(rows[0].userId, userId);
        EXPECT_EQ(rows[0].deviceId, deviceId);
    }
    EXPECT_EQ(errorOf([&] { receivables().createManual({.amountCents = 0, .clientId = u"c-1"_qs}); }),
              u"El adeudo debe ser mayor a cero"_qs);
    // The three debts from the loop; the refused zero amount added none.
    EXPECT_EQ(count(u"receivables"_qs), 3);
}

TEST_F(ReceivablesRepositoryTest, TheOpenListIsNewestFirstWithItsClients)
{
    // Beto is archived, and c-9, used below, has no client row at all.
    db.execute(u"INSERT INTO clients (id, name, archived) VALUES ('c-1', 'Ana', 0), ('c-2', 'Beto', 1)"_qs);
    const auto debt = [&](const QString& clientId, const QString& description) {
        return receivables().createManual(
            {.amountCents = 100, .clientId = clientId, .description = description, .deviceId = deviceId, .userId = userId});
    };
    // The clock is not advanced between these debts, so the order of the list must hold without
    // any time passing in the test.
    debt(u"c-1"_qs, u"primero"_qs);
    const Receivable paid = debt(u"c-1"_qs, u"pagado"_qs);
    debt(u"c-2"_qs, u"de cliente archivado"_qs);
    debt(u"c-9"_qs, u"sin cliente"_qs);
    debt(u"c-1"_qs, u"último"_qs);
    db.execute(u"UPDATE receivables SET status = 'paid', balance_cents = 0 WHERE id = ?"_qs, {paid.id});

    std::vector<std::pair<QString, QString>> listed;
    for (const ClientReceivable& row : receivables().watchOpen())
        listed.emplace_back(row.receivable.description, row.client.name);
    // Of the five debts, "pagado" drops out because it is no longer open and "sin cliente" because
    // its client does not exist. An archived client still owes, so that debt is listed.
    EXPECT_EQ(listed, (std::vector<std::pair<QString, QString>> {
                          {u"último"_qs, u"Ana"_qs}, {u"de cliente archivado"_qs, u"Beto"_qs}, {u"primero"_qs, u"Ana"_qs}}));
}

// The shared stock of a family

TEST_F(ReceivablesRepositoryTest, FamilyStockMovesCreateTheBagAndActivateMembers)
{
    const ProductSetup shared {.stock = std::nullopt, .familyId = u"f-1"_qs, .inventoryMode = u"shared"_qs};
    const Product red = addProduct(QStringLiteral("Rojo"), shared);
    const Product blue = addProduct(QStringLiteral("Azul"), shared);
    // Both members start inactive, so any activation seen below comes from the stock moves.
    db.execute(u"UPDATE products SET active = 0"_qs);
    InventoryRepository& inventory = repositories.inventory();

    // Naming a related product limits the activation to that member: red becomes active and blue
    // does not.
    inventory.adjustFamilyStock(u"f-1"_qs, u"Entrada"_qs, 5, {.relatedProductId = red.id});
    EXPECT_EQ(bagOf(u"f-1"_qs), 5.0);
    EXPECT_TRUE(product(red.id).active);
    EXPECT_FALSE(product(blue.id).active);
    const auto rows = audit().forEntity(u"family_stock"_qs, u"f-1"_qs);
    ASSERT_EQ(rows.size(), 1u);
    // A family without a bag counts as zero, so the first entry is audited as a change from 0.0 to
    // 5.0.
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("0.0"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("5.0"));
    EXPECT_EQ(rows[0].relatedProductId, red.id);

    inventory.adjustFamilyStock(u"f-1"_qs, u"Entrada"_qs, 1);
    EXPECT_TRUE(product(blue.id).active) << "without a related product every member is activated";

    // The bag holds 5 + 1 = 6, and taking 7 would leave -1. The refusal keeps it at 6; the same
    // move with allowNegative goes through.
    EXPECT_EQ(errorOf([&] { inventory.adjustFamilyStock(u"f-1"_qs, u"Venta V1"_qs, -7); }),
              QStringLiteral("La operación dejaría el inventario en negativo."));
    EXPECT_EQ(bagOf(u"f-1"_qs), 6.0);
    inventory.adjustFamilyStock(u"f-1"_qs, u"Venta V1"_qs, -7, {.allowNegative = true});
    EXPECT_EQ(bagOf(u"f-1"_qs), -1.0);
    // Comparisons with NaN are false, so a plain check for a negative result would let it pass; it
    // has to be refused on its own.
    EXPECT_EQ(errorOf([&] { inventory.adjustFamilyStock(u"f-1"_qs, u"x"_qs, std::nan("")); }),
              QStringLiteral("El ajuste de inventario es inválido."));
}

} // namespace
} // namespace korvel::test
