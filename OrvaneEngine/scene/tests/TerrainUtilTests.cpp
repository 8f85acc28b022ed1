/*
 * Checks TerrainUtil unbound, bound to a made-up terrain, casting rays against mesh colliders, and
 * through its static helpers. PlaneTerrain stands behind both the manager and the collider
 * interface, and as its height is a plain formula, expected values can be worked out by hand.
 * TerrainAdapter adds meshes and ground colliders to the clean world that its base class sets up.
 * The terrain type override is static state shared between tests, so the fixture clears it after
 * each one. Log captures are created ahead of the calls whose messages, or silence, are checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

// A terrain over the sample world's grid (8 x 8 blocks of 1000): the ground is the plane
// y = 0.01 x + 0.02 z + 5; every block loaded but (3, 4); block (2, 2) has no height texture.
class PlaneTerrain : public ITerrainManager, public ITerrainCollider {
public:
    // A test moves and shrinks the grid through these fields, then calls InitTerrainInterface
    // again to have the change picked up.
    int32_t posX = 0, posZ = 0, numX = 8, numZ = 8;
    bool open = false;
    // Counted apart from the flag, so that one forwarded call can be told from several.
    int openCalls = 0;
    std::shared_ptr<Platform::Texture2D> tex = std::make_shared<Platform::Texture2D>();

    static float Ground(float x, float z) { return 0.01f * x + 0.02f * z + 5; }
    float GetHeight(float x, float z) override { return Ground(x, z); }
    float GetInterpolatedHeight(float x, float z) override { return Ground(x, z); }
    bool CheckBlockIsOK(int32_t u, int32_t v) override { return !(u == 3 && v == 4); }
    // Unpacks the ID and asks the overload above, so a block gets the same answer by ID and by
    // position.
    bool CheckBlockIsOK(int64_t id) override {
        const Pos2L p = Pos2L::IDToPos(id);
        return CheckBlockIsOK(p.u, p.v);
    }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t u, int32_t v) override {
        // The null texture belongs to a block that counts as loaded, which separates "no texture"
        // from "block not loaded".
        return u == 2 && v == 2 ? nullptr : tex;
    }
    float GetMaxHeight() override { return 640; }
    float GetBlockSize() override { return 1000; }
    int32_t GetLoadRange() override { return 5; }
    int32_t GetBlockPosX() override { return posX; }
    int32_t GetBlockPosZ() override { return posZ; }
    int32_t GetBlockNumX() override { return numX; }
    int32_t GetBlockNumZ() override { return numZ; }
    int32_t GetAllBlockNum() override { return numX * numZ; }
    bool GetOpenCollider() override { return open; }
    void SetOpenCollider(bool b) override {
        open = b;
        ++openCalls;
    }
};

class TerrainAdapter : public WorldTest::World {
protected:
    void TearDown() override {
        // The override is static and may hold a lambda that refers to a test's local variable, as
        // kind does below, so it must not stay set for the next test.
        TerrainUtil::SetActiveTerrainType(nullptr);
        World::TearDown();
    }
    // A strip of quads along x at z = 100..110, its vertices at y = 0.
    static std::shared_ptr<Platform::Mesh> Strip(int quads) {
        auto m = std::make_shared<Platform::Mesh>();
        std::vector<Vec3> v;
        // There is one more pair of vertices than quads: Strip(4) has 10, the even indices at z =
        // 100 and the odd ones at z = 110. No triangles are set, as the tests read only vertices
        // and bounds.
        for (int i = 0; i <= quads; ++i) {
            v.push_back({i * 10.0f, 0, 100});
            v.push_back({i * 10.0f, 0, 110});
        }
        m->SetVertices(v);
        m->RecalculateBounds();
        return m;
    }
    // A collider quad covering x, z in 0..1000 at height y, facing up.
    static Platform::Ref<Platform::SceneObject> Ground(float y, int layer) {
        auto m = std::make_shared<Platform::Mesh>();
        m->SetVertices({{0, y, 0}, {0, y, 1000}, {1000, y, 1000}, {1000, y, 0}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        auto o = Platform::SceneObject::Create("ground");
        o->layer = layer;
        o->AddComponent<Platform::MeshCollider>()->sharedMesh = m;
        return o;
    }
};

// Without a terrain the queries answer 0, false or null, and the calls that would change something
// do nothing. The defaults differ from what PlaneTerrain reports (load range 3 against 5, height
// scale 500 against 640), so the next test can see that binding really copies values.
TEST_F(TerrainAdapter, UnboundDefaultsAndAnswers) {
    TerrainUtil t;
    EXPECT_FLOAT_EQ(t.BlockSize, 1000);
    EXPECT_EQ(t.LoadRange, 3);
    EXPECT_FLOAT_EQ(t.HeightMapScale, 500);
    EXPECT_EQ(t.BlockRect.xMin, 0);
    EXPECT_EQ(t.BlockRect.yMax, 0);
    EXPECT_TRUE(t.ray.direction.ExactEquals({0, -1, 0}));
    EXPECT_FLOAT_EQ(TerrainUtil::RaycastDistance, 2000);
    EXPECT_EQ(TerrainUtil::RaycastLayerMask, 0x00FFFFFF);
    EXPECT_FALSE(t.IsBlockOK());

    Platform::LogCapture log;
    // Binding null still stores the position, though there is no terrain to copy a grid from.
    t.InitTerrainInterface(nullptr, {1, 2, 3});
    EXPECT_TRUE(t.TerrainPos().ExactEquals({1, 2, 3}));
    EXPECT_FLOAT_EQ(t.BlockSize, 1000);  // nothing copied
    EXPECT_EQ(t.GetPosHeight(5, 6, 7, false), 0);
    EXPECT_FALSE(t.CheckBlockIsOK(0, 0));
    EXPECT_FALSE(t.CheckBlockIsOK(int64_t{0}));
    EXPECT_FALSE(t.GetHeightTex(0, 0));
    t.SetOpenCollider(true);
    auto strip = Strip(2);
    t.MeshToTerrain(strip.get(), 1, false);
    EXPECT_EQ(strip->vertices()[0].y, 0);
    // A null mesh is accepted on the ray path too, and the log check after it covers all the calls
    // since the capture began.
    t.MeshToTerrain(nullptr, 1, true);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TerrainAdapter, BoundToTheSampleGrid) {
    PlaneTerrain terrain;
    TerrainUtil t;
    Platform::LogCapture log;
    t.InitTerrainInterface(&terrain, {-3000, 25, 1500});
    EXPECT_EQ(t.TerrainManager(), &terrain);
    // ITerrainCollider is the second base class, so its address inside the object can differ from
    // that of the manager; the cast yields the right pointer to compare with.
    EXPECT_EQ(t.TerrainCollider(), static_cast<ITerrainCollider*>(&terrain));
    EXPECT_EQ(t.BlockNumX, 8);
    EXPECT_EQ(t.LoadRange, 5);
    EXPECT_FLOAT_EQ(t.GetHeightMapScale(), 640);
    EXPECT_TRUE(t.IsBlockOK());
    EXPECT_TRUE(t.BlockRect.Contains(7, 7));
    // The far edge is exclusive: 8 blocks from 0 give the indices 0 to 7.
    EXPECT_FALSE(t.BlockRect.Contains(8, 7));
    EXPECT_TRUE(t.BlockRect.Contains(0, 0));
    // Outside the rectangle the answer is a silent null. Inside it, a missing texture such as that
    // of (2, 2) is also logged as an error, which is why the empty log is checked before that
    // call.
    EXPECT_FALSE(t.GetHeightTex(8, 7));
    EXPECT_FALSE(t.GetHeightTex(-1, 0));
    EXPECT_EQ(t.GetHeightTex(7, 7), terrain.tex);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(t.GetHeightTex(2, 2));
    ASSERT_EQ(log.Count(Platform::LogType::Error), 1u);
    EXPECT_EQ(log.Texts()[0], "Ocean: Height Tex is null(2,2)");

    EXPECT_TRUE(t.CheckBlockIsOK(3, 3));
    EXPECT_FALSE(t.CheckBlockIsOK(3, 4));
    EXPECT_FALSE(t.CheckBlockIsOK(Pos2L::PosToID(3, 4)));
    EXPECT_FLOAT_EQ(t.GetPosHeight(100, 0, 200, false), PlaneTerrain::Ground(100, 200));
    EXPECT_FLOAT_EQ(t.GetPosHeight(Vec3{100, 0, 200}, false), PlaneTerrain::Ground(100, 200));
    t.SetOpenCollider(true);
    EXPECT_TRUE(terrain.open);
    EXPECT_EQ(terrain.openCalls, 1);

    // A grid not starting at 0: the rectangle runs from the first block to the last.
    terrain.posX = -2;
    terrain.posZ = 3;
    terrain.numX = 1;
    t.InitTerrainInterface(&terrain, {});
    // One column from -2 holds only u = -2, and eight rows from 3 hold v = 3 to 10.
    EXPECT_TRUE(t.BlockRect.Contains(-2, 10));
    EXPECT_FALSE(t.BlockRect.Contains(-1, 3));
    EXPECT_FALSE(t.BlockRect.Contains(-2, 11));
    // No columns make the grid unusable even though it still has eight rows.
    terrain.numX = 0;
    t.InitTerrainInterface(&terrain, {});
    EXPECT_FALSE(t.IsBlockOK());
}

// Each index is (coordinate - origin) / 1000 with the fraction dropped. From origin (-3000, 25,
// 1500), x = -3999 gives -0.999 and so 0, and z = 499 gives -1.001 and so -1; rounding down would
// give -1 and -2. Values beyond int32 stop at its limits, and NaN counts as 0.
TEST_F(TerrainAdapter, MapIndexTruncatesTowardZeroAndSaturates) {
    TerrainUtil t;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        Vec3 origin;
        float x, z;
        int32_t u, v;
    } cases[] = {
        {{0, 0, 0}, -500, 1500, 0, 1},
        {{-3000, 25, 1500}, -500, 1500, 2, 0},
        {{-3000, 25, 1500}, -500, 3000, 2, 1},
        {{-3000, 25, 1500}, -3999, 499, 0, -1},
        {{0, 0, 0}, 7999.9f, 0, 7, 0},
        {{0, 0, 0}, 1e30f, -1e30f, kMax, kMin},
        {{0, 0, 0}, kInf, -kInf, kMax, kMin},
        {{0, 0, 0}, std::nanf(""), 2500, 0, 2},
    };
    for (const auto& c : cases) {
        t.TerrainPos(c.origin);
        EXPECT_EQ(t.GetTheCurrentMapIndex(c.x, c.z), Pos2L::PosToID(c.u, c.v)) << c.x << "," << c.z;
    }
}

TEST_F(TerrainAdapter, HeightsByRayAgainstColliders) {
    TerrainUtil t;
    // Layer 8 lies within the mask 0x00FFFFFF, whose set bits are layers 0 to 23.
    auto ground = Ground(40, 8);
    EXPECT_FLOAT_EQ(t.GetPosHeightByRaycast(500, 0, 500), 40);
    EXPECT_FLOAT_EQ(t.GetPosHeight(500, 0, 500, true), 40);
    EXPECT_FLOAT_EQ(t.GetPosHeightByRaycast(1500, 0, 500), 0);  // beside the ground
    // Above the starting point (y + 1000) nothing is seen; below 2000 of travel nothing is reached.
    EXPECT_FLOAT_EQ(t.GetPosHeightByRaycast(500, -1000, 500), 0);
    // From y = 1041 the ray starts at 2041 and would need 2001 to reach the ground at 40, just
    // over the limit of 2000. From 1039 it needs 1999 and hits.
    EXPECT_FLOAT_EQ(t.GetPosHeightByRaycast(500, 1041, 500), 0);
    EXPECT_FLOAT_EQ(t.GetPosHeightByRaycast(500, 1039, 500), 40);
    // Layers above 23 are not cast against.
    ground->layer = 24;
    EXPECT_FLOAT_EQ(t.GetPosHeightByRaycast(500, 0, 500), 0);
}

TEST_F(TerrainAdapter, DrapesAStripBothWays) {
    PlaneTerrain terrain;
    TerrainUtil t;
    t.InitTerrainInterface(&terrain, {});
    auto strip = Strip(4);
    // The manager path sets each vertex to ground height plus offset and renews the bounds. At
    // (40, 110) that is 0.4 + 2.2 + 5 + 0.5 = 8.1, the top of the box; at (0, 100) it is 7.5, the
    // bottom.
    t.MeshToTerrain(strip.get(), 0.5f, false);
    for (const auto& v : strip->vertices()) EXPECT_FLOAT_EQ(v.y, PlaneTerrain::Ground(v.x, v.z) + 0.5f) << v.x;
    EXPECT_NEAR(strip->bounds().max().y, PlaneTerrain::Ground(40, 110) + 0.5f, 1e-4f);
    EXPECT_NEAR(strip->bounds().min().y, PlaneTerrain::Ground(0, 100) + 0.5f, 1e-4f);

    // By ray over a ground at 40 that covers x up to 1000 only: the last vertices miss and keep y.
    auto ground = Ground(40, 0);
    auto wide = Strip(4);
    std::vector<Vec3> v = wide->vertices();
    v[8].x = v[9].x = 1500;
    // A height other than 0 shows that a vertex whose ray misses keeps its own y and is not reset
    // to 0.
    v[9].y = 7;
    wide->SetVertices(v);
    const Platform::Bounds before = wide->bounds();
    t.MeshToTerrain(wide.get(), 2, true);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(wide->vertices()[i].y, 42) << i;
    EXPECT_FLOAT_EQ(wide->vertices()[8].y, 0);
    EXPECT_FLOAT_EQ(wide->vertices()[9].y, 7);
    // The ray path leaves the bounds as they were, although eight vertices have moved up to 42.
    EXPECT_TRUE(wide->bounds().center.ExactEquals(before.center));
    EXPECT_TRUE(wide->bounds().extents.ExactEquals(before.extents));
}

TEST_F(TerrainAdapter, TerrainKindFollowsTheActiveScene) {
    TerrainUtil t;
    EXPECT_FALSE(t.isOVTerrain());
    int kind = 1;
    // The lambda reads kind at each call, so changing the variable below changes the answer
    // without setting the override again.
    TerrainUtil::SetActiveTerrainType([&] { return kind; });
    EXPECT_FALSE(t.isOVTerrain());  // no active scene
    ActivateScene();
    EXPECT_TRUE(t.isOVTerrain());
    kind = 0;
    EXPECT_FALSE(t.isOVTerrain());
    kind = 2;
    EXPECT_FALSE(t.isOVTerrain());

    // Without an override the active scene's own record decides.
    TerrainUtil::SetActiveTerrainType(nullptr);
    auto scene = ActivateScene();
    EXPECT_FALSE(t.isOVTerrain());  // no record loaded yet
    for (const int32_t type : {1, 0, -1}) {
        auto config = std::make_shared<OVSceneConfig>();
        config->terrainInfo->TerrainType = type;
        // The same scene object is loaded three times, so it is unloaded before each round. Only
        // type 1 counts; 0 and -1 do not.
        scene->Unload([] {});
        ASSERT_TRUE(scene->Load("SceneResourcesData/SampleWorld", {}, config, SceneLoadType::Terrain, [] {}));
        EXPECT_EQ(t.isOVTerrain(), type == 1) << type;
    }
    scene->Unload([] {});
}

TEST_F(TerrainAdapter, EngineTerrainAndRayPlaneStatics) {
    EXPECT_FALSE(TerrainUtil::FindTerrain());
    auto data = std::make_shared<Platform::TerrainData>();
    data->SetHeights(2, {200, 100, 400}, {0, 65535, 0, 65535});  // rising along x to 100
    auto o = Platform::SceneObject::Create("Terrain");
    o->AddComponent<Platform::Terrain>()->terrainData = data;
    auto found = TerrainUtil::FindTerrain();
    ASSERT_TRUE(found);
    // x = 50 is a quarter of the width of 200, so the height is a quarter of 100. The heights do
    // not vary along z, so 123 has no effect.
    EXPECT_NEAR(TerrainUtil::GetPosHeight(found.get(), 50, 0, 123), 25, 1e-3f);
    EXPECT_EQ(TerrainUtil::GetPosHeight(nullptr, 50, 0, 123), 0);

    Vec3 at{9, 9, 9};
    const Platform::Plane floor({0, 1, 0}, {0, 0, 0});
    EXPECT_TRUE(TerrainUtil::GetRayPlaneIntersection(floor, Platform::Ray({1, 10, 2}, {0, -2, 0}), at));
    EXPECT_TRUE(at.ExactEquals({1, 0, 2}));
    // The normal comes first, then a point on the plane. Climbing 3 for each 4 along z, the ray
    // meets z = 5 at y = 3.75; with the two arguments swapped the plane would be z = 1 and y would
    // be 0.75.
    EXPECT_TRUE(TerrainUtil::GetRayPlaneIntersection({0, 0, 1}, {0, 0, 5}, Platform::Ray({0, 0, 0}, {0, 3, 4}), at));
    EXPECT_NEAR(at.y, 3.75f, 1e-5f);
    EXPECT_NEAR(at.z, 5, 1e-5f);
    struct Miss {
        Platform::Ray ray;
    } misses[] = {{Platform::Ray({0, 10, 0}, {0, 1, 0})},   // plane behind the ray
                  {Platform::Ray({0, 10, 0}, {1, 0, 0})},   // parallel
                  {Platform::Ray({0, 10, 0}, {0, 0, 0})}};  // no direction
    for (const auto& m : misses) {
        // Reset to a value other than zero each round, which proves that a miss writes zero to the
        // output and does not leave it alone.
        at = {9, 9, 9};
        EXPECT_FALSE(TerrainUtil::GetRayPlaneIntersection(floor, m.ray, at));
        EXPECT_TRUE(at.ExactEquals({0, 0, 0}));
    }
}

}  // namespace
