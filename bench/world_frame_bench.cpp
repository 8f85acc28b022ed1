// The sample world around a walking player and its main camera, stepped 300 frames so its
// streaming settles, then stepped on with every frame fully recorded (BM_WorldFrameFull) against
// the same frames in counting mode (BM_WorldFrameCounting): aim at a ratio of at least 0.5, with
// 0 allocations a frame, and a frame under the design's 2 ms budget.
#include "bench/CountingAllocator.h"

#include <cstdio>
#include <filesystem>

#include "BenchSupport.h"
#include "OrvaneEngine/entities/Entities.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

namespace {

using OrvaneBench::g_allocs;

constexpr double kDt = 1.0 / 30;
// Index 0 holds the full record's figure and 1 the counting mode's; -1 stands until that benchmark
// has run. A later call of Frames for the same mode overwrites the value.
double g_allocsPerFrame[2] = {-1, -1};

// Builds the world on the first call and returns at once on later ones, so both benchmarks step
// the same world onward from wherever the previous run left it.
void Settle() {
    static bool settled = false;
    if (settled) return;
    settled = true;
    // Static, so the clock outlives this call and still exists for the steps Frames takes
    // afterwards.
    static Platform::TestClock clock;
    Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "Resources");
    OrvaneEngine::Entities::Install();
    OrvaneEngine::Water::Install();
    OrvaneEngine::OVSceneManager::loadConfigAsync = false;
    auto player = Platform::SceneObject::Create("Player");
    player->transform()->position({-2500, 0, 2000});
    auto eye = Platform::SceneObject::Create("Main Camera", player);
    eye->tag = "MainCamera";
    eye->AddComponent<Platform::Camera>();
    OrvaneEngine::OVSceneManager::LoadScene("SampleWorld", "SceneResourcesData/SampleWorld",
                                            player->transform()->GetComponent<Platform::Transform>(),
                                            OrvaneEngine::SceneLoadType::All, nullptr);
    // 300 steps of 1/30 s are 10 simulated seconds, taken before any timing begins.
    for (int i = 0; i < 300; ++i) Platform::Player::Step(kDt);
}

void Frames(benchmark::State& state, Platform::RecordMode mode) {
    Settle();
    Platform::GraphicsDevice::SetRecordMode(mode);
    for (int i = 0; i < 5; ++i) Platform::Player::Step(kDt);  // the mode's capacities
    // Read after the warm-up steps, so allocations made while switching modes stay out of the
    // per-frame figure.
    const uint64_t before = g_allocs.load();
    int64_t frames = 0;
    for (auto _ : state) {
        Platform::Player::Step(kDt);
        ++frames;
    }
    // A mean over the timed frames: 6 allocations in 300 frames give 0.02. With no timed frame it
    // is 0 instead of a division by zero.
    const double perFrame = frames ? static_cast<double>(g_allocs.load() - before) / static_cast<double>(frames) : 0;
    g_allocsPerFrame[mode == Platform::RecordMode::Full ? 0 : 1] = perFrame;
    state.counters["allocs/frame"] = perFrame;
    // Taken once after the loop, so draws and passes are not averaged over the frames.
    state.counters["draws"] = Platform::GraphicsDevice::record().counts().draws;
    state.counters["passes"] = Platform::GraphicsDevice::record().counts().passes;
}

void BM_WorldFrameFull(benchmark::State& state) { Frames(state, Platform::RecordMode::Full); }
BENCHMARK(BM_WorldFrameFull);
void BM_WorldFrameCounting(benchmark::State& state) { Frames(state, Platform::RecordMode::Counting); }
BENCHMARK(BM_WorldFrameCounting);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("world frame, full record (aim >= 0.5)", "BM_WorldFrameFull", "BM_WorldFrameCounting", "counting",
                        "full");
    // A benchmark filter on the command line can leave this run out, and at() would throw for the
    // missing name. The time is in nanoseconds: 1,500,000 becomes 1.5 ms.
    if (reporter.Has("BM_WorldFrameFull")) {
        const double ms = reporter.ns.at("BM_WorldFrameFull") / 1e6;
        std::printf("frame  world frame, full record: %.3f ms against the 2 ms budget (%s)\n", ms,
                    ms <= 2 ? "within" : "over");
        std::printf("allocs world frame, full record: %.2f a frame (aim 0)\n", g_allocsPerFrame[0]);
    }
    benchmark::Shutdown();
    // Done before main returns, while Settle's static clock still exists.
    Platform::Player::Reset();
    return 0;
}
