// Setting 64 float properties of one material by id against writing the same floats into a plain
// vector. The aim: at least 0.5 of the vector's rate.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Platform/Graphics/Material.h"

namespace {

// Times 64 float writes by id into one material against 64 writes through an index vector, both
// counted as items so that the rates compare per write. The name-to-id lookups and the first write
// of each property run before the timed loop. main runs both and prints their ratio.
constexpr int kProperties = 64;

void BM_MaterialSetFloatById(benchmark::State& state) {
    Platform::Material m;
    std::vector<int> ids;
    for (int i = 0; i < kProperties; ++i) ids.push_back(Platform::Shader::PropertyToID("_BenchFloat" + std::to_string(i)));
    for (int id : ids) m.SetFloat(id, 0.f);  // the block is laid out once
    float v = 0.f;
    for (auto _ : state) {
        for (int i = 0; i < kProperties; ++i) m.SetFloat(ids[static_cast<size_t>(i)], v + static_cast<float>(i));
        // Moves the values on between passes: the write at i = 3 stores 3 in the first pass and 4
        // in the second.
        v += 1.f;
        benchmark::DoNotOptimize(&m);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kProperties);
}
BENCHMARK(BM_MaterialSetFloatById);

void BM_PlainVectorWrite(benchmark::State& state) {
    std::vector<float> values(kProperties);
    std::vector<int> index;
    for (int i = 0; i < kProperties; ++i) index.push_back(i);
    float v = 0.f;
    for (auto _ : state) {
        // The slot comes from index rather than from i, so this side also pays a load to find its
        // target, as the other does with ids[i].
        for (int i = 0; i < kProperties; ++i) values[static_cast<size_t>(index[static_cast<size_t>(i)])] = v + static_cast<float>(i);
        v += 1.f;
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kProperties);
}
BENCHMARK(BM_PlainVectorWrite);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("material SetFloat by id (aim >= 0.5)", "BM_MaterialSetFloatById", "BM_PlainVectorWrite", "vector");
    benchmark::Shutdown();
    return 0;
}
