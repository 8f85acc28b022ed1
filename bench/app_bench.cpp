// One Player::Step over 10,000 objects with a ComponentSwitch whose OnUpdate is empty, against
// 10,000 plain behaviours with an empty Update, in one run.
#include <benchmark/benchmark.h>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kObjects = 10000;

class EmptySwitch : public OrvaneClient::ComponentSwitch {
public:
    void OnUpdate() override { benchmark::ClobberMemory(); }
};

class EmptyBehaviour : public Platform::Behaviour {
public:
    void Update() override { benchmark::ClobberMemory(); }
};

template <typename T>
void StepOver(benchmark::State& state) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    // Started, so every OnUpdate runs; the object is there, so no component makes another.
    Platform::SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
    OrvaneClient::OVApplication::IsInited = true;
    for (int i = 0; i < kObjects; ++i) Platform::SceneObject::Create("o")->AddComponent<T>();
    Platform::Player::Step(1.0 / 60);  // Start
    for (auto _ : state) Platform::Player::Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * kObjects);
    Platform::Player::Reset();
}

void BM_StepComponentSwitch(benchmark::State& state) { StepOver<EmptySwitch>(state); }
BENCHMARK(BM_StepComponentSwitch)->Unit(benchmark::kMicrosecond);

void BM_StepPlainBehaviour(benchmark::State& state) { StepOver<EmptyBehaviour>(state); }
BENCHMARK(BM_StepPlainBehaviour)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);  // the application object's start lines
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The aim: a ComponentSwitch step costs at most 1.2 times a plain one (a ratio of 0.83 or more).
    reporter.PrintRatio("plain / ComponentSwitch step, 10,000", "BM_StepComponentSwitch", "BM_StepPlainBehaviour",
                        "plain", "ComponentSwitch");
    benchmark::Shutdown();
    return 0;
}
