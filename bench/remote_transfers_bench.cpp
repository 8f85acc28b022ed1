// Transport downloads over a local nginx, beside curl fetching the same files in the same run
// (ratio = curl's time / ours): one 1 GiB file unlimited against `curl -o` (our time without the
// side file's flush to disk, which curl does not do; the flush is reported apart), and 15 files
// of 64 MiB at once against `curl --parallel --parallel-max 15`. Then the global limiter at 50 MB/s,
// 5 MB/s and 500 KB/s, one and three transfers: the bytes of 10 speed windows as a ratio to the
// limit, and how they split between the requests. Then the streaming
// web-request downloader against the HTTP downloader on one 256 MiB file (ratio = the HTTP
// downloader's time / the streaming one's), with the main thread's CPU time per MiB received.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <thread>

#include <time.h>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Download/DownloadManager.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Download/StreamingWebDownloader.h"
#include "Remotepackage/Saver/DiskFileSaver.h"
#include "apps/devserver/Nginx.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

namespace {

constexpr size_t kBig = size_t{1} << 30;
constexpr size_t kMany = size_t{64} << 20;
constexpr int kManyCount = 15;
constexpr size_t kStream = size_t{256} << 20;

// The limiter's result per limit: mean, lowest and highest window as ratios to the limit.
struct LimiterResult {
    double mean = 0, lowest = 0, highest = 0;
    std::vector<double> split;  // each request's part of the bytes, in start order
};
std::map<std::pair<int32_t, size_t>, LimiterResult> g_limiter;

struct World {
    fs::path base, content;
    std::unique_ptr<DevServer::Nginx> nginx;
    bool ok = false;
};

World& TheWorld() {
    static World w = [] {
        World w;
        w.base = fs::temp_directory_path() / ("bench-remote-transfers-" + std::to_string(::getpid()));
        w.content = w.base / "content";
        fs::create_directories(w.content);
        OrvaneBench::WriteNoiseFile(w.content / "big.bin", kBig, 1);
        for (int i = 0; i < kManyCount; ++i)
            OrvaneBench::WriteNoiseFile(w.content / ("m" + std::to_string(i) + ".bin"), kMany, static_cast<uint32_t>(i + 2));
        OrvaneBench::WriteNoiseFile(w.content / "s256.bin", kStream, 40);
        if (std::string nginx = OrvaneBench::FindNginx(); !nginx.empty()) {
            w.nginx = std::make_unique<DevServer::Nginx>(nginx, w.content.string());
            w.ok = w.nginx->Start();
        }
        return w;
    }();
    return w;
}

// A disk saver that times its success step (flush to disk and rename).
class TimedSaver : public DiskFileSaver {
public:
    using DiskFileSaver::DiskFileSaver;
    double flushSeconds = 0;
    void DownloadCompleted(bool ok) override {
        auto start = std::chrono::steady_clock::now();
        DiskFileSaver::DownloadCompleted(ok);
        flushSeconds = OrvaneBench::SecondsSince(start);
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Frames whose duration is the real time since the last one, until `done`; the main thread's
// CPU seconds in the frames, when asked.
void Frames(const std::function<bool()>& done, double* mainCpu = nullptr) {
    auto last = std::chrono::steady_clock::now();
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto now = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds();
        Platform::Player::Step(std::chrono::duration<double>(now - last).count());
        if (mainCpu) *mainCpu += ThreadCpuSeconds() - cpu;
        last = now;
    }
}

void FreshRegistry() {
    Platform::Player::Reset();
    DownloadManager::ResetStatics();
}

// Our download of `names` at once into `out`; wall seconds without the flush, and the longest
// flush. `streaming`: through the streaming web-request downloader.
double RunOurs(const std::vector<std::string>& names, const fs::path& out, double& flush, bool streaming = false,
               double* mainCpu = nullptr) {
    World& w = TheWorld();
    fs::remove_all(out);
    fs::create_directories(out);
    FreshRegistry();
    std::vector<std::shared_ptr<DownloadHandler>> handlers;
    std::vector<std::shared_ptr<TimedSaver>> savers;
    auto start = std::chrono::steady_clock::now();
    for (const auto& name : names) {
        savers.push_back(std::make_shared<TimedSaver>((out / name).string()));
        const std::string url = w.nginx->BaseUrl() + "/" + name;
        if (streaming) handlers.push_back(std::make_shared<StreamingWebDownloader>(url, savers.back()));
        else handlers.push_back(std::make_shared<HttpFileDownloader>(url, savers.back()));
        handlers.back()->InterruptRecovery(true);
        handlers.back()->Start();
    }
    Frames([&] { return std::all_of(handlers.begin(), handlers.end(), [](auto& h) { return h->IsDone(); }); }, mainCpu);
    double total = OrvaneBench::SecondsSince(start);
    flush = 0;
    for (auto& s : savers) flush = std::max(flush, s->flushSeconds);
    for (auto& h : handlers)
        if (!h->IsSuccessed()) throw std::runtime_error("a transfer failed: " + h->ErrorMessage().value_or(""));
    return total - flush;
}

double RunCurl(const std::vector<std::string>& names, const fs::path& out) {
    World& w = TheWorld();
    fs::remove_all(out);
    fs::create_directories(out);
    std::string cmd = "curl --silent --no-progress-meter --fail";
    if (names.size() > 1) cmd += " --parallel --parallel-max " + std::to_string(names.size());
    for (const auto& name : names) cmd += " -o '" + (out / name).string() + "' " + w.nginx->BaseUrl() + "/" + name;
    auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("curl failed");
    return OrvaneBench::SecondsSince(start);
}

std::vector<std::string> ManyNames() {
    std::vector<std::string> names;
    for (int i = 0; i < kManyCount; ++i) names.push_back("m" + std::to_string(i) + ".bin");
    return names;
}

void Transfer(benchmark::State& state, const std::vector<std::string>& names, bool curl) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("nginx is missing");
    double flushes = 0;
    for (auto _ : state) {
        double flush = 0;
        double s = curl ? RunCurl(names, w.base / "curl") : RunOurs(names, w.base / "ours", flush);
        state.SetIterationTime(s);
        flushes += flush;
    }
    if (!curl) state.counters["flush_s"] = flushes / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(names.size() * (names.size() > 1 ? kMany : kBig)) * state.iterations());
    fs::remove_all(w.base / (curl ? "curl" : "ours"));
}

void BM_OneGiB_Ours(benchmark::State& s) { Transfer(s, {"big.bin"}, false); }
void BM_OneGiB_Curl(benchmark::State& s) { Transfer(s, {"big.bin"}, true); }
void BM_Fifteen64MiB_Ours(benchmark::State& s) { Transfer(s, ManyNames(), false); }
void BM_Fifteen64MiB_Curl(benchmark::State& s) { Transfer(s, ManyNames(), true); }

// One 256 MiB file: the HTTP downloader or the streaming web-request one.
void Streaming(benchmark::State& state, bool streaming) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("nginx is missing");
    double mainCpu = 0;
    for (auto _ : state) {
        double flush = 0;
        state.SetIterationTime(RunOurs({"s256.bin"}, w.base / "stream", flush, streaming, &mainCpu));
    }
    const double mib = static_cast<double>(kStream >> 20) * static_cast<double>(state.iterations());
    state.counters["main_ms_per_MiB"] = mainCpu * 1000.0 / mib;
    state.SetBytesProcessed(static_cast<int64_t>(kStream) * state.iterations());
    fs::remove_all(w.base / "stream");
}
void BM_Stream256MiB_Http(benchmark::State& s) { Streaming(s, false); }
void BM_Stream256MiB_Web(benchmark::State& s) { Streaming(s, true); }

// The global limiter at `limit` bytes per second, `transfers` downloads of the big file at once:
// 10 windows after two of warm-up, and each request's part of the bytes of those windows.
void BM_Limiter(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("nginx is missing");
    const int32_t limit = static_cast<int32_t>(state.range(0));
    const auto transfers = static_cast<size_t>(state.range(1));
    std::vector<double> ratios;
    std::vector<int64_t> parts(transfers, 0);
    for (auto _ : state) {
        FreshRegistry();
        fs::remove_all(w.base / "limited");
        std::vector<std::shared_ptr<HttpFileDownloader>> handlers;
        std::vector<int64_t> windows;
        // Each request's received bytes at every window end.
        std::vector<std::vector<int64_t>> at(transfers);
        DownloadManager::OnSpeedChanged = [&](int64_t bytes) {
            windows.push_back(bytes);
            for (size_t i = 0; i < handlers.size(); ++i) at[i].push_back(handlers[i]->DownloadedLength());
        };
        DownloadManager::SpeedLimit()->Speed(limit);
        for (size_t i = 0; i < transfers; ++i) {
            const std::string name = "big" + std::to_string(i) + ".bin";
            handlers.push_back(std::make_shared<HttpFileDownloader>(
                w.nginx->BaseUrl() + "/big.bin", std::make_shared<DiskFileSaver>((w.base / "limited" / name).string())));
            handlers.back()->Start();
        }
        auto start = std::chrono::steady_clock::now();
        auto anyDone = [&] { return std::any_of(handlers.begin(), handlers.end(), [](auto& h) { return h->IsDone(); }); };
        Frames([&] { return windows.size() >= 12 || anyDone(); });
        state.SetIterationTime(OrvaneBench::SecondsSince(start));
        DownloadManager::StopAll();
        Frames([&] { return Platform::ThreadPool::Global().BusyCount() == 0; });
        DownloadManager::OnSpeedChanged = nullptr;
        if (windows.size() < 12) return state.SkipWithError("the download ended before 12 windows");
        for (size_t i = 2; i < 12; ++i) ratios.push_back(static_cast<double>(windows[i]) / limit);
        for (size_t i = 0; i < transfers; ++i) parts[i] += at[i][11] - at[i][1];
    }
    LimiterResult& r = g_limiter[{limit, transfers}];
    r.mean = std::accumulate(ratios.begin(), ratios.end(), 0.0) / static_cast<double>(ratios.size());
    r.lowest = *std::min_element(ratios.begin(), ratios.end());
    r.highest = *std::max_element(ratios.begin(), ratios.end());
    const double all = static_cast<double>(std::accumulate(parts.begin(), parts.end(), int64_t{0}));
    for (int64_t p : parts) r.split.push_back(all > 0 ? static_cast<double>(p) / all : 0);
    state.counters["ratio_to_limit"] = r.mean;
    fs::remove_all(w.base / "limited");
}

}  // namespace

BENCHMARK(BM_OneGiB_Ours)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneGiB_Curl)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fifteen64MiB_Ours)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fifteen64MiB_Curl)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream256MiB_Http)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream256MiB_Web)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Limiter)
    ->ArgsProduct({{50000000, 5000000, 500000}, {1, 3}})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Platform::Log::SetFilter(Platform::LogType::Warning);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("1 GiB, unlimited (curl / ours)", "BM_OneGiB_Ours/iterations:2/manual_time",
                        "BM_OneGiB_Curl/iterations:2/manual_time", "curl");
    reporter.PrintRatio("15 x 64 MiB at once (curl / ours)", "BM_Fifteen64MiB_Ours/iterations:2/manual_time",
                        "BM_Fifteen64MiB_Curl/iterations:2/manual_time", "curl");
    reporter.PrintRatio("256 MiB streaming (http / web)", "BM_Stream256MiB_Web/iterations:2/manual_time",
                        "BM_Stream256MiB_Http/iterations:2/manual_time", "http", "web");
    for (const auto& [key, r] : g_limiter) {
        const auto& [limit, transfers] = key;
        std::string label = (limit >= 1000000 ? std::to_string(limit / 1000000) + " MB/s" : std::to_string(limit / 1000) + " KB/s") +
                            " x" + std::to_string(transfers) + " (bytes / limit)";
        std::string split;
        for (double p : r.split) split += (split.empty() ? "" : " / ") + std::to_string(static_cast<int>(p * 100 + 0.5)) + "%";
        std::printf("ratio limiter %-28s %.4f  (10 windows; lowest %.4f, highest %.4f; split %s)\n", label.c_str(), r.mean,
                    r.lowest, r.highest, split.c_str());
    }
    benchmark::Shutdown();
    FreshRegistry();
    World& w = TheWorld();
    if (w.nginx) w.nginx->Stop();
    fs::remove_all(w.base);
    return 0;
}
