// The LAN host end to end over loopback: the real HTTP listener and worker pool, the request checks,
// the device-key lookup through the database worker, and the tests' client signing and encrypting as
// a paired stock-app device with its own key.
#include "benchmark_main.h"
#include "korvel_lan_bridge/lan_signature_ledger.h"
#include "paired_lan_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace korvel;

namespace {

const QString deviceId = QStringLiteral("bench-phone-000000000001");

/** A running host with one paired stock-app device. */
class PairedHost : public bench::PairedLanHost
{
public:
    PairedHost()
        : deviceKey(pair(QStringLiteral("korvel_inventory"), deviceId, QStringLiteral("inventory")))
    {
        service.start(false, true, false, false);
    }

    test::LanCall ping() const
    {
        return {QStringLiteral("korvel_inventory"), deviceId, deviceKey, QStringLiteral("ping"),
                QStringLiteral("inventory")};
    }

    const QString deviceKey;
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

// The replay check every request passes, whatever its device, beside the signatures of the requests that
// came within its window (recent:200000 is one device flooding the host at about 1,700 requests a second for
// the whole two minutes). Each iteration a millisecond passes: the oldest signature expires and a new one
// is recorded, so the ledger keeps holding as many.
void BM_RecordSignatureBesideRecent(benchmark::State& state)
{
    const auto recent = static_cast<qint64>(state.range(0));
    qint64 nowMs = 1'750'000'000'000;
    LanSignatureLedger ledger;
    for (qint64 i = 0; i < recent; ++i)
        ledger.tryRecord(QStringLiteral("recent-%1").arg(i), nowMs + i + 1, nowMs);
    for (auto _ : state) {
        ++nowMs;
        if (!ledger.tryRecord(QStringLiteral("new-%1").arg(nowMs), nowMs + recent, nowMs)) {
            state.SkipWithError("a new signature was refused");
            break;
        }
    }
    state.counters["held"] = static_cast<double>(ledger.size());
}
BENCHMARK(BM_RecordSignatureBesideRecent)
    ->ArgName("recent")
    ->Arg(0)
    ->Arg(bench::smokeSized(20'000, 100))
    ->Arg(bench::smokeSized(200'000, 1'000))
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    korvel::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    return korvel::bench::runBenchmarks(argc, argv);
}
