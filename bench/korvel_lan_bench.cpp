// The LAN host end to end over loopback: the real HTTP listener and worker pool, the request checks,
// the device-key lookup through the database worker, and the tests' client signing and encrypting as
// a paired stock-app device with its own key.
#include "benchmark_main.h"
#include "database/korvel_database.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_settings.h"
#include "repositories/repository_runner.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace korvel;

namespace {

const QString deviceId = QStringLiteral("bench-phone-000000000001");

/** A running host with one paired stock-app device. */
class PairedHost
{
public:
    PairedHost()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , repositories(RepositoryContext {.database = database,
                                          .factoryPin = {},
                                          .clock = {},
                                          .acting = {},
                                          .secretKeyFolder = folder.filePath(QStringLiteral("datos"))})
        , runner(worker, repositories)
        , service(
              runner, QStringLiteral("KV-BENCH"),
              [] {
                  return LanSettings {test::lanLabelsForTests(), QStringLiteral("secreto-inventario-bench"),
                                      QStringLiteral("secreto-distribucion-bench"),
                                      QStringLiteral("secreto-cajas-bench")};
              },
              KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0})
    {
        const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
        const KorvelLanLabels labels = test::lanLabelsForTests();
        deviceKey
            = runner
                  .run([=](Repositories& r) {
                      InventoryMobileRepository& devices = r.inventoryMobile();
                      devices.requestIdOnlyDevice(QStringLiteral("korvel_inventory"), deviceId,
                                                  QStringLiteral("inventory"), QStringLiteral("Bench"), publicKey);
                      devices.approve(
                          labels, deviceId, QStringLiteral("Bench"),
                          korvelLanPairingFingerprint(labels, QStringLiteral("korvel_inventory"), deviceId, publicKey));
                      return *devices.deviceKey(deviceId, QStringLiteral("inventory"));
                  })
                  .future()
                  .result();
        service.start(false, true, false, false);
    }

    ~PairedHost()
    {
        service.stop();
        worker.stop([this] { database.close(); });
    }

    test::LanTestClient client() const
    {
        return test::LanTestClient(static_cast<quint16>(service.boundPort()), test::lanLabelsForTests());
    }

    test::LanCall ping() const
    {
        return {QStringLiteral("korvel_inventory"), deviceId, deviceKey, QStringLiteral("ping"),
                QStringLiteral("inventory")};
    }

    QTemporaryDir folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    Repositories repositories;
    RepositoryRunner runner;
    InventoryLanService service;
    QString deviceKey;
};

bool answered(const test::LanCallResult& result)
{
    return result.http.status == 200 && result.signatureValid && result.ok();
}

void BM_LanRoundTrip(benchmark::State& state)
{
    PairedHost host;
    test::LanTestClient client = host.client();
    const test::LanCall ping = host.ping();
    std::vector<double> latenciesMs;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const test::LanCallResult result = client.call(ping);
        latenciesMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!answered(result)) {
            state.SkipWithError("ping was not answered");
            break;
        }
    }
    if (latenciesMs.empty())
        return;
    std::nth_element(latenciesMs.begin(), latenciesMs.begin() + latenciesMs.size() / 2, latenciesMs.end());
    state.counters["median_ms"] = latenciesMs[latenciesMs.size() / 2];
}
BENCHMARK(BM_LanRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(bench::smokeSized(2.0, 0.001));

void BM_LanThroughput(benchmark::State& state)
{
    PairedHost host;
    constexpr int clients = 4;
    const qint64 durationMs = bench::smokeSized<qint64>(2000, 200);
    for (auto _ : state) {
        std::atomic<qint64> completed {0};
        std::atomic<bool> failed {false};
        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) {
            threads.emplace_back([&] {
                test::LanTestClient client = host.client();
                const test::LanCall ping = host.ping();
                // Bounded by time; every request waits for its answer before the next.
                while (elapsed.elapsed() < durationMs && !failed) {
                    if (answered(client.call(ping)))
                        ++completed;
                    else
                        failed = true;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        if (failed) {
            state.SkipWithError("a ping was not answered");
            break;
        }
        state.counters["req_per_s"] = static_cast<double>(completed) * 1000.0 / static_cast<double>(elapsed.elapsed());
    }
}
BENCHMARK(BM_LanThroughput)->Iterations(bench::smokeSized(1, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    return korvel::bench::runBenchmarks(argc, argv);
}
