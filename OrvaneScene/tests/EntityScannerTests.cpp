/*
 * Tests the scanner, assembler, bare loader and entity base one by one, then the whole chain.
 * ScanRig puts entities into a quadtree by hand, so scans run without blocks; the streaming tests
 * use a Rig in which the scheduler fills the tree. Results are read from nLoaded, which is 0 when
 * unwanted, 1 when wanted and 2 when loaded. The streaming tests let the chain settle and compare
 * the loaded IDs with an oracle computed straight from the world.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "EntityTestSupport.h"

using namespace OrvaneSceneTest;

namespace {

// A quadtree with hand-placed entities, scanned without blocks.
struct ScanRig {
    OrvaneEngineCore::QuadTree tree{-5000, -5000, 5000, 5000};
    EntityResLoader loader;
    EntityAssembler assembler{&loader};
    EntityScanner scanner{&tree, &assembler};
    GroupInfo groups;
    // Declared last and so destroyed first: dropping an entity takes its node out of the tree,
    // which must still exist then.
    std::vector<std::shared_ptr<TestEntity>> entities;

    // SetGroups has to come first, because an entity is counted only in groups that exist at this
    // moment, and the scanner skips a group whose count is 0.
    std::shared_ptr<TestEntity> Place(int id, uint8_t group, float x, float z) {
        auto e = std::make_shared<TestEntity>();
        e->ID = id;
        e->GroupID = group;
        e->PosX = x;
        e->PosZ = z;
        e->treeNode = std::make_unique<OrvaneEngineCore::QuadTreeObject>();
        e->treeNode->Position = {x, z};
        e->treeNode->UserData = static_cast<OVEntity*>(e.get());
        // Group numbers wrap at 32, so 33 shares bit 1 with group 1. Shifting an unsigned 1 keeps
        // bit 31 positive when widened to 64 bits.
        e->treeNode->Mask = static_cast<int64_t>(1u << (group % 32));
        tree.Insert(e->treeNode.get());
        for (auto& g : groups)
            if (g->ID % 32 == group % 32) ++g->entityInTreeCount;
        entities.push_back(e);
        return e;
    }
    void SetGroups(GroupInfo g) {
        groups = std::move(g);
        // The scanner is given the rig's own table, so later changes such as hiding a group reach
        // it without another call.
        scanner.SetGroupInfo(&groups);
    }
    std::set<int> Wanted() const {
        std::set<int> ids;
        for (const auto& e : entities)
            if (e->nLoaded > 0) ids.insert(e->ID);
        return ids;
    }
};

}  // namespace

// A single group uses the radius passed to Scan instead of its own 300. Scaled by 0.5, 1000
// becomes 500, which takes in the entities at 250 and 450 but not 550. The stored radius stays
// unscaled.
TEST(EntityScannerTest, OneGroupScansWithTheStreamerRadiusTimesScale) {
    ScanRig r;
    r.SetGroups(Groups({{0, 0, 300}}));
    r.Place(1, 0, 250, 0);
    r.Place(2, 0, 0, 450);
    r.Place(3, 0, 550, 0);
    r.scanner.SetScanRadiusScale(0.5f);
    r.scanner.Scan(0, 0, 1000);
    EXPECT_EQ(r.scanner.m_ScannerGroup[0].scanRadius, 1000);
    EXPECT_EQ(r.Wanted(), (std::set<int>{1, 2}));
    // No groups: one scan over every group's entities.
    ScanRig none;
    none.scanner.SetGroupInfo(nullptr);
    ASSERT_EQ(none.scanner.m_ScannerGroup.size(), 1u);
    // All 32 bits are set, so entities of groups 0, 7 and 31 are all found; the one at 800 lies
    // outside the radius of 700.
    EXPECT_EQ(none.scanner.m_ScannerGroup[0].mask, 0xFFFFFFFFu);
    EXPECT_EQ(none.scanner.m_ScannerGroup[0].scanRadius, 1000);
    none.Place(1, 0, 100, 0);
    none.Place(2, 7, 600, 0);
    none.Place(3, 31, 0, 650);
    none.Place(4, 3, 800, 0);
    none.scanner.Scan(0, 0, 700);
    EXPECT_EQ(none.Wanted(), (std::set<int>{1, 2, 3}));
}

TEST(EntityScannerTest, GroupsAreOrderedByPriorityAndShareMaskBits) {
    ScanRig r;
    r.SetGroups(Groups({{0, 2, 100}, {1, 0, 100}, {2, 1, 100}}));
    std::vector<int> order;
    for (const auto& g : r.scanner.m_ScannerGroup) order.push_back(g.groupData->ID);
    // A lower priority value is scanned earlier: priorities 0, 1 and 2 belong to IDs 1, 2 and 0.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));

    ScanRig shared;
    shared.SetGroups(Groups({{1, 0, 100}, {33, 1, 1000}}));
    EXPECT_EQ(shared.scanner.m_ScannerGroup[0].mask, shared.scanner.m_ScannerGroup[1].mask);
    shared.Place(1, 1, 500, 0);   // beyond its own group's circle, inside group 33's
    shared.Place(2, 33, 50, 0);
    // The query goes by mask bit and not by group ID, so a wider group also picks up entities of a
    // group that shares its bit.
    shared.scanner.Scan(0, 0, 1000);
    EXPECT_EQ(shared.Wanted(), (std::set<int>{1, 2}));
}

TEST(EntityScannerTest, HiddenGroupIsReleasedAndNotQueried) {
    ScanRig r;
    r.SetGroups(Groups({{0, 0, 1000}, {1, 1, 1000}}));
    r.Place(1, 0, 100, 0);
    r.Place(2, 1, 200, 0);
    r.scanner.Scan(0, 0, 1000);
    r.assembler.Update(0);
    EXPECT_EQ(r.Wanted(), (std::set<int>{1, 2}));
    r.groups[1]->visible = false;
    r.scanner.Scan(0, 0, 1000);
    // The scan itself drops the wanted state; the show state is reset only by the assembler's next
    // Update.
    EXPECT_EQ(r.Wanted(), (std::set<int>{1}));
    r.assembler.Update(0);
    EXPECT_EQ(r.entities[1]->miState, OVEntity::NONE);
    r.scanner.Scan(0, 0, 1000);
    EXPECT_EQ(r.Wanted(), (std::set<int>{1}));
    // An empty result buffer shows that nothing is kept for a hidden group that could be released
    // a second time.
    EXPECT_TRUE(r.scanner.m_ScannerGroup[1].m_Buffer2.empty());
    r.groups[1]->visible = true;
    r.scanner.Scan(0, 0, 1000);
    EXPECT_EQ(r.Wanted(), (std::set<int>{1, 2}));
}

TEST(EntityScannerTest, EntityFoundByAnEarlierGroupIsKeptByALaterOneThatMissesIt) {
    ScanRig r;
    r.SetGroups(Groups({{0, 0, 1000}, {32, 1, 1000}}));  // both query bit 0
    r.Place(1, 0, 500, 0);
    r.scanner.Scan(0, 0, 1000);
    r.scanner.m_ScannerGroup[1].scanRadius = 100;  // the later group now misses it
    r.scanner.Scan(0, 0, 1000);
    // The earlier group found the entity in this same scan, so the later group's miss must not
    // release it. The check on LoadCount below shows how: it carries the number of the latest
    // scan.
    EXPECT_EQ(r.Wanted(), (std::set<int>{1}));
    EXPECT_EQ(r.assembler.mEntityUnLoadQueue.Count(), 0);
    EXPECT_EQ(r.entities[0]->LoadCount, r.scanner.m_iCounter);
    // Missed by both: released once.
    r.scanner.m_ScannerGroup[0].scanRadius = 100;
    r.scanner.Scan(0, 0, 1000);
    EXPECT_TRUE(r.Wanted().empty());
    EXPECT_EQ(r.assembler.mEntityUnLoadQueue.Count(), 1);
}

TEST(EntityScannerTest, EmptyGroupIsNotScanned) {
    ScanRig r;
    r.SetGroups(Groups({{0, 0, 1000}, {1, 1, 1000}}));
    r.Place(1, 0, 100, 0);
    // The entity is still in the tree, so only the count of 0 can make the scanner pass the group
    // over.
    r.groups[0]->entityInTreeCount = 0;
    r.scanner.Scan(0, 0, 1000);
    EXPECT_TRUE(r.Wanted().empty());
}

TEST(EntityAssemblerTest, InstantiatesWithinTheBudget) {
    EntityResLoader loader;
    EntityAssembler a(&loader);
    std::vector<std::shared_ptr<TestEntity>> es;
    for (int i = 0; i < 120; ++i) {
        es.push_back(std::make_shared<TestEntity>());
        a.AssembleEntity(es.back());
    }
    std::vector<int> perFrame;
    // Each pass sums the instantiation counters before and after one Update. A budget of 50 splits
    // 120 entities into 50, 50 and 20, and the fourth frame finds nothing left.
    for (int f = 0; f < 4; ++f) {
        int before = 0;
        for (auto& e : es) before += e->instantiated;
        a.Update(0);
        int after = 0;
        for (auto& e : es) after += e->instantiated;
        perFrame.push_back(after - before);
    }
    EXPECT_EQ(perFrame, (std::vector<int>{50, 50, 20, 0}));
    EXPECT_EQ(a.GetWaitLoadNum(), 0);
    EXPECT_TRUE(a.IsLoadOK());
    for (auto& e : es) EXPECT_EQ(e->nLoaded, 2);
    // Budget 0 instantiates nothing; released entities are unloaded first.
    a.SetMaxInstantiateNum(0);
    auto late = std::make_shared<TestEntity>();
    a.AssembleEntity(late);
    // Unloading is not bound by the instantiation budget, so this entity is released although the
    // budget is 0.
    a.UnLoadEntity(es[0]);
    a.Update(0);
    EXPECT_EQ(late->instantiated, 0);
    EXPECT_EQ(a.GetWaitLoadNum(), 1);
    EXPECT_EQ(es[0]->nLoaded, 0);
    EXPECT_EQ(es[0]->miState, OVEntity::NONE);
}

TEST(EntityResLoaderTest, BareLoaderQueuesBlocksAndKeepsTheFirstCallback) {
    EntityResLoader loader;
    int first = 0, second = 0;
    auto a = std::make_shared<MapBlock>(), b = std::make_shared<MapBlock>();
    loader.LoadBlockAsync(a, [&](MapBlockData) { ++first; });
    loader.LoadBlockAsync(b, [&](MapBlockData) { ++second; });
    EXPECT_EQ(a->LoadState, 1);
    // The call reaches the callback given with block a; the one passed with block b was not
    // stored.
    loader.mBlockDataCallBack({});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(loader.DealBlockData({}), nullptr);
    loader.UnloadBlockAsync(a);
    EXPECT_EQ(a->LoadState, 0);
    loader.SwitchBuffer();
    // Unloading a did not take it out of the load queue: both requests are handed over, with one
    // unload beside them.
    EXPECT_EQ(loader.mLocalMapBlockQueue->size(), 2u);
    EXPECT_EQ(loader.mLocalMapBlockQueue_Unload->size(), 1u);
    // Nothing loads them: the scheduler keeps waiting.
    World w = World::Generate(2, 2, 1000, 10, 1, 1);
    OrvaneEngineCore::QuadTree tree(0, 0, 2000, 2000);
    EntityResLoader bare;
    EntityAssembler asmb(&bare);
    // Built by hand instead of with a Rig, because the bare loader never answers. The one
    // requested block therefore stays waiting through all five steps.
    BlockScheduler s(&bare, &tree, &asmb);
    s.Init(2, 2, 1000);
    for (int i = 0; i < 5; ++i) s.Update(500, 500, 0);
    EXPECT_FALSE(s.IsLoadOK());
    EXPECT_EQ(s.GetWaitLoadNum(), 1);
}

TEST(EntityBaseTest, StatesAndTransform) {
    OVEntity e;
    EXPECT_FALSE(e.IsShow());
    e.Show();
    EXPECT_TRUE(e.IsShow());
    e.Disable();
    EXPECT_EQ(e.miState, OVEntity::HIED);
    // The base Load uses neither argument, so a null loader and an empty callback will do. The
    // counter then goes from 0 to 1 here and to 2 when the asset arrives.
    e.Load(nullptr, {});
    EXPECT_EQ(e.nLoaded, 1);
    e.LoadAssetEnd(nullptr);
    EXPECT_EQ(e.nLoaded, 2);
    e.UnLoad();
    EXPECT_EQ(e.nLoaded, 0);
    EXPECT_EQ(e.miState, OVEntity::NONE);
    e.LoadAssetEnd(nullptr);  // only 1 moves to 2
    EXPECT_EQ(e.nLoaded, 0);
    e.SetPosition(1, 2, 3);
    e.SetEulerAngles(4, 5, 6);
    EXPECT_EQ(e.GetPos().y, 2);
    EXPECT_EQ(e.GetEulerAngles().z, 6);
    EXPECT_EQ(e.GetScale().x, 1);
    EXPECT_EQ(e.ID, -1);
}

namespace {

// Entities of the window's blocks within their group's radius of the centre.
const GroupInfo kFour = Groups({{0, 0, 300}, {1, 1, 600}, {2, 2, 900}, {3, 3, 1200}});

}  // namespace

// The load radius of 1300 exceeds the largest group radius of 1200, so each entity a group could
// want lies in a loaded block. The window spans at most 5 by 5 blocks, and 40 steps at one parse
// each cover that and the two-frame delay.
TEST(EntityStreamingTest, SettledLoadedSetEqualsTheBruteForceOracle) {
    World w = World::Generate(8, 8, 1000, 25000, 4, 21);
    Rig rig(w, 2);
    rig.SetGroups(kFour);
    // The second and third stops share most of their window but sit on either side of the block
    // edge at 4000; the others are long jumps, some near the map's border.
    const std::pair<float, float> path[] = {{500, 500}, {3700, 4100}, {4300, 4100}, {7900, 200}, {2500, 6600}};
    for (auto [x, z] : path) {
        for (int i = 0; i < 40; ++i) rig.Step(x, z, 1300, 1000);
        ASSERT_TRUE(rig.scheduler.IsLoadOK());
        EXPECT_EQ(rig.LoadedIds(), Oracle(w, rig.groups, x, z, 1300)) << x << "," << z;
        EXPECT_EQ(rig.assembler.GetWaitLoadNum(), 0);
        EXPECT_EQ(rig.TreeIds(), rig.MappedIds());
    }
}

// Splits the work as the streamer does: the scheduler and scanner on one thread, the loader,
// assembler and queries on the other. Nothing is asserted while both run, since results in between
// depend on timing.
TEST(ThreadedEntityStreamingTest, ScanThreadAndMainThreadSettleOnTheOracle) {
    World w = World::Generate(8, 8, 1000, 6000, 4, 22);
    Rig rig(w, 2);
    rig.SetGroups(kFour);
    std::atomic<float> cx{500}, cz{500};
    std::atomic<bool> stop{false};
    std::thread scan([&] {
        while (!stop) {
            rig.scheduler.Update(cx, cz, 1300);
            rig.scanner.Scan(cx, cz, 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Limits the run on a slow machine; the checks at the end hold however many frames were done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int frame = 0; frame < 600 && std::chrono::steady_clock::now() < deadline; ++frame) {
        // The centre moves every 100 frames, up to (6000, 4900) at frame 500. The two values are
        // stored separately, so a scan may briefly pair the new x with the old z.
        if (frame % 100 == 0) {
            cx = 500.0f + 1100.0f * static_cast<float>(frame / 100);
            cz = 400.0f + 900.0f * static_cast<float>(frame / 100);
        }
        rig.loader.Update(0.016f);
        rig.assembler.Update(0.016f);
        EntityList near;
        rig.scheduler.FindEntity(cx, cz, 50, near);
        (void)rig.scheduler.GetWaitLoadNum();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    stop = true;
    // Must come before the steps below, which use the scheduler and scanner from this thread.
    scan.join();
    // Settle on one thread; the answer must be the same as if it had never been threaded.
    float x = cx, z = cz;
    for (int i = 0; i < 60; ++i) rig.Step(x, z, 1300, 1000);
    ASSERT_TRUE(rig.scheduler.IsLoadOK());
    EXPECT_EQ(rig.LoadedIds(), Oracle(w, rig.groups, x, z, 1300));
    EXPECT_EQ(rig.TreeIds(), rig.MappedIds());
}
