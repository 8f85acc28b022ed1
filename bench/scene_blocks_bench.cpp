// One frame of block streaming with camera thinning: a tilted camera moves one world unit a frame
// (so every frame recomputes the window), edge 6, over a 40 x 40 grid of 1000-unit blocks. Ours
// is BlockStateUtils::UpdateBlock; the baseline builds the same window with the same footprint
// test into a std::unordered_set of ids each frame and diffs it against the last frame's set.
// The aim: at least the baseline's rate (ratio >= 1), and no heap allocation in a steady frame.
#include <cstdio>
#include <unordered_set>

#include "BenchSupport.h"
#include "CountingAllocator.h"
#include "OrvaneEngine/scene/Streaming/BlockStateUtils.h"
#include "OrvaneEngine/scene/Streaming/CheckBlockInCamera.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"

namespace {

using OrvaneEngine::BlockStateUtils;
using OrvaneEngine::CheckBlockInCamera;
using OrvaneEngine::Pos2L;
using Platform::Vec3;

constexpr float kSize = 1000;
constexpr int kRange = 6;

// Back and forth over 6000 units, one unit a frame.
Vec3 PositionAt(uint64_t frame) {
    const uint64_t t = frame % 12000;
    const float x = 17000.f + static_cast<float>(t < 6000 ? t : 12000 - t);
    return {x, 400, 20300};
}

Platform::Ref<Platform::Camera> MakeCamera() {
    auto o = Platform::SceneObject::Create("Main Camera");
    o->transform()->rotation(Platform::Quat::Euler(40, 15, 0));
    auto cam = o->AddComponent<Platform::Camera>();
    cam->farClipPlane = 3000;
    return cam;
}

uint64_t g_oursAllocs = 0, g_oursFrames = 0;
uint64_t g_oursCalls = 0, g_plainCalls = 0;

void BM_BlockWindowStep(benchmark::State& state) {
    Platform::Player::Reset();
    auto cam = MakeCamera();
    BlockStateUtils w;
    w.Init(kSize, 0, 0, 40, 40, kRange);
    uint64_t calls = 0;
    w.loadBlock = [&calls](Pos2L) { ++calls; };
    w.unloadBlock = [&calls](Pos2L) { ++calls; };
    w.setBlockVisible = [&calls](Pos2L, bool) { ++calls; };
    uint64_t frame = 0;
    for (int warm = 0; warm < 100; ++warm, ++frame) {
        cam->transform()->position(PositionAt(frame));
        w.UpdateBlock(PositionAt(frame), cam, nullptr);
    }
    for (auto _ : state) {
        const uint64_t before = OrvaneBench::g_allocs.load();
        const Vec3 p = PositionAt(frame++);
        cam->transform()->position(p);
        w.UpdateBlock(p, cam, nullptr);
        g_oursAllocs += OrvaneBench::g_allocs.load() - before;
        ++g_oursFrames;
    }
    g_oursCalls = calls;
    benchmark::DoNotOptimize(calls);
    Platform::Player::Reset();
}
BENCHMARK(BM_BlockWindowStep);

void BM_PlainSetDiff(benchmark::State& state) {
    Platform::Player::Reset();
    auto cam = MakeCamera();
    CheckBlockInCamera footprint(cam);
    std::unordered_set<int64_t> shown, next;
    uint64_t calls = 0;
    uint64_t frame = 0;
    auto step = [&](const Vec3& p) {
        cam->transform()->position(p);
        footprint.Update(0, 0, kSize * 0.25f);
        const int cx = static_cast<int>(p.x / kSize), cz = static_cast<int>(p.z / kSize);
        const int sx = cx - kRange / 2 + (kRange % 2 == 0), sz = cz - kRange / 2 + (kRange % 2 == 0);
        next.clear();
        for (int u = sx; u < sx + kRange; ++u)
            for (int v = sz; v < sz + kRange; ++v)
                if (u >= 0 && u < 40 && v >= 0 && v < 40 && footprint.CheckBlockIn(u, v, kSize))
                    next.insert(Pos2L::PosToID(u, v));
        for (int64_t id : shown)
            if (!next.count(id)) ++calls;  // unload
        for (int64_t id : next)
            if (!shown.count(id)) ++calls;  // load
        shown.swap(next);
    };
    for (int warm = 0; warm < 100; ++warm) step(PositionAt(frame++));
    for (auto _ : state) step(PositionAt(frame++));
    g_plainCalls = calls;
    benchmark::DoNotOptimize(calls);
    Platform::Player::Reset();
}
BENCHMARK(BM_PlainSetDiff);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("set diff / block window, edge 6", "BM_BlockWindowStep", "BM_PlainSetDiff", "set diff",
                        "window");
    if (g_oursFrames)
        std::printf("allocations per frame: %.3f; callbacks: window %llu, set diff %llu\n",
                    static_cast<double>(g_oursAllocs) / static_cast<double>(g_oursFrames),
                    static_cast<unsigned long long>(g_oursCalls), static_cast<unsigned long long>(g_plainCalls));
    benchmark::Shutdown();
    return 0;
}
