// 5,000 movable objects of one model moved every frame: as GPUObjects through the instanced pass
// against 5,000 plain copies drawn by the renderers, both with the device counting. Reported: the
// ratio and heap allocations per steady frame of the instanced kind.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "OrvaneEngine/entities/GPUObject.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace OrvaneBench {
// Times frames in which thousands of GPUObjects change position, once with instancing reported as
// supported and once without. Both benchmarks go through RunMovers, which differs between them
// only in the answer of the device hook and in which run stores its allocation figure. It works on
// global state (the player, the record mode, the hook, GPUObject's statics), which it sets up
// before creating objects and puts back at the end, so the runs must not overlap.
inline std::atomic<uint64_t> g_allocs{0};  // defined by bench/CountingAllocator.h's counter
}  // namespace OrvaneBench

namespace {

constexpr int kObjects = 5000;
// Written only by the instanced run and read by the report; stays 0 if that run was filtered out.
double g_gpuObjectAllocs = 0;

void RunMovers(benchmark::State& state, bool instanced) {
    Platform::TestClock clock;
    Platform::Player::Reset();
    Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Counting);
    // The flag is captured by value, so the hook holds no reference into this call's stack.
    SceneLayers::Hooks().device.supportsInstancing = [instanced] { return instanced; };
    GPUObject::ResetStatics();
    auto cam = Platform::SceneObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Platform::Camera>();
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    mesh->SetTriangles({0, 1, 2});
    mesh->RecalculateBounds();
    auto model = Platform::SceneObject::CreateTemplate("mover");
    model->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
    model->AddComponent<Platform::MeshRenderer>()->sharedMaterial = std::make_shared<Platform::Material>("Bench/Instanced");
    std::vector<std::unique_ptr<GPUObject>> objs;
    objs.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        objs.push_back(std::make_unique<GPUObject>());
        objs.back()->Init(Platform::Ref<Platform::SceneObject>(model), nullptr);
    }
    int frame = 0;
    // Lays the objects out 100 to a row and sways them along x by at most 1. Object 1234 sits at x
    // = 34 - 50 = -16 plus the sway, y = 12 - 25 = -13; the integer division picks the row.
    auto move = [&] {
        const float t = static_cast<float>(frame++) * 0.05f;
        for (int i = 0; i < kObjects; ++i)
            objs[static_cast<size_t>(i)]->SetPosition(
                {static_cast<float>(i % 100) - 50 + std::sin(t), static_cast<float>(i / 100) - 25, 60});
    };
    // These unmeasured frames keep first-time setup and buffer growth out of the steady-frame
    // figures. The frame counter runs on, so the motion continues without a jump.
    for (int i = 0; i < 10; ++i) {
        move();
        Platform::Player::Step(1.0 / 30);
    }
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        move();
        // Read after move(), so the count covers the player's step alone, while the measured time
        // includes the position updates.
        const uint64_t before = OrvaneBench::g_allocs.load();
        Platform::Player::Step(1.0 / 30);
        allocs += OrvaneBench::g_allocs.load() - before;
        ++frames;
    }
    const double perFrame = frames ? double(allocs) / double(frames) : 0;
    if (instanced) g_gpuObjectAllocs = perFrame;
    state.counters["allocs/frame"] = perFrame;
    // Objects are cleared and released before the statics and the player they were used with are
    // reset.
    for (auto& o : objs) o->Clear();
    objs.clear();
    GPUObject::ResetStatics();
    Platform::Player::Reset();
    SceneLayers::Hooks().device.supportsInstancing = nullptr;
    // The record mode is global, so later benchmarks would otherwise run with counting only.
    Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
}

void BM_GPUObject_Instanced(benchmark::State& state) { RunMovers(state, true); }
void BM_GPUObject_PlainCopies(benchmark::State& state) { RunMovers(state, false); }
BENCHMARK(BM_GPUObject_Instanced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GPUObject_PlainCopies)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace OrvaneBench {
void PrintGPUObjectReport(const RatioReporter& reporter) {
    reporter.PrintRatio("5,000 GPUObjects instanced vs plain copies", "BM_GPUObject_Instanced", "BM_GPUObject_PlainCopies",
                        "plain", "instanced", 44);
    if (reporter.Has("BM_GPUObject_Instanced"))
        std::printf("instanced movers: %.1f allocations per steady frame (aim 0)\n", g_gpuObjectAllocs);
}
}  // namespace OrvaneBench
