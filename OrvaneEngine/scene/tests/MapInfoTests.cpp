// The terrain's map information (block grid, height lookups, release), its per-block record and
// the low-detail block mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "OrvaneEngine/scene/Terrain/OVMapInfoManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainBlock.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/IO/RecordAsset.h"

using namespace OrvaneEngine;

namespace {

// A block over the plane y = origin.y + 0.01 x + 0.02 z (world), answering 0 until its load ends.
class PlaneBlock : public TerrainBlock {
public:
    explicit PlaneBlock(Platform::Vec3 origin) : origin_(origin) {}
    float GetInterpolatedHeight(float x, float z) override {
        // With origin.y 25, the point (-2500, 2000) gives 25 - 25 + 40 = 40. A block that is not
        // loaded answers 0, which is how the tests recognise a cell that exists but has no data
        // yet.
        return IsLoaded() ? origin_.y + 0.01f * x + 0.02f * z : 0.0f;
    }
    // Counts instead of releasing anything, so a test can show that a block was unloaded exactly
    // once.
    void UnLoad() override { ++unloads; }
    int unloads = 0;

private:
    Platform::Vec3 origin_;
};

struct MapFixture : WorldTest::World {
    OVMapInfoManager mgr;
    Platform::Vec3 origin{0, 0, 0};
    // The origin is kept twice on purpose: the root object carries it to the manager, while
    // Plane() and the blocks compute from the copy. The two must agree or the height checks
    // compare different planes.
    void Init(Platform::Vec3 o, float width = 1000) {
        origin = o;
        auto root = Platform::SceneObject::Create("Terrain");
        root->transform()->position(o);
        mgr.InitTheMgr(root, width, 8, 0);
    }
    // Call Init first, because the block copies the origin when it is built. _nLoaded 2 makes
    // IsLoaded() true and 1 leaves the block loading. The map changes at once, but the grid
    // follows only at the next UpdateTerrainArr().
    std::shared_ptr<PlaneBlock> Add(int32_t u, int32_t v, bool loaded = true) {
        auto block = std::make_shared<PlaneBlock>(origin);
        block->Init(Pos2L(u, v), mgr.mApWidth);
        block->_nLoaded = loaded ? 2 : 1;
        mgr.mTerrainMap[block->_pos.id] = block;
        return block;
    }
    // Takes the block out of the map without unloading it; the grid is rebuilt by the
    // UpdateTerrainArr() that follows.
    void Remove(int32_t u, int32_t v) { mgr.mTerrainMap.erase(Pos2L(u, v).id); }
    float Plane(float x, float z) const { return origin.y + 0.01f * x + 0.02f * z; }
};

using MapInfo = MapFixture;

TEST_F(MapInfo, GridFollowsTheTrackedBlocks) {
    Init({0, 0, 0});
    EXPECT_FALSE(mgr.HasGrid());
    // Starts at 7 so that the 0 expected below proves a failed lookup overwrites its output.
    float y = 7;
    EXPECT_FALSE(mgr.GetThePosY_Fast(500, 500, y));
    EXPECT_EQ(y, 0);

    Add(0, 0);
    Add(1, 0);
    // The bounds are half open: columns 0 and 1 give left 0 and right 2, the single row 0 gives
    // bottom 0 and top 1.
    mgr.UpdateTerrainArr();
    ASSERT_TRUE(mgr.HasGrid());
    EXPECT_EQ(mgr.m_arrLeft, 0);
    EXPECT_EQ(mgr.m_arrRight, 2);
    EXPECT_EQ(mgr.m_arrBottom, 0);
    EXPECT_EQ(mgr.m_arrTop, 1);
    const TerrainBlock* cell10 = mgr.GridCell(1, 0);
    ASSERT_NE(cell10, nullptr);

    // The steps build on one another, starting from blocks (0,0) and (1,0). The last one matters
    // most: the grid is one column by two rows before and after, so an update that compared only
    // sizes would leave the old cells in place.
    struct Step {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> add, remove;
        int32_t left, right, bottom, top;
        std::vector<std::pair<int32_t, int32_t>> filled, empty;
    };
    const Step steps[] = {
        {"grows by a row", {{0, 1}}, {}, 0, 2, 0, 2, {{0, 0}, {1, 0}, {0, 1}}, {{1, 1}}},
        {"shrinks by a column", {}, {{1, 0}}, 0, 1, 0, 2, {{0, 0}, {0, 1}}, {{1, 0}}},
        {"same size, moved", {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}, 1, 2, 0, 2, {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Both lists are applied before a single update, so the manager sees the net change and
        // not the states in between.
        for (auto [u, v] : s.add) Add(u, v);
        for (auto [u, v] : s.remove) Remove(u, v);
        mgr.UpdateTerrainArr();
        EXPECT_EQ(mgr.m_arrLeft, s.left);
        EXPECT_EQ(mgr.m_arrRight, s.right);
        EXPECT_EQ(mgr.m_arrBottom, s.bottom);
        EXPECT_EQ(mgr.m_arrTop, s.top);
        for (auto [u, v] : s.filled) {
            // The sample point is off centre and differs per axis, so swapped coordinates would
            // show. Cell (1,0) is probed at (1250, 750), where the plane gives 12.5 + 15 = 27.5.
            const float x = 1000.0f * static_cast<float>(u) + 250, z = 1000.0f * static_cast<float>(v) + 750;
            EXPECT_TRUE(mgr.GetThePosY_Fast(x, z, y)) << u << "," << v;
            EXPECT_FLOAT_EQ(y, Plane(x, z));
            EXPECT_FLOAT_EQ(mgr.GetThePosY(x, z), Plane(x, z));
        }
        // Covers two kinds of miss: a hole inside the bounds, such as (1,1) after the first step,
        // and a cell the bounds no longer include, such as (1,0) after the second.
        for (auto [u, v] : s.empty) {
            const float x = 1000.0f * static_cast<float>(u) + 250, z = 1000.0f * static_cast<float>(v) + 750;
            EXPECT_FALSE(mgr.GetThePosY_Fast(x, z, y)) << u << "," << v;
            EXPECT_EQ(mgr.GetThePosY_Fast(x, z), 0);
        }
    }

    // The last block leaves: no grid; one block of the old size comes back: a grid again.
    mgr.mTerrainMap.clear();
    // With nothing tracked the grid goes but the bounds stay, so HasGrid() is the test for a
    // usable grid, not the bounds.
    mgr.UpdateTerrainArr();
    EXPECT_FALSE(mgr.HasGrid());
    EXPECT_EQ(mgr.m_arrRight, 2);  // bounds kept
    Add(1, 1);
    mgr.UpdateTerrainArr();
    ASSERT_TRUE(mgr.HasGrid());
    EXPECT_TRUE(mgr.GetThePosY_Fast(1500, 1500, y));
}

TEST_F(MapInfo, LookupsAgreeWithThePlaneAwayFromTheOrigin) {
    Init({-3000, 25, 1500});
    Add(0, 0);
    Add(1, 0);
    Add(0, 1);
    // Tracked but not loaded: the lookup finds its cell and reports success with height 0.
    auto loading = Add(1, 1, false);
    mgr.UpdateTerrainArr();
    struct Case {
        float x, z;
        bool found;
        float height;  // NAN: the plane's
    };
    // Column is (x + 3000) / 1000 and row is (z - 1500) / 1000, cut toward zero. So x = -3400
    // gives -0.4 and falls into column 0, while -4100 gives -1.1, column -1, and is refused. On
    // the far side -900 gives 2.1, column 2, past the right bound.
    const Case cases[] = {
        {-2500, 2000, true, NAN},   // (0, 0)
        {-1500, 2100, true, NAN},   // (1, 0)
        {-2999, 2501, true, NAN},   // (0, 1)
        {-3400, 1800, true, NAN},   // left of the origin: truncated into column 0
        {-2500, 1100, true, NAN},   // below the origin: row 0
        {-1500, 2600, true, 0},     // (1, 1) still loading
        {-900, 2000, false, 0},     // column 2: outside
        {-2500, 3600, false, 0},    // row 2: outside
        {-4100, 2000, false, 0},    // column -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        // The value -1 is in no expected result, so an output left untouched would fail in the
        // cases that are not found as well.
        float y = -1;
        EXPECT_EQ(mgr.GetThePosY_Fast(c.x, c.z, y), c.found);
        const float want = std::isnan(c.height) ? Plane(c.x, c.z) : c.height;
        EXPECT_FLOAT_EQ(y, want);
        EXPECT_FLOAT_EQ(mgr.GetThePosY_Fast(c.x, c.z), want);
        // GetThePosY is compared only where the grid has a block; its answer for the other points
        // is left open here.
        if (c.found) {
            EXPECT_FLOAT_EQ(mgr.GetThePosY(c.x, c.z), want);
        }
    }
    // The index is cut toward zero like the lookups: both offsets are -0.4 of a block and end in
    // cell (0,0).
    EXPECT_EQ(mgr.GetTheCurrentMapIndex(Platform::Vec3{-3400, 0, 1100}), Pos2L(0, 0));
    // The y of a Vec2 stands for world z. Both offsets are exactly 2000, and a point on the border
    // belongs to the higher cell. No block has to exist there.
    EXPECT_EQ(mgr.GetTheCurrentMapIndex(Platform::Vec2{-1000, 3500}), Pos2L(2, 2));
    EXPECT_EQ(mgr.GetTerrainPos().y, 25);
    (void)loading;
}

// The grid must cover only the span of the tracked blocks, here two cells. One that began at index
// 0 would need about 100002 x 200001 cells.
TEST_F(MapInfo, FarBlocksMakeASmallGridAndReleaseUnloadsEveryBlock) {
    Init({0, 0, 0}, 100);
    auto a = Add(100000, 200000);
    auto b = Add(100001, 200000);
    mgr.UpdateTerrainArr();
    EXPECT_EQ(mgr.m_arrLeft, 100000);
    EXPECT_EQ(mgr.m_arrRight, 100002);
    EXPECT_EQ(mgr.m_arrBottom, 200000);
    EXPECT_EQ(mgr.m_arrTop, 200001);
    float y = 0;
    // At width 100 this is column 100001.5 and row 200000.5, the middle of block b. Both
    // coordinates are exact as floats: the first is below 2^24 and the second is even.
    EXPECT_TRUE(mgr.GetThePosY_Fast(10000150.0f, 20000050.0f, y));
    EXPECT_FLOAT_EQ(y, Plane(10000150.0f, 20000050.0f));

    // Filled so that the empty checks after Release() prove that something was cleared.
    mgr.mMatInts.assign(3, 1);
    mgr.mMapAssetsInfo[a->_pos.id] = "TD_a_info";
    mgr.Release();
    // The test's own shared pointers keep the blocks alive after the map lets go, so the counters
    // can still be read.
    EXPECT_EQ(a->unloads, 1);
    EXPECT_EQ(b->unloads, 1);
    EXPECT_TRUE(mgr.mTerrainMap.empty());
    EXPECT_TRUE(mgr.mMatInts.empty());
    EXPECT_TRUE(mgr.mMapAssetsInfo.empty());
    EXPECT_FALSE(mgr.HasGrid());
    EXPECT_EQ(mgr.m_arrRight, 100002);
    EXPECT_EQ(mgr.GetThePosY_Fast(10000150.0f, 20000050.0f), 0);
}

TEST_F(MapInfo, InfoRecordLoadsItsTexturesOrLeavesTheFieldEmpty) {
    auto good = std::dynamic_pointer_cast<Platform::RecordAsset>(Platform::Resources::Load("MapInfo/TD_0_0_info"));
    ASSERT_TRUE(good);
    auto info = good->Get<OVMapInfoAsset>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Index, 3);
    ASSERT_TRUE(info->OVMaskHeight);
    EXPECT_GT(info->OVMaskHeight->width, 0);
    EXPECT_TRUE(info->mBlendMap);
    EXPECT_TRUE(info->mBlendNormalMap);

    // Starts after the sound record was read, so the messages checked below come from the broken
    // one.
    Platform::LogCapture capture;
    auto bad = std::dynamic_pointer_cast<Platform::RecordAsset>(Platform::Resources::Load("MapInfo/TD_1_0_info"));
    ASSERT_TRUE(bad);
    auto broken = bad->Get<OVMapInfoAsset>();
    // A record with unreadable fields is still handed out: the bad fields keep their empty values
    // and are reported one by one, so users must check each texture for null.
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->Index, 0);
    EXPECT_FALSE(broken->OVMaskHeight);
    EXPECT_FALSE(broken->mBlendMap);
    EXPECT_FALSE(broken->mBlendNormalMap);
    for (const char* field : {"Index", "OVMaskHeight", "mBlendMap", "mBlendNormalMap"})
        EXPECT_TRUE(capture.Contains(std::string("OVMapInfoAsset: ") + field + ":")) << field;
}

TEST(BlockMesh, GenerateMeshFollowsTheGridFormulas) {
    // 16 cells per side need 17 vertices per side, so 289 in all, and two triangles per cell make
    // 1536 indices.
    auto mesh = BlockByMesh::GenerateMesh(16, 16, 1000, 1, 1000);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertices().size(), 289u);
    ASSERT_EQ(mesh->uv().size(), 289u);
    ASSERT_EQ(mesh->normals().size(), 289u);
    ASSERT_EQ(mesh->tangents().size(), 289u);
    const auto tris = mesh->triangles();
    ASSERT_EQ(tris.size(), 16u * 16u * 6u);
    for (int i : {0, 5, 16}) {
        for (int j : {0, 3, 16}) {
            // Rows run along z and columns along x. For i = 5, j = 3 the vertex is 88, at x = 3 *
            // 62.5 = 187.5 and z = 5 * 62.5 = 312.5; unequal inner samples expose swapped axes.
            const size_t n = static_cast<size_t>(i * 17 + j);
            EXPECT_FLOAT_EQ(mesh->vertices()[n].x, 62.5f * static_cast<float>(j));
            EXPECT_FLOAT_EQ(mesh->vertices()[n].y, 0);
            EXPECT_FLOAT_EQ(mesh->vertices()[n].z, 62.5f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(mesh->uv()[n].x, static_cast<float>(j) / 16);
            EXPECT_FLOAT_EQ(mesh->uv()[n].y, static_cast<float>(i) / 16);
            EXPECT_EQ(mesh->normals()[n].y, 1);
            EXPECT_EQ(mesh->tangents()[n].x, 1);
            EXPECT_EQ(mesh->tangents()[n].w, -1);
        }
    }
    // Vertex 17 lies one row further in z and vertex 1 one column further in x. The cross product
    // of those edges, z by x, points to +y and so agrees with the normals.
    EXPECT_EQ(std::vector<int>(tris.begin(), tris.begin() + 6), (std::vector<int>{0, 17, 1, 17, 18, 1}));
    // Last cell: row 15, column 15.
    const int a = 15 * 17 + 15, b = 16 * 17 + 15;
    // Here a is 270 and b is 287, so the largest index used is 288, the last of the 289 vertices.
    EXPECT_EQ(std::vector<int>(tris.end() - 6, tris.end()), (std::vector<int>{a, b, a + 1, b, b + 1, a + 1}));
    EXPECT_FLOAT_EQ(mesh->bounds().max().x, 1000);
    EXPECT_FLOAT_EQ(mesh->bounds().max().z, 1000);
    // A cell count of zero or a size that is not a number leaves no usable spacing, and the result
    // is null instead of a mesh.
    EXPECT_FALSE(BlockByMesh::GenerateMesh(0, 16, 1000, 1, 1000));
    EXPECT_FALSE(BlockByMesh::GenerateMesh(16, 16, NAN, 1, 1000));
}

TEST(BlockBase, LoadEndsAtOnceAndDefaultsAnswerAsNoGround) {
    TerrainBlock block;
    EXPECT_EQ(block._blockWidth, 1000);
    EXPECT_TRUE(block.IsVisible());
    block.Init(Pos2L(2, 3), 500);
    EXPECT_EQ(block._pos, Pos2L(2, 3));
    TerrainBlock* got = nullptr;
    // The base class runs the callback inside Load and passes itself, so got is set by the next
    // line. A null callback is accepted as well.
    block.Load("R", {}, [&](TerrainBlock* b) { got = b; });
    EXPECT_EQ(got, &block);
    block.Load("R", {}, nullptr);
    // Answering the callback does not mark the block as loaded; that depends on _nLoaded, set to 2
    // below.
    EXPECT_FALSE(block.IsLoaded());
    block._nLoaded = 2;
    EXPECT_TRUE(block.IsLoaded());
    block.SetVisible(false);
    EXPECT_FALSE(block.IsVisible());
    EXPECT_EQ(block.GetInterpolatedHeight(1, 2), 0);
    EXPECT_EQ(block.GetHeight(1, 2), 0);
    EXPECT_FALSE(block.GetHeightMap());
}

}  // namespace
