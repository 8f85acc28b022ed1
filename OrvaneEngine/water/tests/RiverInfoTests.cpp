// The manager's per-river entry: creation from a record (tiling, the version-1 fades, the
// setter order's result), the stored nodes in both forms and their refusals, saving in both
// forms, and block membership.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/PackedNodes.h"
#include "OrvaneEngine/water/RiverInfo.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;
using Platform::Vec2;
using Platform::Vec3;
using NodeData = RiverConfig::RiverData::NodeData;

namespace {

// Stands in for the terrain with a level surface at height 1 and a 3 by 3 grid of 100-unit blocks,
// so a node's height and block depend on nothing but the numbers a test writes.
class FlatTerrain : public ITerrainManager {
public:
    float GetHeight(float, float) override { return 1; }
    float GetInterpolatedHeight(float, float) override { return 1; }
    bool CheckBlockIsOK(int32_t u, int32_t v) override { return u >= 0 && u < 3 && v >= 0 && v < 3; }
    // Splits the id into u in the high 32 bits and v in the low 32. The cast through uint32_t
    // keeps the low half as it is and the cast to int32_t gives it its sign back, so a negative v
    // is still refused. For example int64_t(1) << 32 gives u = 1, v = 0, which is inside the grid,
    // while 5 gives u = 0, v = 5, which is outside it.
    bool CheckBlockIsOK(int64_t id) override {
        return CheckBlockIsOK(static_cast<int32_t>(id >> 32), static_cast<int32_t>(static_cast<uint32_t>(id)));
    }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 100; }
    float GetBlockSize() override { return 100; }
    int32_t GetLoadRange() override { return 3; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 3; }
    int32_t GetBlockNumZ() override { return 3; }
    int32_t GetAllBlockNum() override { return 9; }
};

// Makes one unpacked node at z = 10 with both side widths at 1, so tests tell nodes apart by x
// alone.
std::shared_ptr<NodeData> Plain(float x, int32_t seg = 4) {
    return std::make_shared<NodeData>(NodeData{Vec3(x, 0, 10), seg, 1, 1});
}

// Gives each test a new manager over the flat terrain and a scene object to parent rivers to. The
// manager gets the terrain by raw address, which holds because the terrain is a fixture member and
// TearDown drops the manager first.
class RiverInfoTest : public ::testing::Test {
protected:
    FlatTerrain terrain;
    std::unique_ptr<RiverManager> manager;
    Platform::Ref<Platform::SceneObject> parent;

    void SetUp() override {
        EngineIO::Reset();
        manager = std::make_unique<RiverManager>();
        manager->GetTerrainUtil()->InitTerrainInterface(&terrain, Vec3{0, 0, 0});
        parent = Platform::SceneObject::Create("Rivers");
    }
    // The parent is destroyed at once and while the manager still exists, so the scene side is
    // gone before the manager is.
    void TearDown() override {
        Platform::DestroyNow(parent);
        manager.reset();
        EngineIO::Reset();
    }
    // Builds an entry with a minimal record: width 6, no name and no nodes. The version defaults
    // to 2 so that the version-1 fade rule stays out of tests that do not ask for it.
    RiverInfo Info(int32_t id = 7, int32_t ver = 2) {
        RiverInfo info;
        info.nID = id;
        info.nVer = ver;
        info.pData = std::make_shared<RiverConfig::RiverData>();
        info.pData->nID = id;
        info.pData->fWidth = 6;
        return info;
    }
};

TEST_F(RiverInfoTest, CreateTilingAndVersionOneFades) {
    struct Case {
        Vec2 tiling;
        int32_t ver;
        Vec3 fade1;
        Vec2 wantTiling;
        bool wantFade;
    };
    // Tiling is replaced by (1, 1) only when both parts are zero; (0, 0.5) is kept. The fade turns
    // on only for version 1 with a non-zero first fade distance: (5, 0, 1) at version 1 gives
    // true, while the same value at versions 2 and 0, or (0, 0, 1) at version 1, gives false.
    for (const auto& c : {Case{{0, 0}, 2, {5, 0, 1}, {1, 1}, false}, Case{{0, 0.5f}, 2, {0, 0, 1}, {0, 0.5f}, false},
                          Case{{0, 0}, 1, {5, 0, 1}, {1, 1}, true}, Case{{2, 3}, 1, {0, 0, 1}, {2, 3}, false},
                          Case{{0, 0}, 0, {5, 0, 1}, {1, 1}, false}}) {
        auto info = Info(1, c.ver);
        info.pData->vUVTiling = c.tiling;
        info.pData->vAlphaDis1 = c.fade1;
        auto river = info.Create(manager.get(), parent);
        ASSERT_TRUE(river);
        EXPECT_EQ(river->GetUVTiling(), c.wantTiling);
        // The fade result is written back into the record as well as set on the river, so both
        // have to agree.
        EXPECT_EQ(info.pData->bAlphaDis, c.wantFade);
        EXPECT_EQ(river->GetAlphaDis(), c.wantFade);
        EXPECT_EQ(info.Create(manager.get(), parent), river);  // a live river is kept
        EXPECT_EQ(info.GetName(), "River 1");
        river->Destroy();
    }
}

TEST_F(RiverInfoTest, StoredNodesPlainFirstAndRefusals) {
    auto info = Info();
    info.pData->strName = "Brook";
    // Nodes is optional, so emplace first creates the empty list and the assignment then fills it.
    info.pData->Nodes.emplace() = {Plain(10), Plain(20)};
    // The third node is stored only in packed form, and its values differ from the plain ones (5
    // segments, right width 2), so the checks below show which form each node came from.
    auto packed = PackedNodes::Write({{Vec3(30, 0, 10), 5, 0.5f, 2}}, PackedNodes::kRiverRecord);
    info.pData->NodesByte = packed.text;
    info.pData->ByteKey = packed.byteKey;
    auto river = info.Create(manager.get(), parent);
    ASSERT_TRUE(river);
    EXPECT_EQ(info.GetName(), "Brook");
    auto& nodes = river->GetNodeList();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].vPos.x, 10);
    EXPECT_EQ(nodes[1].vPos.x, 20);
    EXPECT_EQ(nodes[2].vPos.x, 30);
    EXPECT_EQ(nodes[2].nSegment, 5);
    EXPECT_EQ(nodes[2].fRWidth, 2);
    // The positions are there without a call to UpdateLine, so Create has already built the line
    // from the stored nodes.
    EXPECT_TRUE(river->GetPosInfo() && !river->GetPosInfo()->empty());

    // A key outside the text refuses the packed nodes only; unsound nodes go one by one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bad = Info(9);
    // Of these four only x = 20 can be used: the first gets a NaN width below, the second lies far
    // out of range and the third is null.
    bad.pData->Nodes.emplace() = {Plain(10), Plain(1e9f), nullptr, Plain(20)};
    (*bad.pData->Nodes)[0]->fLWidth = nan;
    // The packed form gets one NaN position and one sound node at x = 40. The key is left unset on
    // the record, and the sound node still has to be read.
    auto nanPacked = PackedNodes::Write({{Vec3(nan, 0, 0), 1, 1, 1}, {Vec3(40, 0, 10), 1, 1, 1}}, PackedNodes::kRiverRecord);
    bad.pData->NodesByte = nanPacked.text;
    {
        Platform::LogCapture cap;
        auto r = bad.Create(manager.get(), parent);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->GetNodeList().size(), 2u);  // 20 and 40
        EXPECT_EQ(r->GetNodeList()[0].vPos.x, 20);
        EXPECT_EQ(r->GetNodeList()[1].vPos.x, 40);
        // Four of the six stored entries are absent from the river, yet the count in this message
        // is 3, so do not read it as the total of absent entries.
        EXPECT_TRUE(cap.Contains("River 9: 3 nodes dropped"));
        r->Destroy();
        // Create keeps a river that the entry already holds, so the handle is cleared to make the
        // next Create read the record again.
        bad.pRiver = {};
    }
    // Two packed nodes take 48 characters, so the valid entries run from 0 to 47. These two values
    // are the nearest ones outside that range on either side.
    for (int32_t key : {-1, 48}) {
        bad.pData->ByteKey = std::vector<int32_t>{key};
        Platform::LogCapture cap;
        auto r = bad.Create(manager.get(), parent);
        ASSERT_TRUE(r);
        // Only the plain node at 20 is left: the node at 40 was sound, but it goes with the whole
        // packed text.
        EXPECT_EQ(r->GetNodeList().size(), 1u);
        EXPECT_TRUE(cap.Contains("River 9: packed nodes refused: ByteKey entry " + std::to_string(key)));
        r->Destroy();
        bad.pRiver = {};
    }
}

TEST_F(RiverInfoTest, SaveDataInBothFormsAndWithoutNodes) {
    auto info = Info();
    // These are marker values that no real save would give. One character is too short for a node,
    // which takes 24, so the river starts without nodes and any change to the markers is easy to
    // see.
    info.pData->BlockIndex = std::vector<int64_t>{42};
    info.pData->ByteKey = std::vector<int32_t>{1};
    info.pData->NodesByte = std::u16string(1, u'x');
    auto river = info.Create(manager.get(), parent);
    ASSERT_TRUE(river);
    river->SetWidth(9);
    info.SaveData(true);  // no nodes: look saved, nodes and blocks kept
    EXPECT_EQ(info.pData->fWidth, 9);
    // The record had no name, so the save stores the one the live river was given from its id.
    EXPECT_EQ(info.pData->strName, "River 7");
    EXPECT_EQ(info.pData->BlockIndex, std::vector<int64_t>{42});
    EXPECT_EQ(info.pData->NodesByte, u"x");
    EXPECT_EQ(info.pData->ByteKey, std::vector<int32_t>{1});

    // The values are chosen for their bytes. 2.75f is 0x40300000 and 48 is 0x30, so in
    // little-endian order the byte 0x30 sits at offset 2 (within x) and offset 12 (the segment
    // count, after three 4-byte floats). Those are the two key entries expected below.
    river->AddNode(Vec3(2.75f, 0, 10), 48, 1, 1);
    river->AddNode(Vec3(150, 0, 10), 4, 1, 1);
    river->UpdateLine(true);
    info.SaveData(true);
    // Creation appends packed nodes after plain ones, so a record that kept both forms would load
    // every node twice. Each save therefore clears the form it does not write.
    EXPECT_FALSE(info.pData->Nodes);
    ASSERT_TRUE(info.pData->NodesByte);
    EXPECT_EQ(info.pData->NodesByte->size(), 48u);
    EXPECT_EQ(info.pData->ByteKey, (std::vector<int32_t>{2, 12}));
    ASSERT_TRUE(info.pData->BlockIndex);
    EXPECT_EQ(info.pData->BlockIndex, *river->GetBlockIndex());
    // Reading the text back with its key shows that the pair belongs together and that the 0x30
    // bytes survive the trip.
    auto back = PackedNodes::Read(info.pData->NodesByte, info.pData->ByteKey, PackedNodes::kRiverRecord);
    ASSERT_TRUE(back && back->size() == 2);
    EXPECT_EQ((*back)[0].vPos, Vec3(2.75f, 0, 10));
    EXPECT_EQ((*back)[1].nSegment, 4);

    info.SaveData(false);
    EXPECT_FALSE(info.pData->NodesByte || info.pData->ByteKey);
    ASSERT_TRUE(info.pData->Nodes && info.pData->Nodes->size() == 2);
    EXPECT_EQ((*info.pData->Nodes)[1]->vPos, Vec3(150, 0, 10));
    EXPECT_EQ((*info.pData->Nodes)[0]->nSegment, 48);

    RiverInfo none;  // no river: nothing happens
    none.SaveData(true);
    EXPECT_FALSE(none.pData);
}

TEST_F(RiverInfoTest, BlocksListOnceAndTheLastDestroysTheRiver) {
    auto info = Info();
    info.pData->Nodes.emplace() = {Plain(10), Plain(150)};
    info.LoadBlock(1);  // no river: nothing
    EXPECT_TRUE(info.m_listBlock.empty());
    auto river = info.Create(manager.get(), parent);
    ASSERT_TRUE(river);
    info.LoadBlock(0);
    // Block 0 is the only one listed, so hiding it leaves no visible block and the river's object
    // is switched off.
    info.SetBlockVisible(0, false);
    EXPECT_FALSE(river->GetSceneObject()->activeSelf());
    info.LoadBlock(0);  // listed: made visible only
    ASSERT_EQ(info.m_listBlock.size(), 1u);
    EXPECT_TRUE(info.m_listBlock[0].bVisible);
    EXPECT_TRUE(river->GetSceneObject()->activeSelf());
    const int64_t second = int64_t(1) << 32;
    info.LoadBlock(second);
    EXPECT_EQ(info.GetBlockIndex(second), 1);
    EXPECT_EQ(info.GetBlockIndex(5), -1);
    info.SetBlockVisible(0, false);
    EXPECT_TRUE(river->GetSceneObject()->activeSelf());  // the second still shows it
    // Block 0 is still listed but hidden, and the river stays: its life follows the list of
    // blocks, not their visibility.
    info.DestroyBlock(second);
    ASSERT_TRUE(info.pRiver);
    info.DestroyBlock(0);
    EXPECT_FALSE(info.pRiver);
    // This separate handle also turns false, so the river itself was destroyed and not just
    // released by the entry.
    EXPECT_FALSE(river);
    auto again = info.Create(manager.get(), parent);
    ASSERT_TRUE(again);
    info.LoadBlock(second);
    // The record outlives the river. A second Create gives the same two nodes, not four, and the
    // block list starts again from empty.
    EXPECT_EQ(again->GetNodeList().size(), 2u);
    EXPECT_EQ(info.m_listBlock.size(), 1u);
}

TEST_F(RiverInfoTest, CopyNodeAppendsAndCopyFromAppliesTheLook) {
    auto a = Info(1), b = Info(2);
    a.pData->Nodes.emplace() = {Plain(10), Plain(20)};
    b.pData->Nodes.emplace() = {Plain(30), Plain(40)};
    b.pData->fWidth = 3;
    b.pData->vUVTiling = {2, 2};
    b.pData->nSegments = 6;
    b.pData->WaterColor = {0.5f, 0.5f, 0.5f, 1};
    b.pData->strName = "Other";
    auto river = a.Create(manager.get(), parent);
    ASSERT_TRUE(river);
    // The nodes come from the other entry's record, as b has no live river here. They go after the
    // present ones, giving x = 10, 20, 30, 40.
    a.CopyNode(b);
    ASSERT_EQ(river->GetNodeList().size(), 4u);
    EXPECT_EQ(river->GetNodeList()[3].vPos.x, 40);
    a.CopyFrom(b);
    EXPECT_EQ(river->GetWidth(), 3);
    EXPECT_EQ(river->GetUVTiling(), Vec2(2, 2));
    EXPECT_EQ(river->GetSegments(), 6);
    EXPECT_EQ(river->GetWaterColor(), Platform::Color(0.5f, 0.5f, 0.5f, 1));
    // Identity is not part of the look: the river keeps its own name although b's record says
    // "Other", and the id stays 1.
    EXPECT_EQ(river->GetName(), "River 1");
    EXPECT_EQ(a.pData->nID, 1);

    RiverInfo none = Info(3);  // CopyNode needs a live river
    none.CopyNode(b);
    EXPECT_FALSE(none.pData->Nodes);
}

}  // namespace
