// The queue manager's limiter tree over a local nginx, the frame stepped at 60 Hz, a policy that
// pauses nothing, one package per queue. Queues limited to 8, 12 and 16 MB/s under a manager limit
// of 40 MB/s: each queue's bytes per window as a ratio to its limit. Unlimited queues under a
// manager limit of 30 MB/s: their sum per window as a ratio to it. 10 windows of 1 s after two of
// warm-up; mean, lowest and highest window printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Download/DownloadManager.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"
#include "Remotepackage/Queue/DownloadQueueManager.h"
#include "apps/devserver/Nginx.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

namespace {

// 256 MiB a file. The fastest limited queue takes about 16 MB/s for 12 windows, some 192 MB of the
// 268 MB here, so its request does not finish inside the run. The value also has to fit the
// int32_t Size that Run fills from it.
constexpr size_t kFile = size_t{256} << 20;

// Folder served by nginx. ok turns true only once nginx was found and has started; Run
// dereferences nginx without a check, so the benchmarks test ok first.
struct World {
    fs::path base;
    std::unique_ptr<DevServer::Nginx> nginx;
    bool ok = false;
};

// Built on the first call and shared by both benchmarks, so the noise files are written once. main
// takes the same reference at the end to stop nginx and delete the folder.
World& TheWorld() {
    static World w = [] {
        World w;
        w.base = fs::temp_directory_path() / ("bench-remote-limits-" + std::to_string(::getpid()));
        fs::create_directories(w.base);
        // The names q0.bin to q2.bin are the ones Run requests, one for each queue; a fourth queue
        // would need a fourth file.
        for (int i = 0; i < 3; ++i)
            OrvaneBench::WriteNoiseFile(w.base / ("q" + std::to_string(i) + ".bin"), kFile, static_cast<uint32_t>(i + 1));
        if (std::string nginx = OrvaneBench::FindNginx(); !nginx.empty()) {
            w.nginx = std::make_unique<DevServer::Nginx>(nginx, w.base.string());
            w.ok = w.nginx->Start();
        }
        return w;
    }();
    return w;
}

// Packages pass through without being kept; the main-thread queue is drained by the frame loop.
class BenchHost : public PackageHost {
public:
    std::string baseUrl;
    // Nothing counts as cached, whatever an earlier run fetched.
    bool IsDownloaded(const std::shared_ptr<PackageInfo>&) override { return false; }
    std::string PathToDiskPath(const std::string& path) override { return path; }
    std::string GetPackageRequestUrl(const std::string& path) override { return baseUrl + "/" + path; }
    bool HandleSeparatPackage(const std::shared_ptr<PackageInfo>&, int32_t&, std::string&) override { return true; }
    void OnDownloadSuccess(const std::shared_ptr<PackageInfo>&) override {}
    // Even an immediate invoke goes through the pending list, so no action runs inside the call
    // that posts it; it waits for the next Drain.
    void MainThreadInvoke(std::function<void()> action) override { MainThreadDelayInvoke(std::move(action)); }
    void MainThreadDelayInvoke(std::function<void()> action) override {
        std::lock_guard<std::mutex> l(lock);
        pending.push_back(std::move(action));
    }
    void MainThreadGuard() override {}
    void AddTick(const std::shared_ptr<ITick>&) override {}
    void RemoveTick(const std::shared_ptr<ITick>&) override {}
    // These five calls go straight to the queue manager, so queues must be set before a request is
    // started.
    void StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override { queues->StartRequest(p); }
    void PauseRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override { queues->PauseRequest(p); }
    void ResumeRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override { queues->ResumeRequest(p); }
    void StopRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override { queues->StopRequest(p); }
    void ChangeResquest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override { queues->ChangeResquest(p); }
    // Takes the whole list under the lock and runs it after the lock is released. An action that
    // posts another would otherwise deadlock on the non-recursive mutex; as it is, the new action
    // runs in the next Drain.
    void Drain() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> l(lock);
            run.swap(pending);
        }
        for (auto& a : run) a();
    }
    // Not owned. Run points it at its local manager, which is declared after the host and so is
    // destroyed before it.
    DownloadQueueManager* queues = nullptr;

private:
    std::mutex lock;
    std::vector<std::function<void()>> pending;
};

// The empty callback keeps this policy from reacting to queue states, which leaves the speed
// limits as what is measured. The three queues Run uses are members of the policy.
class PausesNothing : public DownloadPolicy {
public:
    void OnQueueStateChanged(DownloadQueue&) override {}
};

// Bytes received by one request, counted on the main thread.
class ByteCounter : public IPackageDownloadReceiver {
public:
    int64_t bytes = 0;
    void OnStart(PackageDownloadHandler&) override {}
    void OnStop(PackageDownloadHandler&) override {}
    void OnPause(PackageDownloadHandler&) override {}
    void OnResume(PackageDownloadHandler&) override {}
    void OnFailed(PackageDownloadHandler&, int32_t, const std::string&) override {}
    void OnSuccess(PackageDownloadHandler&) override {}
    void OnProgressChanged(PackageDownloadHandler&) override {}
    // Each length is added up, so it is taken as the bytes of this call and not as a running
    // total.
    void OnReceiveData(PackageDownloadHandler&, uint64_t length) override { bytes += static_cast<int64_t>(length); }
};

// Ratios of bytes to limit: 1.0 is a window exactly at its limit, 0.95 one that fell 5% short.
struct Result {
    double mean = 0, lowest = 0, highest = 0;
};
// Filled by the benchmarks and printed by main after they have run, so these rows follow the
// reporter's own output.
std::vector<std::pair<std::string, Result>> g_results;

// Needs at least one ratio, since an empty list would divide by zero and dereference end(). For
// 0.9, 1.0 and 1.1 it gives mean 1.0, lowest 0.9, highest 1.1.
Result Summary(const std::vector<double>& ratios) {
    Result r;
    r.mean = std::accumulate(ratios.begin(), ratios.end(), 0.0) / static_cast<double>(ratios.size());
    r.lowest = *std::min_element(ratios.begin(), ratios.end());
    r.highest = *std::max_element(ratios.begin(), ratios.end());
    return r;
}

// Per queue, the bytes of each window of 1 s of ticked frame time (60 Hz, real time).
std::vector<std::vector<int64_t>> Run(int32_t managerLimit, const std::vector<int32_t>& queueLimits, int windows) {
    World& w = TheWorld();
    Platform::Player::Reset();
    DownloadManager::ResetStatics();
    BenchHost host;
    host.baseUrl = w.nginx->BaseUrl();
    host.SaveToLocalDisk = false;
    host.CRCValidate = false;
    // The lambda refers to the local host, so it has to be cleared again before this function
    // returns.
    PackageHost::InstanceProvider = [&] { return &host; };
    DownloadQueueManager m;
    m.packageManager = &host;
    m.Policy = std::make_shared<PausesNothing>();
    m.Initialize();
    host.queues = &m;
    m.Speed(managerLimit);
    // The order matters: position i picks the limit, the file and the output row, so the nested
    // benchmark gives LoadQueue 8 MB/s, NormalQueue 12 and SilentQueue 16.
    const std::vector<std::shared_ptr<DownloadQueue>> queues = {m.Policy->LoadQueue, m.Policy->NormalQueue,
                                                                m.Policy->SilentQueue};
    std::vector<std::shared_ptr<ByteCounter>> counters;
    std::vector<std::shared_ptr<PackageDownloadHandlerProxy>> requests;
    for (size_t i = 0; i < queues.size(); ++i) {
        queues[i]->Speed(queueLimits[i]);
        auto p = std::make_shared<SingleABPackageInfo>();
        p->Path = "q" + std::to_string(i) + ".bin";
        p->Size = static_cast<int32_t>(kFile);
        p->Id = static_cast<int32_t>(i);
        counters.push_back(std::make_shared<ByteCounter>());
        requests.push_back(std::make_shared<PackageDownloadHandlerProxy>(p));
        // Receiver and queue are set before Start, so the request begins in the queue under test
        // and its first bytes are counted.
        requests.back()->AddReceiver(counters.back());
        requests.back()->ExpectQueue(queues[i]);
        requests.back()->Start();
    }
    std::vector<std::vector<int64_t>> out(queues.size());
    std::vector<int64_t> last(queues.size(), 0);
    const auto frame = std::chrono::microseconds(16667);
    // Deadlines lie on a fixed grid: frame is added to next, not to the current time, so one late
    // wake-up does not shift all later frames. After a stall the loop runs frames back to back
    // until it has caught up.
    auto next = std::chrono::steady_clock::now();
    auto previous = next;
    double window = 0;
    // Every queue gets its entry in the same frame, so the first row's length stands for all
    // three.
    while (static_cast<int>(out[0].size()) < windows) {
        next += frame;
        std::this_thread::sleep_until(next);
        auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - previous).count();
        previous = now;
        Platform::Player::Step(dt);
        // Drained before the window check below, so callbacks already posted to the host count in
        // the window about to close.
        host.Drain();
        m.Tick(static_cast<float>(dt));
        window += dt;
        if (window >= 1.0) {
            // The excess is carried over instead of being set to zero, which keeps windows at 1 s
            // on average. With 0.995 s gathered and a frame of 0.017 s, the window closes at 1.012
            // and the next one starts at 0.012.
            window -= 1.0;
            for (size_t i = 0; i < queues.size(); ++i) {
                out[i].push_back(counters[i]->bytes - last[i]);
                last[i] = counters[i]->bytes;
            }
        }
    }
    // Pool work may still use host and m, which live on this stack frame. The requests are stopped
    // first, then the loop below waits until the pool is idle. Actions still pending in the host
    // are dropped with it.
    m.StopAll();
    DownloadManager::StopAll();
    while (Platform::ThreadPool::Global().BusyCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PackageHost::InstanceProvider = nullptr;
    return out;
}

// A run lasts about 12 s. The first two windows are left out of the ratios, as the limiters and
// connections are still settling.
constexpr int kWarmup = 2, kWindows = 10;

// The three limits add up to 36 MB/s, below the manager's 40, so each queue should be held by its
// own limit and not by the shared one.
void BM_NestedQueueLimits(benchmark::State& state) {
    if (!TheWorld().ok) return state.SkipWithError("nginx is missing");
    const std::vector<int32_t> limits = {8000000, 12000000, 16000000};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto windows = Run(40000000, limits, kWarmup + kWindows);
        state.SetIterationTime(OrvaneBench::SecondsSince(start));
        for (size_t q = 0; q < limits.size(); ++q) {
            std::vector<double> ratios;
            for (int i = kWarmup; i < kWarmup + kWindows; ++i)
                ratios.push_back(static_cast<double>(windows[q][static_cast<size_t>(i)]) / limits[q]);
            // Megabytes are decimal here: 8000000 / 1000000 gives the label "queue 8 MB/s of 40".
            g_results.emplace_back("queue " + std::to_string(limits[q] / 1000000) + " MB/s of 40", Summary(ratios));
        }
    }
}

void BM_ManagerLimitOverUnlimitedQueues(benchmark::State& state) {
    if (!TheWorld().ok) return state.SkipWithError("nginx is missing");
    const int32_t limit = 30000000;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // A limit of 0 leaves a queue unlimited, so the manager's limit alone holds the three
        // back.
        auto windows = Run(limit, {0, 0, 0}, kWarmup + kWindows);
        state.SetIterationTime(OrvaneBench::SecondsSince(start));
        std::vector<double> ratios;
        for (int i = kWarmup; i < kWarmup + kWindows; ++i) {
            int64_t sum = 0;
            // Windows close for all queues in the same frame, so entry i is the same second in
            // each row. Sums of 10.1, 9.9 and 9.4 MB give 29.4 / 30 = 0.98.
            for (const auto& q : windows) sum += q[static_cast<size_t>(i)];
            ratios.push_back(static_cast<double>(sum) / limit);
        }
        g_results.emplace_back("3 unlimited queues, sum of 30 MB/s", Summary(ratios));
    }
}

}  // namespace

// One iteration is enough, as it already averages ten windows; a further one would cost another 12
// s and add duplicate rows to g_results.
BENCHMARK(BM_NestedQueueLimits)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerLimitOverUnlimitedQueues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Platform::Log::SetFilter(Platform::LogType::Warning);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [label, r] : g_results)
        std::printf("ratio limits %-36s %.4f  (bytes / limit, 10 windows; lowest %.4f, highest %.4f)\n", label.c_str(),
                    r.mean, r.lowest, r.highest);
    benchmark::Shutdown();
    Platform::Player::Reset();
    DownloadManager::ResetStatics();
    World& w = TheWorld();
    // nginx is null when no program was found. It is stopped before the folder it serves is
    // deleted.
    if (w.nginx) w.nginx->Stop();
    fs::remove_all(w.base);
    return 0;
}
