// The extra-file downloader fetching from a local nginx, beside curl fetching the same files one
// after another in one process in the same run (ratio = curl's time / ours; ours includes the
// MD5 check): 500 files of 16 KiB through the auto-load, the same files as 10 packs, and one
// 64 MiB file. With the chunk pause at 0 first, then with the default 20 ms pause, where the
// floor of 20 ms per received chunk is printed beside our time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OrvaneClient/WebAssets/URLAssetManager.h"
#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "Platform/App/Application.h"
#include "Platform/IO/FileReader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "apps/devserver/Nginx.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;
using namespace OrvaneURLAssetManager;

namespace {

// Spread over the 10 packs this makes 50 files, or 819,200 bytes, in each.
constexpr int kSmallCount = 500;
constexpr size_t kSmallSize = 16 * 1024;
constexpr int kPacks = 10;
constexpr size_t kBigSize = 64u * 1024 * 1024;

struct World {
    fs::path base, content;
    std::unique_ptr<DevServer::Nginx> nginx;
    std::vector<std::string> small;  // "s/f<i>.bin"
    bool ok = false;
};

// Uses the downloader's own hash function, so the sums written to the lists have the form its
// check expects.
std::string Md5(const fs::path& p) {
    Platform::FileReader r(p);
    return URLAssetManager::GetMD5(r);
}

// Three servers' worth of lists in one folder each: "single/", "packs/", "big/".
World& TheWorld() {
    // Built once, on the first call, and shared by all benchmarks, so the cost of writing and
    // hashing the files falls outside the measured times.
    static World w = [] {
        World w;
        // The process id keeps two runs at the same time out of each other's folders.
        w.base = fs::temp_directory_path() / ("bench-webassets-" + std::to_string(::getpid()));
        w.content = w.base / "content";
        fs::create_directories(w.content / "single" / "s");
        fs::create_directories(w.content / "packs" / "zip");
        fs::create_directories(w.content / "big" / "zip");
        fs::create_directories(w.content / "single" / "zip");
        std::ofstream singleAssets(w.content / "single" / "assetList.txt"), singleOrder(w.content / "single" / "zip" / "zipList.txt");
        std::ofstream packAssets(w.content / "packs" / "assetList.txt"), packOrder(w.content / "packs" / "zip" / "zipList.txt");
        singleAssets << "v1\n";
        packAssets << "v1\n";
        std::vector<std::ofstream> packs;
        for (int p = 0; p < kPacks; ++p)
            packs.emplace_back(w.content / "packs" / ("p" + std::to_string(p) + ".pack"), std::ios::binary);
        for (int i = 0; i < kSmallCount; ++i) {
            std::string name = "s/f" + std::to_string(i) + ".bin";
            fs::path file = w.content / "single" / name;
            OrvaneBench::WriteNoiseFile(file, kSmallSize, static_cast<uint32_t>(i + 1));
            w.small.push_back(name);
            singleAssets << name << "*" << Md5(file) << "\n";
            singleOrder << name << "\n";
            // File 23 goes to pack 3. Files are appended in rising order and the pack's list line
            // below walks them in that same order, so the sizes alone place each file: f3 at byte
            // 0, f13 at 16384, f23 at 32768.
            int p = i % kPacks;
            std::ifstream in(file, std::ios::binary);
            packs[p] << in.rdbuf();
        }
        for (int p = 0; p < kPacks; ++p) {
            // Closing flushes the pack. The MD5 below reads it back from disk and would otherwise
            // miss bytes still in the stream's buffer.
            packs[p].close();
            packOrder << "p" << p << ".pack<";
            bool first = true;
            // Pack 3 gets the line "p3.pack<s/f3.bin*16384|s/f13.bin*16384|..." with a bar between
            // entries and none at the end.
            for (int i = p; i < kSmallCount; i += kPacks) {
                packOrder << (first ? "" : "|") << w.small[i] << "*" << kSmallSize;
                first = false;
            }
            packOrder << "\n";
        }
        packOrder.close();
        for (int p = 0; p < kPacks; ++p) {
            std::string name = "p" + std::to_string(p) + ".pack";
            packAssets << name << "*" << Md5(w.content / "packs" / name) << "\n";
        }
        OrvaneBench::WriteNoiseFile(w.content / "big" / "big.bin", kBigSize, 7);
        std::ofstream(w.content / "big" / "assetList.txt") << "v1\nbig.bin*" << Md5(w.content / "big" / "big.bin") << "\n";
        std::ofstream(w.content / "big" / "zip" / "zipList.txt") << "big.bin\n";
        // Without nginx, or when it fails to start, ok stays false and the benchmarks skip
        // themselves with an error.
        if (std::string nginx = OrvaneBench::FindNginx(); !nginx.empty()) {
            w.nginx = std::make_unique<DevServer::Nginx>(nginx, w.content.string());
            w.ok = w.nginx->Start();
        }
        return w;
    }();
    return w;
}

// Set to zero in each RunOurs and bumped by the progress callback. Ours adds it up after each run,
// before the next one clears it.
std::atomic<int64_t> g_chunks{0};

// A fresh downloader against one of the folders, its auto-load run to the end; wall seconds of
// the auto-load alone (the lists are fetched first).
double RunOurs(const World& w, const std::string& folder, int sleepMs) {
    fs::path data = w.base / "ours";
    // Starts from an empty folder, so files left by the run before cannot pass the arrival check
    // at the end.
    fs::remove_all(data);
    Platform::Player::Reset();
    Platform::Application::persistentDataPath(data.string());
    URLAssetManager::ResetStatics();
    URLAssetManager::SetLimits({600000, 600000, sleepMs});
    LoadStatus::state created = LoadStatus::LOADING;
    URLAssetManager::createURLAssetManager(w.nginx->BaseUrl() + "/" + folder + "/", "v1",
                                           CreateCallback([&](LoadStatus::state s, auto) { created = s; }));
    // The check follows the call directly, so it relies on the callback having run before
    // createURLAssetManager returns. A status still at LOADING throws as well.
    if (created != LoadStatus::OK) throw std::runtime_error("the lists did not load");
    auto* manager = URLAssetManager::instens.get();
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    // Only OK ends the waiting loop. Any other status is counted, and the count is checked once
    // the clock has been read.
    manager->loadAssetEvent += MultiDelegate::Handler([&](int s) {
        if (s == LoadStatus::OK) done = true;
        else failures++;
    });
    // Counting chunks through the progress callback: the switch also keeps the time-out event back.
    URLAssetManager::isShowProgress = true;
    manager->progress = ProgressCallback([](RequestState&) { g_chunks++; });
    g_chunks = 0;
    auto start = std::chrono::steady_clock::now();
    // Switched on after the handlers are attached and the clock has started, so no event is missed
    // and the lists' loading is left out.
    URLAssetManager::autoLoad = true;
    // Frames are stepped by hand with no time passing in them. The short sleep leaves the
    // processor to the transfers, at the price of noticing the end up to about one sleep late.
    while (!done) {
        Platform::Player::Step(0);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    double s = OrvaneBench::SecondsSince(start);
    Platform::Player::Reset();
    if (failures) throw std::runtime_error("a transfer failed");
    const std::string local = URLAssetManager::AppPath + "/";
    // For the packs this looks for the 500 single files as well, so a pack that arrived but was
    // not split up fails the run.
    for (const auto& name : folder == "big" ? std::vector<std::string>{"big.bin"} : w.small)
        if (!fs::exists(local + name)) throw std::runtime_error(name + " did not arrive");
    return s;
}

double RunCurl(const World& w, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::path config = w.base / "curl.conf";
    {
        // The inner block closes the file before curl reads it. Each url line is paired with an
        // output line, and only the file name is kept because curl does not create the "s" folder
        // by itself.
        std::ofstream c(config);
        for (const auto& name : w.small)
            c << "url = \"" << w.nginx->BaseUrl() << "/single/" << name << "\"\noutput = \"" << (out / fs::path(name).filename()).string()
              << "\"\n";
    }
    // With -f an HTTP error gives a non-zero exit code; without it curl would save the error page
    // and count as successful. The measured time includes starting the shell and curl.
    std::string cmd = "curl --no-progress-meter -s -f -K '" + config.string() + "'";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = OrvaneBench::SecondsSince(start);
    if (rc != 0) throw std::runtime_error("curl failed");
    return s;
}

double RunCurlBig(const World& w, const fs::path& out) {
    fs::create_directories(out);
    std::string cmd = "curl --no-progress-meter -s -f -o '" + (out / "big.bin").string() + "' '" + w.nginx->BaseUrl() + "/big/big.bin'";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = OrvaneBench::SecondsSince(start);
    if (rc != 0) throw std::runtime_error("curl failed");
    return s;
}

// Ours with a pause of `sleepMs` after each chunk; chunks and their floor as counters.
void Ours(benchmark::State& state, const std::string& folder, int sleepMs) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("nginx is not available");
        return;
    }
    int64_t chunks = 0;
    for (auto _ : state) {
        // RunOurs returns only the auto-load's seconds. They count because the benchmark is
        // registered with UseManualTime, which leaves the clean-up and list loading out.
        state.SetIterationTime(RunOurs(w, folder, sleepMs));
        chunks += g_chunks;
    }
    double perRun = static_cast<double>(chunks) / static_cast<double>(state.iterations());
    state.counters["chunks"] = perRun;
    // The least time the pauses alone take: 500 chunks at 20 ms give 10 s, and a pause of 0 gives
    // 0.
    state.counters["floor_s"] = perRun * sleepMs / 1000.0;
    fs::remove_all(w.base / "ours");
}

void Curl(benchmark::State& state, bool big) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("nginx is not available");
        return;
    }
    for (auto _ : state) state.SetIterationTime(big ? RunCurlBig(w, w.base / "curl") : RunCurl(w, w.base / "curl"));
    fs::remove_all(w.base / "curl");
}

}  // namespace

int main(int argc, char** argv) {
    Platform::Log::SetFilter(Platform::LogType::Warning);  // the list lines would only measure the console
    benchmark::Initialize(&argc, argv);
    struct Case {
        const char* name;
        const char* folder;
        bool big;
        int iterations;
    };
    // The iteration counts are fixed, so the library does not repeat these slow runs to find its
    // own.
    const Case cases[] = {{"500x16KiB", "single", false, 2}, {"10packs", "packs", false, 3}, {"64MiB", "big", true, 3}};
    for (const auto& c : cases) {
        // The lambdas run later, inside RunSpecifiedBenchmarks, so they hold copies of the case
        // and the pause and not references to loop variables.
        for (int pause : {0, 20})
            benchmark::RegisterBenchmark((std::string("ours/") + c.name + "/pause" + std::to_string(pause)).c_str(),
                                         [c, pause](benchmark::State& s) { Ours(s, c.folder, pause); })
                ->UseManualTime()
                ->Iterations(c.iterations)
                ->Unit(benchmark::kMillisecond);
        // The packs are measured against curl fetching the 500 single files.
        benchmark::RegisterBenchmark((std::string("curl/") + c.name).c_str(), [c](benchmark::State& s) { Curl(s, c.big); })
            ->UseManualTime()
            ->Iterations(c.iterations)
            ->Unit(benchmark::kMillisecond);
    }
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library appends parts such as "/iterations:2/manual_time" to a registered name, so the
    // full name is looked up by its beginning. The added slash stops one name from matching a
    // longer one. With no match, as after a filter, the bare prefix is returned.
    auto key = [&](const std::string& prefix) {
        for (const auto& [name, ns] : reporter.ns)
            if (name.rfind(prefix + "/", 0) == 0) return name;
        return prefix;
    };
    // Only the runs without a pause are set against curl; those with 20 ms are to be read beside
    // their floor_s counter.
    for (const auto& c : cases)
        reporter.PrintRatio((std::string(c.name) + ", pause 0 (curl / ours)").c_str(), key(std::string("ours/") + c.name + "/pause0"),
                            key(std::string("curl/") + c.name), "curl");
    benchmark::Shutdown();
    World& w = TheWorld();
    // The server is stopped before the folder it serves is removed.
    if (w.nginx) w.nginx->Stop();
    fs::remove_all(w.base);
    return 0;
}
