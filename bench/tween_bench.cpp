// One frame of 10,000 running float tweens (the whole frame loop, its "tweens" stage doing the
// work) against a plain loop that applies the same ease and lerp to 10,000 floats. The aim: at
// least 0.5 of the plain loop's rate, and no heap allocation in a step.
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "CountingAllocator.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Tween/Tween.h"

namespace {

constexpr int kTweens = 10000;
constexpr double kFrame = 1.0 / 60;
uint64_t g_stepAllocs = 0;
uint64_t g_steps = 0;

void BM_TweenStep(benchmark::State& state) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    std::vector<float> values(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        float* v = &values[static_cast<size_t>(i)];
        Platform::Tween::To([v] { return *v; }, [v](float x) { *v = x; }, 100.f + static_cast<float>(i), 2.0)
            .SetLoops(-1, Platform::LoopType::Yoyo);
    }
    Platform::Player::Step(kFrame);  // the frame that made them does not move them
    Platform::Player::Step(kFrame);
    for (auto _ : state) {
        const uint64_t before = OrvaneBench::g_allocs.load();
        Platform::Player::Step(kFrame);
        g_stepAllocs += OrvaneBench::g_allocs.load() - before;
        ++g_steps;
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
    Platform::Tween::KillAll();
    Platform::Player::Reset();
}
BENCHMARK(BM_TweenStep);

// The frame loop with no tweens: what BM_TweenStep pays besides them.
uint64_t g_emptyAllocs = 0, g_emptySteps = 0;
void BM_EmptyFrame(benchmark::State& state) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    Platform::Player::Step(kFrame);
    for (auto _ : state) {
        const uint64_t before = OrvaneBench::g_allocs.load();
        Platform::Player::Step(kFrame);
        g_emptyAllocs += OrvaneBench::g_allocs.load() - before;
        ++g_emptySteps;
    }
    Platform::Player::Reset();
}
BENCHMARK(BM_EmptyFrame);

void BM_PlainEaseLoop(benchmark::State& state) {
    // Each value keeps its own time, as each tween does.
    std::vector<float> from(kTweens, 0.f), to(kTweens), values(kTweens);
    std::vector<double> elapsed(kTweens, 0.0);
    for (int i = 0; i < kTweens; ++i) to[static_cast<size_t>(i)] = 100.f + static_cast<float>(i);
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i) {
            elapsed[i] += kFrame;
            const double loops = elapsed[i] / 2.0;
            const float t = static_cast<float>(loops - static_cast<double>(static_cast<long>(loops)));
            values[i] = from[i] + (to[i] - from[i]) * Platform::EaseValue(Platform::Ease::OutQuad, t);
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_PlainEaseLoop);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("plain loop / tween step, 10,000", "BM_TweenStep", "BM_PlainEaseLoop", "plain", "tweens");
    if (g_steps && g_emptySteps) {
        const double all = static_cast<double>(g_stepAllocs) / static_cast<double>(g_steps);
        const double frame = static_cast<double>(g_emptyAllocs) / static_cast<double>(g_emptySteps);
        std::printf("allocations per frame: %.2f with the tweens, %.2f of the frame loop alone, %.2f by the tweens\n", all,
                    frame, all - frame);
    }
    benchmark::Shutdown();
    return 0;
}
