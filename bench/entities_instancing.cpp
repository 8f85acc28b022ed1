// The instanced renderer's per-frame pass over 20,000 instances in 100 groups (shared boxes in
// cells of 10), a share of them changing visibility or transform each frame, against a naive
// re-pack that tests every instance alone and packs every visible one into fresh batches with all
// its data copied every pass. Both run as the LateUpdate of a stepped frame with the device
// counting (full recording reported beside it); the frame's own cost (an empty camera loop) is in
// both. Reported: the ratio, time per frame and heap allocations per steady frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace OrvaneBench {
// The counter of bench/CountingAllocator.h, which entities_bench.cpp includes (its replaced
// operator new may be defined once a program): the same inline variable.
inline std::atomic<uint64_t> g_allocs{0};
}  // namespace OrvaneBench

namespace {

constexpr int kGroups = 100, kPerGroup = 200;

struct Scene {
    Platform::TestClock clock;
    std::shared_ptr<Platform::Mesh> mesh = std::make_shared<Platform::Mesh>();
    std::shared_ptr<Platform::Material> material = std::make_shared<Platform::Material>("Bench/Instanced");
    std::vector<std::shared_ptr<GeometryInstancingGroup>> groups;
    std::vector<std::shared_ptr<InstanceObject>> all;
    std::mt19937 rng{11};

    explicit Scene(bool registered) {
        Platform::Player::Reset();
        auto cam = Platform::SceneObject::Create("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Platform::Camera>();
        mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        for (int g = 0; g < kGroups; ++g) {
            auto group = std::make_shared<GeometryInstancingGroup>(mesh, material, 0);
            group->RegisterFloatProperty("_Fade");
            group->RegisterVectorProperty("_Tint");
            std::vector<std::shared_ptr<InstanceObject>> objs;
            for (int i = 0; i < kPerGroup; ++i) {
                auto o = std::make_shared<InstanceObject>(group);
                // Cells of 10 along x; about half the cells in view.
                const int cell = i / 10;
                const Vec3 p{float(cell * 12 - 120) + float(i % 10), float(g % 10) - 5, 30.f + float(g)};
                o->Transform = Platform::Mat4::TRS(p, Platform::Quat::identity, Vec3::one);
                o->Bounds = std::make_shared<InstanceBounds>(Platform::Bounds{p, {0.5f, 0.5f, 0.5f}});
                o->SetPropertyFloat(0, float(i));
                objs.push_back(o);
                all.push_back(o);
            }
            for (int c = 0; c < kPerGroup / 10; ++c)
                GeometryInstancingUtils::SetSharedBounds(std::span(objs).subspan(static_cast<size_t>(c * 10), 10));
            group->AddObject(objs);
            if (registered) GeometryInstancingManager::Instance()->AddGroup(group);
            groups.push_back(group);
        }
    }
    ~Scene() { Platform::Player::Reset(); }

    void Churn(int perMille) {
        const int n = static_cast<int>(all.size()) * perMille / 1000;
        for (int k = 0; k < n; ++k) {
            auto& o = *all[rng() % all.size()];
            if (rng() % 2) {
                o.IsVisible(!o.IsVisible());
            } else {
                o.Transform(1, 3) = float(rng() % 10) - 5;
                o.ManualUpdateTransform();
            }
        }
    }
};

// Every instance tested alone, every visible one copied into fresh batches each pass.
class NaivePass : public Platform::Behaviour {
public:
    Scene* scene = nullptr;
    void LateUpdate() override {
        auto cam = Platform::Camera::main();
        Platform::Plane planes[6];
        Platform::Frustum::Extract(cam->projectionMatrix() * cam->worldToCameraMatrix(), planes);
        const int fade = Platform::Shader::PropertyToID("_Fade"), tint = Platform::Shader::PropertyToID("_Tint");
        for (const auto& g : scene->groups) {
            std::vector<Platform::Mat4> matrices;
            std::vector<float> floats;
            std::vector<Platform::Vec4> vectors;
            auto flush = [&] {
                if (matrices.empty()) return;
                floats.resize(200);
                vectors.resize(200);
                Platform::MaterialPropertyBlock block;
                block.SetFloatArray(fade, floats);
                block.SetVectorArray(tint, vectors);
                Platform::Graphics::DrawMeshInstanced(g->Mesh, 0, g->Material, matrices.data(), static_cast<int>(matrices.size()),
                                                      &block, Platform::ShadowCastingMode::Off, false, 0);
                matrices.clear(), floats.clear(), vectors.clear();
            };
            for (int i = 0; i < g->ObjectCount(); ++i) {
                const InstanceObject& o = *g->GetObject(i);
                if (!o.IsVisible() || !Platform::Frustum::TestPlanesAABB(planes, o.Bounds->BoundingBox)) continue;
                matrices.push_back(o.Transform);
                floats.push_back(o.FloatPropertyValue[0]);
                vectors.push_back(o.VectorPropertyValue[0]);
                if (matrices.size() == 200) flush();
            }
            flush();
        }
    }
};

double g_allocsPerFrame[4] = {};

// ours: the manager's pass; else the naive re-pack, or (empty) neither: the frame's own cost.
void RunFrames(benchmark::State& state, bool ours, bool empty = false) {
    const int perMille = static_cast<int>(state.range(0));
    const bool full = state.range(1) != 0;
    Platform::GraphicsDevice::SetRecordMode(full ? Platform::RecordMode::Full : Platform::RecordMode::Counting);
    Scene scene(ours);
    if (!ours && !empty) Platform::SceneObject::Create("naive")->AddComponent<NaivePass>()->scene = &scene;
    for (int i = 0; i < 30; ++i) {
        scene.Churn(perMille);
        Platform::Player::Step(1.0 / 30);
    }
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Churn(perMille);
        state.ResumeTiming();
        const uint64_t before = OrvaneBench::g_allocs.load();
        Platform::Player::Step(1.0 / 30);
        allocs += OrvaneBench::g_allocs.load() - before;
        ++frames;
    }
    if (ours) g_allocsPerFrame[full ? 1 : 0] = frames ? double(allocs) / double(frames) : 0;
    state.counters["allocs/frame"] = frames ? double(allocs) / double(frames) : 0;
    Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
}

void BM_Instancing_Pass(benchmark::State& state) { RunFrames(state, true); }
void BM_Instancing_NaiveRepack(benchmark::State& state) { RunFrames(state, false); }
void BM_Instancing_EmptyFrame(benchmark::State& state) { RunFrames(state, false, true); }
BENCHMARK(BM_Instancing_Pass)->Args({10, 0})->Args({0, 0})->Args({100, 0})->Args({10, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Instancing_NaiveRepack)->Args({10, 0})->Args({0, 0})->Args({100, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Instancing_EmptyFrame)->Args({10, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

namespace OrvaneBench {
void PrintInstancingReport(const RatioReporter& reporter) {
    reporter.PrintRatio("instanced pass vs naive re-pack, 1 % churn", "BM_Instancing_Pass/10/0", "BM_Instancing_NaiveRepack/10/0",
                        "naive", "ours", 44);
    reporter.PrintRatio("instanced pass vs naive re-pack, 0 % churn", "BM_Instancing_Pass/0/0", "BM_Instancing_NaiveRepack/0/0",
                        "naive", "ours", 44);
    reporter.PrintRatio("instanced pass vs naive re-pack, 10 % churn", "BM_Instancing_Pass/100/0",
                        "BM_Instancing_NaiveRepack/100/0", "naive", "ours", 44);
    if (reporter.Has("BM_Instancing_Pass/10/0"))
        std::printf("instanced frame: %.1f us (aim under 1000), %.1f allocations per steady frame counting, %.1f fully "
                    "recorded (aim 0)\n",
                    reporter.ns.at("BM_Instancing_Pass/10/0") / 1000.0, g_allocsPerFrame[0], g_allocsPerFrame[1]);
    if (reporter.Has("BM_Instancing_EmptyFrame/10/0"))
        std::printf("the same frame without any pass: %.1f us\n",
                    reporter.ns.at("BM_Instancing_EmptyFrame/10/0") / 1000.0);
}
}  // namespace OrvaneBench
