// A bundle of 1,000 small text assets: open it and load every asset (index checks, CRC, decode)
// against opening the same bytes with libzip and reading each entry straight.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/IO/Bundle.h"
#include "bench/BenchSupport.h"

namespace {

const std::vector<uint8_t>& BundleBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<Platform::BundleSource> sources;
        for (int i = 0; i < 1000; ++i) {
            std::string text = "row " + std::to_string(i) + std::string(200, 'x');
            sources.push_back({"bench/t" + std::to_string(i) + ".txt", "T" + std::to_string(i), "",
                               std::vector<uint8_t>(text.begin(), text.end()), std::nullopt});
        }
        return Platform::Bundle::Pack("bench", std::move(sources));
    }();
    return bytes;
}

void BM_Bundle_OpenAndLoadAll(benchmark::State& state) {
    for (auto _ : state) {
        auto bundle = Platform::Bundle::LoadFromMemory(BundleBytes());
        auto assets = bundle->LoadAllAssets();
        benchmark::DoNotOptimize(assets.data());
        bundle->Unload(true);
    }
}

void BM_Libzip_ReadEntries(benchmark::State& state) {
    const auto& bytes = BundleBytes();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
        zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 1; i < n; ++i) {
            zip_stat_t st;
            zip_stat_index(archive, i, 0, &st);
            buffer.resize(st.size);
            zip_file_t* f = zip_fopen_index(archive, i, 0);
            zip_fread(f, buffer.data(), st.size);
            zip_fclose(f);
            benchmark::DoNotOptimize(buffer.data());
        }
        zip_close(archive);
    }
}

BENCHMARK(BM_Bundle_OpenAndLoadAll);
BENCHMARK(BM_Libzip_ReadEntries);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("bundle open + 1,000 assets vs libzip", "BM_Bundle_OpenAndLoadAll", "BM_Libzip_ReadEntries",
                        "libzip");
    return 0;
}
