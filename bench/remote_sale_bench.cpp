// No sale waits for a read. The host of a shop (a copy, per case, of the shop that KORVEL_SHOP names, the
// generated year for instance) serves a paired remote register over loopback, as in "Cerebro multicaja"
// mode, and a paired stock app and Holvane tablet.
//
// BM_RemoteSale: the register sells carts of 3 lines ("checkout" with its lines, by card), timing each
// sale from the request until its answer:
//  - read:0: the host reads nothing meanwhile;
//  - read:1: the host reads the "Reportes" tab's figures of the last year (profit, cashiers, best sellers,
//    low stock) again, as the shown tab does once the till rests, and the sale is sent while they run.
//    The reads then finish, untimed, before the next iteration.
// Counters: "sale_ms" is the median sale, "read_s" how long the host's reads took to give their answers.
//
// BM_SellWhileReading: a seller sells as fast as it can for 60 s (KORVEL_BENCH_SECONDS) while one heavy
// read runs again and again on the host, each as soon as the last one answered:
//  - seller:0 is the remote register over the LAN; seller:1 is the host's own till, a checkout submitted to
//    the repositories as the selling screen submits it;
//  - read:0 nothing; 1 the stock app's "downloadCatalog"; 2 Holvane's "downloadHolvanoSnapshot" (its PIN
//    checked each time); 3 the year's "Reportes" figures; 4 "Movimientos" with the dates cleared; 5 the
//    sales history of the year.
// Counters: "sales" sold in the time, "median_ms", "p99_ms" and "max_ms" of a sale, "reads" that ended and
// "read_s" their mean time, "log_mb" the largest the write-ahead log's file grew while selling.
// BM_ReadAlone/read:N times one heavy read with nothing else on the host.
//
// BM_SellWhileBusy: the register sells as fast as it can for 60 s (KORVEL_BENCH_SECONDS) while other
// devices keep the host's request threads busy, each loop asking again as soon as it is answered:
//  - crowd:0 nobody; 1 four paired stock-app phones logging in with wrong guesses (a key derivation each);
//    2 three downloads of the stock app's catalogue;
//  - shares:1 the host as it ships (slow kinds take at most their share of the request threads); shares:0
//    four threads that any request may take, as the host had before the shares.
// Counters as BM_SellWhileReading's, and "crowd_requests" answered meanwhile.
//
// BM_SellWhileFlooded: the register sells as fast as it can for 60 s (KORVEL_BENCH_SECONDS) while other
// paired devices each keep N requests of one kind in flight, each asking again as soon as answered:
//  - flood:0 nobody; 1 the stock app's "findProduct" (lookups); 2 registers' "searchProducts"; 3 registers'
//    sales; 4 the stock app's logins with wrong guesses (a key derivation each); 5 the stock app's
//    "downloadCatalog"; 6 the stock app's "receiveGoods" batches of 20 lines (uploads);
//  - devices: how many devices flood; in_flight: N, the requests each keeps in flight;
//  - login:1 times, instead of sales, a clean phone's logins with the right PIN, one after another;
//  - share:1 the host as it ships (each device at most two request threads, devices served in turn);
//    share:0 no share per device (one queue for all, first come first served), as the host had before.
//    The two run one after the other for each case.
// Counters: "sales" (or logins) in the time, "per_s" of them, "median_ms", "p99_ms", "max_ms", and
// "flood_requests" answered meanwhile.
#include "benchmark_main.h"
#include "database/tables/users_table.h"
#include "generated_shop_file.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/pin_hash.h"
#include "paired_lan_host.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/product_repository.h"
#include "repositories/sales_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace korvel;

namespace {

const QString registerApp = QStringLiteral("korvel_pos_register");
const QString registerDevice = QStringLiteral("KV-BENCH-CAJA-000001");
const QString cashier = QStringLiteral("u-bench-caja");
const QString pin = QStringLiteral("1111");
constexpr int LinesPerSale = 3;
const QString stockApp = QStringLiteral("korvel_inventory");
const QString stockDevice = QStringLiteral("KV-BENCH-STOCK-000001");
const QString holvanoApp = QStringLiteral("korvel_holvano");
const QString holvanoDevice = QStringLiteral("KV-BENCH-TABLET-00001");
const QString hostDevice = QStringLiteral("KV-BENCH");
const QString hostCashier = QStringLiteral("u-bench-mostrador");

/** What the host reads again and again while a sale is timed (see the file's comment). */
enum class HeavyRead
{
    None,
    Catalogue,
    Snapshot,
    Reports,
    Movements,
    History,
};

/** The host on a copy of the shop, one paired remote register signed in with an open shift. */
class Host : public bench::PairedLanHost
{
public:
    explicit Host(const LanHttpLimits& limits = {})
        : PairedLanHost(bench::generatedShopDatabase(), limits)
        , deviceKey(pairAndListen())
        , client(PairedLanHost::client())
        , stockKey(pair(stockApp, stockDevice, QStringLiteral("inventory")))
        , holvanoKey(pair(holvanoApp, holvanoDevice, QStringLiteral("holvano")))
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
        // As the application does at start: the product search's first use would build its index.
        onDb([](Repositories& r) { r.products().warmUpSearch(); });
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

    /** The next cart, as the host's own till sells it: from the host's open shift, by card. */
    CheckoutRequest tillCart()
    {
        CheckoutRequest request;
        request.paymentType = QStringLiteral("card");
        request.registerId = tillShift;
        request.deviceId = hostDevice;
        request.userId = hostCashier;
        for (int line = 0; line < LinesPerSale; ++line)
            request.lines.push_back({.product = products[size_t(next++) % products.size()], .quantity = 1});
        return request;
    }

    /** Sells the next cart at the host's own till; false when it was refused. */
    bool sellHere()
    {
        const CheckoutRequest request = tillCart();
        QFuture<Sale> sale
            = runner
                  .runAs({hostCashier, hostDevice}, [request](Repositories& r) { return r.sales().checkout(request); })
                  .future();
        try {
            sale.waitForFinished();
        } catch (const std::exception&) {
            return false;
        }
        return !sale.isCanceled();
    }

    /** Opens the host's own shift, of a cashier of its own, and reads the goods the till sells. */
    void openTill()
    {
        tillShift = onDb([](Repositories& r) {
            r.database().connection().insert(UsersTable(),
                                             UsersCompanion::insert(hostCashier, QStringLiteral("Mostrador"),
                                                                    PinHash::legacyHash(pin), QStringLiteral("owner")));
            return r.cashRegisters().open(hostDevice, 0, hostCashier).id;
        });
        products = onDb([ids = goods](Repositories& r) {
            std::vector<Product> rows;
            for (const QString& id : ids)
                rows.push_back(*r.database().connection().selectOne<ProductsTable>(
                    QStringLiteral("SELECT * FROM products WHERE id = ?"), {id}));
            return rows;
        });
    }

    const QString deviceKey;
    test::LanTestClient client;
    const QString stockKey;
    const QString holvanoKey;
    QString token;
    std::vector<QString> goods;
    std::vector<Product> products;
    QString tillShift;
    int next = 0;

private:
    /** Pairs the register and starts the host for it, the stock app and Holvane; answers its key. */
    QString pairAndListen()
    {
        const QString key = pair(registerApp, registerDevice, QStringLiteral("vantrel"));
        service.start(false, true, true, true);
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

/** The reads of the "Reportes" tab over the last year, asked as the tab asks them: bulk reads on the read pool. */
std::vector<QFuture<bool>> readTheYear(RepositoryRunner& db)
{
    const QDateTime to = QDate::currentDate().addDays(1).startOfDay();
    const QDateTime from = to.addDays(-366);
    std::vector<QFuture<bool>> reads;
    reads.push_back(
        db.readBulk([=](Repositories& r) { return r.reports().profitSummary(from, to).revenueCents != 0; }).future());
    reads.push_back(
        db.readBulk([=](Repositories& r) { return !r.reports().salesByCashier(from, to).empty(); }).future());
    reads.push_back(
        db.readBulk([=](Repositories& r) { return !r.reports().topSellingProducts(from, to, 10).empty(); }).future());
    reads.push_back(db.readBulk([](Repositories& r) { return !r.reports().lowStockProducts().empty(); }).future());
    return reads;
}

/**
 * What the stock app and the tablet here read in one reply. A whole catalogue or snapshot of a year's shop
 * (50,000 products, some 12 MB) holds about 350,000 members: more than a host accepts in a peer's request,
 * the client's limit otherwise.
 */
constexpr KorvelJsonLimits wholeShopReply {1'000'000, 500'000};

/**
 * Sends @p call and opens its reply, waiting as long as a whole catalogue of a year's shop may take (or a
 * request behind many others of a flood).
 */
test::LanCallResult longCall(test::LanTestClient& client, const test::LanCall& call)
{
    const test::LanSealedCall sealed = client.seal(call);
    return client.open(client.exchange(client.httpRequest(call, sealed), 300000), call.secret, sealed.timestamp,
                       wholeShopReply);
}

/** Why @p reply is no answer: the host's refusal, or why it could not be read; empty for an answer. */
QString replyFailure(const test::LanCallResult& reply)
{
    if (reply.ok())
        return {};
    if (!reply.error().isEmpty())
        return reply.error();
    if (!reply.openFailure.isEmpty())
        return QStringLiteral("unreadable reply (%1 bytes): %2").arg(reply.http.body.size()).arg(reply.openFailure);
    return QStringLiteral("HTTP %1, %2 bytes%3")
        .arg(reply.http.status)
        .arg(reply.http.body.size())
        .arg(reply.http.incomplete ? QStringLiteral(", incomplete") : QString());
}

/**
 * Runs one heavy read of @p kind from the calling thread, as its peer or screen asks it, and waits for its
 * answer; why it failed, empty when it did not. @p stockToken is the stock app's session.
 */
QString readOnce(Host& host, test::LanTestClient& client, HeavyRead kind, const QString& stockToken)
{
    switch (kind) {
    case HeavyRead::None:
        return {};
    case HeavyRead::Catalogue: {
        test::LanCall call {stockApp, stockDevice, host.stockKey, QStringLiteral("downloadCatalog"),
                            QStringLiteral("inventory")};
        call.payload = {{QStringLiteral("token"), stockToken}, {QStringLiteral("deviceId"), stockDevice}};
        return replyFailure(longCall(client, call));
    }
    case HeavyRead::Snapshot: {
        test::LanCall call {holvanoApp, holvanoDevice, host.holvanoKey, QStringLiteral("downloadHolvanoSnapshot"),
                            QStringLiteral("holvano")};
        call.payload = {{QStringLiteral("deviceId"), holvanoDevice},
                        {QStringLiteral("userId"), cashier},
                        {QStringLiteral("pin"), pin}};
        return replyFailure(longCall(client, call));
    }
    case HeavyRead::Reports:
        for (QFuture<bool>& read : readTheYear(host.runner))
            read.waitForFinished(); // rethrows what the read threw
        return {};
    case HeavyRead::Movements:
        host.runner.read([](Repositories& r) { return r.auditLog().movements(MovementQuery {}).size(); })
            .future()
            .waitForFinished();
        return {};
    case HeavyRead::History:
        host.runner.read([](Repositories& r) { return r.sales().search(SalesSearch {}).size(); })
            .future()
            .waitForFinished();
        return {};
    }
    return QStringLiteral("unknown read");
}

/** readOnce(), with what a read threw as its failure. */
QString readOnceCaught(Host& host, test::LanTestClient& client, HeavyRead kind, const QString& stockToken)
{
    try {
        return readOnce(host, client, kind, stockToken);
    } catch (const KorvelError& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
}

/** Signs a paired stock-app phone in as the cashier; answers its session token, empty when refused. */
QString stockLogin(test::LanTestClient& client, const QString& device, const QString& key)
{
    test::LanCall call {stockApp, device, key, QStringLiteral("login"), QStringLiteral("inventory")};
    call.payload = {
        {QStringLiteral("deviceId"), device}, {QStringLiteral("userId"), cashier}, {QStringLiteral("pin"), pin}};
    return client.call(call).data().value(u"token").text();
}

/** Signs the stock app in as the cashier; answers its session token. */
QString stockSession(Host& host)
{
    test::LanTestClient client = host.PairedLanHost::client();
    const QString token = stockLogin(client, stockDevice, host.stockKey);
    if (token.isEmpty())
        qFatal("La app de inventario no pudo entrar");
    return token;
}

/** The value at fraction @p at (0..1) of @p sorted. */
double quantile(const std::vector<double>& sorted, double at)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(at * double(sorted.size())))];
}

int sellingSeconds()
{
    const int asked = qEnvironmentVariableIntValue("KORVEL_BENCH_SECONDS");
    return bench::smokeSized(asked > 0 ? asked : 60, 1);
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

namespace {

void BM_SellWhileReading(benchmark::State& state)
{
    if (bench::generatedShopDatabase().isEmpty()) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop");
        return;
    }
    const bool atTheHost = state.range(0) == 1;
    const auto kind = HeavyRead(state.range(1));
    Host host;
    host.openTill();
    const QString stockToken = stockSession(host);
    for (auto _ : state) {
        std::atomic<bool> selling = true;
        QString readFailure; // the reader's first, seen once it has joined
        std::vector<double> readSeconds;
        std::thread reader([&] {
            test::LanTestClient client = host.PairedLanHost::client();
            QElapsedTimer read;
            while (kind != HeavyRead::None && selling) {
                read.start();
                const QString failure = readOnceCaught(host, client, kind, stockToken);
                if (readFailure.isEmpty())
                    readFailure = failure;
                readSeconds.push_back(double(read.nsecsElapsed()) / 1e9);
            }
        });
        std::vector<double> saleMs;
        const QString log = host.folder.filePath(QStringLiteral("korvel_pos.sqlite-wal"));
        qint64 largestLog = 0;
        bool refused = false;
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < qint64(sellingSeconds()) * 1000 && !refused) {
            QElapsedTimer sale;
            sale.start();
            refused = !(atTheHost ? host.sellHere() : host.sell());
            saleMs.push_back(double(sale.nsecsElapsed()) / 1e6);
            largestLog = std::max(largestLog, QFileInfo(log).size());
        }
        selling = false;
        reader.join();
        if (refused || !readFailure.isEmpty()) {
            const std::string why = refused ? "a sale was refused" : "a read failed: " + readFailure.toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        std::sort(saleMs.begin(), saleMs.end());
        state.counters["sales"] = double(saleMs.size());
        state.counters["median_ms"] = quantile(saleMs, 0.5);
        state.counters["p99_ms"] = quantile(saleMs, 0.99);
        state.counters["max_ms"] = saleMs.empty() ? 0 : saleMs.back();
        state.counters["log_mb"] = double(largestLog) / 1e6;
        state.counters["reads"] = double(readSeconds.size());
        double total = 0;
        for (const double seconds : readSeconds)
            total += seconds;
        state.counters["read_s"] = readSeconds.empty() ? 0 : total / double(readSeconds.size());
    }
}

void BM_ReadAlone(benchmark::State& state)
{
    if (bench::generatedShopDatabase().isEmpty()) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop");
        return;
    }
    Host host;
    const QString stockToken = stockSession(host);
    test::LanTestClient client = host.PairedLanHost::client();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer read;
        read.start();
        const QString failure = readOnceCaught(host, client, HeavyRead(state.range(0)), stockToken);
        if (!failure.isEmpty()) {
            const std::string why = "the read failed: " + failure.toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        total += double(read.nsecsElapsed()) / 1e9;
    }
    state.counters["read_s"] = total / double(state.iterations());
}

/** What other devices keep asking while the register sells (see BM_SellWhileBusy). */
enum class Crowd
{
    None,
    WrongPinLogins,
    CatalogueDownloads,
};

/** Pairs @p count more stock-app phones; answers their device ids and keys. */
std::vector<std::pair<QString, QString>> pairPhones(Host& host, int count)
{
    std::vector<std::pair<QString, QString>> phones;
    for (int i = 0; i < count; ++i) {
        const QString device = QStringLiteral("KV-BENCH-PHONE-%1").arg(i, 6, 10, QLatin1Char('0'));
        phones.emplace_back(device, host.pair(stockApp, device, QStringLiteral("inventory")));
    }
    return phones;
}

/**
 * One login of @p phone as the user @p userId, who does not exist: a guess checked like a wrong PIN, with
 * its key derivation, and never blocked as a known user's tries would be. False when it was not refused.
 */
bool wrongPinLogin(test::LanTestClient& client, const std::pair<QString, QString>& phone, const QString& userId)
{
    test::LanCall call {stockApp, phone.first, phone.second, QStringLiteral("login"), QStringLiteral("inventory")};
    call.payload = {{QStringLiteral("deviceId"), phone.first},
                    {QStringLiteral("userId"), userId},
                    {QStringLiteral("pin"), QStringLiteral("9999")}};
    const test::LanCallResult reply = longCall(client, call);
    return reply.http.status == 200 && !reply.ok();
}

/** Four threads that any request may take, as the host had before slow kinds got a share. */
LanHttpLimits unsharedThreads()
{
    LanHttpLimits limits;
    limits.handlerThreads = 4;
    limits.keyDerivations = 4;
    limits.bigAnswers = 4;
    limits.threadsPerDevice = 0;
    return limits;
}

void BM_SellWhileBusy(benchmark::State& state)
{
    if (bench::generatedShopDatabase().isEmpty()) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop");
        return;
    }
    const bool shares = state.range(0) == 1;
    const auto crowd = Crowd(state.range(1));
    Host host(shares ? LanHttpLimits {} : unsharedThreads());
    const QString stockToken = stockSession(host);
    const std::vector<std::pair<QString, QString>> phones = pairPhones(host, crowd == Crowd::WrongPinLogins ? 4 : 0);
    const int loops = crowd == Crowd::WrongPinLogins ? 4 : crowd == Crowd::CatalogueDownloads ? 3 : 0;
    for (auto _ : state) {
        std::atomic<bool> selling = true;
        std::atomic<int> answered = 0;
        std::atomic<bool> failed = false;
        std::vector<std::thread> crowding;
        for (int loop = 0; loop < loops; ++loop) {
            crowding.emplace_back([&, loop] {
                test::LanTestClient client = host.PairedLanHost::client();
                while (selling && !failed) {
                    const bool ok = crowd == Crowd::WrongPinLogins
                        ? wrongPinLogin(client, phones[size_t(loop)],
                                        QStringLiteral("u-intruso-%1-%2").arg(loop).arg(answered.load()))
                        : readOnceCaught(host, client, HeavyRead::Catalogue, stockToken).isEmpty();
                    failed = failed || !ok;
                    ++answered;
                }
            });
        }
        std::vector<double> saleMs;
        bool refused = false;
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < qint64(sellingSeconds()) * 1000 && !refused) {
            QElapsedTimer sale;
            sale.start();
            refused = !host.sell();
            saleMs.push_back(double(sale.nsecsElapsed()) / 1e6);
        }
        selling = false;
        for (std::thread& thread : crowding)
            thread.join();
        if (refused || failed) {
            state.SkipWithError(refused ? "a sale was refused" : "a request of the crowd failed");
            return;
        }
        std::sort(saleMs.begin(), saleMs.end());
        state.counters["sales"] = double(saleMs.size());
        state.counters["median_ms"] = quantile(saleMs, 0.5);
        state.counters["p99_ms"] = quantile(saleMs, 0.99);
        state.counters["max_ms"] = saleMs.empty() ? 0 : saleMs.back();
        state.counters["crowd_requests"] = double(answered);
    }
}

/** What each flooding device keeps asking (see BM_SellWhileFlooded). */
enum class Flood
{
    None,
    Lookups,
    Searches,
    Sales,
    Logins,
    Downloads,
    Uploads,
};

/** A device that floods the host: its application, id, key and session. */
struct FloodingDevice
{
    QString app;
    QString id;
    QString key;
    QString token;
};

/**
 * Pairs @p count devices for @p flood: stock-app phones signed in, or registers signed in, each by a cashier
 * of its own, with an open shift.
 */
std::vector<FloodingDevice> floodingDevices(Host& host, Flood flood, int count)
{
    std::vector<FloodingDevice> devices;
    test::LanTestClient client = host.PairedLanHost::client();
    const bool registers = flood == Flood::Searches || flood == Flood::Sales;
    for (int i = 0; i < count; ++i) {
        FloodingDevice device;
        device.app = registers ? registerApp : stockApp;
        device.id = QStringLiteral("KV-BENCH-FLOOD-%1").arg(i, 6, 10, QLatin1Char('0'));
        device.key = host.pair(device.app, device.id, registers ? QStringLiteral("vantrel") : QStringLiteral("inventory"));
        if (!registers) {
            device.token = flood == Flood::Logins ? QString() : stockLogin(client, device.id, device.key);
        } else {
            const QString user = QStringLiteral("u-bench-flood-%1").arg(i);
            host.onDb([user](Repositories& r) {
                r.database().connection().insert(UsersTable(),
                                                 UsersCompanion::insert(user, user, PinHash::legacyHash(pin),
                                                                        QStringLiteral("owner")));
            });
            test::LanCall login {registerApp, device.id, device.key, QStringLiteral("login"), QStringLiteral("register")};
            login.payload = {{QStringLiteral("userId"), user}, {QStringLiteral("pin"), pin}};
            device.token = client.call(login).data().value(u"token").text();
            test::LanCall open {registerApp, device.id, device.key, QStringLiteral("openRegister"),
                                QStringLiteral("register")};
            open.payload = {{QStringLiteral("token"), device.token}, {QStringLiteral("initialAmountCents"), 0}};
            if (!client.call(open).ok())
                qFatal("Una caja de la prueba no pudo abrir turno");
        }
        if (flood != Flood::Logins && device.token.isEmpty())
            qFatal("Un dispositivo de la prueba no pudo entrar");
        devices.push_back(device);
    }
    return devices;
}

/** The goods' codes and a word of their names, for lookups and searches. */
struct GoodsWords
{
    std::vector<QString> codes;
    std::vector<QString> words;
};

GoodsWords goodsWords(Host& host)
{
    return host.onDb([ids = host.goods](Repositories& r) {
        GoodsWords found;
        for (const QString& id : ids) {
            const std::optional<Product> product = r.products().getById(id);
            found.codes.push_back(product->internalCode);
            found.words.push_back(product->name.section(QLatin1Char(' '), 0, 0));
        }
        return found;
    });
}

/** One request of @p flood from @p device, the @p turn -th it sends; false when it was not answered as asked. */
bool floodOnce(Host& host, test::LanTestClient& client, Flood flood, const FloodingDevice& device, int turn,
               const GoodsWords& words)
{
    const bool registers = device.app == registerApp;
    test::LanCall call {device.app, device.id, device.key, {},
                        registers ? QStringLiteral("register") : QStringLiteral("inventory")};
    call.payload = {{QStringLiteral("token"), device.token}, {QStringLiteral("deviceId"), device.id}};
    const auto goods = [&](int line) { return host.goods[size_t(turn * 7 + line) % host.goods.size()]; };
    switch (flood) {
    case Flood::None:
        return true;
    case Flood::Lookups:
        call.action = QStringLiteral("findProduct");
        call.payload.insert(QStringLiteral("code"), words.codes[size_t(turn) % words.codes.size()]);
        break;
    case Flood::Searches:
        call.action = QStringLiteral("searchProducts");
        call.payload.insert(QStringLiteral("query"), words.words[size_t(turn) % words.words.size()]);
        break;
    case Flood::Sales: {
        call.action = QStringLiteral("checkout");
        KorvelJsonArray lines;
        for (int line = 0; line < LinesPerSale; ++line)
            lines.push_back(KorvelJsonObject {{QStringLiteral("productId"), goods(line)}, {QStringLiteral("quantity"), 1}});
        call.payload.insert(QStringLiteral("lines"), lines);
        call.payload.insert(QStringLiteral("paymentType"), QStringLiteral("card"));
        break;
    }
    case Flood::Logins:
        return wrongPinLogin(client, {device.id, device.key},
                             QStringLiteral("u-intruso-%1-%2").arg(device.id).arg(turn));
    case Flood::Downloads:
        call.action = QStringLiteral("downloadCatalog");
        return replyFailure(longCall(client, call)).isEmpty();
    case Flood::Uploads: {
        call.action = QStringLiteral("receiveGoods");
        KorvelJsonArray entries;
        for (int line = 0; line < 20; ++line)
            entries.push_back(KorvelJsonObject {{QStringLiteral("productId"), goods(line)}, {QStringLiteral("quantity"), 1}});
        call.payload.insert(QStringLiteral("entries"), entries);
        call.payload.insert(QStringLiteral("batchId"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        break;
    }
    }
    // Fifty in flight from each of five devices wait long for their turn: as long as a download may.
    return longCall(client, call).ok();
}

/** The host's limits with or without the share per device, room kept for every connection the case opens. */
LanHttpLimits floodLimits(bool shareByDevice)
{
    LanHttpLimits limits;
    limits.maxConnectionsPerPeer = limits.maxConnections;
    if (!shareByDevice)
        limits.threadsPerDevice = 0;
    return limits;
}

void BM_SellWhileFlooded(benchmark::State& state)
{
    if (bench::generatedShopDatabase().isEmpty()) {
        state.SkipWithError("KORVEL_SHOP must name a generated shop");
        return;
    }
    const auto flood = Flood(state.range(0));
    const int deviceCount = int(state.range(1));
    const int inFlight = int(state.range(2));
    const bool timesLogins = state.range(3) == 1;
    Host host(floodLimits(state.range(4) == 1));
    const std::vector<FloodingDevice> devices = floodingDevices(host, flood, flood == Flood::None ? 0 : deviceCount);
    const GoodsWords words = goodsWords(host);
    const QString cleanPhone = QStringLiteral("KV-BENCH-CLEAN-000001");
    const QString cleanKey = timesLogins ? host.pair(stockApp, cleanPhone, QStringLiteral("inventory")) : QString();
    for (auto _ : state) {
        std::atomic<bool> measuring = true;
        std::atomic<int> answered = 0;
        std::atomic<bool> failed = false;
        std::vector<std::thread> flooding;
        for (const FloodingDevice& device : devices) {
            for (int loop = 0; loop < inFlight; ++loop) {
                flooding.emplace_back([&, loop] {
                    test::LanTestClient client = host.PairedLanHost::client();
                    for (int turn = loop * 100'000; measuring && !failed; ++turn) {
                        const bool ok = floodOnce(host, client, flood, device, turn, words);
                        // Once the measure ends the host stops under the requests still in flight.
                        if (measuring) {
                            failed = failed || !ok;
                            ++answered;
                        }
                    }
                });
            }
        }
        test::LanTestClient client = host.PairedLanHost::client();
        std::vector<double> timedMs;
        bool refused = false;
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < qint64(sellingSeconds()) * 1000 && !refused && !failed) {
            QElapsedTimer timed;
            timed.start();
            refused = timesLogins ? stockLogin(client, cleanPhone, cleanKey).isEmpty() : !host.sell();
            timedMs.push_back(double(timed.nsecsElapsed()) / 1e6);
        }
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        const int floodAnswered = answered;
        measuring = false;
        host.service.stop();
        for (std::thread& thread : flooding)
            thread.join();
        // Without the share, a sale that waits past the client's limit behind the flood is the measure of the
        // old scheduling, not a fault: it ends the case and is counted. With the share it is a fault.
        const bool shareByDevice = state.range(4) == 1;
        if (failed || (refused && shareByDevice)) {
            state.SkipWithError(refused ? "a timed request was refused" : "a request of the flood failed");
            return;
        }
        state.counters["timed_out"] = refused ? 1 : 0;
        std::sort(timedMs.begin(), timedMs.end());
        state.counters["sales"] = double(timedMs.size());
        state.counters["per_s"] = double(timedMs.size()) / seconds;
        state.counters["median_ms"] = quantile(timedMs, 0.5);
        state.counters["p99_ms"] = quantile(timedMs, 0.99);
        state.counters["max_ms"] = timedMs.empty() ? 0 : timedMs.back();
        state.counters["flood_requests"] = double(floodAnswered);
    }
}

/** Each flood of each kind, with and without the share per device one after the other. */
void floodCases(benchmark::internal::Benchmark* benchmark)
{
    for (const int share : {0, 1})
        benchmark->Args({int(Flood::None), 0, 0, 0, share});
    for (int flood = int(Flood::Lookups); flood <= int(Flood::Uploads); ++flood) {
        for (const auto& [devices, inFlight] : {std::pair {1, 5}, std::pair {1, 50}, std::pair {5, 50}}) {
            for (const int share : {0, 1})
                benchmark->Args({flood, devices, inFlight, 0, share});
        }
    }
    for (const int share : {0, 1}) {
        benchmark->Args({int(Flood::None), 0, 0, 1, share});
        benchmark->Args({int(Flood::Logins), 1, 50, 1, share});
    }
}

} // namespace

BENCHMARK(BM_SellWhileReading)
    ->ArgNames({"seller", "read"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_ReadAlone)
    ->ArgName("read")
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSized(3, 1))
    ->UseRealTime();

BENCHMARK(BM_SellWhileBusy)
    ->ArgNames({"shares", "crowd"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_SellWhileFlooded)
    ->ArgNames({"flood", "devices", "in_flight", "login", "share"})
    ->Apply(floodCases)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    return korvel::bench::runBenchmarks(argc, argv);
}
