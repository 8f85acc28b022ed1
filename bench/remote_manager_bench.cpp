// The package manager's cache files: "downloaded_flags.bytes" at 1,000 and 10,000 ids written
// whole (beside, flushed, renamed) against a plain truncate-and-write with and without its own
// flush, and a version change over 10,000 cached files of which half are kept.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Package/CacheFiles.h"
#include "Remotepackage/Package/PackageManager.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

namespace {

fs::path Dir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_remote_manager_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::vector<int32_t> Ids(int64_t n) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < n; ++i) ids.push_back(i * 2);
    return ids;
}

void BM_Flags_WriteAtomic(benchmark::State& state) {
    auto ids = Ids(state.range(0));
    for (auto _ : state) CacheFiles::SaveFlags(Dir() / "flags_atomic.bytes", ids);
}
BENCHMARK(BM_Flags_WriteAtomic)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flags_PlainWrite(benchmark::State& state) {
    auto ids = Ids(state.range(0));
    for (auto _ : state) Platform::Files::WriteAllBytes(Dir() / "flags_plain.bytes", CacheFiles::EncodeFlags(ids));
}
BENCHMARK(BM_Flags_PlainWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain write with the flush the atomic write does, to show what the flush costs alone.
void BM_Flags_PlainWriteFlushed(benchmark::State& state) {
    auto ids = Ids(state.range(0));
    for (auto _ : state) {
        auto bytes = CacheFiles::EncodeFlags(ids);
        auto file = Platform::Files::OpenBeneath(Dir(), "flags_flushed.bytes", Platform::OpenMode::Truncate);
        file.Write(bytes.data(), bytes.size());
        file.Sync();
        file.Close();
    }
}
BENCHMARK(BM_Flags_PlainWriteFlushed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::shared_ptr<RemoteResConfig> Catalogue(int first, int count) {
    RemoteResConfig c;
    for (int i = first; i < first + count; ++i) {
        auto p = std::make_shared<SingleABPackageInfo>();
        p->Path = "d" + std::to_string(i % 100) + "/p" + std::to_string(i) + ".ab";
        p->Crc = static_cast<uint32_t>(i);
        c.AddRemotePackage(p);
    }
    return RemoteResConfig::From(c.ToBytes());
}

// 10,000 cached packages flagged; the new catalogue keeps 5,000 of them and adds 5,000.
void BM_VersionChange10000HalfKept(benchmark::State& state) {
    Platform::Log::SetEnabled(false);
    const fs::path cache = Dir() / "cache";
    auto oldConfig = Catalogue(0, 10000), newConfig = Catalogue(5000, 10000);
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 10000; ++i) all.push_back(i);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(cache);
        for (const auto& p : *oldConfig->PackageList()) {
            fs::create_directories((cache / p->Path).parent_path());
            Platform::Files::WriteAllText(cache / p->Path, "x");
        }
        auto bytes = oldConfig->ToBytes();
        Platform::Files::WriteAllBytes(cache / "ABConfig.bytes", bytes);
        CacheFiles::SaveFlags(cache / CacheFiles::kFlagsName, all);
        Platform::Files::WriteAllText(cache / "version.txt", "old");
        auto object = Platform::SceneObject::Create("RemoteBundleManager");
        auto m = object->AddComponent<PackageManager>(cache.string(), "http://127.0.0.1:9").lock();
        m->Version = "new" + std::to_string(round++);
        state.ResumeTiming();
        m->InitFromConfig(newConfig);
        state.PauseTiming();
        if (m->DownloadedIds().size() != 5000) state.SkipWithError("kept flags");
        Platform::DestroyNow(object);
        state.ResumeTiming();
    }
    Platform::Log::SetEnabled(true);
}
BENCHMARK(BM_VersionChange10000HalfKept)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Platform::Player::Reset();
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* n : {"1000", "10000"}) {
        std::string label = std::string("flags ") + n + " ids: plain write vs whole write";
        reporter.PrintRatio(label.c_str(), std::string("BM_Flags_WriteAtomic/") + n + "/real_time",
                            std::string("BM_Flags_PlainWrite/") + n + "/real_time", "plain", "whole", 50);
        label = std::string("flags ") + n + " ids: flushed plain write vs whole write";
        reporter.PrintRatio(label.c_str(), std::string("BM_Flags_WriteAtomic/") + n + "/real_time",
                            std::string("BM_Flags_PlainWriteFlushed/") + n + "/real_time", "flushed", "whole", 50);
    }
    if (reporter.Has("BM_Flags_WriteAtomic/10000/real_time"))
        std::printf("flags file of 10,000 ids written whole: %.2f ms (aim well under one 16 ms frame)\n",
                    reporter.ns.at("BM_Flags_WriteAtomic/10000/real_time") / 1e6);
    benchmark::Shutdown();
    fs::remove_all(Dir());
    return 0;
}
