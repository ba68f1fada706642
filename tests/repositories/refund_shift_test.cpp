/*
 * Checks that money goes back through a shift only while that shift is open, for three kinds of
 * refund crossed with three kinds of shift. The fixture first stores a sale, a layaway and a
 * closed second shift. The test then snapshots the row counts, document states and shift totals,
 * runs one refund and compares them again. The snapshots have to be taken before the refund,
 * because the expectations are differences from them. A refused refund must leave everything as it
 * was, and the closed shift's totals must hold in every case.
 */
#include "repositories/layaway_repository.h"
#include "stored_sale_fixture.h"

#include <ostream>
#include <string>
#include <tuple>

namespace korvel::test {
namespace {

/** The roads that give money back through a shift. */
enum class Road
{
    returnOfOne,
    saleCancellation,
    layawayCancellation,
};

// One refund with its test name and the cents by which it must lower the open shift's expected
// cash.
struct RefundRoad
{
    const char* name;
    Road road;
    /** The cash this road gives back from the fixture's documents. */
    qint64 refundCents;
};

// GoogleTest finds this overload by argument lookup, so a failing case prints the name instead of
// the raw bytes of the struct.
void PrintTo(const RefundRoad& road, std::ostream* out)
{
    *out << road.name;
}

/** Which shift the refund names. */
enum class Target
{
    // The order matters: refundCaseName uses these values as indexes into its list of names.
    closedShift,
    missingShift,
    openShift,
};

/**
 * A cash sale of 2 × $100 and a layaway with a cash deposit of $50 on the open shift, and a second
 * register's shift counted at $0 and closed.
 */
class RefundShiftTest : public StoredSaleTest, public ::testing::WithParamInterface<std::tuple<RefundRoad, Target>>
{
protected:
    RefundShiftTest()
    {
        db.execute(u"INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"_qs);
        const Product vase = addProduct(u"Jarrón"_qs, {.priceCents = 10000, .stock = 10});
        sale = sell({{vase, 2}});
        layaway = repositories.layaways().create(
            {.clientId = u"c-1"_qs,
             .deviceId = deviceId,
             .deposit = {.cents = 5000, .paymentType = u"cash"_qs, .registerId = shift.id},
             .lines = {{vase, 1, 10000}},
             .userId = userId});
        CashRegisterRepository& shifts = repositories.cashRegisters();
        // The shift opens with 0 and is counted at 0, so a refund wrongly booked to it would show
        // up in corte().
        counted = shifts.close(shifts.open(u"KV-OTRA"_qs, 0, userId), 0, std::nullopt, userId);
    }

    QString registerIdFor(Target target) const
    {
        switch (target) {
        case Target::closedShift:
            return counted.id;
        case Target::missingShift:
            return u"no-existe"_qs;
        case Target::openShift:
            // The open shift leaves the switch and takes the return below, which also gives the
            // function a value on every path.
            break;
        }
        return shift.id;
    }

    void giveBack(Road road, const QString& registerId)
    {
        switch (road) {
        case Road::returnOfOne:
            // The sale has a single line of 2 vases, so front() is that line and returning 1 of
            // them gives back 10000 of the 20000 cents.
            repositories.returns().process({.deviceId = deviceId,
                                            .lines = {{sales().watchItems(sale.id).front(), 1}},
                                            .reason = u"dañado"_qs,
                                            .registerId = registerId,
                                            .sale = sale,
                                            .userId = userId});
            return;
        case Road::saleCancellation:
            sales().cancel({.deviceId = deviceId,
                            .reason = u"error"_qs,
                            .registerId = registerId,
                            .sale = sale,
                            .userId = userId});
            return;
        case Road::layawayCancellation:
            repositories.layaways().cancel(deviceId, layaway, u"Ya no"_qs, registerId, userId);
            return;
        }
    }

    /** What a refund may change: rows, stock and the documents' states. */
    std::vector<qint64> footprint()
    {
        // The values are pushed in a fixed order, so two footprints can be compared as whole
        // vectors.
        std::vector<qint64> values;
        for (const char* table : {"sale_returns", "cash_movements", "audit_logs", "receivables"})
            values.push_back(count(QString::fromUtf8(table)));
        // SQLite's total() yields a real number, 0.0 even without rows, hence the conversion
        // through toReal().
        values.push_back(qint64(db.scalar(u"SELECT total(quantity) FROM product_stock"_qs)->toReal()));
        values.push_back(db.scalar(u"SELECT count(*) FROM sales WHERE status = 'cancelled'"_qs)->toInteger());
        values.push_back(db.scalar(u"SELECT count(*) FROM layaways WHERE status = 'cancelled'"_qs)->toInteger());
        values.push_back(db.scalar(u"SELECT count(*) FROM receivables WHERE status = 'cancelled'"_qs)->toInteger());
        return values;
    }

    /** The closed shift's Corte as its report recomputes it. */
    std::vector<qint64> corte()
    {
        CashRegisterRepository& shifts = repositories.cashRegisters();
        const RegisterTotals totals = shifts.totals(counted.id);
        return {shifts.expectedCash(counted.id), totals.refundCashCents, totals.returnedSalesCents,
                totals.totalSoldCents};
    }

    Sale sale;
    Layaway layaway;
    CashRegister counted;
};

TEST_P(RefundShiftTest, MoneyGoesBackOnlyThroughAnOpenShift)
{
    const auto& [road, target] = GetParam();
    const std::vector<qint64> corteBefore = corte();
    const qint64 openExpected = repositories.cashRegisters().expectedCash(shift.id);
    const std::vector<qint64> before = footprint();

    // The error text is kept rather than thrown on, so the state can be checked after a refusal as
    // well.
    const QString error = errorOf([&] { giveBack(road.road, registerIdFor(target)); });

    // Checked before the branch because a closed shift's figures must not move even when the
    // refund goes through another shift.
    EXPECT_EQ(corte(), corteBefore);
    if (target == Target::openShift) {
        EXPECT_EQ(error, QString());
        EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), openExpected - road.refundCents);
        // Only some change is required here, since each kind of refund touches different tables.
        EXPECT_NE(footprint(), before);
        return;
    }
    EXPECT_EQ(error, u"Se necesita una caja abierta para registrar el reembolso"_qs);
    // Equality here means the refusal left no partial work: no return row, cash movement or log
    // entry, and no stock put back.
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(repositories.cashRegisters().expectedCash(shift.id), openExpected);
}

const RefundRoad returnOfOne {"ReturnOfOne", Road::returnOfOne, 10000};
const RefundRoad saleCancellation {"SaleCancellation", Road::saleCancellation, 20000};
const RefundRoad layawayCancellation {"LayawayCancellation", Road::layawayCancellation, 5000};

std::string refundCaseName(const ::testing::TestParamInfo<std::tuple<RefundRoad, Target>>& info)
{
    static const char* const targets[] = {"ClosedShift", "MissingShift", "OpenShift"};
    // Gives names such as ReturnOfOneIntoClosedShift; GoogleTest needs them unique and free of
    // spaces or punctuation.
    return std::string(std::get<0>(info.param).name) + "Into" + targets[int(std::get<1>(info.param))];
}

// Three refunds by three shifts make nine cases, of which the three on the open shift must
// succeed.
INSTANTIATE_TEST_SUITE_P(Roads, RefundShiftTest,
                         ::testing::Combine(::testing::Values(returnOfOne, saleCancellation, layawayCancellation),
                                            ::testing::Values(Target::closedShift, Target::missingShift,
                                                              Target::openShift)),
                         refundCaseName);

} // namespace
} // namespace korvel::test
