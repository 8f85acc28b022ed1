// A bundle of 1,000 small text assets: open it and load every asset (index checks, CRC, decode)
// against opening the same bytes with libzip and reading each entry straight. The bundle
// manager: an asset path resolved by the walk over the tree of bundle-name parts against a linear
// search of the manifest's 10,000 bundle names, and its per-frame step over 1,000 asset requests
// in flight against polling the same requests in a plain loop. The resource store: 10,000
// asynchronous loads admitted in one frame and finished across the following frames against the
// same 10,000 loads made synchronously.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrvaneClient/Assets/AbManager.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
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

// 10,000 bundles "g<i / 100>/b<i>.ovb" and asset paths inside them, spread over the list.
struct Names {
    std::shared_ptr<Platform::BundleManifest> manifest;
    std::vector<std::string> paths;
};
const Names& BundleNames() {
    static const Names names = [] {
        Names n;
        std::vector<Platform::BundleManifest::Entry> entries;
        for (int i = 0; i < 10000; ++i) entries.push_back({"g" + std::to_string(i / 100) + "/b" + std::to_string(i) + ".ovb", {}});
        n.manifest = Platform::BundleManifest::Make(std::move(entries));
        for (int i = 0; i < 10000; i += 97) n.paths.push_back("g" + std::to_string(i / 100) + "/b" + std::to_string(i) + "/icon");
        return n;
    }();
    return names;
}

void BM_BundleName_TreeWalk(benchmark::State& state) {
    AssetBundleManager::BundleNameProvider provider;
    provider.Init(BundleNames().manifest);
    std::string bundle, file;
    for (auto _ : state)
        for (const auto& path : BundleNames().paths) {
            provider.GetBundleName(path, bundle, file, false);
            benchmark::DoNotOptimize(bundle.data());
        }
}

// The longest listed bundle whose name (suffix removed) is the path or a folder of it.
void BM_BundleName_LinearSearch(benchmark::State& state) {
    const auto all = BundleNames().manifest->GetAllAssetBundles();
    const std::string suffix = AssetBundleManager::AbManager::BundleNameSuffix();
    std::string bundle;
    for (auto _ : state)
        for (const auto& path : BundleNames().paths) {
            bundle.clear();
            for (const auto& name : all) {
                const size_t n = name.size() - suffix.size();
                if (n > bundle.size() && path.compare(0, n, name, 0, n) == 0 && (path.size() == n || path[n] == '/'))
                    bundle.assign(name, 0, n);
            }
            benchmark::DoNotOptimize(bundle.data());
        }
}

// Requests that stay in flight for the whole run.
std::vector<std::shared_ptr<Platform::AssetRequest>> InFlight() {
    std::vector<std::shared_ptr<Platform::AssetRequest>> requests;
    for (int i = 0; i < 1000; ++i) requests.push_back(std::make_shared<Platform::AssetRequest>(1 << 30, nullptr));
    return requests;
}

void BM_AbManager_FrameStep(benchmark::State& state) {
    auto host = Platform::SceneObject::Create("Assets");
    auto manager = host->AddComponent<AssetBundleManager::AbManager>();
    for (auto& request : InFlight()) {
        auto info = std::make_shared<AssetBundleManager::AssetInfo>(nullptr, "bench", "asset");
        info->ABR = request;
        manager->LoadAssetAsync(info);
    }
    for (auto _ : state) manager->Update();
    Platform::Destroy(host);
}

void BM_PlainLoop_Poll(benchmark::State& state) {
    auto requests = InFlight();
    for (auto _ : state) {
        int done = 0;
        for (const auto& request : requests) done += request->isDone();
        benchmark::DoNotOptimize(done);
    }
}

// 10,000 small text resources in 100 folders of a scratch root, made once (a key is found by
// listing its folder, so one folder of 10,000 would measure the listing instead).
const std::vector<std::string>& ResourceKeys() {
    static const std::vector<std::string> keys = [] {
        const auto root = std::filesystem::temp_directory_path() / ("orvane_bench_resources_" + std::to_string(::getpid()));
        std::vector<std::string> k;
        for (int i = 0; i < 10000; ++i) {
            const std::string folder = "bench" + std::to_string(i / 100);
            std::filesystem::create_directories(root / folder);
            std::ofstream(root / folder / ("r" + std::to_string(i) + ".txt")) << "resource " << i;
            k.push_back(folder + "/r" + std::to_string(i));
        }
        Platform::Resources::SetRoot(root);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("orvane_bench_resources_" + std::to_string(::getpid())),
                                        ec);
        });
        return k;
    }();
    return keys;
}

void BM_Resources_AsyncAcrossFrames(benchmark::State& state) {
    const auto& keys = ResourceKeys();
    std::vector<std::shared_ptr<Platform::AssetRequest>> requests;
    requests.reserve(keys.size());
    for (auto _ : state) {
        Platform::Resources::UnloadAll();
        requests.clear();
        for (const auto& key : keys) requests.push_back(Platform::Resources::LoadAsync(key));
        size_t done = 0;
        while (done < requests.size()) {
            Platform::Player::Step(1.0 / 60);
            done = 0;
            for (const auto& request : requests) done += request->isDone();
        }
        benchmark::DoNotOptimize(requests.back()->asset());
    }
}

void BM_Resources_Sync(benchmark::State& state) {
    const auto& keys = ResourceKeys();
    for (auto _ : state) {
        Platform::Resources::UnloadAll();
        for (const auto& key : keys) benchmark::DoNotOptimize(Platform::Resources::Load(key));
    }
}

BENCHMARK(BM_Bundle_OpenAndLoadAll);
BENCHMARK(BM_Libzip_ReadEntries);
BENCHMARK(BM_BundleName_TreeWalk);
BENCHMARK(BM_BundleName_LinearSearch);
BENCHMARK(BM_AbManager_FrameStep);
BENCHMARK(BM_PlainLoop_Poll);
BENCHMARK(BM_Resources_AsyncAcrossFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resources_Sync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("bundle open + 1,000 assets vs libzip", "BM_Bundle_OpenAndLoadAll", "BM_Libzip_ReadEntries",
                        "libzip");
    reporter.PrintRatio("bundle name: tree walk vs linear search", "BM_BundleName_TreeWalk", "BM_BundleName_LinearSearch",
                        "linear");
    reporter.PrintRatio("frame step, 1,000 requests vs plain loop", "BM_AbManager_FrameStep", "BM_PlainLoop_Poll",
                        "plain loop");
    reporter.PrintRatio("10,000 resource loads: async across frames vs synchronous", "BM_Resources_AsyncAcrossFrames",
                        "BM_Resources_Sync", "synchronous");
    return 0;
}
