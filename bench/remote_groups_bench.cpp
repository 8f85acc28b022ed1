// A running group of 1,000 packages on the main thread, its transfers stubbed (each started request
// succeeds at once): time per completed package, against taking, starting, completing and pooling
// the same requests by hand. The group ticks one request in per frame, so a run is 1,000 ticks.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Package/PackageGroup.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"

using namespace Remotepackage;

namespace {

constexpr int kPackages = 1000;

// Nothing on disk; a started request is remembered so the frame can complete it.
class StubHost : public PackageHost {
public:
    std::vector<std::shared_ptr<PackageDownloadHandlerProxy>> started;
    std::vector<std::shared_ptr<ITick>> ticks;
    bool IsDownloaded(const std::shared_ptr<PackageInfo>&) override { return false; }
    std::string PathToDiskPath(const std::string& path) override { return "/tmp/" + path; }
    std::string GetPackageRequestUrl(const std::string& path) override { return "http://127.0.0.1:9/" + path; }
    bool HandleSeparatPackage(const std::shared_ptr<PackageInfo>&, int32_t&, std::string&) override { return true; }
    void OnDownloadSuccess(const std::shared_ptr<PackageInfo>&) override {}
    void MainThreadInvoke(std::function<void()> action) override { action(); }
    void MainThreadDelayInvoke(std::function<void()> action) override { action(); }
    void MainThreadGuard() override {}
    void AddTick(const std::shared_ptr<ITick>& tick) override { ticks.push_back(tick); }
    void RemoveTick(const std::shared_ptr<ITick>& tick) override { std::erase(ticks, tick); }
    void StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override { started.push_back(p); }
    void PauseRequest(const std::shared_ptr<PackageDownloadHandlerProxy>&) override {}
    void ResumeRequest(const std::shared_ptr<PackageDownloadHandlerProxy>&) override {}
    void StopRequest(const std::shared_ptr<PackageDownloadHandlerProxy>&) override {}
    void ChangeResquest(const std::shared_ptr<PackageDownloadHandlerProxy>&) override {}
};

StubHost& Host() {
    static StubHost host;
    return host;
}

struct Fixture {
    std::vector<std::shared_ptr<PackageInfo>> packages;
    std::vector<std::shared_ptr<PackageDownloadHandler>> handlers;
    Fixture() {
        for (int i = 0; i < kPackages; ++i) {
            auto p = std::make_shared<SingleABPackageInfo>();
            p->Path = "p" + std::to_string(i) + ".ab";
            p->Size = 1000;
            p->Priority = i % 7;
            p->Id = i;
            packages.push_back(p);
            auto h = std::make_shared<PackageDownloadHandler>(&Host());
            h->Package(p);
            handlers.push_back(h);
        }
    }
    // The stubbed transfers: every started request succeeds.
    void Finish(IPackageDownloadReceiver& receiver) {
        for (auto& r : std::exchange(Host().started, {}))
            receiver.OnSuccess(*handlers[static_cast<size_t>(r->Package()->Id)]);
    }
};

void BM_GroupOf1000(benchmark::State& state) {
    Fixture f;
    int64_t ticks = 0;
    // Built once: a completed group starts again from its downloaded test, so each run is a whole
    // start, 1,000 ticks and a completion.
    auto g = PackageGroup::Create("bench", &Host());
    g->AddDownloadFiles(f.packages);
    bool done = false;
    g->OnCompleted = [&] { done = true; };
    for (auto _ : state) {
        done = false;
        g->Start();
        while (!done) {
            for (const auto& t : std::vector(Host().ticks)) t->Tick();
            f.Finish(*g);
            ++ticks;
        }
    }
    state.counters["ticks"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GroupOf1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same requests without a group: taken from the pool, given the package and a receiver,
// started, completed, pooled.
class Sink : public IPackageDownloadReceiver {
public:
    void OnStart(PackageDownloadHandler&) override {}
    void OnStop(PackageDownloadHandler&) override {}
    void OnPause(PackageDownloadHandler&) override {}
    void OnResume(PackageDownloadHandler&) override {}
    void OnFailed(PackageDownloadHandler&, int32_t, const std::string&) override {}
    void OnSuccess(PackageDownloadHandler&) override { ++done; }
    void OnProgressChanged(PackageDownloadHandler&) override {}
    void OnReceiveData(PackageDownloadHandler&, uint64_t) override {}
    int done = 0;
};

void BM_ByHand1000(benchmark::State& state) {
    Fixture f;
    auto sink = std::make_shared<Sink>();
    auto& pool = SimpleObjectPool<PackageDownloadHandlerProxy>::Global();
    for (auto _ : state) {
        for (const auto& p : f.packages) {
            auto r = pool.Spwan();
            r->Package(p);
            r->AddReceiver(sink);
            r->Start();
            f.Finish(*sink);
            pool.Recycle(r);
        }
    }
    benchmark::DoNotOptimize(sink->done);
}
BENCHMARK(BM_ByHand1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Platform::Player::Reset();
    Platform::Log::SetEnabled(false);
    PackageHost::InstanceProvider = [] { return &Host(); };
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("group of 1,000 vs by hand (aim >= 0.7)", "BM_GroupOf1000/real_time", "BM_ByHand1000/real_time",
                        "by hand", "group", 40);
    if (reporter.Has("BM_GroupOf1000/real_time"))
        std::printf("group: %.2f us per completed package and tick\n", reporter.ns.at("BM_GroupOf1000/real_time") / 1e3 / kPackages);
    benchmark::Shutdown();
    return 0;
}
