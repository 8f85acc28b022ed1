/*
 * Drives the block scheduler over generated or hand-written worlds and checks which blocks it
 * requests, keeps mapped, has parsed and releases. Tests advance a Rig with Step, or call the
 * scheduler's and loader's Update by hand where the order inside a frame matters. The recurring
 * check compares the IDs in the quadtree with the IDs of the mapped blocks, since every insertion
 * has to be undone exactly once when a block goes. Answers that come late, twice, empty or for a
 * block already dropped get cases of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EntityTestSupport.h"
#include "tests/support/CoreLogCapture.h"

using namespace OrvaneSceneTest;

namespace {

// Blocks requested by one step over an empty map.
std::set<std::pair<int, int>> FirstWindow(const World& w, float x, float z, float radius) {
    // The loader is not updated here, so the result is purely what one scheduler step mapped.
    Rig rig(w);
    rig.scheduler.Update(x, z, radius);
    return rig.MappedBlocks();
}

}  // namespace

// With blocks of 1000, x 5500 lies in column 5. Radius 1000 reaches one block each way, 4 to 6,
// while 1000.5 already rounds up to two, 3 to 7. At z 9999 the centre row is 9, and radius 2000
// asks for rows 7 to 11, clipped to 9.
TEST(BlockSchedulerTest, WindowIsTheClippedSquareAroundTheCentreBlock) {
    World w = World::Generate(10, 10, 1000, 0, 1, 1);
    struct Case {
        float x, z, radius;
        int uMin, uMax, vMin, vMax;
    } cases[] = {
        {5500, 5500, 0, 5, 5, 5, 5},
        {5500, 5500, 1000, 4, 6, 4, 6},
        {5500, 5500, 1000.5f, 3, 7, 3, 7},
        {-500, 5500, 1000, 0, 1, 4, 6},  // -0.5 truncates to column 0
        {500, 9999, 2000, 0, 2, 7, 9},
    };
    for (const auto& c : cases) {
        std::set<std::pair<int, int>> want;
        for (int u = c.uMin; u <= c.uMax; ++u)
            for (int v = c.vMin; v <= c.vMax; ++v) want.insert({u, v});
        EXPECT_EQ(FirstWindow(w, c.x, c.z, c.radius), want) << c.x << "," << c.z << " r " << c.radius;
    }
}

// The map is deliberately not square. A key built as u + v * 4 on these 10 columns would give
// blocks (4, 0) and (0, 1) the same value 4, and a square map might hide such a mix-up.
TEST(BlockSchedulerTest, WideMapGivesEveryBlockItsOwnKey) {
    World w = World::Generate(10, 4, 1000, 0, 1, 1);
    Rig rig(w);
    rig.scheduler.Update(5000, 2000, 1e7f);
    rig.loader.Update(0);
    EXPECT_EQ(rig.MappedBlocks().size(), 40u);
    EXPECT_EQ(rig.loader.requested.size(), 40u);
    std::set<int> keys;
    for (const auto& b : rig.loader.requested) keys.insert(rig.scheduler.GetBlockIndex(*b));
    EXPECT_EQ(keys.size(), 40u);
    // The same window again must not request blocks that are already mapped.
    rig.scheduler.Update(5000, 2000, 1e7f);
    rig.loader.Update(0);
    EXPECT_EQ(rig.loader.requested.size(), 40u);
}

TEST(BlockSchedulerTest, WaitingCountAndPacingOfArrivals) {
    World w = World::Generate(4, 4, 1000, 400, 1, 2);
    Rig rig(w);
    // -1 means that no step has run yet. It keeps IsLoadOK false, while GetWaitLoadNum reports 0
    // rather than the marker.
    EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, -1);
    EXPECT_FALSE(rig.scheduler.IsLoadOK());
    EXPECT_EQ(rig.scheduler.GetWaitLoadNum(), 0);
    // Two blocks: (0,0) and (1,0) with radius 0 at their shared edge is one block; use two centres.
    rig.scheduler.Update(500, 500, 0);
    rig.scheduler.Update(1500, 500, 0);
    // Block (0,0) has left the window but is still in flight, so it counts beside (1,0).
    EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, 2);
    rig.loader.Update(0);  // both files answer in the same frame
    // One step parses only one of the two waiting files, which keeps a burst of arrivals from
    // landing in a single step.
    rig.scheduler.Update(1500, 500, 1000);
    EXPECT_EQ(rig.loader.parses, 1);
    // Read after the wider window has added its own requests, so the next check is relative. The
    // loader does not run in between, so the second step can only take the other file.
    int afterFirst = rig.scheduler.m_nWaitLoadNum;
    rig.scheduler.Update(1500, 500, 1000);
    EXPECT_EQ(rig.loader.parses, 2);
    EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, afterFirst - 1);
    for (int i = 0; i < 20; ++i) rig.Step(1500, 500, 1000);
    EXPECT_TRUE(rig.scheduler.IsLoadOK());
    // Columns 0 to 2 by rows 0 to 1, after clipping the row below 0.
    EXPECT_EQ(rig.MappedBlocks().size(), 6u);
    EXPECT_EQ(rig.TreeIds(), rig.MappedIds());
}

TEST(BlockSchedulerTest, BlockThatLeftWhileInFlightIsParsedThenReleased) {
    World w = World::Generate(8, 8, 1000, 800, 1, 3);
    Rig rig(w, 3);
    rig.Step(500, 500, 0);          // asks for (0,0); its file comes 3 frames later
    rig.Step(7500, 7500, 0);        // (0,0) leaves the window while on its way
    // A block whose file is on its way stays mapped even outside the window, so the answer still
    // finds its block.
    EXPECT_EQ(rig.MappedBlocks().count({0, 0}), 1u);
    for (int i = 0; i < 8; ++i) rig.Step(7500, 7500, 0);
    EXPECT_EQ(rig.MappedBlocks(), (std::set<std::pair<int, int>>{{7, 7}}));
    ASSERT_EQ(rig.loader.released.size(), 1u);
    EXPECT_EQ(rig.loader.released[0]->u, 0);
    EXPECT_EQ(rig.loader.released[0]->LoadState, 0);
    // One parse for each block: the abandoned one is parsed as well before it is released.
    EXPECT_EQ(rig.loader.parses, 2);
    EXPECT_EQ(rig.TreeIds(), rig.MappedIds());
    EXPECT_TRUE(rig.scheduler.IsLoadOK());
}

TEST(BlockSchedulerTest, MissingFileCountsAsLoadedWithoutEntities) {
    World w = World::Generate(4, 4, 1000, 100, 1, 4);
    Rig rig(w);
    rig.loader.missing.insert({1, 1});
    for (int i = 0; i < 3; ++i) rig.Step(1500, 1500, 0);
    auto blocks = rig.scheduler.GetAllBlock();
    ASSERT_EQ(blocks.size(), 1u);
    // Across these tests LoadState is 1 from the request, 2 once the answer has been handled and 0
    // after release. A missing file also reaches 2, or the scheduler would wait for it for good.
    EXPECT_EQ(blocks[0]->LoadState, 2);
    EXPECT_EQ(blocks[0]->listEntity, nullptr);
    EXPECT_EQ(rig.loader.parses, 0);
    EXPECT_TRUE(rig.scheduler.IsLoadOK());
}

TEST(BlockSchedulerTest, CentreFarOutsideRequestsNothingAndReleasesOnePerStep) {
    World w = World::Generate(8, 8, 1000, 200, 1, 5);
    Rig rig(w);
    // Radius 1000 around block (4,4) gives 3 by 3 blocks. With one parse per step, twelve steps
    // leave room for all nine.
    for (int i = 0; i < 12; ++i) rig.Step(4500, 4500, 1000);
    ASSERT_EQ(rig.MappedBlocks().size(), 9u);
    ASSERT_TRUE(rig.scheduler.IsLoadOK());
    for (int i = 1; i <= 9; ++i) {
        // Column 1000 is far off the 8 by 8 map, so the window is empty and one of the nine blocks
        // goes each step.
        rig.Step(1e6f, 1e6f, 1000);
        EXPECT_EQ(rig.MappedBlocks().size(), 9u - i);
        EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, 0);
    }
    EXPECT_TRUE(rig.TreeIds().empty());
    EXPECT_EQ(rig.loader.requested.size(), 9u);
}

// Bad layouts are reported once by Init and not again by the three steps that follow. Unusable
// centres and radii are ignored without an error, as the zero error counts show.
TEST(BlockSchedulerTest, BadLayoutsAndCentresRequestNothing) {
    auto log = OrvaneTest::CoreLogCapture::Install();
    struct Case {
        int32_t len, width, size;
        float x, z, radius;
        int errors;
    } cases[] = {
        {8, 8, 0, 500, 500, 1000, 1},
        {8, 8, -5, 500, 500, 1000, 1},
        {0, 8, 1000, 500, 500, 1000, 1},
        {70000, 70000, 1000, 500, 500, 1000, 1},
        {8, 8, 1000, std::nanf(""), 500, 1000, 0},
        {8, 8, 1000, std::numeric_limits<float>::infinity(), 500, 1000, 0},
        {8, 8, 1, 3e9f, 500, 1, 0},  // centre block beyond int32
        {8, 8, 1000, 500, 500, std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        log->Clear();
        World w = World::Generate(8, 8, 1000, 0, 1, 1);
        Rig rig(w);
        // Replaces the layout the rig came with, so the steps run on the refused one.
        rig.scheduler.Init(c.len, c.width, c.size);
        for (int i = 0; i < 3; ++i) rig.scheduler.Update(c.x, c.z, c.radius);
        EXPECT_TRUE(rig.scheduler.GetAllBlock().empty()) << c.len << "x" << c.width << " " << c.size;
        EXPECT_EQ(log->Lines(OrvaneTest::CoreLogCapture::Level::Error).size(), static_cast<size_t>(c.errors))
            << c.len << "x" << c.width << " " << c.size;
        // The count is 0 and not -1, even though no block was requested.
        EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, 0);
    }
    // An endless radius is the whole map, walked once.
    World w = World::Generate(8, 8, 1000, 0, 1, 1);
    Rig rig(w);
    rig.scheduler.Update(500, 500, std::numeric_limits<float>::infinity());
    EXPECT_EQ(rig.MappedBlocks().size(), 64u);
}

TEST(BlockSchedulerTest, EntityPlacementEdgeCases) {
    auto log = OrvaneTest::CoreLogCapture::Install();
    World w;
    w.len = w.width = 2;
    // Each entry is ID, group, x and z.
    w.blocks[{0, 0}] = {{1, 0, 100, 100}, {2, 5, 200, 200}, {3, 5, 300, 300},  // group 5 does not exist
                        {4, 0, std::nanf(""), 100}, {5, 0, 100, std::numeric_limits<float>::infinity()},
                        {6, 1, 400, 400}};  // group 1 is not scanned
    Rig rig(w);
    // Each group is given as ID, priority and radius; radius 0 keeps group 1 out of scanning.
    rig.SetGroups(Groups({{0, 0, 1000}, {1, 0, 0}}));
    rig.groups[0]->mergeBoundingBoxRange = 64;
    for (int i = 0; i < 3; ++i) rig.Step(500, 500, 0);
    // Entities 2 and 3 go in although their group is unknown. Entities 4 and 5 have no finite
    // position and stay out, and 6 belongs to the unscanned group.
    EXPECT_EQ(rig.TreeIds(), (std::multiset<int>{1, 2, 3}));
    EXPECT_EQ(rig.groups[0]->entityInTreeCount, 1);
    EXPECT_EQ(rig.groups[1]->entityInTreeCount, 0);
    auto list = rig.scheduler.GetAllBlock()[0]->listEntity;
    for (const auto& e : *list) {
        if (e->ID == 2) {
            // The mask bit comes from the entity's own group number, so it is set even without a
            // matching group.
            EXPECT_EQ(e->treeNode->Mask, 1 << 5);
        }
        if (e->ID == 1) {
            EXPECT_EQ(e->mergeBoundingBoxRange, 64);
        }
        if (e->ID == 6) {
            EXPECT_EQ(e->treeNode, nullptr);
            // With no scan to find it, an entity of an unscanned group is instantiated straight
            // away, once.
            EXPECT_EQ(static_pointer_cast<TestEntity>(e)->instantiated, 1);
        }
    }
    int groupWarnings = 0, posWarnings = 0;
    for (const auto& l : log->Lines(OrvaneTest::CoreLogCapture::Level::Warning)) {
        groupWarnings += l.find("names group 5") != std::string::npos;
        posWarnings += l.find("no finite position") != std::string::npos;
    }
    // Two entities share each fault, but each kind is warned about once.
    EXPECT_EQ(groupWarnings, 1);
    EXPECT_EQ(posWarnings, 1);
    // Releasing the block takes out exactly what went in, the group counts with it.
    for (int i = 0; i < 3; ++i) rig.Step(1e6f, 1e6f, 0);
    EXPECT_TRUE(rig.TreeIds().empty());
    EXPECT_EQ(rig.groups[0]->entityInTreeCount, 0);
}

TEST(BlockSchedulerTest, FindEntityIsStrictAndGetAllBlockIsACopy) {
    World w;
    w.len = w.width = 2;
    w.blocks[{0, 0}] = {{1, 0, 100, 100}, {2, 0, 103, 104}};
    w.blocks[{1, 0}] = {{3, 0, 1100, 100}};
    Rig rig(w);
    for (int i = 0; i < 4; ++i) rig.Step(1000, 500, 1000);
    EntityList found;
    // The offsets 3 and 4 make a distance of exactly 5, and the comparison is strict. At 5.001 the
    // same entity is found.
    EXPECT_TRUE(rig.scheduler.FindEntity(100, 100, 5.0f, found));
    ASSERT_EQ(found.size(), 1u);  // (103, 104) lies exactly at 5
    EXPECT_EQ(found[0]->ID, 1);
    EXPECT_TRUE(rig.scheduler.FindEntity(100, 100, 5.001f, found));
    EXPECT_EQ(found.size(), 3u);  // entries held before count and stay
    EntityList none;
    EXPECT_FALSE(rig.scheduler.FindEntity(600, 600, 1, none));
    auto copy = rig.scheduler.GetAllBlock();
    size_t n = copy.size();
    copy.clear();
    EXPECT_EQ(rig.scheduler.GetAllBlock().size(), n);
}

// Both passes check that an answer is matched by its block object and not by its coordinates, once
// with a real file and once with a missing one.
TEST(BlockSchedulerTest, ClearAllReleasesStaleArrivalsAndResetsTheCount) {
    for (bool missing : {false, true}) {
        World w = World::Generate(4, 4, 1000, 300, 2, 7);
        Rig rig(w, 2);
        if (missing) rig.loader.missing.insert({0, 0});
        rig.SetGroups(Groups({{0, 0, 1000}, {1, 1, 1000}}));
        rig.Step(500, 500, 0);  // (0,0) requested; its file is 2 frames away
        ASSERT_EQ(rig.loader.requested.size(), 1u);
        auto old = rig.loader.requested[0];
        rig.SetGroups(Groups({{0, 0, 1000}, {1, 1, 1000}}));  // clears while the file is on its way
        EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, -1);
        rig.Step(500, 500, 0);  // (0,0) asked again: a new block; the old file arrives
        rig.Step(500, 500, 0);  // the old file is released, not taken by the new block
        ASSERT_EQ(rig.loader.requested.size(), 2u);
        auto fresh = rig.loader.requested[1];
        // Same coordinates but a different object, which is what lets the scheduler tell the old
        // answer from the new one.
        EXPECT_NE(old, fresh);
        EXPECT_EQ(rig.loader.parses, 0) << missing;
        EXPECT_EQ(fresh->LoadState, 1) << missing;
        ASSERT_EQ(rig.loader.released.size(), 1u);
        EXPECT_EQ(rig.loader.released[0], old);
        // The new block's own file needs these further steps to arrive.
        rig.Step(500, 500, 0);
        rig.Step(500, 500, 0);
        EXPECT_EQ(rig.loader.parses, missing ? 0 : 1);
        EXPECT_EQ(fresh->LoadState, 2);
        EXPECT_EQ(rig.scheduler.m_nWaitLoadNum, 0);
        EXPECT_TRUE(rig.scheduler.IsLoadOK());
        EXPECT_EQ(rig.TreeIds(), rig.MappedIds());
    }
}

// Fixed seeds repeat the same walk from run to run. The map spans 0 to 4000 while centres are
// drawn from -1000 to 5000, so the window also leaves the map entirely at times.
TEST(BlockSchedulerTest, RandomScriptKeepsTheTreeEqualToTheMappedBlocks) {
    World w = World::Generate(8, 8, 500, 3000, 3, 11);
    Rig rig(w, 3);
    rig.SetGroups(Groups({{0, 0, 800}, {1, 1, 400}, {2, 2, 1200}}));
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-1000, 5000), radius(0, 1500);
    float x = 2000, z = 2000, r = 600;
    for (int step = 0; step < 400; ++step) {
        // One step in ten jumps, one changes the radius, and about one in forty swaps the groups,
        // which clears the blocks. The rest drift by 50.
        switch (rng() % 10) {
            case 0: x = pos(rng); z = pos(rng); break;
            case 1: r = radius(rng); break;
            case 2:
                if (rng() % 4 == 0) rig.SetGroups(Groups({{0, 0, 800}, {1, 1, 400}, {2, 2, 1200}}));
                break;
            default: x += 50; break;
        }
        rig.Step(x, z, r, 1000);
        ASSERT_EQ(rig.TreeIds(), rig.MappedIds()) << "step " << step;
        // The groups use IDs 0 to 2 with a mask bit each, so their counts must add up to the size
        // of the tree.
        int inTree = 0;
        for (const auto& g : rig.groups) inTree += g->entityInTreeCount;
        ASSERT_EQ(static_cast<size_t>(inTree), rig.TreeIds().size()) << "step " << step;
    }
    // Standing still lets every pending request, parse and release finish.
    for (int i = 0; i < 200; ++i) rig.Step(x, z, r, 1000);
    EXPECT_TRUE(rig.scheduler.IsLoadOK());
    EXPECT_EQ(rig.loader.InFlight(), 0u);
}

TEST(BlockSchedulerTest, SecondAnswerForALoadedBlockIsIgnored) {
    World w = World::Generate(2, 2, 1000, 50, 1, 8);
    Rig rig(w);
    for (int i = 0; i < 3; ++i) rig.Step(500, 500, 0);
    ASSERT_EQ(rig.loader.parses, 1);
    auto block = rig.scheduler.GetAllBlock().at(0);
    MapBlockData again;
    again.block = block;
    // Looks like a good answer with data, so only the block's loaded state can make the scheduler
    // refuse it.
    again.bLoadOK = true;
    again.data = {'0', '_', '0'};
    rig.scheduler.ReturnBlockDataCallBack(again);
    for (int i = 0; i < 2; ++i) rig.Step(500, 500, 0);
    EXPECT_EQ(rig.loader.parses, 1);
    // TreeIds can hold an ID twice, so a second insertion of the same entities would show here.
    EXPECT_EQ(rig.TreeIds(), rig.MappedIds());
    EXPECT_TRUE(rig.scheduler.IsLoadOK());
}
