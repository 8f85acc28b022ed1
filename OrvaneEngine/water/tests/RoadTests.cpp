// The road object: nodes, samples and corners, the chunk rule, draping on a sloped test ground,
// blocks, picks, and the material rules with and without a manager (copies, references).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RoadControl.h"
#include "OrvaneEngine/water/RoadMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

// The path a new road asks for by itself: the tests never set it before reading a material, yet
// the manager's entry and the reference counts are looked up under it.
constexpr const char* kRoadMat = "GameAssets/Materials/Road";

// A sloped plane over 4 x 4 blocks of 100.
struct Ground : ITerrainManager {
    // Static so that the tests can work out the wanted heights without a Ground object. For
    // example H(5, 2) = 2.5 + 0.5 + 1 = 4. Being a plane, it gives the same answer for the exact
    // and the interpolated height, so the expectations do not depend on which of the two the code
    // asks for.
    static float H(float x, float z) { return 0.5f * x + 0.25f * z + 1; }
    float GetHeight(float x, float z) override { return H(x, z); }
    float GetInterpolatedHeight(float x, float z) override { return H(x, z); }
    // Any index is accepted, even outside the 4 x 4 grid, so vertices left of x = 0 or below z = 0
    // count as loaded ground too.
    bool CheckBlockIsOK(int32_t, int32_t) override { return true; }
    bool CheckBlockIsOK(int64_t) override { return true; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 500; }
    float GetBlockSize() override { return 100; }
    int32_t GetLoadRange() override { return 1; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 4; }
    int32_t GetBlockNumZ() override { return 4; }
    int32_t GetAllBlockNum() override { return 16; }
};

// Gives each test a fresh manager that knows the sloped ground and already holds the road
// material. The manager is handed a raw pointer to ground, so ground is declared before it, and
// TearDown resets the manager while ground still exists.
class RoadObject : public WorldTest::World {
protected:
    Ground ground;
    std::unique_ptr<RoadManager> manager;
    std::shared_ptr<Platform::Material> preloaded;

    void SetUp() override {
        World::SetUp();
        Platform::Resources::SetRoot(WorldTest::Content() / "Resources");
        // The shader list has to be read before the Find below, and the root has to be set before
        // a road without a manager loads its material from it.
        Platform::ShaderRegistry::LoadList((WorldTest::Content() / "shaders.json").string());
        manager = std::make_unique<RoadManager>();
        manager->m_TerrainUtil->InitTerrainInterface(&ground, {0, 0, 0});
        preloaded = std::make_shared<Platform::Material>(Platform::Shader::Find("OrvaneEngine/Water/Road"));
        ASSERT_TRUE(preloaded->shader);
        // With this entry in place a road made with the manager has its material as soon as it is
        // created, without going through EngineIO.
        manager->m_preLoadMaterials[kRoadMat] = preloaded;
    }
    void TearDown() override {
        // The switch is static and outlives the test. A failed ASSERT leaves a test body before
        // its own reset, so it is cleared here to keep colliders out of the following tests.
        RoadManager::MeshColliderEnable = false;
        manager.reset();
        World::TearDown();
    }
    // Adds the nodes but builds no line: the caller sets what it needs and then calls UpdateLine,
    // or a setter that rebuilds. With a null m the road loads its material through EngineIO
    // instead, so an IO core must be set first if the test counts references. The caller destroys
    // the road.
    Platform::Ref<Road> NewRoad(int32_t id, const std::vector<Road::NodeInfo>& nodes, RoadManager* m) {
        auto road = Road::Create(id, m, {});
        for (const auto& n : nodes) road->AddNode(n.vPos, n.nSegment);
        return road;
    }
    // The child that holds one object per chunk. It is inactive while the road still waits for its
    // material.
    static Platform::Ref<Platform::SceneObject> MeshList(const Platform::Ref<Road>& road) {
        return road->GetSceneObject()->FindChild("MeshList");
    }
};

// Nodes whose line has 1 + a + b samples.
std::vector<Road::NodeInfo> ThreeNodes(int32_t a, int32_t b) {
    // A node's segment count belongs to the span that starts at it, so the last node's 0 adds
    // nothing. ThreeNodes(30, 30) gives 1 + 30 + 30 = 61 samples.
    return {{{0, 0, 0}, a}, {{100, 0, 0}, b}, {{200, 0, 30}, 0}};
}

}  // namespace

TEST_F(RoadObject, IdentityNodesAndSamples) {
    auto parent = Platform::SceneObject::Create("Road");
    auto road = Road::Create(12, manager.get(), parent);
    EXPECT_EQ(road->GetName(), "Road 12");
    EXPECT_EQ(road->GetSceneObject()->parent(), parent);
    EXPECT_EQ(road->GetID(), 12);
    EXPECT_EQ(road->GetTerrainUtil(), manager->GetTerrainUtil());
    ASSERT_TRUE(MeshList(road));
    EXPECT_TRUE(MeshList(road)->activeSelf());  // the manager answered at once
    road->SetName("Renamed");
    EXPECT_EQ(road->GetName(), "Renamed");

    road->AddNode({0, 0, 0}, 3);
    road->UpdateLine(true);  // one node: nothing
    EXPECT_FALSE(road->GetPosInfo());
    EXPECT_EQ(road->GetMeshNum(), 0);

    road->AddNode({10, 0, 4}, 3);
    // An inserted node needs a neighbour on both sides. With two nodes only index 1 qualifies; 0,
    // the size and -1 are ignored. The new node lands halfway, here between (0, 0, 0) and (10, 0,
    // 4), with the given segment count.
    for (int32_t at : {0, 2, -1}) road->InsertNode(at, 9);
    ASSERT_EQ(road->GetNodeList().size(), 2u);
    road->InsertNode(1, 4);
    ASSERT_EQ(road->GetNodeList().size(), 3u);
    EXPECT_TRUE(road->GetNodeList()[1].vPos.ExactEquals({5, 0, 2}));
    EXPECT_EQ(road->GetNodeList()[1].nSegment, 4);
    // The list holds three nodes here, so 3 is one past the end; like -1 it is ignored.
    road->RemoveNode(3);
    road->RemoveNode(-1);
    EXPECT_EQ(road->GetNodeList().size(), 3u);
    road->RemoveNode(1);
    EXPECT_EQ(road->GetNodeList().size(), 2u);

    road->ChangeOnePos(1, {10, 0, 4.000001f}, true);  // below the move threshold
    // No line has been built so far, so a null list shows that the tiny move stopped before the
    // rebuild its last argument asks for.
    EXPECT_FALSE(road->GetPosInfo());
    road->ChangeOnePos(1, {10, 0, 6}, true);
    ASSERT_TRUE(road->GetPosInfo());
    EXPECT_EQ(road->GetMeshNum(), 1);
    road->ChangeAllNodeSegments(7);
    EXPECT_EQ(road->Parameter().nNodeSegments, 7);
    EXPECT_EQ(road->GetNodeList()[0].nSegment, 7);

    auto moved = Road::Create(1, manager.get(), {});
    // Nodes are stored relative to the road's object, so the position has to be set before the
    // node is added: world x 10 less the object's 4 gives 6.
    moved->GetSceneObject()->transform()->position({4, 0, 0});
    moved->AddNode({10, 0, 0}, 3);
    EXPECT_TRUE(moved->GetNodeList()[0].vPos.ExactEquals({6, 0, 0}));
    EXPECT_EQ(moved->GetNodeList()[0].nSegment, 3);
    road->Destroy();
    moved->Destroy();
    // Destroy empties the reference as well: the variable is still held, but it tests false.
    EXPECT_FALSE(road);
}

// Chunk i covers the half-open sample range from i * cut to i * cut + cut + 1, clipped to the
// sample count. Neighbours share one sample, so their strips meet without a gap. With 250 samples
// and a cut of 100 that gives 0..101, 100..201 and 200..250. With 201 samples the last chunk keeps
// just the shared sample.
TEST_F(RoadObject, ChunkRule) {
    struct Row {
        int32_t a, b, cut;
        std::vector<std::pair<int32_t, int32_t>> chunks;
    } rows[] = {
        {124, 125, 100, {{0, 101}, {100, 201}, {200, 250}}},
        {100, 100, 100, {{0, 101}, {100, 201}, {200, 201}}},
        {10, 9, 0, {{0, 20}}},
        {10, 9, -3, {{0, 20}}},
        {10, 9, 20, {{0, 20}}},   // not below the count: one chunk
        {10, 9, 5, {{0, 11}, {10, 20}}},  // raised to 10
    };
    for (const auto& r : rows) {
        auto road = NewRoad(1, ThreeNodes(r.a, r.b), manager.get());
        road->SetCutMesh(r.cut);
        road->UpdateLine(true);
        ASSERT_EQ(road->GetPosInfo()->size(), size_t(1 + r.a + r.b));
        ASSERT_EQ(road->GetMeshNum(), int32_t(r.chunks.size())) << r.a << " " << r.cut;
        for (size_t i = 0; i < r.chunks.size(); ++i) {
            const RoadMesh* c = road->GetRoadMesh(int32_t(i));
            EXPECT_EQ(c->m_nStart, r.chunks[i].first) << i;
            EXPECT_EQ(c->m_nEnd, r.chunks[i].second) << i;
            EXPECT_EQ(c->GetSceneObject()->parent(), MeshList(road));
            EXPECT_EQ(road->GetMesh(int32_t(i)), c->GetMesh());
        }
        // Both ends of the index range are checked: -1 and the count itself answer null.
        EXPECT_FALSE(road->GetMesh(-1));
        EXPECT_FALSE(road->GetMesh(road->GetMeshNum()));
        road->Destroy();
    }
    auto road = NewRoad(1, ThreeNodes(100, 100), manager.get());
    road->SetCutMesh(5);
    // The minimum of 10 is applied when the value is stored, so the getter shows 10 and not the 5
    // passed in.
    EXPECT_EQ(road->GetCutMesh(), 10);
    road->UpdateLine(true);
    const RoadMesh* last = road->GetRoadMesh(road->GetMeshNum() - 1);
    // 201 samples cut by 10 leave sample 200 alone in the last chunk: one row of two vertices, and
    // no second row to form triangles with.
    EXPECT_EQ(last->GetMesh()->vertexCount(), 2);
    EXPECT_TRUE(last->GetMesh()->triangles().empty());
    // A leftover object under "MeshList" goes with the chunks.
    auto stray = Platform::SceneObject::Create("Stray", MeshList(road));
    road->ClearAllMesh();
    EXPECT_EQ(road->GetMeshNum(), 0);
    EXPECT_FALSE(stray);
    EXPECT_EQ(MeshList(road)->childCount(), 0);
    road->Destroy();
}

TEST_F(RoadObject, CornerLimitsFromTheAngle) {
    // Arms of 20 meeting at 100 degrees: a corner for limits below cos(100 deg), none at 0.
    const float rad = 80.0f * 3.14159265f / 180;
    // The second arm turns 80 degrees off the first, which leaves 100 degrees between the arms.
    // Measured from the middle node, the cosine between them is -cos(80 deg), about -0.17.
    const std::vector<Road::NodeInfo> nodes = {
        {{0, 0, 0}, 1}, {{20, 0, 0}, 1}, {{20 + 20 * std::cos(rad), 0, 20 * std::sin(rad)}, 1}};
    // The limit follows angle / 180 - 1: 45 gives -0.75, 90 gives -0.5 and 180 gives 0. The first
    // two lie below -0.17, so the corner is rounded and the three samples become five; 0 lies
    // above it and the line keeps its three.
    struct Row {
        int32_t angle;
        float limit;
        size_t samples;
    } rows[] = {{45, -0.75f, 5}, {90, -0.5f, 5}, {180, 0, 3}};
    for (const auto& r : rows) {
        auto road = NewRoad(1, nodes, manager.get());
        // This call builds the line by itself; there is no UpdateLine before the samples are read.
        road->SetSmoothCorner(true, r.angle);
        EXPECT_TRUE(road->Parameter().bSmoothCorner);
        ASSERT_TRUE(road->GetPosInfo());
        // 2.5 is half of the width 5 that a new road has, so the wanted corner is the one for the
        // unchanged width.
        const auto want = BezierUtils::SmoothRoadCorner(BezierUtils::GetRoadBeizerList(nodes), 2.5f, r.limit);
        ASSERT_EQ(road->GetPosInfo()->size(), want->size()) << r.angle;
        EXPECT_EQ(want->size(), r.samples) << r.angle;
        for (size_t i = 0; i < want->size(); ++i) EXPECT_TRUE((*road->GetPosInfo())[i].vPos.ExactEquals((*want)[i].vPos));
        // A width change keeps the corner samples of the old width until the next UpdateLine.
        const auto before = road->GetPosInfo();
        road->SetWidth(9);
        // Compares the list object itself, not its contents: the width change must leave the very
        // same samples in place.
        EXPECT_EQ(road->GetPosInfo(), before);
        road->Destroy();
    }
}

TEST_F(RoadObject, DrapingBlocksAndPicks) {
    RoadManager::MeshColliderEnable = true;
    auto road = NewRoad(1, ThreeNodes(30, 30), manager.get());
    road->SetCutMesh(20);
    road->UpdateLine(true);
    // 61 samples cut by 20 give 0..21, 20..41, 40..61 and the single sample 60..61.
    ASSERT_EQ(road->GetMeshNum(), 4);
    // Takes x and z from each vertex and checks the height against them, so it holds for any chunk
    // layout. An ASSERT in here leaves just the lambda; the test itself goes on.
    auto expectDraped = [&](bool draped) {
        for (int32_t i = 0; i < road->GetMeshNum(); ++i) {
            const auto& mesh = *road->GetMesh(i);
            const RoadMesh* c = road->GetRoadMesh(i);
            for (const auto& v : mesh.vertices()) {
                const float want = draped ? Ground::H(v.x, v.z) + 0.01f : 0.01f;  // the samples lie at 0
                ASSERT_NEAR(v.y, want, 1e-4) << i;
            }
            auto col = c->GetSceneObject()->GetComponent<Platform::MeshCollider>();
            ASSERT_TRUE(col);
            // The collider must hold the chunk's current mesh after each switch of draping, or
            // physics would meet the road at its former height.
            EXPECT_EQ(col->sharedMesh, c->GetMesh());
            EXPECT_EQ(c->GetSceneObject()->tag, "Road");
        }
    };
    expectDraped(true);
    road->SetMeshToTerrain(false);
    expectDraped(false);
    road->SetMeshToTerrain(true);
    expectDraped(true);
    road->SetRaise(0.5f);
    EXPECT_FLOAT_EQ(road->GetRaise(), 0.5f);
    EXPECT_NEAR(road->GetMesh(0)->vertices()[0].y, Ground::H(road->GetMesh(0)->vertices()[0].x, road->GetMesh(0)->vertices()[0].z) + 0.5f, 1e-4);

    road->NodeToTerrain();
    // Nodes go onto the ground without the raise, which belongs to the mesh: the node at (100, 0)
    // gets 51, not 51.5.
    for (const auto& n : road->GetNodeList()) EXPECT_FLOAT_EQ(n.vPos.y, Ground::H(n.vPos.x, n.vPos.z));

    // By downward rays (a road without colliders, which the rays would meet): onto a box whose top
    // is at 3 where it lies (x below 120); a missed vertex keeps its height.
    RoadManager::MeshColliderEnable = false;
    auto byRay = NewRoad(4, {{{0, 0, 150}, 30}, {{100, 0, 150}, 30}, {{200, 0, 180}, 0}}, manager.get());
    byRay->UpdateLine(true);
    auto box = Platform::SceneObject::Create("Box");
    auto collider = box->AddComponent<Platform::BoxCollider>();
    // Spans x -20..120, y 1..3 and z -50..350, so it lies under the first part of the road over
    // its full width. The sloped ground is higher there, 38.5 at (0, 150), so a height of 3.01 can
    // only come from the ray's hit.
    collider->center = {50, 2, 150};
    collider->size = {140, 2, 400};
    byRay->SetCheckByRaycast(true);
    for (const auto& v : byRay->GetMesh(0)->vertices()) {
        const float want = v.x < 120 ? 3.01f : Ground::H(v.x, v.z) + 0.01f;
        ASSERT_NEAR(v.y, want, 1e-4) << v.x;
    }
    byRay->NodeToTerrain();  // the first node on the box, the last missing it (0)
    EXPECT_FLOAT_EQ(byRay->GetNodeList()[0].vPos.y, 3);
    EXPECT_FLOAT_EQ(byRay->GetNodeList()[2].vPos.y, 0);
    Platform::DestroyNow(box);
    byRay->Destroy();

    // Blocks: nodes first, then each chunk's vertices, no repeats.
    auto blocks = road->GetBlockIndex();
    ASSERT_TRUE(blocks);
    const TerrainUtil& t = *manager->GetTerrainUtil();
    std::vector<int64_t> want;
    auto add = [&](const Vec3& p) {
        const int64_t id = t.GetTheCurrentMapIndex(p.x, p.z);
        if (std::find(want.begin(), want.end(), id) == want.end()) want.push_back(id);
    };
    for (const auto& n : road->GetNodeList()) add(n.vPos);
    for (int32_t i = 0; i < road->GetMeshNum(); ++i)
        for (const auto& v : road->GetMesh(i)->vertices()) add(v);
    EXPECT_EQ(*blocks, want);
    // Pins the order apart from the loop above: the first two nodes lie in different blocks of
    // 100, and theirs come before those of the chunks.
    EXPECT_EQ(want[0], t.GetTheCurrentMapIndex(0, 0));
    EXPECT_EQ(want[1], t.GetTheCurrentMapIndex(100, 0));
    auto lone = Road::Create(2, nullptr, {});  // no terrain adapter
    lone->AddNode({0, 0, 0}, 1);
    EXPECT_FALSE(lone->GetBlockIndex());
    auto empty = Road::Create(3, manager.get(), {});
    // With a terrain adapter but no nodes the answer is null, not an empty list.
    EXPECT_FALSE(empty->GetBlockIndex());

    EXPECT_TRUE(road->CheckPick(road->GetSceneObject()));
    EXPECT_TRUE(road->CheckPick(MeshList(road)));
    EXPECT_TRUE(road->CheckPick(road->GetRoadMesh(2)->GetSceneObject()));
    EXPECT_FALSE(road->CheckPick(lone->GetSceneObject()));
    EXPECT_FALSE(road->CheckPick({}));
    for (auto r : {road, lone, empty}) r->Destroy();
}

TEST_F(RoadObject, FadesNarrowingAndLookSettings) {
    auto road = NewRoad(1, ThreeNodes(30, 30), manager.get());
    road->SetCutMesh(20);
    // On the slope the two edges of a row would differ in height, and the distance measured
    // between them below would come out larger than the width.
    road->SetMeshToTerrain(false);
    road->UpdateLine(true);
    road->SetAlphaDis(true, {10, 10, 1}, {10, 10, 1});
    EXPECT_TRUE(road->Parameter().IsAlphaDis());
    EXPECT_EQ(road->GetMesh(0)->colors32()[0].a, 0);
    // The fourth chunk holds just the line's last sample, so its last vertex sits at distance 0
    // from the end and fades fully.
    EXPECT_EQ(road->GetMesh(3)->colors32().back().a, 0);
    road->UpdateMesh();  // a rebuild fades again
    EXPECT_EQ(road->GetMesh(0)->colors32()[0].a, 0);
    road->SetAlphaDis(false, {10, 10, 1}, {10, 10, 1});
    for (int32_t i = 0; i < road->GetMeshNum(); ++i)
        for (const auto& c : road->GetMesh(i)->colors32()) ASSERT_EQ(c.a, 255) << i;

    road->SetNarrowDis(true, {20, 0.5f}, {0, 0});
    EXPECT_TRUE(road->GetRoadMesh(0)->m_bNarrowDis);
    const auto& v = road->GetMesh(0)->vertices();
    EXPECT_NEAR((v[0] - v[1]).Magnitude(), 2.5f, 1e-4);  // half of the width 5 at the start

    road->SetSegments(4);
    // A cut of 20 gives the first chunk 21 samples, and four segments need five vertices across.
    EXPECT_EQ(road->GetMesh(0)->vertexCount(), 21 * 5);
    road->SetUVSwap(true);
    // Vertex 4 is the far edge of the first row. Swapped, the across coordinate is in y, and there
    // it is 1.
    EXPECT_EQ(road->GetMesh(0)->uv()[4].y, 1.0f);
    road->SetRandomWidth(1.5f);
    EXPECT_FLOAT_EQ(road->GetRoadMesh(0)->m_fRandomWidth, 1.5f);
    road->SetWidth(8);
    EXPECT_FLOAT_EQ(road->GetRoadMesh(1)->m_fWidth, 8);
    // Unchanged values rebuild nothing.
    const auto mesh = road->GetMesh(0);
    road->SetWidth(8);
    road->SetSegments(4);
    road->SetNarrowDis(true, {20, 0.5f}, {0, 0});
    road->SetCutMesh(20);
    EXPECT_EQ(road->GetMesh(0), mesh);
    road->Destroy();
}

TEST_F(RoadObject, PrivateCopiesOfThePreloadedMaterial) {
    auto a = NewRoad(1, ThreeNodes(10, 10), manager.get());
    auto b = NewRoad(2, ThreeNodes(10, 10), manager.get());
    a->UpdateLine(true);
    b->UpdateLine(true);
    auto ma = a->GetMaterial(), mb = b->GetMaterial();
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(ma, mb);
    EXPECT_NE(ma, preloaded);
    // The queue is 1950 plus the sorting order, so the order 3 set below gives 1953 and 0 brings
    // it back.
    EXPECT_EQ(ma->renderQueue(), 1950);
    EXPECT_EQ(a->GetRoadMesh(0)->GetSceneObject()->GetComponent<Platform::MeshRenderer>()->sharedMaterial, ma);

    a->SetRoadColor({1, 0, 0, 1});
    EXPECT_EQ(ma->GetColor("_RoadColor"), Platform::Color(1, 0, 0, 1));
    EXPECT_EQ(mb->GetColor("_RoadColor"), Platform::Color(1, 1, 1, 1));
    EXPECT_EQ(preloaded->GetColor("_RoadColor"), Platform::Color(0, 0, 0, 0));  // never written
    a->SetUVTiling({2, 3});
    EXPECT_EQ(ma->GetVector("_UVTiling"), Platform::Vec4(2, 3, 0, 0));
    EXPECT_EQ(mb->GetVector("_UVTiling"), Platform::Vec4(1, 1, 0, 0));

    a->SetSortingOrder(3);
    EXPECT_EQ(a->GetMaterial(), ma);  // already its own: kept
    EXPECT_EQ(ma->renderQueue(), 1953);
    EXPECT_EQ(mb->renderQueue(), 1950);
    a->SetSortingOrder(0);
    EXPECT_EQ(ma->renderQueue(), 1950);

    // A road given the preloaded one directly takes a copy; the copy it drops goes at once.
    a->SetMaterial(preloaded);
    EXPECT_NE(a->GetMaterial(), preloaded);
    EXPECT_TRUE(ma->IsDestroyed());
    EXPECT_EQ(a->GetRoadMesh(0)->GetSceneObject()->GetComponent<Platform::MeshRenderer>()->sharedMaterial,
              a->GetMaterial());
    // The colour set on the dropped copy is written to the new one, so the look survives a change
    // of material.
    EXPECT_EQ(a->GetMaterial()->GetColor("_RoadColor"), Platform::Color(1, 0, 0, 1));  // the road's colour

    // Without copies the preloaded material is used itself; an unknown path gives none.
    manager->m_UseInstantiateMaterial = false;
    auto c = NewRoad(3, ThreeNodes(10, 10), manager.get());
    EXPECT_EQ(c->GetMaterial(), preloaded);
    c->SetMaterialFile("GameAssets/Materials/Unknown");
    EXPECT_EQ(c->GetMaterialFile(), "GameAssets/Materials/Unknown");
    // A path the manager cannot answer is stored, but the current material stays. Only the
    // explicit reload below replaces it with nothing.
    EXPECT_EQ(c->GetMaterial(), preloaded);
    c->ReLoadMaterial();  // even null is passed on
    EXPECT_FALSE(c->GetMaterial());

    const auto copyB = b->GetMaterial();
    b->Destroy();
    EXPECT_TRUE(copyB->IsDestroyed());
    // Destroying a road takes its private copy along but must leave the shared material alone:
    // road a was copied from it, and others may still ask for it.
    EXPECT_FALSE(preloaded->IsDestroyed());
    a->Destroy();
    c->Destroy();
}

TEST_F(RoadObject, ManagerlessLoadsGiveTheirReferencesBack) {
    // False makes loads answer within the call, so the material can be read right after NewRoad.
    // The core must be set before the road, which starts its load on creation.
    auto io = std::make_shared<DefaultEngineIO>(false);
    EngineIO::SetIOCore(io);
    auto road = NewRoad(1, ThreeNodes(10, 10), nullptr);
    auto m = road->GetMaterial();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->shaderName, "OrvaneEngine/Water/Road");
    EXPECT_EQ(m->renderQueue(), 1950);
    EXPECT_TRUE(MeshList(road)->activeSelf());
    EXPECT_EQ(io->GetRefCount(kRoadMat), 1);
    road->ReLoadMaterial();
    road->ReLoadMaterial();
    // Each reload takes a new reference and gives the former one back, so the count stays at 1
    // however often it runs.
    EXPECT_EQ(io->GetRefCount(kRoadMat), 1);
    EXPECT_EQ(road->GetMaterial(), m);

    // Keys outside the store are refused: no material, the reference given back.
    for (const char* key : {"../../outside/Road", "/etc/Road", "GameAssets\\Materials\\Road"}) {
        road->SetMaterialFile(key);
        EXPECT_EQ(road->GetMaterialFile(), key);
        EXPECT_EQ(road->GetMaterial(), m) << key;
        EXPECT_EQ(io->GetRefCount(key), 0) << key;
    }
    road->SetMaterialFile(kRoadMat);
    // Back on the valid path the count is 1, not 2: the detour through the refused keys left no
    // extra reference behind.
    EXPECT_EQ(io->GetRefCount(kRoadMat), 1);

    // Set directly, the loaded one goes back at once.
    auto own = std::make_shared<Platform::Material>(*m);
    road->SetMaterial(own);
    EXPECT_EQ(io->GetRefCount(kRoadMat), 0);
    EXPECT_TRUE(m->IsDestroyed());
    road->ReLoadMaterial();
    EXPECT_EQ(io->GetRefCount(kRoadMat), 1);
    road->Destroy();
    EXPECT_EQ(io->GetRefCount(kRoadMat), 0);
    // Entries leave the table once their count reaches 0, and the refused keys have left none
    // either.
    EXPECT_TRUE(io->resourceDic.empty());

    // A road whose object is destroyed without Destroy gives its reference back too.
    auto dropped = NewRoad(2, ThreeNodes(10, 10), nullptr);
    EXPECT_EQ(io->GetRefCount(kRoadMat), 1);
    Platform::DestroyNow(dropped->GetSceneObject());
    EXPECT_FALSE(dropped);
    EXPECT_EQ(io->GetRefCount(kRoadMat), 0);
}

TEST_F(RoadObject, ArrivalAfterTheRoadIsGone) {
    auto io = std::make_shared<DefaultEngineIO>(true);
    EngineIO::SetIOCore(io);
    ActivateScene();
    auto waiting = NewRoad(1, ThreeNodes(10, 10), nullptr);
    auto gone = NewRoad(2, ThreeNodes(10, 10), nullptr);
    EXPECT_FALSE(MeshList(waiting)->activeSelf());  // hidden until the material answers
    // A pending load already counts: each of the two roads holds one reference before the material
    // has arrived.
    EXPECT_EQ(io->GetRefCount(kRoadMat), 2);
    // Destroyed before the frames below deliver the answer. The late arrival must not leave a
    // reference with the dead road, so the count ends at 1 for the one still waiting.
    gone->Destroy();
    Frames(3);
    ASSERT_TRUE(waiting->GetMaterial());
    EXPECT_TRUE(MeshList(waiting)->activeSelf());
    EXPECT_EQ(io->GetRefCount(kRoadMat), 1);
    waiting->Destroy();
    EXPECT_EQ(io->GetRefCount(kRoadMat), 0);
}

TEST_F(RoadObject, EditingHelperFollowsAndFeedsTheRoad) {
    auto road = NewRoad(1, ThreeNodes(10, 10), manager.get());
    // Draping together with the helper would put the nodes on the ground at each rebuild. Off,
    // they keep y = 0 and the sphere positions below can be compared exactly.
    road->Parameter().bMeshToTerrain = false;
    road->InitControl({});
    auto ctl = road->GetControl();
    ASSERT_TRUE(ctl);
    ASSERT_TRUE(ctl->m_pCtlObj);
    EXPECT_EQ(ctl->m_pCtlObj->name, "RoadControl");
    EXPECT_EQ(ctl->m_pCtlObj->parent(), road->GetSceneObject());
    ASSERT_TRUE(ctl->m_pMaterial);
    EXPECT_EQ(ctl->m_pMaterial->GetColor("_Color"), Platform::Color(1, 0, 1, 1));
    ASSERT_EQ(ctl->m_listNode.size(), 3u);
    // Spheres and line float 0.5 above the raised road: 0.5 plus the raise of 0.01. Raising the
    // road to 1 further down makes it 1.5.
    const Vec3 offset{0, 0.51f, 0};
    auto sphereAt = [&](int i) { return ctl->GetNode(i)->transform()->localPosition; };
    EXPECT_TRUE(sphereAt(1).ExactEquals(Vec3(100, 0, 0) + offset));
    EXPECT_EQ(ctl->GetNode(1)->gameObject()->name, "Node");

    road->AddNode({300, 0, 0}, 5);
    road->InsertNode(1, 4);
    ASSERT_EQ(ctl->m_listNode.size(), 5u);
    EXPECT_TRUE(sphereAt(1).ExactEquals(Vec3(50, 0, 0) + offset));
    EXPECT_EQ(ctl->GetNode(1)->GetSegments(), 4);
    road->UpdateLine(true);
    ASSERT_EQ(ctl->m_lineRender->positionCount(), int(road->GetPosInfo()->size()));
    EXPECT_TRUE(ctl->m_lineRender->GetPosition(0).ExactEquals((*road->GetPosInfo())[0].vPos + offset));
    EXPECT_TRUE(road->CheckPick(ctl->m_pCtlObj));
    EXPECT_TRUE(road->CheckPick(ctl->GetNode(2)->gameObject()));

    // A moved sphere moves its node; a destroyed one removes it; nothing changed answers false.
    ctl->GetNode(2)->transform()->localPosition = Vec3(100, 0, 7) + offset;
    // Index 3 is the node at (200, 0, 30), since the insertion at 1 shifted the later ones up.
    Platform::DestroyNow(ctl->GetNode(3)->gameObject());
    // One call takes in both the move and the removal. The offset is taken off again, so the
    // sphere at y 0.51 gives a node at y 0.
    EXPECT_TRUE(ctl->UpdatePosChange());
    ASSERT_EQ(road->GetNodeList().size(), 4u);
    EXPECT_NEAR((road->GetNodeList()[2].vPos - Vec3(100, 0, 7)).Magnitude(), 0, 1e-5);
    EXPECT_TRUE(road->GetNodeList()[3].vPos.ExactEquals({300, 0, 0}));
    EXPECT_EQ(ctl->m_listNode.size(), 4u);
    EXPECT_FALSE(ctl->UpdatePosChange());

    ctl->GetNode(0)->SetSegments(7);  // through the control into the road
    EXPECT_EQ(road->GetNodeList()[0].nSegment, 7);
    road->SetRaise(1);
    EXPECT_FLOAT_EQ(ctl->m_nodeOffect.y, 1.5f);
    EXPECT_NEAR((sphereAt(3) - Vec3(300, 1.5f, 0)).Magnitude(), 0, 1e-5);

    ctl->PosToTerrain(false);
    for (size_t i = 0; i < road->GetNodeList().size(); ++i) {
        const Vec3 p = road->GetNodeList()[i].vPos;
        EXPECT_FLOAT_EQ(p.y, Ground::H(p.x, p.z)) << i;
        EXPECT_NEAR((sphereAt(int(i)) - (p + ctl->m_nodeOffect)).Magnitude(), 0, 1e-4) << i;
    }

    // Rebind: an old tree's spheres become nodes (segments 10), its chunks' material the road's.
    auto old = Platform::SceneObject::Create("Old");
    auto oldCtl = Platform::SceneObject::Create("RoadControl", old);
    // The sphere height is the offset of a road with the default raise, so the nodes read from it
    // start at y 0.
    for (float x : {1.0f, 5.0f}) Platform::SceneObject::Create("Node", oldCtl)->transform()->localPosition = Vec3(x, 0.51f, 2);
    auto oldList = Platform::SceneObject::Create("MeshList", old);
    auto drawn = std::make_shared<Platform::Material>(Platform::Shader::Find("OrvaneEngine/Water/Road"));
    Platform::SceneObject::Create("Mesh", oldList)->AddComponent<Platform::MeshRenderer>()->sharedMaterial = drawn;
    auto fresh = Road::Create(2, manager.get(), {});
    fresh->InitControl({});
    fresh->GetControl()->Rebind(old);
    ASSERT_EQ(fresh->GetNodeList().size(), 2u);
    // Draped with the helper: the rebuild grounded the nodes.
    EXPECT_NEAR((fresh->GetNodeList()[1].vPos - Vec3(5, Ground::H(5, 2), 2)).Magnitude(), 0, 1e-5);
    EXPECT_EQ(fresh->GetNodeList()[1].nSegment, 10);
    // The old helper object goes once its spheres are read; the rest of the old tree stays and is
    // destroyed at the end of the test.
    EXPECT_FALSE(oldCtl);
    // The drawn material is taken over itself, not copied as the manager's preloaded one is.
    EXPECT_EQ(fresh->GetMaterial(), drawn);
    EXPECT_EQ(fresh->GetControl()->m_listNode.size(), 2u);
    ASSERT_TRUE(fresh->GetPosInfo());
    fresh->Destroy();
    road->Destroy();
    Platform::DestroyNow(old);
}
