#include "korvel_errors/korvel_error.h"
#include "repositories/cash_register_repository.h"
#include "repository_test_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

const QString deviceA = QStringLiteral("KV-A");
const QString deviceB = QStringLiteral("KV-B");
const QString deviceC = QStringLiteral("KV-C");
const QString ana = QStringLiteral("ana");
const QString beto = QStringLiteral("beto");

class CashRegisterRepositoryTest : public RepositoryTest
{
protected:
    CashRegisterRepository& registers() { return repositories.cashRegisters(); }

    struct SaleAmounts
    {
        QString paymentType = QStringLiteral("cash");
        qint64 totalCents = 0;
        std::optional<qint64> cashCents;
        std::optional<qint64> cardCents;
        std::optional<qint64> dollarCents;
        std::optional<qint64> changeCents;
        QString status = QStringLiteral("completed");
    };

    void addSale(const QString& shiftId, const SaleAmounts& amounts)
    {
        const QString id = QStringLiteral("sale-%1").arg(++_sales);
        SalesCompanion row
            = SalesCompanion::insert(id, QStringLiteral("V%1").arg(_sales, 6, 10, QLatin1Char('0')), shiftId, ana,
                                     deviceA, amounts.totalCents, amounts.totalCents, amounts.paymentType);
        row.cashAmountCents = amounts.cashCents;
        row.cardAmountCents = amounts.cardCents;
        row.dollarAmountCents = amounts.dollarCents;
        row.changeCents = amounts.changeCents;
        row.status = amounts.status;
        db.insert(SalesTable(), row);
    }

    void addReturn(const QString& shiftId, qint64 refundCents)
    {
        db.insert(SaleReturnsTable(),
                  SaleReturnsCompanion::insert(QStringLiteral("ret-%1").arg(++_sales), QStringLiteral("sale-1"),
                                               QStringLiteral("item"), QStringLiteral("p"), QStringLiteral("Producto"),
                                               1, refundCents, QStringLiteral("Devolución"), shiftId, ana));
    }

    void addTicket(const QString& id, const QString& device, int items, const QString& status = QStringLiteral("open"))
    {
        TicketsCompanion ticket = TicketsCompanion::insert(id, ++_tickets, ana, device);
        ticket.status = status;
        db.insert(TicketsTable(), ticket);
        for (int i = 0; i < items; ++i)
            db.insert(TicketItemsTable(),
                      TicketItemsCompanion::insert(id + QString::number(i), id, QStringLiteral("p"),
                                                   QStringLiteral("Producto"), 1000));
    }

    void addBatch(const QString& shiftId, const QString& status)
    {
        db.execute(QStringLiteral("INSERT INTO holvano_batches (id, device_id, register_id, user_id, payload_hash,"
                                  " payload_json, status, sale_count, sales_total_cents, provider_payments_cents,"
                                  " created_at) VALUES (?, 'phone', ?, ?, 'h', '{}', ?, 0, 0, 0, 0)"),
                   {QString(QStringLiteral("batch-") + status), shiftId, ana, status});
    }

    std::vector<AuditLog> auditOf(const QString& entityType, const QString& entityId)
    {
        return audit().forEntity(entityType, entityId);
    }

    QStringList ticketIds()
    {
        QStringList ids;
        for (const auto& row : db.rows(QStringLiteral("SELECT id FROM tickets ORDER BY id")))
            ids << row[0].toText();
        return ids;
    }

private:
    int _sales = 0;
    qint64 _tickets = 0;
};

TEST_F(CashRegisterRepositoryTest, OpenStoresTheShiftWithItsAuditRow)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    EXPECT_EQ(shift.deviceId, deviceA);
    EXPECT_EQ(shift.openedBy, ana);
    EXPECT_EQ(shift.initialAmountCents, 50000);
    EXPECT_EQ(shift.status, QStringLiteral("open"));
    EXPECT_EQ(shift.openedAt, now);
    EXPECT_FALSE(shift.closedAt);

    const auto rows = auditOf(QStringLiteral("cash_register"), shift.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].newValue, QStringLiteral("50000"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("Apertura de caja"));
    EXPECT_EQ(rows[0].userId, ana);
    EXPECT_EQ(rows[0].deviceId, deviceA);
    EXPECT_EQ(registers().openRegister(deviceA), shift);
}

TEST_F(CashRegisterRepositoryTest, OneOpenShiftPerDevice)
{
    const CashRegister first = registers().open(deviceA, 50000, ana);
    try {
        registers().open(deviceA, 100, beto);
        FAIL() << "a second shift opened on the same device";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Ya hay un turno abierto en esta caja."));
    }
    EXPECT_EQ(count(QStringLiteral("cash_registers")), 1);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 1);
    EXPECT_EQ(registers().openRegister(deviceA), first);

    EXPECT_NO_THROW(registers().open(deviceB, 100, beto));
    EXPECT_EQ(registers().openRegister(deviceB)->openedBy, beto);
}

TEST_F(CashRegisterRepositoryTest, CloseStoresExpectedCountedAndDifference)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    advance(3600);
    const QString json = QStringLiteral("{\"mode\":\"simple\",\"simpleTotalCents\":48000}");
    const CashRegister closed = registers().close(shift, 48000, json, beto);

    EXPECT_EQ(closed.status, QStringLiteral("closed"));
    EXPECT_EQ(closed.closedAt, now);
    EXPECT_EQ(closed.closedBy, beto);
    EXPECT_EQ(closed.expectedCashCents, 50000);
    EXPECT_EQ(closed.countedCashCents, 48000);
    EXPECT_EQ(closed.differenceCents, -2000);
    EXPECT_EQ(closed.countBreakdownJson, json);
    EXPECT_EQ(closed.openedAt, shift.openedAt);
    EXPECT_FALSE(registers().openRegister(deviceA));

    const auto rows = auditOf(QStringLiteral("cash_register"), shift.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, QStringLiteral("Corte de caja"));
    EXPECT_EQ(rows[0].fieldName, QStringLiteral("status"));
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("open"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("closed"));
    EXPECT_EQ(rows[0].userId, beto);
    EXPECT_FALSE(rows[0].deviceId);
}

TEST_F(CashRegisterRepositoryTest, ASecondCloseIsRefusedAndChangesNothing)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    const CashRegister closed = registers().close(shift, 48000, std::nullopt, ana);
    const qint64 auditRows = count(QStringLiteral("audit_logs"));
    advance(60);
    try {
        registers().close(shift, 1, QStringLiteral("{}"), beto);
        FAIL() << "a closed shift closed again";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("La caja ya está cerrada."));
    }
    EXPECT_EQ(*registers().history(deviceA).begin(), closed);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), auditRows);

    CashRegister unknown = shift;
    unknown.id = QStringLiteral("missing");
    EXPECT_THROW(registers().close(unknown, 0, std::nullopt, ana), StateError);
}

TEST_F(CashRegisterRepositoryTest, CloseIsRolledBackWhenItsAuditRowFails)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    addTicket(QStringLiteral("t-empty"), deviceA, 0);
    db.execute(QStringLiteral("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs"
                              " BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    EXPECT_ANY_THROW(registers().close(shift, 48000, std::nullopt, ana));
    EXPECT_EQ(registers().openRegister(deviceA), shift);
    EXPECT_EQ(ticketIds(), QStringList {QStringLiteral("t-empty")});
}

TEST_F(CashRegisterRepositoryTest, OnlyPendingBatchesBlockTheClose)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    addBatch(shift.id, QStringLiteral("applying"));
    addBatch(shift.id, QStringLiteral("applied"));
    EXPECT_FALSE(registers().hasPendingHolvanoBatch(shift.id));

    addBatch(shift.id, QStringLiteral("pending"));
    EXPECT_TRUE(registers().hasPendingHolvanoBatch(shift.id));
    try {
        registers().close(shift, 50000, std::nullopt, ana);
        FAIL() << "closed with a pending batch";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Hay ventas de Korvel Holvane pendientes de integrar."));
    }
    EXPECT_EQ(registers().openRegister(deviceA), shift);

    db.execute(QStringLiteral("UPDATE holvano_batches SET status = 'applying' WHERE status = 'pending'"));
    EXPECT_EQ(registers().close(shift, 50000, std::nullopt, ana).status, QStringLiteral("closed"));
}

TEST_F(CashRegisterRepositoryTest, CloseDeletesOnlyThisDevicesEmptyOpenTickets)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    addTicket(QStringLiteral("a-empty"), deviceA, 0);
    addTicket(QStringLiteral("a-full"), deviceA, 2);
    addTicket(QStringLiteral("a-archived"), deviceA, 0, QStringLiteral("archived"));
    addTicket(QStringLiteral("b-empty"), deviceB, 0);
    registers().close(shift, 0, std::nullopt, ana);
    EXPECT_EQ(ticketIds(),
              (QStringList {QStringLiteral("a-archived"), QStringLiteral("a-full"), QStringLiteral("b-empty")}));
}

TEST_F(CashRegisterRepositoryTest, MovementsWithAnIdOverrideAreRecordedOnce)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    const NewCashMovement movement {.registerId = shift.id,
                                    .type = QStringLiteral("cash_in"),
                                    .amountCents = 5000,
                                    .userId = ana,
                                    .deviceId = deviceB,
                                    .idOverride = QStringLiteral("vantrel:phone:op-1")};
    registers().addMovement(movement);
    registers().addMovement(movement);
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 1);
    ASSERT_EQ(auditOf(QStringLiteral("cash_movement"), QStringLiteral("vantrel:phone:op-1")).size(), 1u);

    NewCashMovement plain = movement;
    plain.idOverride.reset();
    registers().addMovement(plain);
    registers().addMovement(plain);
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 3);
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE entity_type = 'cash_movement'")), 3);
}

struct MovementReasonCase
{
    const char* name;
    const char* type;
    std::optional<QString> reason;
    const char* auditReason;
};

class MovementReasonTest : public CashRegisterRepositoryTest, public ::testing::WithParamInterface<MovementReasonCase>
{
};

TEST_P(MovementReasonTest, AuditReasonFallsBackByType)
{
    const MovementReasonCase& c = GetParam();
    const CashRegister shift = registers().open(deviceA, 0, ana);
    registers().addMovement({.registerId = shift.id,
                             .type = QString::fromUtf8(c.type),
                             .amountCents = 1250,
                             .reason = c.reason,
                             .userId = beto,
                             .deviceId = deviceA,
                             .idOverride = QStringLiteral("m1")});
    const auto movement = db.rows(QStringLiteral("SELECT reason, type, amount_cents, user_id FROM cash_movements"));
    ASSERT_EQ(movement.size(), 1u);
    EXPECT_EQ(movement[0][0].toText(), c.reason.value_or(QString()));
    EXPECT_EQ(movement[0][2].toInteger(), 1250);
    const auto rows = auditOf(QStringLiteral("cash_movement"), QStringLiteral("m1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason, QString::fromUtf8(c.auditReason));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("1250"));
    EXPECT_EQ(rows[0].userId, beto);
    EXPECT_EQ(rows[0].deviceId, deviceA);
}

INSTANTIATE_TEST_SUITE_P(Reasons, MovementReasonTest,
                         ::testing::Values(MovementReasonCase {"CashIn", "cash_in", std::nullopt, "Entrada de dinero"},
                                           MovementReasonCase {"CashOut", "cash_out", std::nullopt, "Salida de dinero"},
                                           MovementReasonCase {"Refund", "refund", std::nullopt, "Salida de dinero"},
                                           MovementReasonCase {"Given", "cash_out", QStringLiteral("Pago a proveedor"),
                                                               "Pago a proveedor"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CashRegisterRepositoryTest, CountDraftsOnlyTouchOpenShifts)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    registers().saveCountDraft(QStringLiteral("{\"mode\":\"simple\"}"), 700, shift);
    const CashRegister drafted = *registers().openRegister(deviceA);
    EXPECT_EQ(drafted.countedCashCents, 700);
    EXPECT_EQ(drafted.countBreakdownJson, QStringLiteral("{\"mode\":\"simple\"}"));
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 1);

    // Closing without a count clears the draft; a later draft leaves the closed row alone.
    const CashRegister closed = registers().close(drafted, 650, std::nullopt, ana);
    EXPECT_FALSE(closed.countBreakdownJson);
    registers().saveCountDraft(QStringLiteral("{}"), 1, closed);
    EXPECT_EQ(registers().history(deviceA).front(), closed);
}

TEST_F(CashRegisterRepositoryTest, ReclaimMovesTheNewestOpenShiftHere)
{
    const CashRegister older = registers().open(deviceB, 100, ana);
    advance(60);
    const CashRegister newer = registers().open(deviceC, 200, ana);
    advance(60);

    EXPECT_EQ(registers().openShiftElsewhere(deviceA, ana), newer);
    EXPECT_EQ(registers().openShiftElsewhere(deviceC, ana), older);
    EXPECT_FALSE(registers().openShiftElsewhere(deviceA, beto));

    const std::optional<CashRegister> moved = registers().reclaimOpenShift(deviceA, ana);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, newer.id);
    EXPECT_EQ(moved->deviceId, deviceA);
    EXPECT_EQ(moved->openedAt, newer.openedAt);
    EXPECT_EQ(moved->initialAmountCents, 200);
    EXPECT_EQ(registers().openRegister(deviceB), older);

    const auto rows = auditOf(QStringLiteral("cash_register"), newer.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, QStringLiteral("Turno recuperado en otra caja"));
    EXPECT_EQ(rows[0].fieldName, QStringLiteral("device_id"));
    EXPECT_EQ(rows[0].oldValue, deviceC);
    EXPECT_EQ(rows[0].newValue, deviceA);
    EXPECT_EQ(rows[0].deviceId, deviceA);
    EXPECT_EQ(rows[0].userId, ana);
}

TEST_F(CashRegisterRepositoryTest, ReclaimMovesNothingWhenThisDeviceHoldsAShift)
{
    registers().open(deviceA, 0, beto);
    const CashRegister elsewhere = registers().open(deviceB, 0, ana);
    const qint64 auditRows = count(QStringLiteral("audit_logs"));
    EXPECT_FALSE(registers().reclaimOpenShift(deviceA, ana));
    EXPECT_EQ(registers().openRegister(deviceB), elsewhere);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), auditRows);
}

TEST_F(CashRegisterRepositoryTest, ExpectedCashCountsCashAndLeavesCardAndDollarsOut)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    EXPECT_EQ(registers().expectedCash(shift.id), 50000);
    EXPECT_EQ(registers().totals(shift.id), RegisterTotals {});

    addSale(shift.id, {.totalCents = 30000, .cashCents = 30000});
    addSale(shift.id, {.paymentType = QStringLiteral("card"), .totalCents = 10000, .cardCents = 10000});
    registers().addMovement(
        {.registerId = shift.id, .type = QStringLiteral("cash_in"), .amountCents = 5000, .userId = ana});
    registers().addMovement(
        {.registerId = shift.id, .type = QStringLiteral("cash_out"), .amountCents = 2000, .userId = ana});
    registers().addMovement(
        {.registerId = shift.id, .type = QStringLiteral("refund"), .amountCents = 1000, .userId = ana});
    EXPECT_EQ(registers().expectedCash(shift.id), 82000);

    // 20 dollars at 17.50 for a 300-peso sale: the drawer keeps the dollars and pays 50 pesos change.
    addSale(shift.id,
            {.paymentType = QStringLiteral("dollar"),
             .totalCents = 30000,
             .dollarCents = 30000,
             .changeCents = 5000,
             .status = QStringLiteral("cancelled")});
    EXPECT_EQ(registers().expectedCash(shift.id), 77000);

    const RegisterTotals totals = registers().totals(shift.id);
    EXPECT_EQ(totals.cashSalesCents, 30000);
    EXPECT_EQ(totals.cardSalesCents, 10000);
    EXPECT_EQ(totals.dollarSalesCents, 30000);
    EXPECT_EQ(totals.dollarChangeCents, 5000);
    EXPECT_EQ(totals.salesCount, 3);
    EXPECT_EQ(totals.totalSoldCents, 70000);
    EXPECT_EQ(totals.cashInCents, 5000);
    EXPECT_EQ(totals.cashOutCents, 2000);
    EXPECT_EQ(totals.refundCashCents, 1000);

    // The close stores the same figure.
    EXPECT_EQ(registers().close(shift, 77000, std::nullopt, ana).differenceCents, 0);
    EXPECT_THROW(registers().expectedCash(QStringLiteral("missing")), StateError);
}

TEST_F(CashRegisterRepositoryTest, ReturnsLowerTheTotalSoldButNotTheSalesCount)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    const CashRegister other = registers().open(deviceB, 0, ana);
    addSale(shift.id, {.totalCents = 10000, .cashCents = 10000, .status = QStringLiteral("cancelled")});
    addReturn(shift.id, 10000);
    addSale(other.id, {.totalCents = 999, .cashCents = 999});

    const RegisterTotals totals = registers().totals(shift.id);
    EXPECT_EQ(totals.salesCount, 1);
    EXPECT_EQ(totals.cashSalesCents, 10000);
    EXPECT_EQ(totals.returnedSalesCents, 10000);
    EXPECT_EQ(totals.totalSoldCents, 0);
    EXPECT_EQ((totals + totals).salesCount, 2);
    EXPECT_EQ(registers().totals(QStringLiteral("missing")), RegisterTotals {});
}

TEST_F(CashRegisterRepositoryTest, HistoryListsThisDevicesClosedShiftsNewestFirst)
{
    const CashRegister first = registers().close(registers().open(deviceA, 0, ana), 0, std::nullopt, ana);
    advance(60);
    registers().close(registers().open(deviceB, 0, ana), 0, std::nullopt, ana);
    advance(60);
    const CashRegister second = registers().close(registers().open(deviceA, 0, ana), 0, std::nullopt, ana);
    registers().open(deviceA, 0, ana);
    EXPECT_EQ(registers().history(deviceA), (std::vector<CashRegister> {second, first}));
}

TEST_F(CashRegisterRepositoryTest, TwoOpenShiftsOfOneDeviceAreReportedNotHidden)
{
    registers().open(deviceA, 0, ana);
    registers().open(deviceB, 0, beto);
    db.execute(QStringLiteral("UPDATE cash_registers SET device_id = ?"), {deviceA});
    EXPECT_THROW(registers().openRegister(deviceA), StateError);
}

} // namespace
