// A remote register's sale while the host reads a report: the host of a shop (a copy, per case, of the
// shop that KORVEL_SHOP names, the generated year for instance) serves a paired remote register over
// loopback, as in "Cerebro multicaja" mode, and the register sells carts of 3 lines ("checkout" with its
// lines, by card). Each iteration times one sale, from the request until its answer:
//  - read:0: the host reads nothing meanwhile;
//  - read:1: the host reads the "Reportes" tab's figures of the last year (profit, cashiers, best sellers,
//    low stock) again, as the shown tab does once the till rests, and the sale is sent while they run.
//    The reads then finish, untimed, before the next iteration.
// Counters: "sale_ms" is the median sale, "read_s" how long the host's reads took to give their answers.
#include "benchmark_main.h"
#include "database/tables/users_table.h"
#include "generated_shop_file.h"
#include "korvel_register_shared/pin_hash.h"
#include "paired_lan_host.h"
#include "repositories/reports_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const QString registerApp = QStringLiteral("korvel_pos_register");
const QString registerDevice = QStringLiteral("KV-BENCH-CAJA-000001");
const QString cashier = QStringLiteral("u-bench-caja");
const QString pin = QStringLiteral("1111");
constexpr int LinesPerSale = 3;

/** The host on a copy of the shop, one paired remote register signed in with an open shift. */
class Host : public bench::PairedLanHost
{
public:
    Host()
        : PairedLanHost(bench::generatedShopDatabase())
        , deviceKey(pairAndListen())
        , client(PairedLanHost::client())
    {
        onDb([](Repositories& r) {
            r.database().connection().insert(UsersTable(),
                                             UsersCompanion::insert(cashier, QStringLiteral("Caja LAN"),
                                                                    PinHash::legacyHash(pin), QStringLiteral("owner")));
        });
        const test::LanCallResult login
            = send(QStringLiteral("login"), {{QStringLiteral("userId"), cashier}, {QStringLiteral("pin"), pin}});
        token = login.data().value(u"token").text();
        if (!login.ok() || !act(QStringLiteral("openRegister"), {{QStringLiteral("initialAmountCents"), 0}}).ok())
            qFatal("La caja remota no pudo entrar: %s", qPrintable(login.error()));
        goods = onDb([](Repositories& r) { return goodsInStock(r); });
    }

    test::LanCallResult send(const QString& action, const KorvelJsonObject& payload)
    {
        test::LanCall call {registerApp, registerDevice, deviceKey, action, QStringLiteral("register")};
        call.payload = payload;
        return client.call(call);
    }

    test::LanCallResult act(const QString& action, KorvelJsonObject payload)
    {
        payload.insert(QStringLiteral("token"), token);
        return send(action, payload);
    }

    /** Sells the next @p LinesPerSale goods by card; false when the host refused. */
    bool sell()
    {
        KorvelJsonArray lines;
        for (int line = 0; line < LinesPerSale; ++line)
            lines.push_back(KorvelJsonObject {{QStringLiteral("productId"), goods[size_t(next++) % goods.size()]},
                                              {QStringLiteral("quantity"), 1}});
        return act(QStringLiteral("checkout"),
                   {{QStringLiteral("lines"), lines}, {QStringLiteral("paymentType"), QStringLiteral("card")}})
            .ok();
    }

    const QString deviceKey;
    test::LanTestClient client;
    QString token;
    std::vector<QString> goods;
    int next = 0;

private:
    /** Pairs the register and starts the host for remote registers; answers the register's key. */
    QString pairAndListen()
    {
        const QString key = pair(registerApp, registerDevice, QStringLiteral("vantrel"));
        service.start(false, false, true, false);
        return key;
    }

    /** Plain goods by the piece with plenty of stock. */
    static std::vector<QString> goodsInStock(Repositories& r)
    {
        std::vector<QString> ids;
        r.database().connection().query(
            QStringLiteral("SELECT p.id FROM products p JOIN product_stock s ON s.product_id = p.id"
                           " WHERE p.active = 1 AND p.archived = 0 AND p.unit = 'pieza' AND s.quantity > 100"
                           " AND p.id NOT IN (SELECT product_id FROM medicine_products)"
                           " AND NOT EXISTS (SELECT 1 FROM sale_modes m WHERE m.product_id = p.id)"
                           " ORDER BY p.rowid LIMIT 300"),
            {}, [&](const SqlRow& row) { ids.push_back(row.text(0)); });
        if (ids.size() < LinesPerSale)
            qFatal("El archivo no tiene bastantes productos con existencia");
        return ids;
    }
};

/** The reads of the "Reportes" tab over the last year, asked as the tab asks them: on the read pool. */
std::vector<QFuture<bool>> readTheYear(RepositoryRunner& db)
{
    const QDateTime to = QDate::currentDate().addDays(1).startOfDay();
    const QDateTime from = to.addDays(-366);
    std::vector<QFuture<bool>> reads;
    reads.push_back(db.read([=](Repositories& r) {
                          return r.reports().profitSummary(from, to).revenueCents != 0;
                      }).future());
    reads.push_back(
        db.read([=](Repositories& r) { return !r.reports().salesByCashier(from, to).empty(); }).future());
    reads.push_back(db.read([=](Repositories& r) {
                          return !r.reports().topSellingProducts(from, to, 10).empty();
                      }).future());
    reads.push_back(db.read([](Repositories& r) { return !r.reports().lowStockProducts().empty(); }).future());
    return reads;
}

void BM_RemoteSale(benchmark::State& state)
{
    if (bench::generatedShopDatabase().isEmpty()) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop");
        return;
    }
    const bool whileReading = state.range(0) == 1;
    Host host;
    std::vector<double> saleMs;
    double readSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer reading;
        reading.start();
        std::vector<QFuture<bool>> reads;
        if (whileReading) {
            reads = readTheYear(host.runner);
            QThread::msleep(bench::smokeSized(300, 5));
        }
        state.ResumeTiming();

        QElapsedTimer sale;
        sale.start();
        const bool sold = host.sell();
        saleMs.push_back(double(sale.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        for (QFuture<bool>& read : reads)
            read.waitForFinished();
        readSeconds += whileReading ? double(reading.nsecsElapsed()) / 1e9 : 0;
        state.ResumeTiming();
        if (!sold) {
            state.SkipWithError("the host refused the sale");
            break;
        }
    }
    if (saleMs.empty())
        return;
    std::sort(saleMs.begin(), saleMs.end());
    state.counters["sale_ms"] = saleMs[saleMs.size() / 2];
    state.counters["sale_max_ms"] = saleMs.back();
    state.counters["read_s"] = benchmark::Counter(readSeconds, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_RemoteSale)
    ->ArgName("read")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(11, 1))
    ->UseRealTime();

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    return korvel::bench::runBenchmarks(argc, argv);
}
