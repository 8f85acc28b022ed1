// The terrain layer over test block kinds that answer a known plane and finish their loads when
// told: window edges, one start a frame, deferred unloads and revivals, all-blocks mode, one-shot
// callbacks and the fog hook, the prefab world's light maps, clear and reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/Graphics/LightmapSettings.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

// Shared by all the blocks of one test. The log keeps starts and unloads in the order they happen,
// while made counts blocks the factory built, whether or not their load has started.
struct Book {
    std::vector<std::string> log;
    int made = 0;
};

// Heights of the plane y = 0.01 x + 0.02 z; the load ends when Finish is called.
class HeldBlock : public TerrainBlock {
public:
    // The pointer is not owned: the Book belongs to the fixture and must outlive the blocks.
    explicit HeldBlock(Book* book) : book_(book) {}
    // Only parks the callback and marks the block as loading, so a test decides when, and in what
    // order, loads end.
    void Load(const std::string&, const Platform::Ref<Platform::SceneObject>&, LoadCallback done) override {
        _nLoaded = 1;
        done_ = std::move(done);
        book_->log.push_back("load " + _pos.ToShortString());
    }
    void Finish() {
        // Set before the callback runs, so that the layer already sees a loaded block from inside
        // it.
        _nLoaded = 2;
        // Moved into a local first, so the function object stays alive during the call whatever
        // happens to the member.
        if (auto d = std::move(done_)) d(this);
    }
    // Only logs: the state and the parked callback stay as they are, so a block can still finish
    // after it was unloaded.
    void UnLoad() override { book_->log.push_back("unload " + _pos.ToShortString()); }
    float GetInterpolatedHeight(float x, float z) override { return IsLoaded() ? 0.01f * x + 0.02f * z : 0; }

private:
    Book* book_;
    LoadCallback done_;
};

struct FogLog : OVFogManager {
    std::vector<std::string> calls;
    // A null block is logged as the bare word, so such a call still shows up in the order.
    void EnqueueTheBlock(TerrainBlock* b) override { calls.push_back(b ? "enqueue " + b->_pos.ToShortString() : "enqueue"); }
    void ReleaseTheBlock(TerrainBlock* b) override { calls.push_back(b ? "release " + b->_pos.ToShortString() : "release"); }
    void TerrainLoadFinish() override { calls.push_back("finish"); }
    void InitTheFogManager(const std::string& path) override { calls.push_back("init " + path); }
    void UpdateCurrentFog() override { calls.push_back("update"); }
    void ReleaseTheFog() override { calls.push_back("releaseFog"); }
    void PauseDrawFog(bool) override {}
};

struct TerrainLayer : WorldTest::World {
    Book book;
    // Holds the newest block for each position id. The shared pointer keeps a block alive after
    // the layer drops it, so it can still be finished or compared.
    std::map<int64_t, std::shared_ptr<HeldBlock>> latest;
    bool hold = true;
    Platform::Ref<Platform::SceneObject> playerObj;
    void SetUp() override {
        World::SetUp();
        TerrainManager::SetBlockFactory([this](int32_t kind, const Pos2L& pos) -> std::shared_ptr<TerrainBlock> {
            // Other kinds get no block and are not counted in made.
            if (kind != 0 && kind != 1) return nullptr;
            ++book.made;
            auto b = std::make_shared<HeldBlock>(&book);
            latest[pos.id] = b;
            return b;
        });
        playerObj = Platform::SceneObject::Create("Player");
    }
    void TearDown() override {
        // The factory lambda captures this fixture, so it must be gone before the fixture is.
        TerrainManager::SetBlockFactory(nullptr);
        World::TearDown();
    }
    static std::shared_ptr<TerrainConfig> Config(int32_t numX, int32_t numZ) {
        auto c = std::make_shared<TerrainConfig>();
        c->XBlockNum = numX;
        c->ZBlockNum = numZ;
        return c;
    }
    // at() throws when no block was ever made for that position, so a wrong expectation fails here
    // instead of passing silently.
    void Finish(int32_t u, int32_t v) { latest.at(Pos2L(u, v).id)->Finish(); }
    void Move(float x, float z) { playerObj->transform()->position({x, 0, z}); }
    // One frame of the layer at the player's current place. The position is read here, so a Move
    // takes effect at the next Step.
    void Step(TerrainManager& t) {
        const Vec3 p = playerObj->transform()->position();
        t.Update(p.x, 0, p.z, {}, false);
    }
    std::vector<std::string> Loads() const {
        std::vector<std::string> out;
        // Keeps lines that begin with "load ". An "unload " line contains the same letters but not
        // at its start, so it is left out.
        for (const auto& l : book.log)
            if (l.rfind("load ", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(TerrainLayer, WindowEdgeFollowsTheRangeAndCulling) {
    struct Case {
        float range;
        bool camera;
        int32_t edge;
    };
    // The edges fit twice the range over the 1000-unit block, rounded down, plus one: 4000 gives 4
    // + 1 = 5, and 4998 also gives 5. The camera flag adds one more block.
    for (const Case& c : {Case{2000, false, 5}, Case{2000, true, 6}, Case{2499, false, 5}}) {
        TerrainManager t;
        t.SetLoadRange(c.range, c.range, 0, 0, c.camera, false);
        t.Load(Config(8, 8), {}, {}, {}, nullptr);
        EXPECT_EQ(t.GetLoadRange(), c.edge) << c.range << " " << c.camera;
        t.ClearAll(true);
    }
}

TEST_F(TerrainLayer, BlocksStartOneAFrameAndTheBatchFinishesOnce) {
    TerrainManager t;
    auto fog = std::make_shared<FogLog>();
    t.SetFogManager(fog, "Fog/Path");
    Move(1500, 500);
    int loaded = 0, once = 0;
    t.terrainLoaded = [&] { ++once; };
    // Range, fog and callbacks are set before Load because Load itself already takes the first
    // step.
    t.SetLoadRange(2000, 2000, 0, 0, false, false);
    t.Load(Config(3, 1), {}, playerObj->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    // The centre block first, then the ties by id; one start in the loading step itself.
    EXPECT_EQ(Loads(), (std::vector<std::string>{"load TD_1_0"}));
    EXPECT_EQ(t.GetWaitLoadNum(), 2);
    Step(t);
    EXPECT_EQ(t.GetWaitLoadNum(), 1);
    Step(t);
    EXPECT_EQ(t.GetWaitLoadNum(), 0);
    EXPECT_EQ(Loads(), (std::vector<std::string>{"load TD_1_0", "load TD_0_0", "load TD_2_0"}));
    EXPECT_EQ(loaded, 0);
    // The loads end in a different order from the one they started in, and the centre block comes
    // last.
    Finish(0, 0);
    Finish(2, 0);
    // Finished neighbours do not make a block ready: this one is still loading.
    EXPECT_FALSE(t.CheckBlockIsOK(1, 0));
    Finish(1, 0);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(t.IsInit);
    EXPECT_TRUE(t.CheckBlockIsOK(1, 0));
    // 21 + 14 = 35 on the test plane.
    EXPECT_FLOAT_EQ(t.GetHeight(2100, 700), 0.01f * 2100 + 0.02f * 700);
    float h = 0;
    EXPECT_TRUE(t.PickOn(2100, 0, 700, h));
    EXPECT_FLOAT_EQ(h, 0.01f * 2100 + 0.02f * 700);
    EXPECT_EQ(fog->calls.front(), "init Fog/Path");
    // The last four calls show that blocks reach the fog in the order their loads end (0, 2, 1),
    // not the order they started, and that the finish comes after them.
    const std::vector<std::string> tail(fog->calls.end() - 4, fog->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"enqueue TD_0_0", "enqueue TD_2_0", "enqueue TD_1_0", "finish"}));
    EXPECT_EQ(std::count(fog->calls.begin(), fog->calls.end(), "update"), 3);  // the loading step and two
    // A later batch runs the finish again; the one-shot callbacks do not.
    t.ClearAll(true);
    EXPECT_EQ(fog->calls.back(), "releaseFog");
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(once, 1);
}

TEST_F(TerrainLayer, LeavingWhileLoadingUnloadsLaterAndAReturnRevives) {
    TerrainManager t;
    Move(500, 500);
    t.SetLoadRange(500, 500, 0, 0, false, false);  // edge 2: the block and its neighbour
    t.Load(Config(16, 1), {}, playerObj->GetComponent<Platform::Transform>(), {}, nullptr);
    // With no cache allowance, a loaded block that leaves the window is unloaded in the next step
    // and not kept for later.
    t.GetBlockWindow().m_nCacheNum = 0;
    Step(t);
    // Leaves one loaded and one loading block in the window, so the move below shows both ways out
    // side by side.
    Finish(0, 0);
    // (1, 0) is loading; move away: it waits in the deferred list.
    Move(8500, 500);
    Step(t);
    EXPECT_TRUE(std::find(book.log.begin(), book.log.end(), "unload TD_0_0") != book.log.end());
    EXPECT_TRUE(std::find(book.log.begin(), book.log.end(), "unload TD_1_0") == book.log.end());
    // Ending the load is what frees the deferred block. The check comes after one more step, by
    // which time the unload must have happened.
    Finish(1, 0);
    Step(t);
    EXPECT_TRUE(std::find(book.log.begin(), book.log.end(), "unload TD_1_0") != book.log.end());

    // (8, 0) or (9, 0) still loading leaves and comes back before its load ends: the same block.
    auto loading = std::find_if(latest.begin(), latest.end(), [](auto& kv) { return kv.second->_nLoaded == 1; });
    ASSERT_NE(loading, latest.end());
    const Pos2L back = loading->second->_pos;
    // Holding the block also keeps its address from being reused, so the pointer comparison below
    // can be trusted to mean the same object.
    const auto held = loading->second;
    const int made = book.made;
    Move(14500, 500);
    Step(t);
    // The middle of the block: for u = 8 this is 8500.
    Move(static_cast<float>(back.u) * 1000 + 500, 500);
    Step(t);
    EXPECT_EQ(t.GetBlock(back).get(), held.get());
    held->Finish();
    Step(t);
    EXPECT_TRUE(std::find(book.log.begin(), book.log.end(), "unload " + back.ToShortString()) == book.log.end());
    EXPECT_GE(book.made, made);
}

TEST_F(TerrainLayer, AllBlocksModeLoadsTheRecordRectangle) {
    TerrainManager t;
    auto c = Config(3, 1);
    // A record 3 wide that starts at 2 covers columns 2 to 4, wherever the player stands.
    c->XBlockPos = 2;
    t.SetLoadRange(2000, 2000, 0, 0, false, true);
    int loaded = 0;
    t.Load(c, {}, playerObj->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    EXPECT_EQ(Loads(), (std::vector<std::string>{"load TD_2_0", "load TD_3_0", "load TD_4_0"}));
    // The three loads have already started inside Load, so the count here is of blocks not yet
    // finished. In window mode it falls as blocks start.
    EXPECT_EQ(t.GetWaitLoadNum(), 3);
    Finish(2, 0);
    Finish(3, 0);
    EXPECT_EQ(t.GetWaitLoadNum(), 1);
    Finish(4, 0);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(t.GetWaitLoadNum(), 0);
    // No window steps in this mode, and a preload answers at once.
    Vec3 got{};
    // False means nothing is pending: the callback has already run, with the third argument and
    // not with the requested place.
    EXPECT_FALSE(t.PreloadPlace({9000, 0, 0}, [&](Vec3 p) { got = p; }, {1, 2, 3}));
    EXPECT_EQ(got, (Vec3{1, 2, 3}));
}

TEST_F(TerrainLayer, PreloadDuringAPendingPreloadAnswersAtOnce) {
    TerrainManager t;
    Move(500, 500);
    t.SetLoadRange(500, 500, 0, 0, false, false);
    t.Load(Config(16, 16), {}, playerObj->GetComponent<Platform::Transform>(), {}, nullptr);
    Step(t);
    Finish(0, 0);
    Finish(1, 0);
    Vec3 first{-1, -1, -1}, second{-1, -1, -1};
    // True means the answer is deferred until the blocks around the far place are loaded.
    EXPECT_TRUE(t.PreloadPlace({8500, 0, 8500}, [&](Vec3 p) { first = p; }, {7, 7, 7}));
    // The second request does not replace the first, whose callback must stay unanswered here.
    EXPECT_FALSE(t.PreloadPlace({4500, 0, 4500}, [&](Vec3 p) { second = p; }, {5, 5, 5}));
    EXPECT_EQ(second, (Vec3{5, 5, 5}));
    EXPECT_EQ(first, (Vec3{-1, -1, -1}));
    // Blocks start one a frame, so several steps are needed before the destination's loads are all
    // in flight and can be finished.
    for (int i = 0; i < 8; ++i) Step(t);
    for (auto& [id, b] : latest)
        if (b->_nLoaded == 1) b->Finish();
    EXPECT_EQ(first, (Vec3{7, 7, 7}));
}

TEST_F(TerrainLayer, ClearAllThenASecondLoadAndALateCompletion) {
    TerrainManager t;
    Move(500, 500);
    t.SetLoadRange(500, 500, 0, 0, false, false);
    int loaded = 0;
    t.Load(Config(4, 1), {}, playerObj->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    // Keeps the old block and its parked callback alive past ClearAll, so finishing it really
    // calls back into the cleared layer.
    auto stale = latest.at(Pos2L(0, 0).id);
    t.ClearAll(true);
    EXPECT_EQ(t.GetWaitLoadNum(), 0);
    EXPECT_FALSE(t.GetMapInfo());
    stale->Finish();  // completes into a cleared layer: ignored
    EXPECT_EQ(loaded, 0);

    t.Load(Config(4, 1), {}, playerObj->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    // The window holds two blocks on this single row: Load starts one and this step the other.
    Step(t);
    Finish(0, 0);
    Finish(1, 0);
    // The counter is shared by both loads, so 1 also shows that the first load's callback never
    // ran.
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(t.CheckBlockIsOK(0, 0));
    EXPECT_NE(latest.at(Pos2L(0, 0).id).get(), stale.get());
}

TEST_F(TerrainLayer, PrefabWorldWithAMissingLightMap) {
    TerrainManager t;
    auto c = Config(1, 1);
    // With this type the layer asks the factory for no blocks, so no Finish is needed and the
    // loaded callback runs inside Load.
    c->TerrainType = 2;
    c->LowestY = -12;
    c->ResPath = "NoSuchWorld";
    c->LightMapInfo = {"Icon", "NoSuchLight"};
    Platform::LogCapture capture;
    int loaded = 0;
    t.Load(c, {}, playerObj->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(capture.Contains("灯光图：1name:NoSuchLight-miss"));
    // The missing map keeps its slot, so entry numbers still match LightMapInfo. The size is
    // asserted because the next lines index into the list.
    ASSERT_EQ(Platform::LightmapSettings::lightmaps().size(), 2u);
    EXPECT_TRUE(Platform::LightmapSettings::lightmaps()[0].lightmapColor);
    EXPECT_FALSE(Platform::LightmapSettings::lightmaps()[1].lightmapColor);
    EXPECT_EQ(t.GetHeight(10, 10), -12);
    float h = 0;
    // A failed pick still writes the height, here LowestY, so callers have to look at the return
    // value.
    EXPECT_FALSE(t.PickOn(10, 0, 10, h));
    EXPECT_EQ(h, -12);
    EXPECT_EQ(book.made, 0);
    t.ClearAll(true);
    // The light maps are global state, so clearing the layer has to take them away as well.
    EXPECT_TRUE(Platform::LightmapSettings::lightmaps().empty());
}

}  // namespace
