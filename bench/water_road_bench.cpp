// Roads in bench_water: a road of 10,000 samples with corner smoothing, narrowing, fades and the
// noise wobble, sampled (UpdateLine), built in chunks of 100 (UpdateMesh) and draped by height
// data and by downward rays; the floor is the river's water strips over the same samples, built
// in the same chunks and draped by height. Aim: road over floor within 3 (the "ratio" counter).
#include <chrono>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/RoadMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Physics/Physics.h"

namespace {

using OrvaneEngine::Road;
using Platform::Vec3;

struct Slope : OrvaneEngine::ITerrainManager {
    float GetHeight(float x, float z) override { return 0.01f * x + 0.02f * z; }
    float GetInterpolatedHeight(float x, float z) override { return GetHeight(x, z); }
    bool CheckBlockIsOK(int32_t, int32_t) override { return true; }
    bool CheckBlockIsOK(int64_t) override { return true; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 500; }
    float GetBlockSize() override { return 1000; }
    int32_t GetLoadRange() override { return 1; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 20; }
    int32_t GetBlockNumZ() override { return 20; }
    int32_t GetAllBlockNum() override { return 400; }
};

// 101 nodes zigzagging along +x, 100 samples each: 10,001 samples.
void AddNodes(Road& road) {
    for (int i = 0; i <= 100; ++i) road.AddNode({float(i) * 100, 0, float(i % 2) * 60}, 100);
}

struct World {
    Slope slope;
    OrvaneEngine::RoadManager manager;
    Platform::Ref<Road> road;
    Platform::Ref<Platform::SceneObject> ground;

    World() {
        manager.m_TerrainUtil->InitTerrainInterface(&slope, {0, 0, 0});
        road = Road::Create(1, &manager, {});
        AddNodes(*road);
        auto& p = road->Parameter();
        p.bSmoothCorner = true;
        p.fRandomWidth = 0.8f;
        p.bNarrowDis = true;
        p.vNarrowDis1 = {50, 0.5f};
        p.vNarrowDis2 = {50, 0.5f};
        p.bAlphaDis = true;
        p.vAlphaDis1 = {20, 30, 1};
        p.vAlphaDis2 = {20, 30, 2};
        ground = Platform::SceneObject::Create("Ground");
        auto box = ground->AddComponent<Platform::BoxCollider>();
        box->center = {5000, -1, 0};
        box->size = {12000, 2, 2000};
    }
    ~World() {
        road->Destroy();
        Platform::DestroyNow(ground);
    }
};

void RoadBuild(World& w, bool byRay) {
    w.road->Parameter().bCheckByRaycast = byRay;
    w.road->UpdateLine(true);  // samples, chunks, drape
}

void RiverFloor(const std::vector<OrvaneEngine::River::PosInfo>& samples, OrvaneEngine::TerrainUtil& terrain) {
    const int32_t n = int32_t(samples.size());
    std::vector<std::unique_ptr<OrvaneEngine::RiverMesh>> chunks;
    for (int32_t k = 0; k * 100 < n; ++k) {
        auto c = std::make_unique<OrvaneEngine::RiverMesh>(5.0f, 1, 0.01f);
        c->Create(nullptr, samples, k * 100, k * 100 + 101);
        terrain.MeshToTerrain(c->GetMesh().get(), 0.01f, false);
        chunks.push_back(std::move(c));
    }
    for (auto& c : chunks) c->Destroy();
}

void BM_RoadBuildAndDrape(benchmark::State& state) {
    World w;
    for (auto _ : state) RoadBuild(w, state.range(0) != 0);
    state.counters["chunks"] = w.road->GetMeshNum();
}
BENCHMARK(BM_RoadBuildAndDrape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The road by height data and the river floor timed in turns; "ratio" = road / floor.
void BM_RoadOverRiverFloor(benchmark::State& state) {
    World w;
    w.road->UpdateLine(false);
    std::vector<OrvaneEngine::River::PosInfo> samples;
    for (const auto& s : *w.road->GetPosInfo()) samples.push_back({s.vPos, s.fDis, 1, 1});
    double road = 0, floor = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        RoadBuild(w, false);
        road += OrvaneBench::SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        RiverFloor(samples, *w.manager.m_TerrainUtil);
        floor += OrvaneBench::SecondsSince(t0);
    }
    state.counters["ratio"] = floor > 0 ? road / floor : 0;
}
BENCHMARK(BM_RoadOverRiverFloor)->Unit(benchmark::kMillisecond);

}  // namespace
