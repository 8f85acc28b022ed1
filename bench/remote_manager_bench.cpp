// The package manager's cache files: "downloaded_flags.bytes" at 1,000 and 10,000 ids written
// whole (beside, flushed, renamed) against a plain truncate-and-write with and without its own
// flush, a version change over 10,000 cached files of which half are kept, and one load of a
// 64 MiB zip package from a local nginx (download, CRC check, unpack, bundle load) against `curl`
// then `unzip` of the same file. The load reads the container once (CRC and unpack together).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/MemoryStream.h"
#include "apps/devserver/Nginx.h"
#include "Platform/IO/Files.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Package/CacheFiles.h"
#include "Remotepackage/Package/PackageManager.h"
#include "Remotepackage/Packer/PackageUtils.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

namespace {

// The process id in the name keeps two runs at once apart. The folder is made on the first call,
// and main deletes it with everything the benchmarks put there.
fs::path Dir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_remote_manager_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Even ids, so the list has gaps: n = 1000 gives 0, 2, up to 1998.
std::vector<int32_t> Ids(int64_t n) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < n; ++i) ids.push_back(i * 2);
    return ids;
}

void BM_Flags_WriteAtomic(benchmark::State& state) {
    auto ids = Ids(state.range(0));
    for (auto _ : state) CacheFiles::SaveFlags(Dir() / "flags_atomic.bytes", ids);
}
// Wall time is what counts here, since waiting for the disk uses little CPU. UseRealTime also puts
// "/real_time" at the end of the benchmark's name, which main needs for its lookups.
BENCHMARK(BM_Flags_WriteAtomic)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flags_PlainWrite(benchmark::State& state) {
    auto ids = Ids(state.range(0));
    // The encoding stays inside the timed loop because SaveFlags is handed plain ids as well; both
    // sides then cover the path from ids to file.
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
        // The flush comes before Close and inside the timed loop, so its cost is part of each
        // iteration.
        file.Sync();
        file.Close();
    }
}
BENCHMARK(BM_Flags_PlainWriteFlushed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A package's path and CRC depend on i alone, so a package in two catalogues is identical in both:
// 5234 is d34/p5234.ab with CRC 5234 each time. The result goes through ToBytes and From, so it is
// a catalogue as read from bytes, not the one built here.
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
    // The old catalogue covers packages 0 to 9,999 and the new one 5,000 to 14,999; the overlap is
    // the 5,000 checked below.
    auto oldConfig = Catalogue(0, 10000), newConfig = Catalogue(5000, 10000);
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 10000; ++i) all.push_back(i);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The version change alters the cache, so each iteration rebuilds it from nothing, outside
        // the timing.
        fs::remove_all(cache);
        for (const auto& p : *oldConfig->PackageList()) {
            fs::create_directories((cache / p->Path).parent_path());
            Platform::Files::WriteAllText(cache / p->Path, "x");
        }
        auto bytes = oldConfig->ToBytes();
        Platform::Files::WriteAllBytes(cache / "ABConfig.bytes", bytes);
        CacheFiles::SaveFlags(cache / CacheFiles::kFlagsName, all);
        // Differs from the "new0", "new1" and so on set below, so every iteration is a version
        // change.
        Platform::Files::WriteAllText(cache / "version.txt", "old");
        auto object = Platform::SceneObject::Create("RemoteBundleManager");
        auto m = object->AddComponent<PackageManager>(cache.string(), "http://127.0.0.1:9").lock();
        // Set before InitFromConfig, the one call that is timed.
        m->Version = "new" + std::to_string(round++);
        state.ResumeTiming();
        m->InitFromConfig(newConfig);
        state.PauseTiming();
        // A wrong number of kept flags turns the benchmark into an error, so a time for the wrong
        // work is not reported. The check and the teardown are untimed.
        if (m->DownloadedIds().size() != 5000) state.SkipWithError("kept flags");
        Platform::DestroyNow(object);
        // The timer must be running when the next pass reaches its PauseTiming.
        state.ResumeTiming();
    }
    Platform::Log::SetEnabled(true);
}
// Three iterations, because each one first writes 10,000 small files in its untimed part.
BENCHMARK(BM_VersionChange10000HalfKept)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One zip package of two bundles of 32 MiB of noise each, served by a local nginx.
struct ZipWorld {
    fs::path served;
    std::unique_ptr<DevServer::Nginx> nginx;
    std::shared_ptr<RemoteResConfig> config;
    bool ok = false;
};

ZipWorld& TheZipWorld() {
    static ZipWorld w = [] {
        ZipWorld w;
        w.served = Dir() / "served";
        fs::create_directories(w.served / "big");
        fs::create_directories(Dir() / "src" / "big");
        PackFileList files;
        // Each bundle holds one asset of noise, so neither deflate shrinks it.
        for (const char* b : {"big/a.ab", "big/b.ab"}) {
            const fs::path noise = Dir() / "noise.bytes";
            // b[4] is the letter after "big/", so a.ab gets seed 7 and b.ab seed 8 and the two
            // bundles differ. The noise file itself is overwritten on the second pass.
            OrvaneBench::WriteNoiseFile(noise, size_t{32} << 20, b[4] == 'a' ? 7u : 8u);
            Platform::BundleSource asset;
            asset.path = "big/noise.bytes";
            asset.name = "noise";
            asset.bytes = Platform::Files::ReadAllBytes(noise);
            Platform::Files::WriteAllBytes(Dir() / "src" / b, Platform::Bundle::Pack(b, {std::move(asset)}));
            // Pairs the name inside the package with the file on disk. The names have to equal
            // those in AbList below, as the load asks for "big/a.ab".
            files.emplace_back(b, (Dir() / "src" / b).string());
        }
        {
            Platform::MemoryStream out;
            PackageZIPPacker().Pack(files, out);
            Platform::Files::WriteAllBytes(w.served / "big" / "p.zip", out.ToArray());
        }
        // CRC and size are taken from the file as nginx will serve it, so the catalogue describes
        // exactly the bytes that are downloaded.
        auto bytes = Platform::Files::ReadAllBytes(w.served / "big" / "p.zip");
        RemoteResConfig c;
        auto m = std::make_shared<MultiABPackageInfo>();
        m->AbList({"big/a.ab", "big/b.ab"});
        m->Path = "big/p.zip";
        Platform::MemoryStream crcInput(bytes);
        m->Crc = PackageUtils::StreamCrc(crcInput);
        m->Size = static_cast<int32_t>(bytes.size());
        c.AddRemotePackage(m);
        w.config = RemoteResConfig::From(c.ToBytes());
        if (std::string nginx = OrvaneBench::FindNginx(); !nginx.empty()) {
            w.nginx = std::make_unique<DevServer::Nginx>(nginx, w.served.string());
            w.ok = w.nginx->Start();
        }
        return w;
    }();
    return w;
}

void BM_LoadZipPackage64MiB(benchmark::State& state) {
    ZipWorld& w = TheZipWorld();
    if (!w.ok) return state.SkipWithError("nginx is missing");
    Platform::Log::SetFilter(Platform::LogType::Warning);
    const fs::path cache = Dir() / "zip-cache";
    for (auto _ : state) {
        state.PauseTiming();
        // An emptied cache makes every iteration download and unpack again.
        fs::remove_all(cache);
        auto object = Platform::SceneObject::Create("RemoteBundleManager");
        auto m = object->AddComponent<PackageManager>(cache.string(), w.nginx->BaseUrl()).lock();
        // Chosen before the load starts, since the served package is a zip.
        m->PackagePacker = std::make_shared<PackageZIPPacker>();
        m->InitFromConfig(w.config);
        // Kept apart from bundle so that a callback with a null bundle also ends the loop; the
        // null is then reported as a failed load.
        bool done = false;
        std::shared_ptr<Platform::Bundle> bundle;
        state.ResumeTiming();
        // The callback writes to locals of this iteration. The manager is stopped and its object
        // destroyed before they go out of scope.
        m->TryLoadAssetBundle("big/a.ab", [&](std::shared_ptr<Platform::Bundle> b) { bundle = b, done = true; });
        // Frames as fast as the main thread goes, each as long as it really took: the speed
        // limiters' one-second windows then pass in real time, as in a game.
        auto last = std::chrono::steady_clock::now();
        // Gives up after 120 s, so a load that never calls back ends as an error and not as a
        // hang.
        const auto until = last + std::chrono::seconds(120);
        while (!done && last < until) {
            const auto now = std::chrono::steady_clock::now();
            // Each step gets the time since the previous one; the first is close to zero because
            // last was read just before the loop.
            Platform::Player::Step(std::chrono::duration<double>(now - last).count());
            last = now;
        }
        state.PauseTiming();
        m->StopAll();
        Platform::DestroyNow(object);
        if (!bundle) {
            state.SkipWithError("the load failed");
            break;
        }
        state.ResumeTiming();
    }
    Platform::Log::SetFilter(Platform::LogType::Info);
}
BENCHMARK(BM_LoadZipPackage64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CurlThenUnzip64MiB(benchmark::State& state) {
    ZipWorld& w = TheZipWorld();
    if (!w.ok) return state.SkipWithError("nginx is missing");
    const fs::path out = Dir() / "curl-out";
    const std::string file = (Dir() / "curl.zip").string();
    // With -f curl fails on an HTTP error, and && then keeps unzip from running on a missing or
    // partial file. The exit status of the whole line is what the loop tests.
    const std::string command = "curl -s -f -o '" + file + "' '" + w.nginx->BaseUrl() + "/big/p.zip' && unzip -o -q '" +
                                file + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // Both results of the previous iteration go, untimed, so unzip writes new files each time.
        fs::remove_all(out);
        fs::remove(file);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl or unzip failed");
    }
}
// The fixed count becomes part of the name, "/iterations:5/real_time". Changing it here means
// changing the lookup in main too.
BENCHMARK(BM_CurlThenUnzip64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Platform::Player::Reset();
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* n : {"1000", "10000"}) {
        std::string label = std::string("flags ") + n + " ids: plain write vs whole write";
        // Results are looked up by full name: Arg(1000) and UseRealTime make
        // "BM_Flags_WriteAtomic/1000/real_time". A changed argument or a dropped UseRealTime has
        // to be followed here.
        reporter.PrintRatio(label.c_str(), std::string("BM_Flags_WriteAtomic/") + n + "/real_time",
                            std::string("BM_Flags_PlainWrite/") + n + "/real_time", "plain", "whole", 50);
        label = std::string("flags ") + n + " ids: flushed plain write vs whole write";
        reporter.PrintRatio(label.c_str(), std::string("BM_Flags_WriteAtomic/") + n + "/real_time",
                            std::string("BM_Flags_PlainWriteFlushed/") + n + "/real_time", "flushed", "whole", 50);
    }
    // A benchmark filter may have left this one out, and at() throws on a missing name. Times are
    // in nanoseconds, so 2,500,000 prints as 2.50 ms.
    if (reporter.Has("BM_Flags_WriteAtomic/10000/real_time"))
        std::printf("flags file of 10,000 ids written whole: %.2f ms (aim well under one 16 ms frame)\n",
                    reporter.ns.at("BM_Flags_WriteAtomic/10000/real_time") / 1e6);
    reporter.PrintRatio("zip package 64 MiB: curl+unzip vs load", "BM_LoadZipPackage64MiB/iterations:5/real_time",
                        "BM_CurlThenUnzip64MiB/iterations:5/real_time", "curl+unzip", "load", 50);
    std::printf("(aim: at least 1.0; the load checks the CRC in its unpacking pass and flushes the two bundles to disk,\n"
                " which curl and unzip do not; a second package would download while this one unpacks on a pool thread)\n");
    benchmark::Shutdown();
    // Stopped before Dir() is removed, as the folder it serves lies inside it.
    if (TheZipWorld().nginx) TheZipWorld().nginx->Stop();
    Platform::Player::Reset();
    fs::remove_all(Dir());
    return 0;
}
