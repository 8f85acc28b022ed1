// The impostor groups' per-frame pass over 20,000 instances in 10 groups (shared boxes in cells of
// 10), half of them beyond their switch distance, under a camera moving along z, against the same
// instances in plain groups. Both run as the LateUpdate of a stepped frame with the device
// counting. Reported: the ratio (plain / impostor), time per frame and heap allocations per steady
// frame of the impostor pass.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/entities/ImpostorInstancingGroup.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace OrvaneBench {
// Compares stepping a field of instances held in impostor groups with the same field in plain
// groups. Forest builds the camera, the groups and their instances and hands the groups to the
// global GeometryInstancingManager, so stepping the player is enough to run their pass. RunFrames
// moves the camera, steps once and reads the allocation counter around that step. Forest resets
// the player on construction and destruction, so only one may be alive at a time.
inline std::atomic<uint64_t> g_allocs{0};  // bench/CountingAllocator.h's counter
}  // namespace OrvaneBench

namespace {

constexpr int kGroups = 10, kPerGroup = 2000;
constexpr float kDistance = 200;

struct Forest {
    Platform::TestClock clock;
    std::shared_ptr<Platform::Mesh> mesh = std::make_shared<Platform::Mesh>();
    std::shared_ptr<Platform::Material> material = std::make_shared<Platform::Material>("Bench/Instanced");
    std::vector<std::shared_ptr<GeometryInstancingGroup>> groups;
    Platform::Ref<Platform::Camera> camera;

    explicit Forest(bool impostors) {
        // Clears what an earlier benchmark left in the player before the new camera is created.
        Platform::Player::Reset();
        auto cam = Platform::SceneObject::Create("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Platform::Camera>();
        // The last row lies at z = 20 + 49 * 8 = 412 and the camera never goes below z = 0, so no
        // row is cut off by the far plane.
        camera->farClipPlane = 2000;
        mesh->SetVertices({{-1, 0, -1}, {1, 0, 1}, {0, 4, 0}});
        mesh->RecalculateBounds();
        for (int g = 0; g < kGroups; ++g) {
            std::shared_ptr<GeometryInstancingGroup> group;
            if (impostors) {
                auto ig = std::make_shared<ImpostorInstancingGroup>(mesh, material, std::make_shared<Platform::Material>("Bench/Impostor"),
                                                                    std::make_shared<Platform::Material>("Bench/Snapshot"), 0, nullptr);
                ig->ImpostorDistance(kDistance);
                // The impostor type is needed only to set the distance; from here both kinds are
                // handled through the base pointer.
                group = ig;
            } else {
                group = std::make_shared<GeometryInstancingGroup>(mesh, material, 0);
                group->RegisterFloatProperty("_Size");
            }
            std::vector<std::shared_ptr<InstanceObject>> objs;
            for (int i = 0; i < kPerGroup; ++i) {
                auto o = std::make_shared<InstanceObject>(group);
                // Rows along z from 20 to 420 ahead: about half beyond 200.
                const Vec3 p{float(i % 40) * 3 - 60 + float(g) * 0.3f, 0, 20 + float(i / 40) * 8};
                // In group 3, instance 1234 is column 34 of row 30: x = 34 * 3 - 60 + 0.9 = 42.9,
                // z = 20 + 30 * 8 = 260. Rows 23 to 49 have z above 200, 27 of the 50.
                o->Transform = Platform::Mat4::TRS(p, Platform::Quat::identity, Vec3::one);
                o->Center = p;
                o->Bounds = std::make_shared<InstanceBounds>(Platform::Bounds{p, {1, 2, 1}});
                objs.push_back(o);
            }
            // Cell 7 covers instances 70 to 79. As 10 divides the 40 instances of a row, no cell
            // spans two rows and the shared boxes stay flat in z.
            for (int c = 0; c < kPerGroup / 10; ++c)
                GeometryInstancingUtils::SetSharedBounds(std::span(objs).subspan(static_cast<size_t>(c * 10), 10));
            group->AddObject(objs);
            GeometryInstancingManager::Instance()->AddGroup(group);
            groups.push_back(group);
        }
    }
    // The destructor body runs before the members are destroyed, so the player is reset while the
    // groups, mesh and material still exist.
    ~Forest() { Platform::Player::Reset(); }

    // Back and forth along z, so instances keep crossing their switch distances.
    void Move(int frame) {
        // A triangle wave of 200 frames: z is 25 at frame 50, peaks at 50 at frame 100 and is 25
        // again at frame 150. The row at z = 228 is thus 228 ahead at one end and 178 at the
        // other, on either side of kDistance.
        const int t = frame % 200;
        camera->transform()->position({0, 5, float(t < 100 ? t : 200 - t) * 0.5f});
    }
};

double g_impostorAllocs = 0;

void RunFrames(benchmark::State& state, bool impostors) {
    Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Counting);
    Forest forest(impostors);
    int frame = 0;
    // Warm-up frames, left out of the figures. frame is not reset afterwards, so the measured part
    // starts with the camera at z = 15, moving forward.
    for (; frame < 30; ++frame) {
        forest.Move(frame);
        Platform::Player::Step(1.0 / 30);
    }
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        forest.Move(frame++);
        const uint64_t before = OrvaneBench::g_allocs.load();
        Platform::Player::Step(1.0 / 30);
        allocs += OrvaneBench::g_allocs.load() - before;
        ++frames;
    }
    // The guard avoids dividing by zero if no frame was measured.
    const double perFrame = frames ? double(allocs) / double(frames) : 0;
    if (impostors) g_impostorAllocs = perFrame;
    state.counters["allocs/frame"] = perFrame;
    Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
}

void BM_Impostors_Pass(benchmark::State& state) { RunFrames(state, true); }
void BM_Impostors_PlainGroups(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_Impostors_Pass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Impostors_PlainGroups)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace OrvaneBench {
void PrintImpostorReport(const RatioReporter& reporter) {
    reporter.PrintRatio("impostor pass vs plain groups (aim >= 0.5)", "BM_Impostors_Pass", "BM_Impostors_PlainGroups", "plain",
                        "impostor", 44);
    // Times are kept in nanoseconds, so dividing by 1000 gives microseconds.
    if (reporter.Has("BM_Impostors_Pass"))
        std::printf("impostor frame: %.1f us, %.1f allocations per steady frame (aim 0)\n", reporter.ns.at("BM_Impostors_Pass") / 1000.0,
                    g_impostorAllocs);
}
}  // namespace OrvaneBench
