// The figures of the "Corte" tab for one shift: totals() and expectedCash() through our layer, against
// the same figures from one hand-written query through the SQLite C API on the same file. The file
// holds the shift (2,000 sales of every payment type, a few cancelled, about 40 returns and 30 cash
// movements) and 30 earlier closed shifts of the same shape, in a temporary folder removed afterwards.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "populated_database_file.h"
#include "raw_database.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repositories.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace korvel;

namespace {

// Times the same cash-up two ways, so the gap between the two results is the cost of the
// repository layer. populate() fills the file through the typed tables, calling addSale() for each
// sale; benchFile() runs it once and hands both benchmarks the same path. Each benchmark opens its
// own connection before its loop, then works out the expected cash of measuredShift on every
// iteration. The timed loops only read, so neither benchmark changes what the other one sees.
constexpr int ShiftCount = 31;
const int SalesPerShift = bench::smokeSized(2'000, 50);
constexpr int ReturnsPerShift = 40;
constexpr int MovementsPerShift = 30;
const QString deviceId = QStringLiteral("KV-BENCH");
const QString userId = QStringLiteral("u-bench");

QString shiftId(int shift)
{
    return QStringLiteral("shift-%1").arg(shift, 3, 10, QLatin1Char('0'));
}

/** The shift being measured: the last one, still open. */
const QString measuredShift = shiftId(ShiftCount - 1);

// Everything derives from index, so each run writes identical rows. Ids start with the shift, as
// in "shift-030-sale-4", which keeps them unique across shifts, while the "V000004" number comes
// back in every shift.
void addSale(SqlConnection& db, const QString& shift, int index)
{
    const QString id = shift + QStringLiteral("-sale-%1").arg(index);
    // Stays between 1,000 and 50,999 cents: index 4 gives 1,000 + 148 = 1,148.
    const qint64 total = 1'000 + (index * 37) % 50'000;
    static const QString types[] = {QStringLiteral("cash"),  QStringLiteral("card"),   QStringLiteral("mixed"),
                                    QStringLiteral("other"), QStringLiteral("dollar"), QStringLiteral("credit")};
    const QString& type = types[index % 6];
    SalesCompanion row = SalesCompanion::insert(id, QStringLiteral("V%1").arg(index, 6, 10, QLatin1Char('0')), shift,
                                                userId, deviceId, total, total, type);
    if (type == u"cash") {
        // The cash amount is already net of change, so the change of a cash sale must not be taken
        // off again when the expected cash is worked out.
        row.cashAmountCents = total;
        row.tenderedCents = total + 500;
        row.changeCents = 500;
    } else if (type == u"card") {
        row.cardAmountCents = total;
    } else if (type == u"mixed") {
        row.cashAmountCents = total / 2;
        // Taking the remainder, not a second total / 2, makes both parts add up to total even for
        // an odd amount.
        row.cardAmountCents = total - total / 2;
    } else if (type == u"other" || type == u"credit") {
        row.otherAmountCents = total;
    } else {
        // Unlike cash, the dollar amount includes the change handed back: index 4 stores 1,848 for
        // a sale of 1,148. Those 700 cents leave the drawer, which is why the raw query sums the
        // change of dollar sales alone.
        row.dollarAmountCents = total + 700;
        row.changeCents = 700;
    }
    // 97 leaves remainder 1 when divided by 6, so the cancelled sales walk through the payment
    // types: 0 is cash, 97 card, 194 mixed. With 2,000 sales that makes 21 per shift.
    if (index % 97 == 0)
        row.status = QStringLiteral("cancelled");
    db.insert(SalesTable(), row);
}

void populate(SqlConnection& db)
{
    // One transaction for all shifts, about 64,000 rows at full size; SQLite would otherwise
    // commit each insert separately, which is far slower.
    db.transaction([&] {
        for (int shift = 0; shift < ShiftCount; ++shift) {
            const QString id = shiftId(shift);
            CashRegistersCompanion row = CashRegistersCompanion::insert(
                id, QDateTime::fromSecsSinceEpoch(1'700'000'000 + shift * 86'400), userId, 50'000, deviceId);
            // Shifts open a day apart and close 40,000 seconds after opening, so they never
            // overlap. The last one gets neither a closed status nor a closing time.
            if (shift != ShiftCount - 1) {
                row.status = QStringLiteral("closed");
                row.closedAt = QDateTime::fromSecsSinceEpoch(1'700'040'000 + shift * 86'400);
            }
            db.insert(CashRegistersTable(), row);
            for (int sale = 0; sale < SalesPerShift; ++sale)
                addSale(db, id, sale);
            for (int i = 0; i < ReturnsPerShift; ++i)
                db.insert(SaleReturnsTable(),
                          SaleReturnsCompanion::insert(
                              id + QStringLiteral("-ret-%1").arg(i), id + QStringLiteral("-sale-%1").arg(i * 7),
                              QStringLiteral("item"), QStringLiteral("p"), QStringLiteral("Producto"), 1, 300,
                              QStringLiteral("Devolución"), id, userId));
            static const QString movementTypes[]
                = {QStringLiteral("cash_in"), QStringLiteral("cash_out"), QStringLiteral("refund")};
            // Ten movements of each type per shift: cash_in adds up to 10,135 cents, cash_out to
            // 10,145 and refund to 10,155, so swapping two types would change the result.
            for (int i = 0; i < MovementsPerShift; ++i)
                db.insert(CashMovementsTable(),
                          CashMovementsCompanion::insert(id + QStringLiteral("-mov-%1").arg(i), id,
                                                         movementTypes[i % 3], 1'000 + i, userId));
        }
    });
}

/** One populated file for the whole run; both benchmarks read the same bytes. */
const bench::PopulatedDatabaseFile& benchFile()
{
    // Static because the library may call a benchmark function several times while choosing its
    // iteration count; a plain local would populate a new file on each call.
    static const bench::PopulatedDatabaseFile file(populate);
    return file;
}

void BM_ShiftTotals(benchmark::State& state)
{
    KorvelDatabase database([] { return benchFile().path(); });
    Repositories repositories(RepositoryContext {.database = database, .acting = {userId, deviceId}});
    CashRegisterRepository& registers = repositories.cashRegisters();
    database.connection(); // Opened (pragmas, schema check) before timing, like the raw twin's handle.
    for (auto _ : state) {
        // What the "Corte" tab reads: the shift and its totals once, the expected cash from both.
        const CashRegister shift = registers.requireShift(measuredShift);
        const RegisterTotals totals = registers.totals(measuredShift);
        benchmark::DoNotOptimize(CashRegisterRepository::expectedCash(shift, totals));
    }
}

// The raw twin: every figure of both calls from one statement.

void BM_ShiftTotalsRaw(benchmark::State& state)
{
    bench::RawDatabase raw(benchFile().path());
    sqlite3* db = raw.handle();
    sqlite3_stmt* statement = nullptr;
    // The sales aggregate has no GROUP BY, so it gives exactly one row even for a shift without
    // sales, and coalesce turns its empty sums into 0. Joined with the one register that matches,
    // the statement yields a single row. ?1 appears twice but is bound once.
    sqlite3_prepare_v2(
        db,
        "SELECT r.initial_amount_cents, s.cash, s.card, s.other, s.dollar, s.total, s.count, s.change,"
        " (SELECT coalesce(sum(amount_cents), 0) FROM cash_movements WHERE register_id = r.id AND type = 'cash_in'),"
        " (SELECT coalesce(sum(amount_cents), 0) FROM cash_movements WHERE register_id = r.id AND type = 'cash_out'),"
        " (SELECT coalesce(sum(amount_cents), 0) FROM cash_movements WHERE register_id = r.id AND type = 'refund'),"
        " (SELECT coalesce(sum(refund_cents), 0) FROM sale_returns WHERE register_id = r.id)"
        " FROM cash_registers r, (SELECT coalesce(sum(cash_amount_cents), 0) AS cash,"
        " coalesce(sum(card_amount_cents), 0) AS card, coalesce(sum(other_amount_cents), 0) AS other,"
        " coalesce(sum(dollar_amount_cents), 0) AS dollar, coalesce(sum(total_cents), 0) AS total,"
        " count(id) AS count, coalesce(sum(CASE WHEN payment_type = 'dollar' THEN change_cents END), 0) AS change"
        " FROM sales WHERE register_id = ?1) s WHERE r.id = ?1",
        -1, &statement, nullptr);
    // Must outlive the loop: SQLITE_STATIC makes SQLite keep this pointer without copying the
    // text.
    const QByteArray id = measuredShift.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_STATIC);
        qint64 expected = 0;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            // Initial amount + cash + cash_in - cash_out - refund - dollar change. The columns not
            // read here stay in the query so that it also does the work of the other totals.
            // Indexes follow the SELECT order, so a column added in the middle shifts them.
            expected = sqlite3_column_int64(statement, 0) + sqlite3_column_int64(statement, 1)
                + sqlite3_column_int64(statement, 8) - sqlite3_column_int64(statement, 9)
                - sqlite3_column_int64(statement, 10) - sqlite3_column_int64(statement, 7);
        }
        benchmark::DoNotOptimize(expected);
        // Only one step is taken, so the statement is still active here; without the reset the
        // next bind would be rejected.
        sqlite3_reset(statement);
    }
    // Comes before raw is destroyed, as a statement must not outlive its connection.
    sqlite3_finalize(statement);
}

} // namespace

BENCHMARK(BM_ShiftTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftTotalsRaw)->Unit(benchmark::kMillisecond);

KORVEL_BENCHMARK_MAIN()
