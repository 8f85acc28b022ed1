// A river of 10,000 samples built and draped (UpdateLine, UpdateMesh in chunks of 100,
// MeshToTerrain by height and by ray) against a floor that fills the same arrays from precomputed
// positions and samples the same heights in a plain loop. The river's counter "x_floor" is its
// time over the floor's (aim: within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/River.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Math/Color32.h"
#include "Platform/Physics/Physics.h"

namespace {

using namespace OrvaneEngine;
using Platform::Vec3;

// A tilted plane with every block reported as present, so a height costs next to nothing: x =
// 1000, z = 500 gives 1 + 1 + 1 = 3. The 12 by 2 blocks of 1000 units are enough for a river that
// runs 10,000 along x.
class Slope : public ITerrainManager {
public:
    float GetHeight(float x, float z) override { return 1 + 0.001f * x + 0.002f * z; }
    float GetInterpolatedHeight(float x, float z) override { return GetHeight(x, z); }
    bool CheckBlockIsOK(int32_t, int32_t) override { return true; }
    bool CheckBlockIsOK(int64_t) override { return true; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 100; }
    float GetBlockSize() override { return 1000; }
    int32_t GetLoadRange() override { return 3; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 12; }
    int32_t GetBlockNumZ() override { return 2; }
    int32_t GetAllBlockNum() override { return 24; }
};

// The manager is given the address of slope and the river that of manager, so a World must stay
// where it was built. Members are destroyed in reverse order, which keeps slope alive longer than
// manager.
struct World {
    Slope slope;
    RiverManager manager;
    Platform::Ref<Platform::SceneObject> ground, parent;
    Platform::Ref<River> river;

    explicit World(bool byRay) {
        manager.GetTerrainUtil()->InitTerrainInterface(&slope, Vec3{0, 0, 0});
        ground = Platform::SceneObject::Create("Ground");
        auto box = ground->AddComponent<Platform::BoxCollider>();
        // The top face lies at -50 + 100 / 2 = 0, and the box spans x from -1000 to 13000 and z
        // from -1000 to 3000, so rays cast down along the river meet it. Draping by ray therefore
        // lands on a flat floor, draping by height on the tilted plane.
        box->center = Vec3{6000, -50, 1000};
        box->size = Vec3{14000, 100, 4000};
        parent = Platform::SceneObject::Create("River");
        river = River::Create(1, &manager, parent);
        river->Parameter().bMeshToTerrain = true;
        river->Parameter().bCheckByRaycast = byRay;
        // The second argument is the number of samples up to the next node: 5000 + 4999 and the
        // starting one make 10,000.
        river->AddNode({0, 0, 500}, 5000, 1, 1);
        river->AddNode({5000, 0, 800}, 4999, 1, 1);
        river->AddNode({10000, 0, 500}, 0, 1, 1);
    }
    ~World() {
        river->Destroy();
        Platform::DestroyNow(parent);
        Platform::DestroyNow(ground);
    }
};

// The same arrays filled from kept positions, the same heights sampled per vertex.
struct Floor {
    std::vector<std::vector<Vec3>> vertices;
    std::vector<std::vector<int>> triangles;
    std::vector<float> raise;
    bool byRay = false;
    TerrainUtil* terrain = nullptr;

    // UpdateLine has to come first, because it builds the meshes that are copied here. Edge strips
    // and water strips sit at different offsets above the ground, so each kept mesh gets its own
    // raise.
    explicit Floor(World& w, bool ray) : byRay(ray), terrain(w.manager.GetTerrainUtil()) {
        w.river->UpdateLine(true);
        for (const auto& m : w.river->m_listEdgeMesh) Keep(*m, w.river->GetEdgeRaise());
        for (const auto& m : w.river->m_listMesh) Keep(*m, w.river->GetDepth());
    }
    void Keep(const RiverMesh& m, float r) {
        // The arrays are copied, so later rebuilds of the river leave the floor's data alone. The
        // terrain pointer is not a copy, and a Floor must not outlive its World.
        vertices.push_back(m.GetMesh()->vertices());
        triangles.push_back(m.GetMesh()->triangles());
        raise.push_back(r);
    }
    size_t Run() {
        size_t sum = 0;
        for (size_t k = 0; k < vertices.size(); ++k) {
            const size_t n = vertices[k].size();
            // Works on a fresh copy, so every run starts from the same kept positions and pays for
            // the allocation as a build would.
            std::vector<Vec3> v = vertices[k];
            std::vector<Platform::Color32> colors(n, Platform::Color32(255, 255, 255, 255));
            std::vector<Vec3> normals(n, Vec3(0, 1, 0));
            std::vector<Platform::Vec4> tangents(n, Platform::Vec4(1, 0, 0, 1));
            std::vector<Platform::Vec2> uv(n);
            std::vector<int> tri = triangles[k];
            for (auto& p : v) {
                if (byRay) {
                    Platform::RaycastHit hit;
                    // The ray starts 1000 above the raised vertex and points straight down. A miss
                    // leaves the vertex at its kept height.
                    if (Platform::Physics::Raycast(Vec3{p.x, p.y + raise[k] + 1000, p.z}, Vec3{0, -1, 0}, hit,
                                                   TerrainUtil::RaycastDistance, TerrainUtil::RaycastLayerMask))
                        p.y = hit.point.y + raise[k];
                } else {
                    p.y = terrain->GetPosHeight(p.x, p.y, p.z) + raise[k];
                }
            }
            // Nothing reads these arrays afterwards, and without these calls the compiler could
            // drop the fills the floor is meant to time.
            benchmark::DoNotOptimize(colors.data());
            benchmark::DoNotOptimize(normals.data());
            benchmark::DoNotOptimize(tangents.data());
            benchmark::DoNotOptimize(uv.data());
            sum += v.size() + tri.size();
        }
        return sum;
    }
};

double FloorSeconds(World& w, bool byRay) {
    // Building the Floor runs a whole UpdateLine, so it is done before the clock starts. The
    // result is the mean of five runs.
    Floor f(w, byRay);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 5;
    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(f.Run());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_RiverBuildDrape(benchmark::State& state) {
    const bool byRay = state.range(0) != 0;
    World w(byRay);
    // A clock of its own, since x_floor needs the time per round as a number inside this function.
    const auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    for (auto _ : state) {
        w.river->UpdateLine(true);
        benchmark::DoNotOptimize(w.river->GetMeshNum());
        ++rounds;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(rounds > 0 ? rounds : 1);
    state.counters["samples"] = static_cast<double>(w.river->GetPosInfo()->size());
    // The floor is measured after the state loop, outside the benchmark's reported time, and on
    // the same World, so both sides drape the same river in the same way.
    state.counters["x_floor"] = each / FloorSeconds(w, byRay);
}
BENCHMARK(BM_RiverBuildDrape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RiverFloor(benchmark::State& state) {
    const bool byRay = state.range(0) != 0;
    World w(byRay);
    Floor f(w, byRay);
    for (auto _ : state) benchmark::DoNotOptimize(f.Run());
}
BENCHMARK(BM_RiverFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
