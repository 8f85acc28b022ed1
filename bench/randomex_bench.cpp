// 4096 draws per iteration from the battle system's random source and from std::mt19937, raw
// integers and doubles in [0, 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "OrvaneClient/Components/RandomEx.h"
#include "bench/BenchSupport.h"

namespace {

// Times 4096 draws a pass from two generators, once as integers and once as doubles, and prints a
// ratio for each pair. Each generator is seeded once before its loop and runs on from pass to
// pass, so seeding stays out of the timing. The draws go into a sum given to DoNotOptimize, which
// keeps the compiler from dropping them.
constexpr int kDraws = 4096;

void BM_RandomExNextInt(benchmark::State& state) {
    BattleSystem::RandomEx r(12345);
    for (auto _ : state) {
        uint32_t sum = 0;
        // Summing as uint32_t lets the total wrap past 4294967295 to 0, where overflow of a signed
        // int would be undefined.
        for (int i = 0; i < kDraws; ++i) sum += static_cast<uint32_t>(r.NextInt());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RandomExNextInt);

void BM_Mt19937Int(benchmark::State& state) {
    std::mt19937 r(12345);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i) sum += r();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_Mt19937Int);

void BM_RandomExNextDouble(benchmark::State& state) {
    BattleSystem::RandomEx r(12345);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kDraws; ++i) sum += r.NextDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RandomExNextDouble);

void BM_Mt19937Double(benchmark::State& state) {
    std::mt19937 r(12345);
    // A double takes 53 random bits and one mt19937 draw gives 32, so the standard's method makes
    // two draws a value: 8192 for a pass of 4096.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kDraws; ++i) sum += unit(r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_Mt19937Double);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The aim: as fast as the standard generator (a ratio of 1.0 or more).
    reporter.PrintRatio("mt19937 / RandomEx NextInt, 4096", "BM_RandomExNextInt", "BM_Mt19937Int", "mt19937",
                        "RandomEx");
    reporter.PrintRatio("mt19937 / RandomEx NextDouble, 4096", "BM_RandomExNextDouble", "BM_Mt19937Double",
                        "mt19937", "RandomEx");
    benchmark::Shutdown();
    return 0;
}
