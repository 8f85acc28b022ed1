// Parsing one JSON object of 1,000, 10,000 and 100,000 keys with the engine layer's Json, and a
// lookup of every key after the parse. Printed: the time per key at each size and the ratio of
// the largest to the smallest (flat is 1; the target is at most 2), beside the library's own
// ordered json (its object scans every key on insert) at the two smaller sizes.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Platform/Reflect/Json.h"

namespace {

std::string ObjectText(int keys) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

template <class J>
void Parse(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const std::string text = ObjectText(keys);
    for (auto _ : state) {
        J j = J::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.counters["ns_per_key"] = benchmark::Counter(static_cast<double>(keys),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_Json_Lookup(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const Platform::Json j = Platform::Json::parse(ObjectText(keys));
    for (auto _ : state)
        for (int i = 0; i < keys; i += 97) benchmark::DoNotOptimize(j.find("key" + std::to_string(i)));
}

void BM_Json_Parse(benchmark::State& state) { Parse<Platform::Json>(state); }
void BM_LibraryOrdered_Parse(benchmark::State& state) { Parse<nlohmann::ordered_json>(state); }

BENCHMARK(BM_Json_Parse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryOrdered_Parse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json_Lookup)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    double smallest = 0, largest = 0;
    for (int keys : {1000, 10000, 100000}) {
        std::string name = "BM_Json_Parse/" + std::to_string(keys);
        if (!reporter.Has(name)) continue;
        double perKey = reporter.ns.at(name) / keys;
        std::printf("json parse %6d keys: %.1f ns per key\n", keys, perKey);
        if (keys == 1000) smallest = perKey;
        if (keys == 100000) largest = perKey;
    }
    if (smallest > 0 && largest > 0)
        std::printf("ratio %-40s %.3g  (target at most 2)\n", "per-key time, 100,000 keys / 1,000 keys", largest / smallest);
    reporter.PrintRatio("10,000 keys vs the library's ordered json", "BM_Json_Parse/10000", "BM_LibraryOrdered_Parse/10000",
                        "library", "ours", 40);
    benchmark::Shutdown();
    return 0;
}
