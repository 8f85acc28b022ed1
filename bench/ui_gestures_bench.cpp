// One Player::Step over 10,000 idle KivUIEventListeners and 10,000 clean KivUIComponents, against
// 20,000 plain behaviours with an empty Update, in one run; allocations per steady frame counted.
#include <benchmark/benchmark.h>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/ui/KivUIComponent.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"

namespace {

constexpr int kEach = 10000;

class CleanComponent : public KivUIComponent {};

class EmptyBehaviour : public Platform::Behaviour {
public:
    void Update() override { benchmark::ClobberMemory(); }
};

template <typename Fill>
void StepOver(benchmark::State& state, Fill fill) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    // Started, so every per-frame hook runs; the object is there, so no component makes another.
    Platform::SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
    OrvaneClient::OVApplication::IsInited = true;
    fill();
    Platform::Player::Step(1.0 / 60);  // Start
    Platform::Player::Step(1.0 / 60);
    const uint64_t before = OrvaneBench::g_allocs.load();
    for (auto _ : state) Platform::Player::Step(1.0 / 60);
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(OrvaneBench::g_allocs.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * 2 * kEach);
    Platform::Player::Reset();
}

void BM_StepGestureListeners(benchmark::State& state) {
    StepOver(state, [] {
        for (int i = 0; i < kEach; ++i) Platform::SceneObject::Create("l")->AddComponent<KivUIEventListener>();
        for (int i = 0; i < kEach; ++i) Platform::SceneObject::Create("c")->AddComponent<CleanComponent>();
    });
}
BENCHMARK(BM_StepGestureListeners)->Unit(benchmark::kMicrosecond);

void BM_StepPlainBehaviours(benchmark::State& state) {
    StepOver(state, [] {
        for (int i = 0; i < 2 * kEach; ++i) Platform::SceneObject::Create("o")->AddComponent<EmptyBehaviour>();
    });
}
BENCHMARK(BM_StepPlainBehaviours)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);  // the listeners' start lines without a UI root
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The aim: a ratio of 0.83 or more, and no allocations in a steady frame.
    reporter.PrintRatio("plain / listeners and components step, 20,000", "BM_StepGestureListeners", "BM_StepPlainBehaviours",
                        "plain", "ours");
    benchmark::Shutdown();
    return 0;
}
