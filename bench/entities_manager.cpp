// The entity manager settling 2,000 plain entities (block files through the engine I/O, templates
// counted, copies placed) against the scheduler and assembler steps alone over the same world
// with a loader that only hands blocks over. Both step on the main thread; reported: the ratio
// (ours / steps alone) and the frames each takes to settle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "OrvaneEngine/entities/EntityKinds.h"
#include "OrvaneEngine/entities/EntityManager.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneScene/tests/EntityTestSupport.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/TextAsset.h"

using namespace OrvaneEngine;

namespace {

// Measures how long EntityManager needs from Load until it reports the world as settled, and sets
// that against driving SceneObjManager directly. TheWorld supplies the same entity positions to
// both: MakeIO writes them as block files that the full manager reads through EngineIO, while the
// other run gets them from a ScriptLoader. Each benchmark loops until its manager is finished and
// leaves its frame count in a global for the report. Block size, block counts, load range and
// centre are repeated in both setups and must stay equal for the ratio to mean anything.
constexpr int kPlaced = 2000;
// Ends a run that never settles; a reported count of 10,000 means the cap was hit.
constexpr int kFrameCap = 10000;

const OrvaneSceneTest::World& TheWorld() {
    // The 8 by 8 blocks of 250 make a map 2,000 on a side. The same numbers appear in the config
    // of the first benchmark and in Init of the second.
    static const OrvaneSceneTest::World w = OrvaneSceneTest::World::Generate(8, 8, 250, kPlaced, 1, 11);
    return w;
}

// Serves assets at once from memory, counting references.
class MemoryIO : public IEngineIO {
public:
    std::map<std::string, std::shared_ptr<Platform::Object>> assets;
    std::map<std::string, int> refs;
    bool HasFile(const std::string& path) override { return assets.count(path) != 0; }
    void LoadAsset(const std::string& path, AssetCallback cb) override { LoadAssetAsync(path, std::move(cb)); }
    void LoadAssetAsync(const std::string& path, AssetCallback cb) override {
        // Counted before the lookup, so a request for a missing path is counted too; its callback
        // then gets null. The callback runs before this call returns.
        ++refs[path];
        auto it = assets.find(path);
        cb(it == assets.end() ? nullptr : it->second, path);
    }
    // Only the count drops; the asset stays in the map, so the next iteration can load it again.
    void UnLoadAsset(const std::string& name) override { --refs[name]; }
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string&) override { return nullptr; }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    // Checking first keeps operator[] from adding an entry for a path that was only asked about.
    int GetRefCount(const std::string& path) override { return refs.count(path) ? refs[path] : 0; }
};

std::shared_ptr<MemoryIO> MakeIO() {
    auto io = std::make_shared<MemoryIO>();
    // The key has to match the mszResPath given to the entities below, or their template would not
    // be found.
    io->assets["T/Rock"] = Platform::SceneObject::CreateTemplate("rock");
    for (const auto& [uv, specs] : TheWorld().blocks) {
        MapBlock block;
        block.LoadState = 2;
        block.listEntity = std::make_shared<EntityList>();
        for (const auto& s : specs) {
            auto e = EntityUtils::CreateEntityByType(0);
            e->ID = s.id;
            e->mszResPath = "T/Rock";
            e->PosX = s.x, e->PosZ = s.z;
            block.listEntity->push_back(e);
        }
        Platform::MemoryStream m;
        Platform::BinaryWriter w(m);
        w.Write(VeskEntityResLoader::kVer20191031);
        VeskEntityResLoader::SaveBlock_Ver20191031(block, w);
        // Block (3, 5) becomes W/SceneInfoData/SceneBlock3_5. The folder part must equal the one
        // passed to Load.
        const std::string path = "W/SceneInfoData/SceneBlock" + std::to_string(uv.first) + "_" + std::to_string(uv.second);
        io->assets[path] = std::make_shared<Platform::TextAsset>(path, m.ToArray());
    }
    return io;
}

double g_oursFrames = 0, g_bareFrames = 0;

void BM_EntityManager_Settle(benchmark::State& state) {
    auto io = MakeIO();
    // The core has to be in place before Load, which reads the block files through it.
    EngineIO::SetIOCore(io);
    auto config = std::make_shared<EntityConfig>();
    config->BlockSize = 250;
    config->XBlockNum = config->ZBlockNum = 8;
    auto group = std::make_shared<EntityGroup>();
    group->scanRadius = 5000;  // the whole map: every entity is placed
    config->entityGroupInfo.push_back(group);
    EntityManager m;
    m.SetThread(false);
    // From the centre (1000, 1000) the farthest map corner is about 1,414 away, well inside 5,000.
    m.SetLoadRange(5000, 5000, 0, 0);
    m.SetMaxInstantiateNum(9999);
    int frames = 0;
    for (auto _ : state) {
        bool done = false;
        // The callback holds done by reference, so it may only fire within this iteration.
        m.Load("W/SceneInfoData", config, nullptr, [&] { done = true; });
        // Restarted for each load, so the counter shows the frames of the last iteration, not a
        // sum.
        frames = 0;
        while (!done && frames < kFrameCap) {
            m.Update(1000, 0, 1000, nullptr, false);
            ++frames;
        }
        state.PauseTiming();
        m.ClearAll(nullptr, false);
        state.ResumeTiming();
    }
    g_oursFrames = frames;
    state.counters["frames"] = frames;
    // This static outlives the function, so it is cleared by hand before m goes out of scope.
    EntityManager::current = nullptr;
    EngineIO::Reset();
}
BENCHMARK(BM_EntityManager_Settle)->Unit(benchmark::kMillisecond);

void BM_EntityManager_StepsAlone(benchmark::State& state) {
    // Declared outside the loop because each manager is given a pointer to it.
    GroupInfo groups{std::make_shared<EntityGroup>()};
    groups[0]->scanRadius = 5000;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SceneObjManager m;
        m.Init(0, 0, 8, 8, 250, &groups, std::make_shared<OrvaneSceneTest::ScriptLoader>(&TheWorld(), 1));
        m.SetLoadRange(5000, 5000, 0, 0);
        m.SetMaxInstantiateNum(9999);
        state.ResumeTiming();
        frames = 0;
        // At least one step is taken before IsLoadOK is asked.
        do {
            m.SetCenterPos(1000, 1000);
            m.UpdateScan();
            m.UpdateLoader(0.016f);
            ++frames;
        } while (!m.IsLoadOK() && frames < kFrameCap);
        state.PauseTiming();
        // Building and freeing are done with the timer paused, so the time reflects the scan and
        // load steps.
        m.SafeFree(false, nullptr);
        state.ResumeTiming();
    }
    g_bareFrames = frames;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_EntityManager_StepsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

namespace OrvaneBench {
void PrintManagerReport(const RatioReporter& reporter) {
    reporter.PrintRatio("manager settle vs scheduler and assembler alone", "BM_EntityManager_Settle",
                        "BM_EntityManager_StepsAlone", "alone", "ours", 44);
    // Only the manager's run is checked; if the other was filtered out, its frame count prints as
    // 0.
    if (reporter.Has("BM_EntityManager_Settle"))
        std::printf("manager settle: %d entities placed in %.0f frames (steps alone: %.0f frames)\n", kPlaced,
                    g_oursFrames, g_bareFrames);
}
}  // namespace OrvaneBench
