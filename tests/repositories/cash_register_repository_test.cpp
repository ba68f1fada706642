/*
 * Drives a cash register shift from opening through sales, movements and count drafts to its
 * close, and on to the hand-over to the next user. Shifts, movements and counts go through the
 * repositories, while sales, returns, tickets and batches are written straight into their tables,
 * so a test can set up figures without the rest of the program. The main thread is the expected
 * cash: it limits cash outs, gives the close its difference and has to agree with the totals.
 * Refused or failed calls are followed by a look at the rows, which must be as they were. The
 * fixture's clock decides order, so tests call advance() between steps whose sequence matters.
 */
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/cash_register_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/returns_repository.h"
#include "repositories/shift_change.h"
#include "repositories/watched_products_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"

#include <cmath>
#include <limits>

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

    // Amounts are in cents, and a payment part that a test leaves out stays nullopt. Nothing here
    // checks that the parts add up to the total. Tests fill this with designated initializers,
    // which must follow the order of declaration, so moving a field breaks the calls.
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

    // Writes the sales row alone, without going through a repository. The device is deviceA
    // whatever shift is given, so figures must be tied to a sale by its shift. The folio is the
    // counter padded to six digits: the first sale is V000001.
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

    // Every return points at sale-1, so a test has to add a sale before its first return. Ids come
    // from the counter that sales use too: after two sales the return is ret-3, and a sale added
    // next would be sale-4.
    void addReturn(const QString& shiftId, qint64 refundCents)
    {
        db.insert(SaleReturnsTable(),
                  SaleReturnsCompanion::insert(QStringLiteral("ret-%1").arg(++_sales), QStringLiteral("sale-1"),
                                               QStringLiteral("item"), QStringLiteral("p"), QStringLiteral("Producto"),
                                               1, refundCents, QStringLiteral("Devolución"), shiftId, ana));
    }

    // Item ids are the ticket id with the index appended, so a-full with two items gets a-full0
    // and a-full1. Passing 0 items gives the empty ticket that a close may delete.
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

    // The id is built from the status, as in batch-pending, so one test can add a given status
    // only once without repeating an id.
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

    // Sorted by id so that expected lists do not depend on the order in which tickets were added.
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
    // The value returned by open() has to equal the stored row as a whole, since later tests
    // compare against it to show that nothing changed.
    EXPECT_EQ(registers().openRegister(deviceA), shift);
}

TEST_F(CashRegisterRepositoryTest, OneOpenShiftPerDevice)
{
    const CashRegister first = registers().open(deviceA, 50000, ana);
    // EXPECT_THROW would check only the type, and the wording matters here, so the error is caught
    // and its message compared. FAIL() is reached only if the call returns normally.
    try {
        registers().open(deviceA, 100, beto);
        FAIL() << "a second shift opened on the same device";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Ya hay un turno abierto en esta caja."));
    }
    // One shift and one audit row remain, both from the first opening: the refused call left no
    // trace in either table.
    EXPECT_EQ(count(QStringLiteral("cash_registers")), 1);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 1);
    EXPECT_EQ(registers().openRegister(deviceA), first);

    // The limit is per device, so another device may open while the first shift is still running.
    EXPECT_NO_THROW(registers().open(deviceB, 100, beto));
    EXPECT_EQ(registers().openRegister(deviceB)->openedBy, beto);
}

TEST_F(CashRegisterRepositoryTest, CloseStoresExpectedCountedAndDifference)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    advance(3600);
    const QString json = QStringLiteral("{\"mode\":\"simple\",\"simpleTotalCents\":48000}");
    // The caller gives only the count; the expected figure is worked out by the store. With no
    // sales or movements it is the opening 50000, and the difference is counted minus expected:
    // 48000 - 50000 = -2000, negative when money is short.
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
    // The opening left one row and the close adds the second. The newest comes first, so index 0
    // is the close.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, QStringLiteral("Corte de caja"));
    EXPECT_EQ(rows[0].fieldName, QStringLiteral("status"));
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("open"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("closed"));
    EXPECT_EQ(rows[0].userId, beto);
    // The close records no device in its audit row, although the shift itself has one; the opening
    // does record it.
    EXPECT_FALSE(rows[0].deviceId);
}

TEST_F(CashRegisterRepositoryTest, ADrawerHoldingMoreThanTheLargestAmountClosesWithItsTrueCount)
{
    constexpr qint64 bound = EntryBounds::MaximumAmountCents;
    const CashRegister shift = registers().open(deviceA, bound, ana);
    registers().addMovement({.registerId = shift.id, .type = QStringLiteral("cash_in"), .amountCents = bound,
                             .userId = ana});
    addSale(shift.id, {.totalCents = bound, .cashCents = bound});
    // Opening float, cash in and cash sale each add one bound. The drawer can therefore rightly
    // hold three times what a single entry may be, and a count limited to the single-entry bound
    // could never match it.
    const qint64 expected = 3 * bound;
    ASSERT_EQ(registers().expectedCash(shift.id), expected);

    // Past what the drawer should hold is refused still; the true count is kept, draft and close.
    EXPECT_THROW(registers().saveCountDraft(QStringLiteral("{}"), expected + 1, shift), ArgumentError);
    EXPECT_THROW(registers().close(shift, expected + 1, std::nullopt, ana), ArgumentError);
    // Five cents under the expected figure is still far above the single-entry bound, and it has
    // to be stored exactly, not cut down to that bound.
    registers().saveCountDraft(QStringLiteral("{}"), expected - 5, shift);
    EXPECT_EQ(registers().openRegister(deviceA)->countedCashCents, expected - 5);
    const CashRegister closed = registers().close(shift, expected, std::nullopt, ana);
    EXPECT_EQ(closed.countedCashCents, expected);
    EXPECT_EQ(closed.differenceCents, 0);
}

// A shift once closed counted at -$500.00, with that difference, and a draft kept the same count.
TEST_F(CashRegisterRepositoryTest, ACountBelowZeroIsRefusedAndWritesNothing)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    // The draft gives the open row a count that a refused call could overwrite. Comparing the
    // whole row afterwards covers the amount and the breakdown together.
    registers().saveCountDraft(QStringLiteral("{}"), 700, shift);
    const CashRegister drafted = *registers().openRegister(deviceA);
    const qint64 auditRows = count(QStringLiteral("audit_logs"));
    for (const qint64 counted : {qint64(-50000), qint64(-1)}) {
        SCOPED_TRACE(counted);
        try {
            registers().close(shift, counted, QStringLiteral("{\"mode\":\"simple\"}"), ana);
            FAIL() << "a negative count closed the shift";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), CashRegisterRepository::negativeCountMessage());
        }
        EXPECT_THROW(registers().saveCountDraft(QStringLiteral("{}"), counted, shift), ArgumentError);
    }
    EXPECT_EQ(*registers().openRegister(deviceA), drafted);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), auditRows);
    // Zero is the lowest count accepted, and the shift is still open to take it after the
    // refusals. The difference may be negative where the count may not: 0 - 50000 = -50000.
    EXPECT_EQ(registers().close(shift, 0, std::nullopt, ana).differenceCents, -50000) << "an empty drawer is a count";
}

TEST_F(CashRegisterRepositoryTest, ASecondCloseIsRefusedAndChangesNothing)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    const CashRegister closed = registers().close(shift, 48000, std::nullopt, ana);
    const qint64 auditRows = count(QStringLiteral("audit_logs"));
    // With the clock moved on, a second close that rewrote closedAt would no longer equal the
    // first one.
    advance(60);
    try {
        // The shift passed here is the value from before the close and still says open. The
        // refusal therefore has to come from the stored row, not from the status in the argument.
        registers().close(shift, 1, QStringLiteral("{}"), beto);
        FAIL() << "a closed shift closed again";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("La caja ya está cerrada."));
    }
    EXPECT_EQ(*registers().history(deviceA).begin(), closed);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), auditRows);

    // An id with no stored row is refused with the same error type as a closed shift, even though
    // the copy looks open.
    CashRegister unknown = shift;
    unknown.id = QStringLiteral("missing");
    EXPECT_THROW(registers().close(unknown, 0, std::nullopt, ana), StateError);
}

TEST_F(CashRegisterRepositoryTest, CloseIsRolledBackWhenItsAuditRowFails)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    // A successful close would delete this ticket. Finding it afterwards shows that the clean-up
    // belongs to the same transaction as the close and its audit row.
    addTicket(QStringLiteral("t-empty"), deviceA, 0);
    // Created only after the shift is open, because open() writes an audit row too and would be
    // stopped by the trigger.
    db.execute(QStringLiteral("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs"
                              " BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    EXPECT_ANY_THROW(registers().close(shift, 48000, std::nullopt, ana));
    EXPECT_EQ(registers().openRegister(deviceA), shift);
    EXPECT_EQ(ticketIds(), QStringList {QStringLiteral("t-empty")});
}

TEST_F(CashRegisterRepositoryTest, OnlyPendingBatchesBlockTheClose)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    // Batches already applying or applied do not hold the shift open; only the pending status
    // does.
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

    // The same batch, moved from pending to applying, stops blocking. The check reads the status
    // at the time of the close, and the earlier refusal leaves nothing behind that prevents a
    // retry.
    db.execute(QStringLiteral("UPDATE holvano_batches SET status = 'applying' WHERE status = 'pending'"));
    EXPECT_EQ(registers().close(shift, 50000, std::nullopt, ana).status, QStringLiteral("closed"));
}

TEST_F(CashRegisterRepositoryTest, CloseDeletesOnlyThisDevicesEmptyOpenTickets)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    // A ticket goes only if it is on this device, open and without items. a-empty meets all three;
    // each of the others misses exactly one: a-full has items, a-archived is not open and b-empty
    // is on another device.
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
    // Sending the same id again is not an error. It returns quietly and adds neither a movement
    // nor an audit row, so a sender can repeat a request without counting the money twice.
    registers().addMovement(movement);
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 1);
    ASSERT_EQ(auditOf(QStringLiteral("cash_movement"), QStringLiteral("vantrel:phone:op-1")).size(), 1u);

    NewCashMovement plain = movement;
    // Without an override each call gets an id of its own, so two identical movements are both
    // stored: 1 + 2 = 3.
    plain.idOverride.reset();
    registers().addMovement(plain);
    registers().addMovement(plain);
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 3);
    // The text handed to count() carries its own WHERE clause, which leaves out the audit row
    // written when the shift was opened.
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE entity_type = 'cash_movement'")), 3);
}

// A cash out takes at most what the drawer is expected to hold when it is stored: a code scanned into an amount, or
// a slip of the keys, once took millions from a drawer holding $600.00. The rule is the store's, so the screen and
// a remote register are held alike; money paid out during a contingency is recorded as it happened.
struct DrawerCase
{
    const char* name;
    const char* type;
    qint64 amountCents;
    // Whether the movement is expected to go in; false means it must be refused with
    // CashOutPastDrawerError.
    bool stored;
    // Lifts the drawer limit for this movement. The default lets the other cases leave it out.
    bool alreadyPaidOut = false;
};

class CashOutDrawerTest : public CashRegisterRepositoryTest, public ::testing::WithParamInterface<DrawerCase>
{
};

TEST_P(CashOutDrawerTest, ACashOutTakesAtMostTheExpectedCash)
{
    const DrawerCase& c = GetParam();
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    // Brings the expected cash to 50000 + 10000 = 60000, the edge around which the case amounts
    // are chosen.
    addSale(shift.id, {.totalCents = 10000, .cashCents = 10000});
    const qint64 auditBefore = count(QStringLiteral("audit_logs"));
    const NewCashMovement movement {.registerId = shift.id,
                                    .type = QString::fromUtf8(c.type),
                                    .amountCents = c.amountCents,
                                    .userId = ana,
                                    .deviceId = deviceA,
                                    .alreadyPaidOut = c.alreadyPaidOut};
    // Accepted cases only need to show that the row went in; the checks below are for refusals.
    if (c.stored) {
        registers().addMovement(movement);
        EXPECT_EQ(count(QStringLiteral("cash_movements")), 1);
        return;
    }
    try {
        registers().addMovement(movement);
        ADD_FAILURE() << "stored";
    } catch (const CashOutPastDrawerError& refusal) {
        EXPECT_EQ(refusal.message(),
                  QStringLiteral("No puede salir más efectivo del que hay en caja: se esperan $600.00. Registra "
                                 "primero la entrada si pusiste dinero sin registrarlo."));
        // The error carries the expected cash as a number as well as in its message, where 60000
        // cents reads $600.00.
        EXPECT_EQ(refusal.expectedCents(), 60000);
    }
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 0);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), auditBefore);
    EXPECT_EQ(registers().expectedCash(shift.id), 60000);
}

// The limit includes the whole drawer: 60000 goes out and 60001 does not. The same 60001 passes as
// a refund or when already paid out, and a cash in is not limited by the drawer, so the check
// depends on both the type and the flag.
INSTANTIATE_TEST_SUITE_P(
    Amounts, CashOutDrawerTest,
    ::testing::Values(DrawerCase {"TheWholeExpectedCash", "cash_out", 60000, true},
                      DrawerCase {"OneCentPastIt", "cash_out", 60001, false},
                      DrawerCase {"AScannedCodeAsPesos", "cash_out", 751700200, false},
                      DrawerCase {"ACashInPastItStaysAsItWas", "cash_in", 751700200, true},
                      DrawerCase {"ARefundHasRulesOfItsOwn", "refund", 60001, true},
                      DrawerCase {"PaidOutDuringAContingency", "cash_out", 60001, true, true}),
    CaseName());

TEST_F(CashRegisterRepositoryTest, ACashOutCountsWhatWasTakenBeforeItAndARepeatIsNotCheckedAgain)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    NewCashMovement first {.registerId = shift.id,
                           .type = QStringLiteral("cash_out"),
                           .amountCents = 40000,
                           .userId = ana,
                           .idOverride = QStringLiteral("vantrel:phone:op-1")};
    // Leaves 50000 - 40000 = 10000 in the drawer. A repeat of the same 40000 would no longer fit,
    // so the lookup by id has to come before the drawer check, or an honest repeat would be
    // refused.
    registers().addMovement(first);
    // Replayed by a remote register that missed the answer: already stored, answered as stored.
    EXPECT_NO_THROW(registers().addMovement(first));
    // The same amount under a new id is a new movement. It is measured against the 10000 that
    // remain, and refused.
    NewCashMovement second = first;
    second.idOverride = QStringLiteral("vantrel:phone:op-2");
    EXPECT_THROW(registers().addMovement(second), CashOutPastDrawerError);
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 1);
    EXPECT_EQ(registers().expectedCash(shift.id), 10000);
}

// reason is what the caller gives, and auditReason is the wording expected in the audit row. name
// becomes part of the test's name, so it must be unique and made of characters GoogleTest accepts
// there.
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
    // An opening float of 5000 leaves room for the cash outs of 1250; with an empty drawer those
    // cases would be refused before any reason was written.
    const CashRegister shift = registers().open(deviceA, 5000, ana);
    registers().addMovement({.registerId = shift.id,
                             .type = QString::fromUtf8(c.type),
                             .amountCents = 1250,
                             .reason = c.reason,
                             .userId = beto,
                             .deviceId = deviceA,
                             .idOverride = QStringLiteral("m1")});
    const auto movement = db.rows(QStringLiteral("SELECT reason, type, amount_cents, user_id FROM cash_movements"));
    ASSERT_EQ(movement.size(), 1u);
    // The movement keeps only the reason it was given. The fallback wording goes into the audit
    // row alone, so a movement without a reason can still be recognised as such.
    EXPECT_EQ(movement[0][0].toText(), c.reason.value_or(QString()));
    EXPECT_EQ(movement[0][2].toInteger(), 1250);
    const auto rows = auditOf(QStringLiteral("cash_movement"), QStringLiteral("m1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason, QString::fromUtf8(c.auditReason));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("1250"));
    EXPECT_EQ(rows[0].userId, beto);
    EXPECT_EQ(rows[0].deviceId, deviceA);
}

// A refund falls back to the same wording as a cash out. A reason that is given wins over the
// fallback.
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
    // The drawer was opened at 0, yet a draft of 700 is accepted: a count may be above the
    // expected cash, and the difference then shows the surplus. Drafts are not audited, so the
    // opening's row stays the only one.
    registers().saveCountDraft(QStringLiteral("{\"mode\":\"simple\"}"), 700, shift);
    const CashRegister drafted = *registers().openRegister(deviceA);
    EXPECT_EQ(drafted.countedCashCents, 700);
    EXPECT_EQ(drafted.countBreakdownJson, QStringLiteral("{\"mode\":\"simple\"}"));
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 1);

    // Closing without a count clears the draft; a later draft leaves the closed row alone.
    const CashRegister closed = registers().close(drafted, 650, std::nullopt, ana);
    EXPECT_FALSE(closed.countBreakdownJson);
    // Unlike a second close, a draft for a closed shift is ignored without an error, so a late
    // save from a screen does no harm to the stored count.
    registers().saveCountDraft(QStringLiteral("{}"), 1, closed);
    EXPECT_EQ(registers().history(deviceA).front(), closed);
}

TEST_F(CashRegisterRepositoryTest, ReclaimMovesTheNewestOpenShiftHere)
{
    // Both shifts belong to ana and are opened a minute apart, so which one is newest depends on
    // the opening time.
    const CashRegister older = registers().open(deviceB, 100, ana);
    advance(60);
    const CashRegister newer = registers().open(deviceC, 200, ana);
    advance(60);

    EXPECT_EQ(registers().openShiftElsewhere(deviceA, ana), newer);
    // The device that asks is left out of the search. From deviceC, its own newer shift does not
    // count and the older one on deviceB is the answer.
    EXPECT_EQ(registers().openShiftElsewhere(deviceC, ana), older);
    // Only shifts opened by the given user are offered; beto gets nothing although two shifts are
    // open.
    EXPECT_FALSE(registers().openShiftElsewhere(deviceA, beto));

    // Moves the existing row to this device instead of opening a new one. The id, opening time and
    // float stay the same, so sales and movements that refer to the shift by id still belong to
    // it.
    const std::optional<CashRegister> moved = registers().reclaimOpenShift(deviceA, ana);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, newer.id);
    EXPECT_EQ(moved->deviceId, deviceA);
    EXPECT_EQ(moved->openedAt, newer.openedAt);
    EXPECT_EQ(moved->initialAmountCents, 200);
    EXPECT_EQ(registers().openRegister(deviceB), older);

    const auto rows = auditOf(QStringLiteral("cash_register"), newer.id);
    // One row from the opening on deviceC and one from the move. The move names the old and new
    // device, and its own device is the one that took the shift over.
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
    // The shift in the way belongs to another user, and it still blocks the move: what counts is
    // that the device is taken. Moving ana's shift here would leave two open shifts on one device.
    registers().open(deviceA, 0, beto);
    const CashRegister elsewhere = registers().open(deviceB, 0, ana);
    const qint64 auditRows = count(QStringLiteral("audit_logs"));
    // Nothing to move is an ordinary answer, given as nullopt rather than an exception, and it
    // leaves no audit row.
    EXPECT_FALSE(registers().reclaimOpenShift(deviceA, ana));
    EXPECT_EQ(registers().openRegister(deviceB), elsewhere);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), auditRows);
}

TEST_F(CashRegisterRepositoryTest, ExpectedCashCountsCashAndLeavesCardAndDollarsOut)
{
    const CashRegister shift = registers().open(deviceA, 50000, ana);
    EXPECT_EQ(registers().expectedCash(shift.id), 50000);
    // The opening float is part of the expected cash but not of the totals, which are still all at
    // their defaults.
    EXPECT_EQ(registers().totals(shift.id), RegisterTotals {});

    addSale(shift.id, {.totalCents = 30000, .cashCents = 30000});
    addSale(shift.id, {.paymentType = QStringLiteral("card"), .totalCents = 10000, .cardCents = 10000});
    registers().addMovement(
        {.registerId = shift.id, .type = QStringLiteral("cash_in"), .amountCents = 5000, .userId = ana});
    registers().addMovement(
        {.registerId = shift.id, .type = QStringLiteral("cash_out"), .amountCents = 2000, .userId = ana});
    registers().addMovement(
        {.registerId = shift.id, .type = QStringLiteral("refund"), .amountCents = 1000, .userId = ana});
    // 50000 + 30000 + 5000 - 2000 - 1000 = 82000. The card sale of 10000 adds nothing, while the
    // refund comes off like a cash out.
    EXPECT_EQ(registers().expectedCash(shift.id), 82000);

    // 20 dollars at 17.50 for a 300-peso sale: the drawer keeps the dollars and pays 50 pesos change.
    addSale(shift.id,
            {.paymentType = QStringLiteral("dollar"),
             .totalCents = 30000,
             .dollarCents = 30000,
             .changeCents = 5000,
             .status = QStringLiteral("cancelled")});
    // Only the change touches the peso drawer: 82000 - 5000 = 77000. The sale counts although its
    // status is cancelled, because the change did leave the drawer; money given back is recorded
    // separately.
    EXPECT_EQ(registers().expectedCash(shift.id), 77000);

    const RegisterTotals totals = registers().totals(shift.id);
    EXPECT_EQ(totals.cashSalesCents, 30000);
    EXPECT_EQ(totals.cardSalesCents, 10000);
    EXPECT_EQ(totals.dollarSalesCents, 30000);
    EXPECT_EQ(totals.dollarChangeCents, 5000);
    EXPECT_EQ(totals.salesCount, 3);
    // All three sales count at their totals, whatever the means of payment: 30000 + 10000 + 30000
    // = 70000. Cash in, cash out and refund movements do not change the amount sold.
    EXPECT_EQ(totals.totalSoldCents, 70000);
    EXPECT_EQ(totals.cashInCents, 5000);
    EXPECT_EQ(totals.cashOutCents, 2000);
    EXPECT_EQ(totals.refundCashCents, 1000);

    // The close stores the same figure.
    EXPECT_EQ(registers().close(shift, 77000, std::nullopt, ana).differenceCents, 0);
    // The expected cash needs the shift's opening float, so an unknown id is an error here,
    // whereas totals() answers the same id with empty figures.
    EXPECT_THROW(registers().expectedCash(QStringLiteral("missing")), StateError);
}

TEST_F(CashRegisterRepositoryTest, ReturnsLowerTheTotalSoldButNotTheSalesCount)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    const CashRegister other = registers().open(deviceB, 0, ana);
    // A cancelled sale stays in the figures and its return is subtracted from them: 10000 - 10000
    // = 0 sold, with one sale still counted. Leaving out cancelled sales as well would take the
    // money off twice.
    addSale(shift.id, {.totalCents = 10000, .cashCents = 10000, .status = QStringLiteral("cancelled")});
    addReturn(shift.id, 10000);
    // Belongs to the other shift and must not show up in the first one's totals; an odd amount
    // such as 999 would be easy to spot.
    addSale(other.id, {.totalCents = 999, .cashCents = 999});

    const RegisterTotals totals = registers().totals(shift.id);
    EXPECT_EQ(totals.salesCount, 1);
    EXPECT_EQ(totals.cashSalesCents, 10000);
    EXPECT_EQ(totals.returnedSalesCents, 10000);
    EXPECT_EQ(totals.totalSoldCents, 0);
    // Adding totals sums them field by field, as needed to combine several shifts: 1 + 1 = 2
    // sales.
    EXPECT_EQ((totals + totals).salesCount, 2);
    EXPECT_EQ(registers().totals(QStringLiteral("missing")), RegisterTotals {});
}

TEST_F(CashRegisterRepositoryTest, HistoryListsThisDevicesClosedShiftsNewestFirst)
{
    const CashRegister first = registers().close(registers().open(deviceA, 0, ana), 0, std::nullopt, ana);
    // Gives the closed shifts different times, so that newest first has one correct answer.
    advance(60);
    registers().close(registers().open(deviceB, 0, ana), 0, std::nullopt, ana);
    advance(60);
    const CashRegister second = registers().close(registers().open(deviceA, 0, ana), 0, std::nullopt, ana);
    // Left open on the same device to show that the history lists closed shifts only.
    registers().open(deviceA, 0, ana);
    EXPECT_EQ(registers().history(deviceA), (std::vector<CashRegister> {second, first}));
}

TEST_F(CashRegisterRepositoryTest, TwoOpenShiftsOfOneDeviceAreReportedNotHidden)
{
    registers().open(deviceA, 0, ana);
    registers().open(deviceB, 0, beto);
    // There is no WHERE clause, so both open shifts end up on deviceA, a state that open() refuses
    // to create. openRegister() must then throw: picking either row would send sales and counts to
    // a shift chosen by chance.
    db.execute(QStringLiteral("UPDATE cash_registers SET device_id = ?"), {deviceA});
    EXPECT_THROW(registers().openRegister(deviceA), StateError);
}

// The day's figures and the shift lists

class RegisterDayTest : public CashRegisterRepositoryTest
{
protected:
    // Fixes the clock at noon on a known day, so the shifts placed around it fall on the same day
    // or the day before whenever the tests run.
    RegisterDayTest() { now = at(QDate(2025, 3, 4), QTime(12, 0)); }

    // QDateTime built from a date and a time uses local time, so the days in these tests begin at
    // local midnight.
    static QDateTime at(QDate day, QTime time) { return QDateTime(day, time); }

    /** A shift row written directly, opened at @p openedAt; closed at @p closedAt when given. */
    QString addShift(const QString& device, const QDateTime& openedAt, qint64 floatCents,
                     std::optional<QDateTime> closedAt = std::nullopt)
    {
        // Rows written this way skip the checks and the audit row of open(), which allows opening
        // times in the past. The numbered ids make the expected lists easy to write.
        const QString id = QStringLiteral("shift-%1").arg(++_shifts);
        CashRegistersCompanion row = CashRegistersCompanion::insert(id, openedAt, ana, floatCents, device);
        if (closedAt) {
            row.closedAt = *closedAt;
            row.status = QStringLiteral("closed");
        }
        db.insert(CashRegistersTable(), row);
        return id;
    }

    static QStringList ids(const std::vector<CashRegister>& shifts)
    {
        QStringList list;
        for (const CashRegister& shift : shifts)
            list << shift.id;
        return list;
    }

    int _shifts = 0;
};

TEST_F(RegisterDayTest, DailyFiguresSumTheShiftsOpenedToday)
{
    const QDate today(2025, 3, 4);
    // Opened at 23:00 the day before and closed at 01:00 today. A shift belongs to the day it was
    // opened, so its sale stays out of today's figures.
    const QString yesterday = addShift(deviceA, at(today.addDays(-1), QTime(23, 0)), 100, at(today, QTime(1, 0)));
    const QString morning = addShift(deviceA, at(today, QTime(8, 0)), 1000, at(today, QTime(10, 0)));
    const QString afternoon = addShift(deviceA, at(today, QTime(10, 0)), 2000);
    const QString other = addShift(deviceB, at(today, QTime(9, 0)), 4000);
    for (const QString& shift : {yesterday, morning, afternoon, other})
        addSale(shift, {.totalCents = 500, .cashCents = 500});
    registers().addMovement(
        {.registerId = afternoon, .type = QStringLiteral("cash_out"), .amountCents = 200, .userId = ana});

    // Two shifts of deviceA were opened today, one closed and one still open, and both count: 500
    // + 500 = 1000 in cash sales.
    const RegisterTotals device = registers().dailyTotals(deviceA);
    EXPECT_EQ(device.salesCount, 2);
    EXPECT_EQ(device.cashSalesCents, 1000);
    EXPECT_EQ(device.cashOutCents, 200);
    EXPECT_EQ(registers().dailyTotalsAll().salesCount, 3);
    // Per shift it is float plus cash sales minus cash out: 1500 + 2300 + 4500 = 8300. The closed
    // morning shift is included, so this is the day's sum and not the cash lying in open drawers.
    EXPECT_EQ(registers().dailyExpectedCashAll(), (1000 + 500) + (2000 + 500 - 200) + (4000 + 500));

    const QDateTime midnight = registers().todayStart();
    EXPECT_EQ(midnight, at(today, QTime(0, 0)));
    // Oldest opening first. Across devices the 9:00 shift of deviceB falls between the 8:00 and
    // 10:00 shifts of deviceA.
    EXPECT_EQ(ids(registers().todayRegisters(deviceA, midnight)), (QStringList {morning, afternoon}));
    EXPECT_EQ(ids(registers().todayRegistersAll(midnight)), (QStringList {morning, other, afternoon}));
}

TEST_F(RegisterDayTest, ShiftListsFilterAndOrder)
{
    const QDate today(2025, 3, 4);
    // Inserted before the shift that opened earlier, so a list in insertion order would come out
    // wrong.
    const QString late = addShift(deviceA, at(today, QTime(9, 0)), 0);
    const QString early = addShift(deviceB, at(today, QTime(7, 0)), 0);
    const QString closedFirst = addShift(deviceA, at(today, QTime(5, 0)), 0, at(today, QTime(6, 0)));
    const QString closedLast = addShift(deviceC, at(today, QTime(6, 0)), 0, at(today, QTime(6, 30)));
    // The closing time decides, not the status text.
    db.execute(QStringLiteral("UPDATE cash_registers SET status = 'odd' WHERE id = ?"), {late});

    // Open shifts run from the oldest opening, while closed ones run from the latest closing, 6:30
    // before 6:00. Both lists span devices, and the shift with the odd status still counts as open
    // because it has no closing time.
    EXPECT_EQ(ids(registers().allOpenRegisters()), (QStringList {early, late}));
    EXPECT_EQ(ids(registers().allHistory()), (QStringList {closedLast, closedFirst}));

    // The drawer starts at 0, so the cash in has to come first for the cash out of one cent to be
    // allowed. The minute between them makes the newest-first order certain.
    registers().addMovement({.registerId = early, .type = QStringLiteral("cash_in"), .amountCents = 1, .userId = ana});
    advance(60);
    registers().addMovement({.registerId = early, .type = QStringLiteral("cash_out"), .amountCents = 1, .userId = ana});
    const std::vector<CashMovement> movements = registers().movements(early);
    ASSERT_EQ(movements.size(), 2u);
    EXPECT_EQ(movements[0].type, QStringLiteral("cash_out"));
}

// Shift change

class ShiftChangeTest : public CashRegisterRepositoryTest
{
protected:
    // The hand-over's audit text uses names, not ids, so both users need rows. luis is a member
    // with its own initializer and is therefore ready before this body runs, although it is
    // declared further down.
    ShiftChangeTest()
    {
        db.insert(UsersTable(),
                  UsersCompanion::insert(ana, QStringLiteral("Ana"), QStringLiteral("h"), QStringLiteral("cashier")));
        db.insert(UsersTable(),
                  UsersCompanion::insert(luis, QStringLiteral("Luis"), QStringLiteral("h"), QStringLiteral("cashier")));
    }

    void addWatchedProduct(const QString& id)
    {
        ProductsCompanion product = ProductsCompanion::insert(id, id, QStringLiteral("Vigilado ") + id, 1000);
        // This flag is what makes a hand-over ask for a count of the product; without it no
        // transition would be created.
        product.watched = true;
        db.insert(ProductsTable(), product);
    }

    // Always hands over from ana to luis on deviceA, even when the shift passed in was opened by
    // luis, as in the tests that chain several changes.
    ShiftChangeRequest request(const CashRegister& shift, qint64 countedCents)
    {
        CashCount count;
        count.simpleTotalCents = countedCents;
        return {shift, count, deviceA, ana, luis};
    }

    WatchedProductsRepository& watched() { return repositories.watchedProducts(); }

    const QString luis = QStringLiteral("luis");
};

TEST_F(ShiftChangeTest, HandsTheCountedDrawerToTheIncomingUser)
{
    // Short by 500: 123450 counted against 123950 expected. The new shift starts with the counted
    // amount, not the expected one, so the shortage stays with the outgoing shift and is not
    // carried into the next.
    const CashRegister shift = registers().open(deviceA, 123950, ana);
    const ShiftChangeResult result = changeShift(repositories, request(shift, 123450));

    EXPECT_EQ(result.closedShift.status, QStringLiteral("closed"));
    EXPECT_EQ(result.closedShift.differenceCents, -500);
    EXPECT_EQ(result.newShift.initialAmountCents, 123450);
    EXPECT_EQ(result.newShift.openedBy, luis);
    EXPECT_EQ(registers().openRegister(deviceA), result.newShift);
    // There are no watched products in this test, so nothing is left to be counted later.
    EXPECT_FALSE(result.transitionCreated);

    // The hand-over is audited under the new shift's id and the incoming user; the close and the
    // opening have their own rows under cash_register.
    const auto rows = auditOf(QStringLiteral("shift_change"), result.newShift.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason, QStringLiteral("Ana entrega a Luis · Contado $1,234.50 · Diferencia -$5.00"));
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("Ana"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("Luis"));
    EXPECT_EQ(rows[0].userId, luis);
    EXPECT_EQ(rows[0].deviceId, deviceA);
}

TEST_F(ShiftChangeTest, LeavesATransitionOnlyForUncountedWatchedProducts)
{
    addWatchedProduct(QStringLiteral("p1"));
    const CashRegister counted = registers().open(deviceA, 0, ana);
    // Counting before the hand-over settles the watched product for this shift, so the change
    // needs no transition.
    watched().recordCounts(counted.id, {{QStringLiteral("p1"), 3}}, ana, deviceA);
    const ShiftChangeResult first = changeShift(repositories, request(counted, 0));
    EXPECT_FALSE(first.transitionCreated);
    EXPECT_FALSE(watched().hasPendingTransitionForDevice(deviceA));

    // Nobody counted p1 during this shift, so the change goes through but leaves a transition. It
    // is found by the incoming shift and points back to the outgoing one, which the count will
    // belong to.
    const ShiftChangeResult second = changeShift(repositories, request(first.newShift, 0));
    EXPECT_TRUE(second.transitionCreated);
    const std::optional<ShiftTransition> pending = watched().pendingTransitionForRegister(second.newShift.id);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->outgoingRegisterId, first.newShift.id);

    // A third hand-over that needs another transition is refused before anything is written.
    const qint64 shifts = count(QStringLiteral("cash_registers"));
    try {
        changeShift(repositories, request(second.newShift, 0));
        FAIL() << "a second pending transition was allowed";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno."));
    }
    // No shift row was added and the current shift is still open, so the incoming user can count
    // the products and then try again.
    EXPECT_EQ(count(QStringLiteral("cash_registers")), shifts);
    EXPECT_EQ(registers().openRegister(deviceA), second.newShift);
}

TEST_F(ShiftChangeTest, AFailureAfterTheCloseLeavesTheShiftOpenAndNoAuditRow)
{
    const CashRegister shift = registers().open(deviceA, 1000, ana);
    // Refuses only the audit row of the hand-over itself. The rows written for opening and closing
    // shifts still pass, so the failure comes after the close has done its work and shows whether
    // that is undone.
    db.execute(QStringLiteral("CREATE TRIGGER refuse_change BEFORE INSERT ON audit_logs"
                              " WHEN NEW.entity_type = 'shift_change' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_ANY_THROW(changeShift(repositories, request(shift, 1000)));
    // The close and the hand-over have to share one transaction. Otherwise the device would be
    // left with a closed shift and no successor.
    EXPECT_EQ(registers().openRegister(deviceA), shift);
    EXPECT_EQ(count(QStringLiteral("cash_registers")), 1);
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE entity_type = 'shift_change'"))->toInteger(),
        0);
}

TEST_F(ShiftChangeTest, ALateCountOfAPooledMemberIsCorrectedByThePoolsMovesSince)
{
    addWatchedProduct(QStringLiteral("p1"));
    // Makes p1 draw on a shared pool: the quantity lives in family_stock under f1, and the product
    // has no stock row of its own. Later moves are therefore audited under the family, not the
    // product.
    db.execute(QStringLiteral("INSERT INTO families (id, name, inventory_mode) VALUES ('f1', 'Frijol', 'shared')"));
    db.execute(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b1', 'f1', 18)"));
    db.execute(QStringLiteral("UPDATE products SET family_id = 'f1', inventory_mode = 'shared' WHERE id = 'p1'"));
    const CashRegister outgoing = registers().open(deviceA, 0, ana);
    const ShiftChangeResult change = changeShift(repositories, request(outgoing, 0));
    ASSERT_TRUE(change.transitionCreated);
    db.execute(QStringLiteral("UPDATE shift_transitions SET started_at = ?"), {now});
    // Since the hand-over the pool it sells from went 20 → 15 → 18.
    audit().record(QStringLiteral("f1"), QStringLiteral("family_stock"),
                   {.oldValue = QStringLiteral("20"), .newValue = QStringLiteral("15")});
    audit().record(QStringLiteral("f1"), QStringLiteral("family_stock"),
                   {.oldValue = QStringLiteral("15"), .newValue = QStringLiteral("18")});

    watched().recordCounts(change.newShift.id, {{QStringLiteral("p1"), 17}}, luis, deviceA);
    const std::vector<WatchedProductCount> rows = watched().countsForRegister(outgoing.id);
    ASSERT_EQ(rows.size(), 1u);
    // The moves since the hand-over add up to -5 + 3 = -2 and are taken back out of both figures:
    // the stock of 18 was 20 then, and the 17 counted now stand for 19.
    EXPECT_DOUBLE_EQ(rows[0].systemStockAtCount, 20);
    EXPECT_DOUBLE_EQ(rows[0].physicalCount, 19);
}

TEST_F(ShiftChangeTest, ALateCountGoesToTheOutgoingShiftCorrectedByTheStockMovedSince)
{
    addWatchedProduct(QStringLiteral("p1"));
    db.execute(QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES ('s1', 'p1', 18)"));
    const CashRegister outgoing = registers().open(deviceA, 0, ana);
    const ShiftChangeResult change = changeShift(repositories, request(outgoing, 0));
    ASSERT_TRUE(change.transitionCreated);
    // The transition starts by the database's clock; the test's audit rows follow the test clock.
    db.execute(QStringLiteral("UPDATE shift_transitions SET started_at = ?"), {now});
    // Since the hand-over: 5 sold, 3 received (20 → 18).
    audit().record(QStringLiteral("p1"), QStringLiteral("product_stock"),
                   {.oldValue = QStringLiteral("20"), .newValue = QStringLiteral("15")});
    // The spaces around 18 are deliberate: the audited quantity must still be read as a number, or
    // this move would be lost from the correction.
    audit().record(QStringLiteral("p1"), QStringLiteral("product_stock"),
                   {.oldValue = QStringLiteral("15"), .newValue = QStringLiteral(" 18 ")});

    // The count is sent for the incoming shift but stored under the outgoing one, because a
    // transition is pending. ghost is not a product, so it gets no row, and it does not stop p1
    // from being saved.
    watched().recordCounts(change.newShift.id, {{QStringLiteral("p1"), 17}, {QStringLiteral("ghost"), 1}}, luis,
                           deviceA);
    const std::vector<WatchedProductCount> rows = watched().countsForRegister(outgoing.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].systemStockAtCount, 20);
    EXPECT_DOUBLE_EQ(rows[0].physicalCount, 19);
    // The number as counted is kept beside the corrected one: 17 at capture, and 17 + 2 = 19 at
    // the hand-over.
    EXPECT_EQ(rows[0].physicalCountAtCapture, 17);
    EXPECT_TRUE(rows[0].shiftTransitionId);
    // The late count settles the transition, so from here on counts for the incoming shift are its
    // own and the next change is no longer held up by it.
    EXPECT_FALSE(watched().hasPendingTransitionForDevice(deviceA));
    const auto audited = auditOf(QStringLiteral("watched_product_count"), outgoing.id);
    ASSERT_EQ(audited.size(), 1u);
    // The audit text keeps what was sent, uncorrected and including the unknown id, so it differs
    // from the stored rows.
    EXPECT_EQ(audited[0].newValue, QStringLiteral("p1:17.0, ghost:1.0"));
    EXPECT_EQ(audited[0].reason, QStringLiteral("Conteo tardío atribuido al turno saliente"));

    // Counted again, the incoming shift keeps its own counts; a second set replaces the first whole.
    watched().recordCounts(change.newShift.id, {{QStringLiteral("p1"), 3}}, luis, deviceA);
    // An empty set is a valid replacement: it clears the count of 3 just stored for the incoming
    // shift and leaves the outgoing shift's row alone.
    watched().recordCounts(change.newShift.id, {}, luis, deviceA);
    EXPECT_TRUE(watched().countsForRegister(change.newShift.id).empty());
    EXPECT_EQ(watched().countsForRegister(outgoing.id).size(), 1u);
}

TEST_F(ShiftChangeTest, ACountBelowZeroOrNoNumberWritesNothingOfItsSet)
{
    addWatchedProduct(QStringLiteral("p1"));
    addWatchedProduct(QStringLiteral("p2"));
    const CashRegister shift = registers().open(deviceA, 0, ana);
    watched().recordCounts(shift.id, {{QStringLiteral("p1"), 3}}, ana, deviceA);
    // NaN needs a check of its own, since comparing it with zero is false and a plain test for
    // negative numbers would let it through. The valid p1 comes before the refused p2, so writing
    // entries one by one would show up as a changed first count.
    for (const double refused : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(watched().recordCounts(shift.id, {{QStringLiteral("p1"), 5}, {QStringLiteral("p2"), refused}}, ana,
                                            deviceA),
                     ArgumentError)
            << refused;
        const std::vector<WatchedProductCount> rows = watched().countsForRegister(shift.id);
        ASSERT_EQ(rows.size(), 1u) << refused;
        EXPECT_DOUBLE_EQ(rows[0].physicalCount, 3) << "the earlier set stays whole";
    }
}

TEST_F(ShiftChangeTest, TheLatestCountOfAProductComesFromTheLatestOpenedShift)
{
    addWatchedProduct(QStringLiteral("p1"));
    const CashRegister older = registers().open(deviceA, 0, ana);
    advance(60);
    const CashRegister newer = registers().open(deviceB, 0, ana);
    // The newer shift is counted first and the older one a minute later. The answer is still 4,
    // since the opening time of the shift decides and not the time of the count.
    watched().recordCounts(newer.id, {{QStringLiteral("p1"), 4}}, ana, deviceB);
    advance(60);
    watched().recordCounts(older.id, {{QStringLiteral("p1"), 9}}, ana, deviceA);
    EXPECT_DOUBLE_EQ(watched().latestCountsByProduct().value(QStringLiteral("p1")).physicalCount, 4);
    // With the newer shift's row gone its count no longer applies, and the older shift's 9 becomes
    // the latest.
    db.execute(QStringLiteral("DELETE FROM cash_registers WHERE id = ?"), {newer.id});
    EXPECT_DOUBLE_EQ(watched().latestCountsByProduct().value(QStringLiteral("p1")).physicalCount, 9);
}

TEST_F(ShiftChangeTest, ShiftReportReadsCashiersAndReturnDetails)
{
    const CashRegister shift = registers().open(deviceA, 0, ana);
    addSale(shift.id, {.totalCents = 1000, .cashCents = 1000});
    addSale(shift.id, {.totalCents = 500, .cashCents = 500, .status = QStringLiteral("cancelled")});
    addReturn(shift.id, 300);
    // The cashier's figures leave out the cancelled sale and do not subtract the return of 300,
    // which gives one sale of 1000. RegisterTotals works differently: it counts cancelled sales
    // and takes returns off the amount sold.
    const std::vector<CashierPerformance> cashiers = repositories.reports().salesByCashierForRegister(shift.id);
    EXPECT_EQ(cashiers, (std::vector<CashierPerformance> {{QStringLiteral("Ana"), 1, 1000}}));

    const std::vector<RegisterReturnDetail> details = repositories.returns().watchDetailsForRegister(shift.id);
    ASSERT_EQ(details.size(), 1u);
    // The folio and the user's name are looked up from the sale and the user that the return
    // refers to; the return row itself holds only their ids.
    EXPECT_EQ(details[0].saleFolio, QStringLiteral("V000001"));
    EXPECT_EQ(details[0].userName, QStringLiteral("Ana"));
    EXPECT_EQ(details[0].saleReturn.refundCents, 300);
}

} // namespace
