// The scan-side step of the entity layer (block step, then scan step; the main thread's drain of
// the hand-off queues runs untimed between steps) over 25,000 entities in 64 blocks and 4 groups, the centre moving so that about
// 1 % of the entities enter or leave a circle per step, against a brute-force step that tests every
// entity of every group and takes the difference to the previous step by hash set. Reported: the
// ratio (brute / ours), time per step, and heap allocations per steady step. Then the main thread's
// frame with the scan thread on against the frame that also runs the scan step, and the scan
// thread's steps per second.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "OrvaneScene/SceneObjManager.h"
#include "OrvaneScene/tests/EntityTestSupport.h"

using namespace OrvaneSceneTest;

namespace {

constexpr int kEntities = 25000;
constexpr float kLoadRadius = 9000;  // every block stays in the window: the steady state
constexpr float kStride = 200;       // about 250 entities enter or leave per step

const World& TheWorld() {
    static const World w = World::Generate(8, 8, 1000, kEntities, 4, 5);
    return w;
}
const GroupInfo& FourGroups() {
    static const GroupInfo g = Groups({{0, 0, 300}, {1, 1, 600}, {2, 2, 900}, {3, 3, 1200}});
    return g;
}

// The centre walks back and forth along x through the middle of the map.
struct Walk {
    int i = 0;
    float Next() {
        int k = i++ % 30;
        return 2000.0f + kStride * static_cast<float>(k < 15 ? k : 30 - k);
    }
};

double g_allocsPerStep = 0;

void BM_Entities_Scheduler(benchmark::State& state) {
    Rig rig(TheWorld(), 1);
    GroupInfo groups;
    for (const auto& g : FourGroups()) groups.push_back(std::make_shared<EntityGroup>(*g));
    rig.SetGroups(groups);
    rig.assembler.SetMaxInstantiateNum(1 << 20);
    Walk walk;
    for (int i = 0; i < 200; ++i) rig.Step(walk.Next(), 4000, kLoadRadius);
    uint64_t allocs = 0, steps = 0;
    for (auto _ : state) {
        const float x = walk.Next();
        const uint64_t before = OrvaneBench::g_allocs.load();
        rig.scheduler.Update(x, 4000, kLoadRadius);
        rig.scanner.Scan(x, 4000, 1000);
        allocs += OrvaneBench::g_allocs.load() - before;
        ++steps;
        // The main thread's side drains the hand-off queues; not part of the scan-side step.
        state.PauseTiming();
        rig.loader.Update(0.016f);
        rig.assembler.Update(0.016f);
        state.ResumeTiming();
    }
    g_allocsPerStep = steps ? static_cast<double>(allocs) / static_cast<double>(steps) : 0;
    state.counters["allocs/step"] = g_allocsPerStep;
}
BENCHMARK(BM_Entities_Scheduler);

void BM_Entities_BruteForce(benchmark::State& state) {
    struct Flat {
        int id, group;
        float x, z;
    };
    std::vector<Flat> all;
    for (const auto& [uv, list] : TheWorld().blocks)
        for (const auto& e : list) all.push_back({e.id, e.group, e.x, e.z});
    std::vector<float> radius;
    for (const auto& g : FourGroups()) radius.push_back(static_cast<float>(g->scanRadius));
    std::unordered_set<int> previous, current;
    std::vector<int> entered, left;
    Walk walk;
    for (auto _ : state) {
        const float x = walk.Next(), z = 4000;
        current.clear();
        for (const auto& e : all)
            if (std::hypot(e.x - x, e.z - z) <= radius[e.group]) current.insert(e.id);
        entered.clear();
        left.clear();
        for (int id : current)
            if (!previous.count(id)) entered.push_back(id);
        for (int id : previous)
            if (!current.count(id)) left.push_back(id);
        std::swap(previous, current);
        benchmark::DoNotOptimize(entered.data());
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_Entities_BruteForce);

// The main thread's frame (centre set, `UpdateLoader`) with the scan thread on, against the same
// frame doing `UpdateScan` too, over one walk with blocks entering and leaving the window.
class CountingStreamer : public SceneObjManager {
public:
    ~CountingStreamer() override { StopThreads(); }
    std::atomic<uint64_t> steps{0};

protected:
    void ScanStep() override {
        ++steps;
        SceneObjManager::ScanStep();
    }
};

double g_scanStepsPerSecond = 0;

void RunStreamerFrames(benchmark::State& state, bool threaded) {
    GroupInfo groups;  // own copies: the scheduler counts entities on them
    for (const auto& g : FourGroups()) groups.push_back(std::make_shared<EntityGroup>(*g));
    CountingStreamer m;
    m.Init(0, 0, 8, 8, 1000, &groups, std::make_shared<ScriptLoader>(&TheWorld(), 1));
    m.SetLoadRange(1300, 1000, 0, 0);
    m.SetMaxInstantiateNum(1 << 20);
    if (threaded) m.StartThread(nullptr);
    Walk walk;
    const auto start = std::chrono::steady_clock::now();
    const uint64_t stepsBefore = m.steps;
    for (auto _ : state) {
        m.SetCenterPos(walk.Next(), 4000);
        if (!threaded) m.UpdateScan();
        m.UpdateLoader(0.016f);
    }
    if (threaded) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_scanStepsPerSecond = seconds > 0 ? static_cast<double>(m.steps - stepsBefore) / seconds : 0;
        state.counters["scan steps/s"] = g_scanStepsPerSecond;
        m.EndThread(nullptr);
    }
}
void BM_Entities_FrameScanThread(benchmark::State& state) { RunStreamerFrames(state, true); }
BENCHMARK(BM_Entities_FrameScanThread);
void BM_Entities_FrameMainThread(benchmark::State& state) { RunStreamerFrames(state, false); }
BENCHMARK(BM_Entities_FrameMainThread);

}  // namespace

namespace OrvaneBench {
void PrintInstancingReport(const RatioReporter& reporter);  // entities_instancing.cpp
void PrintGPUObjectReport(const RatioReporter& reporter);   // entities_gpuobject.cpp
void PrintImpostorReport(const RatioReporter& reporter);    // entities_impostors.cpp
void PrintBlockFileReport(const RatioReporter& reporter);   // entities_blocks.cpp
void PrintManagerReport(const RatioReporter& reporter);     // entities_manager.cpp
}  // namespace OrvaneBench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("entity step vs brute force", "BM_Entities_Scheduler", "BM_Entities_BruteForce", "brute",
                        "ours", 40);
    if (reporter.Has("BM_Entities_Scheduler"))
        std::printf("entity step: %.1f us per step (aim under 1000), %.1f allocations per steady step (aim 0)\n",
                    reporter.ns.at("BM_Entities_Scheduler") / 1000.0, g_allocsPerStep);
    reporter.PrintRatio("main-thread frame, scan thread on vs off", "BM_Entities_FrameScanThread",
                        "BM_Entities_FrameMainThread", "off", "on", 40);
    if (reporter.Has("BM_Entities_FrameScanThread"))
        std::printf("scan thread: %.0f steps per second at its 10 ms sleep\n", g_scanStepsPerSecond);
    OrvaneBench::PrintInstancingReport(reporter);
    OrvaneBench::PrintGPUObjectReport(reporter);
    OrvaneBench::PrintImpostorReport(reporter);
    OrvaneBench::PrintBlockFileReport(reporter);
    OrvaneBench::PrintManagerReport(reporter);
    benchmark::Shutdown();
    return 0;
}
