// The cost of one PIN hash and of one check against the current and the older stored form: what a
// login, a PIN change or a new user waits for on the database worker.
#include "benchmark_main.h"
#include "korvel_register_shared/pin_hash.h"

#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

void BM_PinHashHash(benchmark::State& state)
{
    const QString pin = QStringLiteral("482913");
    for (auto _ : state) {
        benchmark::DoNotOptimize(PinHash::hash(pin));
    }
}
BENCHMARK(BM_PinHashHash)->Unit(benchmark::kMillisecond);

void BM_PinHashVerifyCurrent(benchmark::State& state)
{
    const QString pin = QStringLiteral("482913");
    const QString stored = PinHash::hash(pin);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PinHash::verify(pin, stored));
    }
}
BENCHMARK(BM_PinHashVerifyCurrent)->Unit(benchmark::kMillisecond);

void BM_PinHashVerifyOlder(benchmark::State& state)
{
    const QString pin = QStringLiteral("482913");
    const QString stored = PinHash::legacyHash(pin);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PinHash::verify(pin, stored));
    }
}
BENCHMARK(BM_PinHashVerifyOlder)->Unit(benchmark::kMicrosecond);

} // namespace

KORVEL_BENCHMARK_MAIN()
