// The entity manager over the streamer and the concrete loader: blocks requested and released one
// per frame, the load handshake, the thread switch, and a small written world end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "OrvaneEngine/entities/EntityKinds.h"
#include "OrvaneEngine/entities/EntityManager.h"
#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "OrvaneEngine/entities/tests/ScriptedEngineIO.h"
#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace {

using namespace InstancingTest;
using EntityTest::ScriptedIO;

// Unless a path is listed in missing, HasFile reports it as present even when no asset is scripted
// for it. That lets a test tell a file known to be missing from one that is requested and comes
// back with nothing.
class BlockIO : public ScriptedIO {
public:
    std::set<std::string> missing;
    bool HasFile(const std::string& path) override { return missing.count(path) == 0; }
};

// One entity to be written into a block. The kind goes to the entity factory, while group is used
// as an index into entityGroupInfo and so decides the radius within which the entity is expected.
// x and z are world coordinates, not offsets inside the block.
struct Placement {
    uint8_t kind;
    int id;
    uint8_t group;
    const char* path;
    float x, z;
};

// Builds a block file through the loader's own saver, so the tests hold no second description of
// the format. The version number has to be written before the body.
std::vector<uint8_t> BlockBytes(const std::vector<Placement>& recs) {
    MapBlock block;
    block.LoadState = 2;
    block.listEntity = std::make_shared<EntityList>();
    for (const auto& r : recs) {
        auto e = VeskEntityResLoader::hCreateEntityByType(r.kind);
        e->ID = r.id;
        e->GroupID = r.group;
        e->mszResPath = r.path;
        e->PosX = r.x, e->PosZ = r.z;
        block.listEntity->push_back(e);
    }
    Platform::MemoryStream s;
    Platform::BinaryWriter w(s);
    w.Write(VeskEntityResLoader::kVer20191031);
    VeskEntityResLoader::SaveBlock_Ver20191031(block, w);
    return s.ToArray();
}

// Puts an EntityManager over scripted IO and a small map. The mesh, material and instancing
// manager come from the base fixture, so the base SetUp has to run before templates are built from
// them.
class World : public Instancing {
protected:
    std::shared_ptr<BlockIO> io = std::make_shared<BlockIO>();
    std::shared_ptr<EntityConfig> config = std::make_shared<EntityConfig>();
    std::unique_ptr<EntityManager> entities;

    void SetUp() override {
        Instancing::SetUp();
        EngineIO::SetIOCore(io);
        mesh->RecalculateBounds();
        GPUDeviceInfo::SetSupportsInstancing(1);
        // The factory is a static hook that outlives a test, so it is set here and again in
        // TearDown to keep one test's choice of entity kinds out of the next.
        VeskEntityResLoader::hCreateEntityByType = EntityUtils::CreateEntityByType;
        // 4 x 4 blocks of 100 from (-200, -200); group 0 plain, group 1 instanced.
        config->BlockSize = 100;
        config->XBlockNum = config->ZBlockNum = 4;
        config->OriginalPoint = {-200, 0, -200};
        // The position in the vector equals the group ID, and Oracle depends on that when it
        // indexes by group. Rocks in group 0 have a radius of 90, trees in group 1 a radius of
        // 160.
        for (int i = 0; i < 2; ++i) {
            auto g = std::make_shared<EntityGroup>();
            g->ID = static_cast<uint8_t>(i);
            g->scanRadius = i == 0 ? 90 : 160;
            g->gpuInstance = i == 1;
            config->entityGroupInfo.push_back(g);
        }
        io->assets["T/Rock"] = Template("rock");
        io->assets["T/Tree"] = Template("tree");
        entities = std::make_unique<EntityManager>();
        // These values are far above what the world needs, with 32 generated entities on a map 400
        // units wide. Oracle knows nothing but the group radii, so no other limit may decide what
        // is placed.
        entities->SetMaxInstantiateNum(9999);
        entities->SetLoadRange(1000, 1000, 0, 0);
    }
    void TearDown() override {
        // The manager goes first, while the IO object and the base fixture it works with still
        // exist. The statics after it would otherwise carry over into the next test.
        entities.reset();
        EntityManager::current = nullptr;
        OVSceneManager::unloadWaitThreadEnd = false;
        GPUDeviceInfo::SetSupportsInstancing(-1);
        VeskEntityResLoader::hCreateEntityByType = EntityUtils::CreateEntityByType;
        Instancing::TearDown();
    }
    std::shared_ptr<Platform::SceneObject> Template(const std::string& name) {
        auto n = Platform::SceneObject::CreateTemplate(name);
        n->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
        n->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
        return n;
    }
    // The folder has to match the path given to Load or to the loader. For u = 1 and v = 2 the
    // result is W/SceneInfoData/SceneBlock1_2.
    static std::string BlockPath(int u, int v) { return "W/SceneInfoData/SceneBlock" + std::to_string(u) + "_" + std::to_string(v); }
    void PutBlock(int u, int v, const std::vector<Placement>& recs) {
        io->assets[BlockPath(u, v)] = std::make_shared<Platform::TextAsset>(BlockPath(u, v), BlockBytes(recs));
    }
    // A generated world: in each block a rock and a tree at seeded spots.
    std::vector<Placement> Generate(uint32_t seed) {
        // The returned list is what Oracle works from, and the same records are written to the
        // blocks. IDs run from 1 to 32, with the rock before the tree in each block.
        std::vector<Placement> all;
        int id = 1;
        for (int u = 0; u < 4; ++u)
            for (int v = 0; v < 4; ++v) {
                std::vector<Placement> recs;
                for (int k = 0; k < 2; ++k) {
                    // The unsigned arithmetic wraps, so a seed gives the same world on any
                    // platform. The low eight bits are dropped because they repeat quickly in a
                    // generator of this form.
                    seed = seed * 1664525u + 1013904223u;
                    // Offsets fall between 5 and 94, which keeps an entity clear of its block's
                    // edges. In block u = 1, which starts at x = -100, an offset of 40 puts it at
                    // x = -60.
                    const float fx = static_cast<float>((seed >> 8) % 90) + 5;
                    seed = seed * 1664525u + 1013904223u;
                    const float fz = static_cast<float>((seed >> 8) % 90) + 5;
                    recs.push_back({static_cast<uint8_t>(k), id++, static_cast<uint8_t>(k), k == 0 ? "T/Rock" : "T/Tree",
                                    -200 + u * 100 + fx, -200 + v * 100 + fz});
                }
                PutBlock(u, v, recs);
                all.insert(all.end(), recs.begin(), recs.end());
            }
        return all;
    }
    // Every frame until settled (the main-thread scan is one step per frame).
    void Frames(float x, float z, int n) {
        for (int i = 0; i < n; ++i) {
            // Update comes before CompleteAll, so requests made in this frame are answered before
            // the next one, as they would be by a loader that takes some time.
            entities->Update({x, 0, z}, nullptr, false);
            io->CompleteAll();
        }
    }
    // The entities placed and visible.
    // Each block's list as the scan thread last set it (under the map lock).
    std::vector<std::shared_ptr<EntityList>> Lists() {
        std::vector<std::shared_ptr<EntityList>> out;
        auto* s = entities->m_BlockScheduler.get();
        // There is no scheduler before Load or after a refused config, and an empty answer then
        // stands for nothing placed.
        if (!s) return out;
        std::lock_guard<std::mutex> lock(s->m_LoadedBlockDicLock);
        // The shared pointers keep the lists alive once the lock is released, but the lists
        // themselves are not copied. Blocks without a list are skipped.
        for (const auto& [key, b] : s->m_LoadedBlockDic)
            if (b->listEntity) out.push_back(b->listEntity);
        return out;
    }
    // Gathers IDs into a set so that the result compares directly with Oracle, whatever order the
    // blocks and entities come in.
    std::set<int> Placed() {
        std::set<int> out;
        for (const auto& list : Lists()) {
            for (const auto& e : *list) {
                // Plain copies are placed active without being marked shown.
                const auto copy = e->GetObj();
                if (e->IsShow() || (e->GetEntityType() == 0 && copy && copy->activeSelf())) out.insert(e->ID);
            }
        }
        return out;
    }
    // Works out the expected set by plain distance over all records, without regard to blocks or
    // loading. From (0, 0), a position of (100, 120) is about 156 away, so a tree there is
    // expected and a rock is not. The comparison is strict, so an entity exactly on the radius is
    // left out.
    std::set<int> Oracle(const std::vector<Placement>& all, float x, float z) {
        std::set<int> out;
        for (const auto& r : all) {
            const float r2 = static_cast<float>(config->entityGroupInfo[r.group]->scanRadius);
            if (std::hypot(r.x - x, r.z - z) < r2) out.insert(r.id);
        }
        return out;
    }
    // Checks that asset references, loader tables and instancing groups are all back to nothing.
    // It reads the loader after ClearAll, so the manager must still hold it, and the assertion
    // stops the helper before a null one is used.
    void ExpectAllGone() {
        for (const auto& [path, n] : io->refs) EXPECT_EQ(n, 0) << path;
        auto* loader = entities->m_ResLoader.get();
        ASSERT_TRUE(loader);
        EXPECT_TRUE(loader->ResObjectDictionary.empty());
        EXPECT_TRUE(loader->GetAllInstancingGroup().empty());
        EXPECT_TRUE(loader->listInstancingGroupUnload.empty());
        EXPECT_EQ(manager->GroupCount(), 0);
    }
};

TEST_F(World, ABlockIsRequestedUnderEntityAndItsBytesCopiedOutFirst) {
    // Block 1_2 covers x from -100 to 0 and z from 0 to 100, so the entity at (-50, 10) lies
    // inside it.
    PutBlock(1, 2, {{0, 5, 0, "T/Rock", -50, 10}});
    auto root = Platform::SceneObject::Create("Entity");
    VeskEntityResLoader loader("W/SceneInfoData", 600, root, config);
    EXPECT_EQ(loader.m_pEngineIO, io);
    auto block = std::make_shared<MapBlock>();
    block->u = 1, block->v = 2;
    std::vector<MapBlockData> got;
    // Starts at -1 so that a callback that did not run cannot pass for a count of zero.
    int refsAtAnswer = -1;
    // The count is read inside the callback. Zero at that moment means the asset was already
    // released, so the bytes handed over cannot depend on it.
    loader.LoadBlock(block, [&](MapBlockData d) {
        refsAtAnswer = io->GetRefCount(BlockPath(1, 2));
        got.push_back(std::move(d));
    });
    ASSERT_TRUE(block->sceneObject);
    EXPECT_EQ(block->sceneObject->Path(), "Entity/1_2");
    // The block's object exists as soon as the request is made, but the answer has to wait for the
    // IO to complete.
    EXPECT_TRUE(got.empty());
    io->CompleteAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(refsAtAnswer, 0);
    EXPECT_TRUE(got[0].bLoadOK);
    EXPECT_EQ(got[0].strFile, BlockPath(1, 2));
    EXPECT_EQ(got[0].data, BlockBytes({{0, 5, 0, "T/Rock", -50, 10}}));

    // Missing: answered at once without a request; empty or not text: no bytes.
    const struct {
        const char* name;
        std::function<void(const std::string&)> arrange;
        bool requested;
    } cases[] = {
        {"missing", [&](const std::string& p) { io->missing.insert(p); }, false},
        {"empty", [&](const std::string& p) { io->assets[p] = std::make_shared<Platform::TextAsset>(p, std::vector<uint8_t>{}); }, true},
        {"not text", [&](const std::string& p) { io->assets[p] = Template("x"); }, true},
        {"absent", [&](const std::string& p) { io->assets.erase(p); }, true},
    };
    // v goes up by one per case, which gives each its own path and keeps an earlier arrangement
    // from affecting a later one.
    int v = 3;
    for (const auto& c : cases) {
        auto b = std::make_shared<MapBlock>();
        b->u = 0, b->v = v;
        c.arrange(BlockPath(0, v));
        got.clear();
        // The counter is shared by the whole test, so the check uses the difference across this
        // one call.
        const int loads = io->loads;
        loader.LoadBlock(b, [&](MapBlockData d) { got.push_back(std::move(d)); });
        EXPECT_EQ(io->loads - loads, c.requested ? 1 : 0) << c.name;
        io->CompleteAll();
        // Exactly one answer is required even though CompleteAll also runs for the missing file,
        // so a second, late answer would show up here.
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_FALSE(got[0].bLoadOK) << c.name;
        EXPECT_TRUE(got[0].data.empty()) << c.name;
        EXPECT_EQ(io->GetRefCount(BlockPath(0, v)), 0) << c.name;
        ++v;
    }
}

TEST_F(World, TheLoaderRequestsOneAndReleasesOneBlockPerFrame) {
    auto root = Platform::SceneObject::Create("Entity");
    VeskEntityResLoader loader("W/SceneInfoData", 600, root, config);
    int answers = 0;
    std::vector<std::shared_ptr<MapBlock>> blocks;
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<MapBlock>();
        b->u = i;
        // Missing files are answered without waiting for IO, so the number of answers follows the
        // number of requests handled by Update.
        io->missing.insert(BlockPath(i, 0));
        loader.LoadBlockAsync(b, [&](MapBlockData) { ++answers; });
        blocks.push_back(b);
    }
    for (int frame = 1; frame <= 3; ++frame) {
        // Queuing did nothing visible by itself: one Update handles one block, so after frame 2
        // there are two answers and two children under the root.
        loader.Update(0.1f);
        EXPECT_EQ(answers, frame);
        EXPECT_EQ(root->childCount(), frame);
    }
    EXPECT_EQ(root->GetChild(2)->name, "2_0");
    // Released: entities unloaded in order and the list emptied, the object destroyed.
    auto e = std::make_shared<OVEntity>();
    // Marked as loaded by hand so that the drop to 0 shows the release went through the entity.
    e->nLoaded = 2;
    blocks[0]->listEntity = std::make_shared<EntityList>(EntityList{e});
    // This block loses its link while its object stays under the root. The third release then has
    // nothing to destroy, logs the block's name and leaves that object as the one remaining child.
    blocks[2]->sceneObject = nullptr;
    for (auto& b : blocks) loader.UnloadBlockAsync(b);
    loader.Update(0.1f);
    EXPECT_EQ(e->nLoaded, 0);
    EXPECT_TRUE(blocks[0]->listEntity->empty());
    EXPECT_FALSE(blocks[0]->sceneObject);
    // Block 1 is queued as well but must wait for the next Update, as releases are also handled
    // one per frame.
    EXPECT_TRUE(blocks[1]->sceneObject);
    loader.Update(0.1f);
    EXPECT_FALSE(blocks[1]->sceneObject);
    Platform::LogCapture log;
    loader.Update(0.1f);
    EXPECT_TRUE(log.Contains("released entity block has no object: 2_0"));
    Step();  // destroyed at the frame's end; the orphaned object stays
    EXPECT_EQ(root->childCount(), 1);
}

TEST_F(World, WithoutInstancingEveryKindIsPlainAndTemplatesLoseInstancing) {
    // Support is switched off before the loader is built, and kinds 0 to 3 must then all come out
    // as type 0.
    GPUDeviceInfo::SetSupportsInstancing(0);
    VeskEntityResLoader loader;
    for (uint8_t kind = 0; kind < 4; ++kind) EXPECT_EQ(VeskEntityResLoader::hCreateEntityByType(kind)->GetEntityType(), 0);
    auto tree = Template("tree");
    auto child = Platform::SceneObject::CreateTemplate("leaf");
    auto leafMat = std::make_shared<Platform::Material>("Test/Leaf");
    // Both flags start on, so finding them off later proves that loading cleared them. The second
    // material sits on a child, which shows that the work goes below the template's root.
    leafMat->enableInstancing = material->enableInstancing = true;
    child->AddComponent<Platform::MeshRenderer>()->sharedMaterial = leafMat;
    child->SetParent(Platform::Ref<Platform::SceneObject>(tree), false);
    io->assets["T/Tree"] = tree;
    auto e = VeskEntityResLoader::hCreateEntityByType(1);
    e->mszResPath = "T/Tree";
    e->Load(&loader, nullptr);
    io->CompleteAll();
    EXPECT_FALSE(material->enableInstancing);
    EXPECT_FALSE(leafMat->enableInstancing);
    e->UnLoad();
}

TEST_F(World, LoadRefusesBadConfigsNamingTheField) {
    const struct {
        // The later rows have fields that are valid alone but whose products are too large: 65536
        // * 65536 and 1048576 * 4096 are both 2^32, beyond a signed 32-bit integer. The X and Z
        // sides are tried separately, with the other side at 1.
        int32_t size, x, z;
        const char* field;
    } cases[] = {
        {0, 4, 4, "EntityConfig.BlockSize"},      {100, -1, 4, "EntityConfig.XBlockNum"},
        {100, 4, 0, "EntityConfig.ZBlockNum"},    {1, 65536, 65536, "EntityConfig.XBlockNum * ZBlockNum"},
        {1 << 20, 4096, 1, "EntityConfig.XBlockNum * BlockSize"},
        {1 << 20, 1, 4096, "EntityConfig.ZBlockNum * BlockSize"},
    };
    for (const auto& c : cases) {
        config->BlockSize = c.size, config->XBlockNum = c.x, config->ZBlockNum = c.z;
        Platform::LogCapture log;
        int calls = 0;
        entities->Load("W/SceneInfoData", config, nullptr, [&] { ++calls; });
        // A refused load still calls back once, so a caller waiting for completion is not left
        // hanging.
        EXPECT_EQ(calls, 1) << c.field;
        EXPECT_TRUE(log.Contains(c.field)) << c.field;
        // The refusal has to come before anything is set up: no scheduler exists and nothing waits
        // to be loaded.
        EXPECT_FALSE(entities->m_BlockScheduler) << c.field;
        EXPECT_EQ(entities->GetWaitLoadNum(), 0) << c.field;
    }
}

TEST_F(World, IdsThreadSwitchAndActivity) {
    EXPECT_EQ(entities->NewEntityID(), 0);  // no config
    // IDCount holds the next free ID. It is handed out and then raised, so two calls return 7 and
    // 8 and leave 9 in the config itself.
    config->IDCount = 7;
    entities->SetThread(false);
    entities->Load("W/SceneInfoData", config, nullptr, nullptr);
    EXPECT_EQ(entities->NewEntityID(), 7);
    EXPECT_EQ(entities->NewEntityID(), 8);
    EXPECT_EQ(config->IDCount, 9);
    // This is the number of blocks along a side, not the 16 in the whole map.
    EXPECT_EQ(entities->GetBlockNum(), 4);
    EXPECT_EQ(entities->GetBlockSize(), 100);
    EXPECT_EQ(entities->GetConfigPath(), "W/SceneInfoData");
    EXPECT_EQ(entities->GetRoot()->name, "Entity");
    // The offset is the negated x of OriginalPoint, which shifts the map's -200 edge to 0.
    EXPECT_EQ(entities->m_BlockScheduler->m_fOffectX, 200);

    int calls = 0;
    entities->SetThread(false, [&] { ++calls; });  // the current value: only the callback
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(entities->IsThreadWanted());
    entities->SetThread(true, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(entities->IsThreadWanted());

    auto buffer = entities->m_ResLoader->GetInstancingGroup("T/Tree");
    auto group = MakeGroup();
    // A real group is attached so that the effect of SetActive can be seen on something that
    // draws.
    buffer->baseGroup = group;
    entities->SetActive(false);
    EXPECT_FALSE(entities->IsThreadWanted());
    EXPECT_FALSE(group->IsVisible());
    // Activating again brings back the thread wanted before the pause, without another SetThread
    // call.
    entities->SetActive(true);
    EXPECT_TRUE(entities->IsThreadWanted());
    EXPECT_TRUE(group->IsVisible());
    entities->SetImpostorDistance(321);
    EXPECT_EQ(entities->m_ResLoader->m_fImpostorDistance, 321);
    // The test made this group and removes it from the manager itself, so the buffer must let go
    // of it before ClearAll cleans up the loader.
    buffer->baseGroup = nullptr;
    manager->RemoveGroup(group);
    entities->ClearAll(nullptr, true);
}

TEST_F(World, AGeneratedWorldSettlesToTheOracleAndClearsToNothing) {
    const auto all = Generate(20261228);
    // With the thread off, scanning happens inside Update, so a fixed number of frames gives a
    // repeatable result.
    entities->SetThread(false);
    // order keeps the count reached when entityLoaded ran. A value of 1 means it came before the
    // Load callback, and a total of 2 means both ran once.
    int loaded = 0, order = 0;
    entities->entityLoaded = [&] { order = ++loaded; };
    entities->Load("W/SceneInfoData", config, nullptr, [&] { ++loaded; });
    for (const auto& [x, z] : std::vector<std::pair<float, float>>{{0, 0}, {-120, 90}, {130, -140}}) {
        // 60 frames leave ample room for 16 blocks at one request per frame, along with the
        // releases caused by moving from the previous spot.
        Frames(x, z, 60);
        EXPECT_EQ(Placed(), Oracle(all, x, z)) << x << "," << z;
    }
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(order, 1);  // entityLoaded first
    Frames(0, 0, 5);
    // More frames after settling must not report the load again.
    EXPECT_EQ(loaded, 2);

    // A placed copy is found by its object.
    std::shared_ptr<OVEntity> plain;
    for (const auto& list : Lists())
        for (const auto& e : *list)
            if (!plain && e->GetEntityType() == 0 && e->GetObj()) plain = e;
    ASSERT_TRUE(plain);
    EXPECT_EQ(entities->FindEntity(plain->GetObj()), plain);
    // An object that belongs to no entity gives null rather than a nearest match.
    EXPECT_EQ(entities->FindEntity(Platform::SceneObject::Create("stranger")), nullptr);
    EntityList near;
    // Searching by position with a radius of 1 around the entity's own spot has to find at least
    // that entity.
    EXPECT_TRUE(entities->FindEntity(Vec3{plain->PosX, 0, plain->PosZ}, 1, near));

    entities->ClearAll(nullptr, true);
    EXPECT_EQ(EntityManager::current, nullptr);
    EXPECT_FALSE(entities->GetRoot());
    ExpectAllGone();
}

// Under ThreadSanitizer: the scan thread steps while the main thread changes groups and reloads.
class ThreadedWorld : public World {};

TEST_F(ThreadedWorld, ConfigChangesAndReloadsWhileTheThreadScans) {
    const auto all = Generate(7);
    entities->Load("W/SceneInfoData", config, nullptr, nullptr);
    // SetThread was not called, so the scan thread is what a manager uses by default.
    ASSERT_TRUE(entities->IsThreadWanted());
    // How far the thread gets in a frame is not fixed, so this polls until the placed set matches.
    // The deadline turns a stuck scan into a failure instead of a hang.
    auto settle = [&](float x, float z) {
        const auto want = Oracle(all, x, z);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            Frames(x, z, 1);
            if (Placed() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "placed set did not settle in 20 s at " << x << "," << z;
        return false;
    };
    EXPECT_TRUE(settle(-50, 40));
    // Two frames per change are too few to wait for a settled state, so the changes overlap with
    // scanning still in progress.
    for (int i = 0; i < 5; ++i) {
        entities->ApplyConfigChanged();
        Frames(-50, 40, 2);
    }
    entities->Reload();
    Step();  // block objects are destroyed at the frame's end
    // Reload keeps the root but must drop the old blocks under it. The check needs the Step before
    // it, since destruction is deferred.
    EXPECT_EQ(entities->GetRoot()->childCount(), 0);
    EXPECT_EQ(entities->reloads(), 1);
    EXPECT_TRUE(entities->IsThreadWanted());
    EXPECT_TRUE(settle(60, -30));
    // With this set, ClearAll is expected to be complete when it returns: the callback count and
    // the leftovers are checked with no frame in between. TearDown switches it off again.
    OVSceneManager::unloadWaitThreadEnd = true;
    int cleared = 0;
    entities->ClearAll([&] { ++cleared; }, true);
    EXPECT_EQ(cleared, 1);
    ExpectAllGone();
}

}  // namespace
