// The river object over a 3 x 3 test terrain (heights by formula, a ground box for the casts)
// and the stand-in manager with preloaded test materials: chunks, setters, the point-on-river
// test, materials and their engine references, draping, block ids and the editing aid.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/River.h"
#include "OrvaneEngine/water/RiverControl.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/LineRenderer.h"
#include "Platform/Graphics/Primitives.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/IO/Resources.h"
#include "Platform/Physics/Physics.h"

using namespace OrvaneEngine;
using Platform::Vec3;
using MaterialPtr = std::shared_ptr<Platform::Material>;

namespace {

// The side of a block. With the origin at 0, x from 100 up to 200 belongs to block 1.
constexpr float kBlock = 100;

// Three by three blocks of 100 from the origin; every block loaded unless told otherwise.
class TestTerrain : public ITerrainManager {
public:
    std::function<bool(int32_t, int32_t)> loaded = [](int32_t u, int32_t v) { return u >= 0 && u < 3 && v >= 0 && v < 3; };
    // A sloping plane, so a wrong x or z shows up as a wrong height. At x 100, z 50 it gives 1 + 1
    // + 1 = 3.
    static float Height(float x, float z) { return 1 + 0.01f * x + 0.02f * z; }
    float GetHeight(float x, float z) override { return Height(x, z); }
    float GetInterpolatedHeight(float x, float z) override { return Height(x, z); }
    bool CheckBlockIsOK(int32_t u, int32_t v) override { return loaded(u, v); }
    bool CheckBlockIsOK(int64_t id) override {
        // The upper half of the id is u and the lower half v. The lower half is cut to 32 bits and
        // then read as signed, so a negative v comes back negative: id -1 splits into (-1, -1),
        // which the default rule reports as not loaded.
        return loaded(static_cast<int32_t>(id >> 32), static_cast<int32_t>(static_cast<uint32_t>(id)));
    }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 100; }
    float GetBlockSize() override { return kBlock; }
    int32_t GetLoadRange() override { return 3; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 3; }
    int32_t GetBlockNumZ() override { return 3; }
    int32_t GetAllBlockNum() override { return 9; }
};

// Loads answer when the test says so; references counted per path.
class HeldIO : public IEngineIO {
public:
    // What a path answers with. A path that is not in here is answered with null, which is how the
    // tests make a load fail.
    std::map<std::string, MaterialPtr> assets;
    std::map<std::string, int> refs;
    // Requests in the order they came, each waiting for DeliverAll. The plain LoadAsset goes
    // through here too, so no load is answered within the call that asks for it.
    std::deque<std::pair<std::string, AssetCallback>> pending;

    bool HasFile(const std::string&) override { return true; }
    void LoadAsset(const std::string& path, AssetCallback cb) override { LoadAssetAsync(path, std::move(cb)); }
    void LoadAssetAsync(const std::string& path, AssetCallback cb) override {
        // The reference counts from the request and not from the answer. A load that fails, or
        // whose river is gone by then, therefore still has one to give back.
        ++refs[path];
        pending.emplace_back(path, std::move(cb));
    }
    void UnLoadAsset(const std::string& name) override {
        auto it = refs.find(name);
        // Giving back a path that holds no reference does nothing, so a count cannot fall below
        // zero. An entry that reaches zero is removed.
        if (it == refs.end()) return;
        if (--it->second == 0) refs.erase(it);
    }
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string& name) override { return Platform::Shader::Find(name); }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    int GetRefCount(const std::string& path) override { return refs.count(path) ? refs[path] : 0; }
    // Answers the waiting requests, first come first served. Each is taken off the queue before
    // its callback runs, so a callback may ask for another asset, and that request is answered in
    // the same call.
    void DeliverAll() {
        while (!pending.empty()) {
            auto [path, cb] = std::move(pending.front());
            pending.pop_front();
            auto it = assets.find(path);
            cb(it == assets.end() ? nullptr : it->second, path);
        }
    }
    // The sum over the paths. Zero at the end of a test means that each reference taken was given
    // back.
    int TotalRefs() const {
        int n = 0;
        for (const auto& [p, c] : refs) n += c;
        return n;
    }
};

// Builds a shader from its description and registers it, so that Shader::Find gets it by name. The
// registry outlives the test, which is why TearDown removes the names again.
std::shared_ptr<Platform::Shader> MakeShader(const std::string& json) {
    auto s = Platform::Shader::FromJson(Platform::Json::parse(json));
    Platform::ShaderRegistry::Register(s);
    return s;
}

// The paths a new river asks for by default, for the water and for the bank. They serve as keys
// both for the manager's preloaded materials and for the assets of HeldIO.
const char* kWater = "GameAssets/Materials/River";
const char* kEdge = "GameAssets/Materials/RiverEdge";

// Gives each test a manager bound to the test terrain, two preloaded materials and a controllable
// IO. Rivers made with the manager find their materials at once; rivers made without one go
// through the IO.
class RiverTest : public ::testing::Test {
protected:
    TestTerrain terrain;
    // Held by pointer so that TearDown can drop it at a chosen moment, after the scene objects and
    // before the shaders and the IO.
    std::unique_ptr<RiverManager> manager;
    std::shared_ptr<HeldIO> io = std::make_shared<HeldIO>();
    MaterialPtr water, edge;
    Platform::Ref<Platform::SceneObject> ground, parent;

    // The order matters: the shaders are registered before the materials that look them up, and
    // the materials exist before the manager gets them.
    void SetUp() override {
        EngineIO::Reset();
        EngineIO::SetIOCore(io);
        MakeShader(R"({"name": "Test/River", "properties": [{"name": "_WaterColor", "type": "Color"},
            {"name": "_UVTiling", "type": "Vector"}, {"name": "_WaterSpeed", "type": "Float"}]})");
        MakeShader(R"({"name": "Test/RiverEdge", "properties": [{"name": "_UVTiling", "type": "Vector"},
            {"name": "_EdgeTex", "type": "Texture"}]})");
        // The editing aid looks this shader up for the material of its node spheres.
        MakeShader(R"({"name": "Unlit/Color", "properties": [{"name": "_Color", "type": "Color"}]})");
        water = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/River"));
        edge = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/RiverEdge"));
        manager = std::make_unique<RiverManager>();
        manager->m_preLoadMaterials[kWater] = water;
        manager->m_preLoadMaterials[kEdge] = edge;
        // From here on the manager can turn positions into blocks and heights. The terrain is a
        // member of the fixture declared before the manager, so it outlives it.
        manager->GetTerrainUtil()->InitTerrainInterface(&terrain, Vec3{0, 0, 0});
        // The ground for the casts: a box whose top (7) lies above the heights where rivers run.
        ground = Platform::SceneObject::Create("Ground");
        auto box = ground->AddComponent<Platform::BoxCollider>();
        // Centre 3.5 and height 7 put the box between 0 and 7. In x and z it reaches from -50 to
        // 350, which covers the whole terrain of 0 to 300.
        box->center = Vec3{150, 3.5f, 150};
        box->size = Vec3{400, 7, 400};
        parent = Platform::SceneObject::Create("River");
    }
    // The parent goes first and takes along rivers a failed test left behind, while the manager
    // they point to is still alive.
    void TearDown() override {
        Platform::DestroyNow(ground);
        Platform::DestroyNow(parent);
        manager.reset();
        Platform::ShaderRegistry::Remove("Test/River");
        Platform::ShaderRegistry::Remove("Test/RiverEdge");
        Platform::ShaderRegistry::Remove("Unlit/Color");
        EngineIO::Reset();
    }

    // The id is 1 for each river made here, since the tests tell rivers apart by reference. A null
    // manager is allowed and selects loading through the IO.
    Platform::Ref<River> Make(RiverManager* m) { return River::Create(1, m, parent); }

    // A straight river along +x at height y, z: three nodes, 1 + a + b samples.
    static void Straight(River& r, float x0, float x1, float z, int32_t a, int32_t b, float y = 0) {
        // A node's segment count belongs to the stretch that follows it, so the last node gets 0.
        // Counts of 20 and 20 give 1 + 20 + 20 = 41 samples.
        r.AddNode({x0, y, z}, a, 1, 1);
        r.AddNode({(x0 + x1) / 2, y, z}, b, 1, 1);
        r.AddNode({x1, y, z}, 0, 1, 1);
        r.UpdateLine(true);
    }
};

// The sample range of each water strip, start included and end excluded.
std::vector<std::pair<int32_t, int32_t>> Ranges(const River& r) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& m : r.m_listMesh) out.emplace_back(m->m_nStart, m->m_nEnd);
    return out;
}

}  // namespace

// With a manager that has the materials preloaded, a river is complete as soon as Create returns:
// no load has to be delivered and no frame stepped.
TEST_F(RiverTest, CreationNamesChildrenAndMaterials) {
    auto r = Make(manager.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetName(), "River 1");
    EXPECT_EQ(r->GetSceneObject()->parent(), parent);
    // The child order is fixed: the list of bank strips comes before the list of water strips.
    EXPECT_EQ(r->GetSceneObject()->GetChild(0)->name, "EdgeMeshList");
    EXPECT_EQ(r->GetSceneObject()->GetChild(1)->name, "MeshList");
    EXPECT_TRUE(r->m_pMeshObj->activeSelf());
    EXPECT_TRUE(r->m_pMeshEdgeObj->activeSelf());
    EXPECT_EQ(r->GetTerrainUtil(), manager->GetTerrainUtil());
    // Private copies of the preloaded materials, with the river's values.
    ASSERT_TRUE(r->GetMaterial());
    // The river writes queue, keyword and values into its material, so it works on a copy that
    // shares the shader with the preloaded one.
    EXPECT_NE(r->GetMaterial(), water);
    EXPECT_EQ(r->GetMaterial()->shader, water->shader);
    // The bank's queue is 10 below the water's, so the bank is drawn before the water that lies
    // over it.
    EXPECT_EQ(r->GetMaterial()->renderQueue(), 2900);
    EXPECT_EQ(r->GetEdgeMat()->renderQueue(), 2890);
    EXPECT_TRUE(r->GetMaterial()->IsKeywordEnabled("RIVER_WAVE_ON"));
    EXPECT_EQ(r->GetMaterial()->GetFloat("_WaterSpeed"), 0.74f);
    r->SetName("Nile");
    EXPECT_EQ(r->GetName(), "Nile");
    EXPECT_EQ(io->TotalRefs(), 0);  // a manager's materials take no engine reference
    r->Destroy();
    // Destroying the river takes its scene object along, so the reference reads as empty and the
    // parent has no child left.
    EXPECT_FALSE(r);
    EXPECT_EQ(parent->childCount(), 0);
}

// Checks how the samples are cut into strips, with sample lists put in by hand so that their
// number is exact.
TEST_F(RiverTest, ChunksOverSampleCounts) {
    struct Case {
        int n, cut;
        std::vector<std::pair<int32_t, int32_t>> want;
    };
    // A strip starts at each multiple of the cut length and ends one sample past the next
    // multiple, so neighbours share a sample and leave no gap. 250 samples give 0 to 101, 100 to
    // 201 and 200 to 250. With 200 the last sample is 199 and no third strip starts; with 201 the
    // third holds a single sample. A cut of 0, or one longer than the line, gives one strip.
    const std::vector<Case> cases = {
        {250, 100, {{0, 101}, {100, 201}, {200, 250}}},
        {200, 100, {{0, 101}, {100, 200}}},
        {201, 100, {{0, 101}, {100, 201}, {200, 201}}},
        {120, 0, {{0, 120}}},
        {120, 150, {{0, 120}}},
    };
    auto r = Make(manager.get());
    // UpdateMesh does nothing with fewer than two nodes, so two are needed although the samples do
    // not come from them.
    r->AddNode({0, 0, 0}, 10, 1, 1);
    r->AddNode({10, 0, 0}, 0, 1, 1);
    for (const auto& c : cases) {
        auto s = std::make_shared<River::Samples>();
        for (int i = 0; i < c.n; ++i) s->push_back({{float(i), 0, 0}, float(i), 1, 1});
        r->m_BeizerPos = s;
        // Writing through Parameter changes the value without a rebuild, so the UpdateMesh that
        // follows is the one under test.
        r->Parameter().nCutMesh = c.cut;
        r->UpdateMesh();
        EXPECT_EQ(Ranges(*r), c.want) << c.n << " / " << c.cut;
        ASSERT_EQ(r->m_listEdgeMesh.size(), r->m_listMesh.size());
        EXPECT_EQ(r->GetMeshNum(), int(c.want.size()));
        EXPECT_EQ(r->m_pMeshObj->childCount(), int(c.want.size()));
        // Bank strip first within each chunk.
        for (size_t i = 0; i < r->m_listMesh.size(); ++i) {
            EXPECT_EQ(r->m_listEdgeMesh[i]->m_nStart, r->m_listMesh[i]->m_nStart);
            // Instance ids grow with creation, so the smaller id shows that the bank strip of a
            // chunk was made before its water strip.
            EXPECT_LT(r->m_listEdgeMesh[i]->GetSceneObject()->GetInstanceID(),
                      r->m_listMesh[i]->GetSceneObject()->GetInstanceID());
        }
    }
    // The one-sample chunk has no triangle.
    r->Parameter().nCutMesh = 100;
    auto s = std::make_shared<River::Samples>();
    for (int i = 0; i < 201; ++i) s->push_back({{float(i), 0, 0}, float(i), 1, 1});
    r->m_BeizerPos = s;
    r->UpdateMesh();
    EXPECT_TRUE(r->GetMesh(2)->triangles().empty());
    EXPECT_FALSE(r->GetMesh(3));
    EXPECT_FALSE(r->GetMesh(-1));
    r->SetCutMesh(5);
    // A cut length of 5 is raised to 10. The 201 samples then give strips starting at 0, 10 and so
    // on up to 200, which makes 21. Zero is not raised and means no cutting.
    EXPECT_EQ(r->GetCutMesh(), 10);
    EXPECT_EQ(r->GetMeshNum(), 21);
    r->SetCutMesh(0);
    EXPECT_EQ(r->GetMeshNum(), 1);
    // Strips left under "MeshList" by someone else go with the next clearing.
    Platform::SceneObject::Create("Stray", r->m_pMeshObj);
    r->UpdateMesh();
    EXPECT_EQ(r->m_pMeshObj->childCount(), 1);
    EXPECT_FALSE(r->m_pMeshObj->FindChild("Stray"));
    // Fewer than two nodes: samples and strips stay.
    r->RemoveNode(1);
    const auto kept = r->GetPosInfo();
    r->UpdateLine(true);
    r->UpdateMesh();
    EXPECT_EQ(r->GetPosInfo(), kept);
    EXPECT_EQ(r->GetMeshNum(), 1);
    r->Destroy();
}

// A setter given the present value must change nothing, and one given a new value must rebuild no
// more than it has to. Strips and samples are compared by identity: a different object means a
// rebuild.
TEST_F(RiverTest, SettersRebuildOnlyOnChange) {
    auto r = Make(manager.get());
    Straight(*r, 0, 100, 50, 20, 20);
    // For each setter, one call with the value already set and one with a new value. The flags
    // tell whether the new value replaces the strips and whether it replaces the samples under
    // them.
    struct Row {
        const char* name;
        std::function<void(River&)> same, changed;
        bool strips, line;
    };
    // The rows run on one river, so a changed value stays for the rows after it. Shape settings
    // rebuild the strips, NodeRandomWidth the samples as well, and the material settings and fades
    // neither. A difference of 0.000001 counts as no change.
    const std::vector<Row> rows = {
        {"MeshToTerrain off", [](River& x) { x.SetMeshToTerrain(false); }, nullptr, true, false},
        {"ClipRiverBed", [](River& x) { x.SetClipRiverBed(true); }, [](River& x) { x.SetClipRiverBed(false); }, true, false},
        {"EdgeWidthScaleByNode", [](River& x) { x.SetEdgeWidthScaleByNode(false); },
         [](River& x) { x.SetEdgeWidthScaleByNode(true); }, true, false},
        {"RiverEdge", [](River& x) { x.SetRiverEdge(true); }, [](River& x) { x.SetRiverEdge(false); }, true, false},
        {"UVSwap", [](River& x) { x.SetUVSwap(false); }, [](River& x) { x.SetUVSwap(true); }, true, false},
        {"Width", [](River& x) { x.SetWidth(10); }, [](River& x) { x.SetWidth(12); }, true, false},
        {"EdgeWidth", [](River& x) { x.SetEdgeWidth(2); }, [](River& x) { x.SetEdgeWidth(3); }, true, false},
        {"RandomWidth", [](River& x) { x.SetRandomWidth(0); }, [](River& x) { x.SetRandomWidth(1); }, true, false},
        {"EdgeRaise", [](River& x) { x.SetEdgeRaise(0.01f); }, [](River& x) { x.SetEdgeRaise(0.5f); }, true, false},
        {"Segments", [](River& x) { x.SetSegments(4); }, [](River& x) { x.SetSegments(6); }, true, false},
        {"CutMesh", [](River& x) { x.SetCutMesh(100); }, [](River& x) { x.SetCutMesh(20); }, true, false},
        {"Depth", [](River& x) { x.SetDepth(1); }, [](River& x) { x.SetDepth(2); }, true, false},
        {"NodeRandomWidth", [](River& x) { x.SetNodeRandomWidth(0); }, [](River& x) { x.SetNodeRandomWidth(0.5f); },
         true, true},
        {"UVTiling", [](River& x) { x.SetUVTiling({1, 1.000001f}); }, [](River& x) { x.SetUVTiling({2, 3}); }, false,
         false},
        {"WaterSpeed", [](River& x) { x.SetWaterSpeed(0.74f); }, [](River& x) { x.SetWaterSpeed(2); }, false, false},
        {"WaterColor", [](River& x) { x.SetWaterColor({0.1137f, 0.1765f, 0.2824f, 1}); },
         [](River& x) { x.SetWaterColor({1, 0, 0, 1}); }, false, false},
        {"RiverWave", [](River& x) { x.SetRiverWave(true); }, [](River& x) { x.SetRiverWave(false); }, false, false},
        {"EdgeUV", [](River& x) { x.SetEdgeUV({1, 1}); }, [](River& x) { x.SetEdgeUV({4, 4}); }, false, false},
        {"EdgeUV_Border", [](River& x) { x.SetEdgeUV_Border({1, 1}); }, [](River& x) { x.SetEdgeUV_Border({5, 5}); },
         false, false},
        {"AlphaDis", [](River& x) { x.SetAlphaDis(false, {0, 0, 1}, {0, 0, 1}); },
         [](River& x) { x.SetAlphaDis(true, {10, 10, 1}, {0, 0, 1}); }, false, false},
    };
    for (const auto& row : rows) {
        const auto mesh = r->GetMesh(0);
        const auto line = r->GetPosInfo();
        row.same(*r);
        EXPECT_EQ(r->GetMesh(0), mesh) << row.name << " unchanged";
        EXPECT_EQ(r->GetPosInfo(), line) << row.name << " unchanged";
        // The first row has no changed call, as draping has a test of its own.
        if (!row.changed) continue;
        row.changed(*r);
        EXPECT_EQ(r->GetMesh(0) != mesh, row.strips) << row.name;
        EXPECT_EQ(r->GetPosInfo() != line, row.line) << row.name;
    }
    // Their values, where they land.
    const auto& m = r->GetMaterial();
    EXPECT_EQ(r->GetWidth(), 12);
    EXPECT_EQ(r->GetCutMesh(), 20);
    // The tiling goes into both materials, with z and w at 0. The bank material takes it although
    // an earlier row switched the bank strips off.
    EXPECT_EQ(m->GetVector("_UVTiling"), Platform::Vec4(2, 3, 0, 0));
    EXPECT_EQ(r->GetEdgeMat()->GetVector("_UVTiling"), Platform::Vec4(2, 3, 0, 0));
    EXPECT_EQ(m->GetFloat("_WaterSpeed"), 2.0f);
    EXPECT_EQ(m->GetColor("_WaterColor"), Platform::Color(1, 0, 0, 1));
    EXPECT_FALSE(m->IsKeywordEnabled("RIVER_WAVE_ON"));
    EXPECT_EQ(r->GetEdgeMat()->GetTextureScale("_EdgeTex"), Platform::Vec2(4, 4));
    EXPECT_EQ(r->GetEdgeMat()->GetTextureScale("_BorderTrans"), Platform::Vec2(5, 5));
    // Fades on: the first section's alpha drops to 0; off: every alpha back to 255.
    EXPECT_EQ(r->GetMesh(0)->colors32()[0].a, 0);
    r->SetAlphaDis(false, {10, 10, 1}, {0, 0, 1});
    for (const auto& c : r->GetMesh(0)->colors32()) EXPECT_EQ(c.a, 255);
    r->Destroy();
}

// A point is on the river if its flat distance to the line is within the reach at that place. The
// cases try both sides of the limit of 4.5, then the radius, then a point before the start.
TEST_F(RiverTest, PointOnTheRiver) {
    auto r = Make(manager.get());
    Straight(*r, 0, 100, 0, 50, 50);  // width 10, node widths 1: reach 4.5 either side
    struct Case {
        Vec3 p;
        float radius;
        bool on;
    };
    // The height of the point does not count, as the case with y 9 shows. A radius is added to the
    // distance: 3.4 + 1 = 4.4 is inside, 3.6 + 1 = 4.6 is not. A very small radius is ignored, and
    // so is one whose fourfold is not below the reach: 2 gives 8, so the point at 4.4 stays on the
    // river.
    for (const Case& c : std::vector<Case>{{{50, 0, 0}, 0, true},
                                          {{50, 9, 4.4f}, 0, true},
                                          {{50, 0, 4.6f}, 0, false},
                                          {{50, 0, -4.4f}, 0, true},
                                          {{50, 0, -4.6f}, 0, false},
                                          {{50, 0, 3.4f}, 1, true},
                                          {{50, 0, 3.6f}, 1, false},
                                          {{50, 0, 4.4f}, 0.005f, true},  // too small to count
                                          {{50, 0, 4.4f}, 2, true},       // 4 x 2 is not below 4.5
                                          {{-20, 0, 0}, 0, false}}) {
        EXPECT_EQ(r->CheckOnRiver(c.p, c.radius), c.on) << c.p.x << ", " << c.p.z << " r " << c.radius;
    }
    // Far away: ten samples skipped per look.
    const size_t n = r->GetPosInfo()->size();
    // The counter is static and runs on over the tests, so the cost of one look is the difference
    // of two readings. For 101 samples with ten skipped after each one measured, that is 9 or 10
    // distances.
    const uint64_t before = River::FastDistanceCalls();
    EXPECT_FALSE(r->CheckOnRiver({5000, 0, 5000}, 0));
    const uint64_t cost = River::FastDistanceCalls() - before;
    EXPECT_LE(cost, n / 11 + 1);
    EXPECT_GE(cost, n / 11);
    // Directions at both ends, and outside the samples.
    EXPECT_NEAR(r->GetDirByIndex(0).x, 1, 1e-6);
    // The last sample has no successor, so its direction comes from the one before it. An index
    // outside the samples gives the zero vector.
    EXPECT_NEAR(r->GetDirByIndex(int32_t(n) - 1).x, 1, 1e-6);
    EXPECT_EQ(r->GetDirByIndex(int32_t(n) - 1).z, 0.0f);
    EXPECT_TRUE(r->GetDirByIndex(int32_t(n)).ExactEquals({0, 0, 0}));
    EXPECT_TRUE(r->GetDirByIndex(-1).ExactEquals({0, 0, 0}));
    // The distance is taken in x and z alone: 3 and 4 give 5, whatever the heights are.
    EXPECT_EQ(River::FastDistance({0, 5, 0}, {3, -7, 4}), 5.0f);
    auto empty = Make(manager.get());
    // Without samples there is nothing to be near, so the answer is false and the direction zero.
    EXPECT_FALSE(empty->CheckOnRiver({0, 0, 0}, 0));
    EXPECT_TRUE(empty->GetDirByIndex(0).ExactEquals({0, 0, 0}));
    r->Destroy();
    empty->Destroy();
}

// The sorting order is added to the base queue of each material, so order 3 gives 2903 and 2893.
// It must stay with its own river: the second river and the preloaded materials keep their values.
TEST_F(RiverTest, SortingOrderOnPrivateCopies) {
    auto a = Make(manager.get()), b = Make(manager.get());
    a->SetSortingOrder(3);
    EXPECT_EQ(a->GetSortingOrder(), 3);
    EXPECT_EQ(a->GetMaterial()->renderQueue(), 2903);
    EXPECT_EQ(a->GetEdgeMat()->renderQueue(), 2893);
    EXPECT_EQ(b->GetMaterial()->renderQueue(), 2900);
    EXPECT_EQ(b->GetEdgeMat()->renderQueue(), 2890);
    EXPECT_EQ(water->renderQueue(), 2000);  // the shared ones untouched
    a->SetSortingOrder(0);
    EXPECT_EQ(a->GetMaterial()->renderQueue(), 2900);
    EXPECT_EQ(a->GetEdgeMat()->renderQueue(), 2890);

    // A river made while copies were off draws with the shared ones; its order takes a copy.
    manager->m_UseInstantiateMaterial = false;
    auto c = Make(manager.get());
    EXPECT_EQ(c->GetMaterial(), water);
    EXPECT_EQ(water->renderQueue(), 2900);
    manager->m_UseInstantiateMaterial = true;
    c->SetSortingOrder(3);
    EXPECT_NE(c->GetMaterial(), water);
    EXPECT_EQ(c->GetMaterial()->renderQueue(), 2903);
    EXPECT_EQ(water->renderQueue(), 2900);
    for (auto* r : {&a, &b, &c}) (*r)->Destroy();
}

// A material must not receive a value its shader does not declare. The two test shaders declare
// different properties, so a value sent to the wrong material shows up here.
TEST_F(RiverTest, MaterialValuesOnlyWhereDeclared) {
    auto r = Make(manager.get());
    for (const auto& m : {r->GetMaterial(), r->GetEdgeMat()}) {
        m->ForEachValue([&](int id, Platform::MaterialValueType, const float*, uint32_t, const Platform::Texture*) {
            EXPECT_TRUE(m->shader->HasProperty(id)) << m->shader->name << " got " << id;
        });
    }
    EXPECT_EQ(r->GetMaterial()->GetVector("_UVTiling"), Platform::Vec4(1, 1, 0, 0));
    // Without the bank strips the bank material is left alone.
    r->Parameter().bRiverEdge = false;
    r->Parameter().nOrder = 7;
    r->UpdateMaterial();
    EXPECT_EQ(r->GetMaterial()->renderQueue(), 2907);
    EXPECT_EQ(r->GetEdgeMat()->renderQueue(), 2890);
    // Keyword switches.
    River::switchKeyword(r->GetMaterial(), "A", "B", true);
    EXPECT_TRUE(r->GetMaterial()->IsKeywordEnabled("A"));
    EXPECT_FALSE(r->GetMaterial()->IsKeywordEnabled("B"));
    River::switchKeyword(r->GetMaterial(), "A", "B", false);
    EXPECT_TRUE(r->GetMaterial()->IsKeywordEnabled("B"));
    EXPECT_FALSE(r->GetMaterial()->IsKeywordEnabled("A"));
    // A missing material is accepted and nothing happens, so callers need not check for one.
    River::switchKeyword(nullptr, "A", true);
    r->Destroy();
}

// With a manager, a path that is not preloaded simply gives no material. The list objects are
// shown all the same, unlike those of a river without a manager, which stay hidden until the
// answer arrives.
TEST_F(RiverTest, PathsNotPreloadedLeaveTheStripsBare) {
    manager->m_preLoadMaterials.clear();
    auto r = Make(manager.get());
    Straight(*r, 0, 100, 50, 20, 20);
    EXPECT_FALSE(r->GetMaterial());
    EXPECT_TRUE(r->m_pMeshObj->activeSelf());
    EXPECT_TRUE(r->m_pMeshEdgeObj->activeSelf());
    auto renderer = r->m_listMesh[0]->GetSceneObject()->GetComponent<Platform::MeshRenderer>();
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(renderer->sharedMaterial);
    // A material set later reaches every strip; a new file path not preloaded changes nothing.
    auto own = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/River"));
    // The strips exist already, so the setter has to pass the material on to their renderers; the
    // renderer fetched before sees the change.
    r->SetMaterial(own);
    EXPECT_EQ(renderer->sharedMaterial, own);
    // The new path is remembered even though no material is found for it, and the present material
    // stays. An empty path is ignored altogether.
    r->SetMaterialFile("GameAssets/Materials/Other");
    EXPECT_EQ(r->GetMaterialFile(), "GameAssets/Materials/Other");
    EXPECT_EQ(r->GetMaterial(), own);
    r->SetMaterialFile("");
    EXPECT_EQ(r->GetMaterialFile(), "GameAssets/Materials/Other");
    // A reload applies even nothing.
    r->ReLoadMaterial();
    EXPECT_FALSE(r->GetMaterial());
    r->Destroy();
}

// Without a manager each material is an asset of the IO with a reference behind it. The test
// follows the counts through replacing, failing, reloading and destroying, down to zero.
TEST_F(RiverTest, EngineReferencesAndCopiesAreGivenBack) {
    io->assets[kWater] = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/River"));
    io->assets[kEdge] = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/RiverEdge"));
    io->assets["Other"] = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/River"));
    // Without a manager: the list objects wait hidden for their materials.
    auto r = Make(nullptr);
    EXPECT_FALSE(r->m_pMeshObj->activeSelf());
    EXPECT_FALSE(r->m_pMeshEdgeObj->activeSelf());
    // Create has only queued the two loads. Delivering them sets the materials and shows the
    // lists, and the river uses the asset itself and no copy.
    io->DeliverAll();
    EXPECT_TRUE(r->m_pMeshObj->activeSelf());
    EXPECT_EQ(r->GetMaterial(), io->assets[kWater]);
    EXPECT_EQ(io->GetRefCount(kWater), 1);
    EXPECT_EQ(io->GetRefCount(kEdge), 1);
    // A replaced reference goes back at once; a failed load is given back too.
    r->SetMaterialFile("Other");
    io->DeliverAll();
    EXPECT_EQ(r->GetMaterial(), io->assets["Other"]);
    EXPECT_EQ(io->GetRefCount(kWater), 0);
    EXPECT_EQ(io->GetRefCount("Other"), 1);
    // This path answers with null. The reference taken at the request is given back, and the bank
    // keeps its old material together with that material's reference.
    r->SetEdgeMatFile("Missing");
    io->DeliverAll();
    EXPECT_EQ(io->GetRefCount("Missing"), 0);
    EXPECT_EQ(io->GetRefCount(kEdge), 1);  // the bank keeps the material it has
    // Both present paths are loaded again. The second reference on the water path balances the one
    // it replaces, so the count ends at 1. The bank path fails again, but a reload applies that,
    // so the old bank material and its reference go.
    r->ReLoadMaterial();
    io->DeliverAll();
    EXPECT_EQ(io->GetRefCount("Other"), 1);
    EXPECT_FALSE(r->GetEdgeMat());  // "Missing" again: applied even as nothing
    EXPECT_EQ(io->GetRefCount(kEdge), 0);
    r->Destroy();
    EXPECT_EQ(io->TotalRefs(), 0);

    // A river gone before its materials arrive: nothing set, the references given back.
    auto gone = Make(nullptr);
    gone->Destroy();
    io->DeliverAll();
    EXPECT_EQ(io->TotalRefs(), 0);

    // Private copies go with the river, and a replaced copy at once.
    auto withCopies = Make(manager.get());
    // The test keeps its own pointers to the copies, so it can still ask whether they were
    // destroyed after the river has let go of them.
    const MaterialPtr first = withCopies->GetMaterial(), firstEdge = withCopies->GetEdgeMat();
    // Setting the preloaded material gives the river a fresh copy and destroys the copy before it.
    // The preloaded one belongs to the manager and must survive both this and the end of the
    // river.
    withCopies->SetMaterial(water);
    EXPECT_TRUE(first->IsDestroyed());
    const MaterialPtr second = withCopies->GetMaterial();
    withCopies->Destroy();
    EXPECT_TRUE(second->IsDestroyed());
    EXPECT_TRUE(firstEdge->IsDestroyed());
    EXPECT_FALSE(water->IsDestroyed());
}

// Runs the river on the real store and the content folder, to see that a key the store refuses
// takes no reference and leaves the present material alone.
TEST_F(RiverTest, RefusedKeysThroughTheStore) {
    Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "Resources");
    auto store = std::make_shared<DefaultEngineIO>(false);
    EngineIO::SetIOCore(store);
    auto r = Make(nullptr);
    // No delivery step is needed here: this store has answered by the time Create returns.
    EXPECT_TRUE(r->GetMaterial());  // the sample material of the content
    EXPECT_EQ(store->GetRefCount(kWater), 1);
    r->SetMaterialFile("../../../etc/passwd");
    EXPECT_EQ(store->GetRefCount("../../../etc/passwd"), 0);
    EXPECT_TRUE(r->GetMaterial());
    r->Destroy();
    EXPECT_EQ(store->GetRefCount(kWater), 0);
    EXPECT_EQ(store->GetRefCount(kEdge), 0);
    // TearDown resets the IO but not the resource root, so the test puts that back itself.
    Platform::Resources::SetRoot({});
}

// Strips can follow the terrain by its height function or by ray casts. The line runs at 20, well
// above both the plane and the box, so the height of a vertex tells which source it came from.
TEST_F(RiverTest, DrapingByHeightAndByRay) {
    auto r = Make(manager.get());
    // Set before the line is built, so that the first build already cuts at 40. The 81 samples
    // then give strips from 0 to 41, 40 to 81 and 80 to 81.
    r->Parameter().nCutMesh = 40;
    // 81 samples 20 above the ground: [0, 41) in block (0, 0), [80, 81) in (1, 0).
    Straight(*r, 0, 180, 50, 40, 40, 20);
    ASSERT_EQ(r->GetMeshNum(), 3);
    const float depth = r->GetDepth(), raise = r->GetEdgeRaise();
    // True if each vertex of the strip has the height the function gives for its position, within
    // 0.0001.
    auto allAt = [](const RiverMesh& m, const std::function<float(const Vec3&)>& y) {
        for (const auto& v : m.GetMesh()->vertices())
            if (std::fabs(v.y - y(v)) > 1e-4f) return false;
        return true;
    };
    auto onGround = [](float add) { return [add](const Vec3& v) { return TestTerrain::Height(v.x, v.z) + add; }; };
    for (const auto& m : r->m_listMesh) EXPECT_TRUE(allAt(*m, [&](const Vec3&) { return 20 + depth; }));
    // Banks alone.
    r->SetEdgeMeshToTerrain(true);
    for (const auto& m : r->m_listEdgeMesh) EXPECT_TRUE(allAt(*m, onGround(raise)));
    for (const auto& m : r->m_listMesh) EXPECT_TRUE(allAt(*m, [&](const Vec3&) { return 20 + depth; }));
    r->SetEdgeMeshToTerrain(false);
    for (const auto& m : r->m_listEdgeMesh) EXPECT_TRUE(allAt(*m, [&](const Vec3&) { return 20 + raise; }));
    // One block: only the strips in it.
    r->Parameter().bMeshToTerrain = true;
    r->MeshToTerrain(Pos2L::PosToID(1, 0));
    EXPECT_TRUE(allAt(*r->m_listMesh[0], [&](const Vec3&) { return 20 + depth; }));
    EXPECT_TRUE(allAt(*r->m_listEdgeMesh[0], [&](const Vec3&) { return 20 + raise; }));
    // The middle strip runs from about x 90 to 180 and so touches both blocks. One shared block is
    // enough, and then the whole strip is draped, including its part in block (0, 0).
    EXPECT_TRUE(allAt(*r->m_listMesh[1], onGround(depth)));  // across both blocks
    EXPECT_TRUE(allAt(*r->m_listMesh[2], onGround(depth)));
    EXPECT_TRUE(allAt(*r->m_listEdgeMesh[2], onGround(raise)));
    // The id -1 stands for no particular block and drapes every strip.
    r->MeshToTerrain(-1);
    for (const auto& m : r->m_listMesh) EXPECT_TRUE(allAt(*m, onGround(depth)));
    for (const auto& m : r->m_listEdgeMesh) EXPECT_TRUE(allAt(*m, onGround(raise)));
    // Off: rebuilt at sample height plus the depth.
    r->Parameter().bMeshToTerrain = false;
    r->SetMeshToTerrain(true);
    r->SetMeshToTerrain(false);
    for (const auto& m : r->m_listMesh) EXPECT_TRUE(allAt(*m, [&](const Vec3&) { return 20 + depth; }));
    // By ray, with the editing aid: the nodes go down to the box top, not onto their own spheres.
    r->InitControl({});
    r->SetCheckByRaycast(true);
    r->SetMeshToTerrain(true);
    // With ray casts the nodes themselves move from 20 to the box top at 7, so the line and the
    // strips built from it come out at 7 plus their offsets.
    for (const auto& node : r->GetNodeList()) EXPECT_FLOAT_EQ(node.vPos.y, 7);
    for (const auto& m : r->m_listMesh) EXPECT_TRUE(allAt(*m, [&](const Vec3&) { return 7 + depth; }));
    for (const auto& m : r->m_listEdgeMesh) EXPECT_TRUE(allAt(*m, [&](const Vec3&) { return 7 + raise; }));
    for (const auto& node : r->GetControl()->m_listNode) {
        // A sphere floats above its node by the depth plus 0.5. Its collider must be enabled again
        // once the casts are over.
        EXPECT_FLOAT_EQ(node->transform()->localPosition.y, 7 + depth + 0.5f);
        EXPECT_TRUE(node->GetComponent<Platform::SphereCollider>()->enabled);
    }
    r->Destroy();
}

// The list holds each block once, in the order it was met: first those of the water strips, then
// the ones the banks add.
TEST_F(RiverTest, BlockIdsInOrder) {
    auto r = Make(manager.get());
    r->SetWidth(4);
    r->SetEdgeWidth(6);
    // The water ends at z 97, still in the first row of blocks. The bank adds 6 and reaches 103,
    // past the border at 100, which brings in the two blocks of the second row. In x the line from
    // 10 to 150 crosses from block 0 to 1.
    Straight(*r, 10, 150, 95, 20, 20);  // water z 93..97, banks out to 103
    const auto ids = r->GetBlockIndex();
    ASSERT_TRUE(ids);
    const std::vector<int64_t> want = {Pos2L::PosToID(0, 0), Pos2L::PosToID(1, 0), Pos2L::PosToID(0, 1),
                                       Pos2L::PosToID(1, 1)};
    EXPECT_EQ(*ids, want);
    auto bare = Make(manager.get());
    EXPECT_FALSE(bare->GetBlockIndex());  // no node
    auto unbound = Make(nullptr);
    unbound->AddNode({1, 0, 1}, 1, 1, 1);
    // A river without a manager has no terrain grid to look blocks up in, so there is no list even
    // though it has a node.
    EXPECT_FALSE(unbound->GetBlockIndex());
    for (auto* x : {&r, &bare, &unbound}) (*x)->Destroy();
}

// Node changes are made on the river and on its spheres, and the two lists must stay in step
// whichever side the change comes from.
TEST_F(RiverTest, NodeOperations) {
    auto r = Make(manager.get());
    r->GetSceneObject()->transform()->position(Vec3{10, 0, 5});
    r->InitControl({});
    r->AddNode({15, 1, 5}, 10, 1, 1);
    // AddNode takes a world position and stores it relative to the river object: (15, 1, 5) less
    // (10, 0, 5) is (5, 1, 0).
    EXPECT_TRUE(r->GetNodeList()[0].vPos.ExactEquals({5, 1, 0}));
    r->AddNode({35, 1, 5}, 10, 2, 3);
    auto* ctl = r->GetControl();
    ASSERT_EQ(ctl->m_listNode.size(), 2u);
    EXPECT_EQ(ctl->GetNode(1)->GetLWidth(), 2);
    EXPECT_EQ(ctl->GetNode(1)->GetRWidth(), 3);
    EXPECT_EQ(ctl->GetNode(1)->gameObject()->name, "Node");
    // A node can be inserted only between two others. With two nodes that leaves index 1; 0, 2 and
    // -1 are ignored.
    for (int32_t at : {0, 2, -1}) {
        r->InsertNode(at, 4, 1, 1);
        EXPECT_EQ(r->GetNodeList().size(), 2u) << at;
    }
    r->InsertNode(1, 4, 1, 1);
    ASSERT_EQ(r->GetNodeList().size(), 3u);
    // The inserted node lies midway between its neighbours: (5, 1, 0) and (25, 1, 0) give (15, 1,
    // 0). Its sphere goes in at the same index.
    EXPECT_TRUE(r->GetNodeList()[1].vPos.ExactEquals({15, 1, 0}));
    EXPECT_EQ(r->GetNodeList()[1].nSegment, 4);
    ASSERT_EQ(ctl->m_listNode.size(), 3u);
    EXPECT_TRUE(ctl->GetNode(1)->m_vPos.ExactEquals({15, 1, 0}));
    EXPECT_FALSE(ctl->GetNode(3));
    r->RemoveNode(3);
    EXPECT_EQ(r->GetNodeList().size(), 3u);
    // Segment and width changes through the spheres reach the river.
    r->UpdateLine(true);
    auto line = r->GetPosInfo();
    ctl->GetNode(0)->SetSegments(10);  // unchanged
    EXPECT_EQ(r->GetPosInfo(), line);
    ctl->GetNode(0)->SetSegments(6);
    EXPECT_EQ(r->GetNodeList()[0].nSegment, 6);
    EXPECT_NE(r->GetPosInfo(), line);
    ctl->GetNode(2)->SetWidth(1.5f, 1);
    EXPECT_EQ(r->GetNodeList()[2].fLWidth, 1.5f);
    r->ChangeAllNodeSegments(8);
    for (const auto& n : r->GetNodeList()) EXPECT_EQ(n.nSegment, 8);
    for (const auto& n : ctl->m_listNode) EXPECT_EQ(n->GetSegments(), 8);
    // Three nodes have two stretches of 8, so 1 + 8 + 8 = 17 samples. The count of the last node
    // adds none.
    EXPECT_EQ(r->GetPosInfo()->size(), 17u);
    line = r->GetPosInfo();
    r->ChangeAllNodeSegments(8);
    EXPECT_EQ(r->GetPosInfo(), line);
    // The move of 0.000001 is too small to count, so nothing is rebuilt even with the flag true.
    // In the next call the flag is false: the position is stored, but the line waits for a later
    // update.
    r->ChangeOnePos(0, {5, 1, 1e-6f}, true);  // below the change threshold
    EXPECT_EQ(r->GetPosInfo(), line);
    r->ChangeOnePos(0, {5, 1, 1}, false);
    EXPECT_EQ(r->GetPosInfo(), line);
    EXPECT_TRUE(r->GetNodeList()[0].vPos.ExactEquals({5, 1, 1}));
    r->Destroy();
}

// The aid puts a sphere on each node and a line through the samples. Changes of the river move
// them, and spheres that are moved or destroyed are carried back by UpdatePosChange.
TEST_F(RiverTest, EditingAid) {
    auto r = Make(manager.get());
    Straight(*r, 0, 100, 50, 20, 20);
    r->InitControl({});
    auto* ctl = r->GetControl();
    ASSERT_TRUE(ctl);
    ASSERT_TRUE(ctl->m_pCtlObj);
    EXPECT_EQ(ctl->m_pCtlObj->parent(), r->GetSceneObject());
    ASSERT_EQ(ctl->m_listNode.size(), 3u);
    ASSERT_TRUE(ctl->m_pMaterial);
    EXPECT_EQ(ctl->m_pMaterial->GetColor("_Color"), Platform::Color(1, 0, 1, 1));
    EXPECT_EQ(ctl->m_lineRender->startWidth, 0.1f);
    EXPECT_FALSE(ctl->m_lineRender->useWorldSpace);
    EXPECT_FALSE(ctl->m_lineRender->enabled());
    // The node is at height 0; the depth of 1 plus 0.5 lifts its sphere to 1.5.
    EXPECT_TRUE(ctl->GetNode(1)->transform()->localPosition.ExactEquals({50, 1.5f, 50}));
    EXPECT_EQ(ctl->GetNode(1)->GetComponent<Platform::MeshRenderer>()->sharedMaterial, ctl->m_pMaterial);
    // Picking: the river's objects, its water strips and its spheres; not its bank strips.
    EXPECT_TRUE(r->CheckPick(r->GetSceneObject()));
    EXPECT_TRUE(r->CheckPick(r->m_pMeshEdgeObj));
    EXPECT_TRUE(r->CheckPick(r->m_listMesh[0]->GetSceneObject()));
    EXPECT_FALSE(r->CheckPick(r->m_listEdgeMesh[0]->GetSceneObject()));
    EXPECT_TRUE(r->CheckPick(ctl->GetNode(2)->gameObject()));
    EXPECT_TRUE(r->CheckPick(ctl->m_pCtlObj));
    EXPECT_FALSE(r->CheckPick(ground));
    EXPECT_EQ(ctl->GetNodeIndex(ctl->GetNode(2)->gameObject()), 2);
    EXPECT_EQ(ctl->GetNodeIndex(ground), -1);
    // The line: drawn through the samples once switched on.
    ctl->SetRenderLine(true);
    EXPECT_TRUE(ctl->m_lineRender->enabled());
    ASSERT_EQ(ctl->m_lineRender->positionCount(), int(r->GetPosInfo()->size()));
    EXPECT_TRUE(ctl->m_lineRender->GetPosition(0).ExactEquals((*r->GetPosInfo())[0].vPos + Vec3{0, 1.5f, 0}));
    // Depth moves every sphere and the line.
    r->SetDepth(3);
    // With depth 3 the lift is 3 + 0.5 = 3.5, for the spheres as for the line.
    for (const auto& n : ctl->m_listNode) EXPECT_FLOAT_EQ(n->transform()->localPosition.y, n->m_vPos.y + 3.5f);
    EXPECT_FLOAT_EQ(ctl->m_lineRender->GetPosition(0).y, 3.5f);
    ctl->SetPointScale(2);
    EXPECT_TRUE(ctl->GetNode(0)->transform()->localScale.ExactEquals({2, 2, 2}));
    // Moves and removals of spheres reach the river.
    EXPECT_FALSE(ctl->UpdatePosChange());
    // The lift is taken off again on the way back, so height 3.5 gives a node at height 0. The
    // call before this one returned false, as no sphere had moved.
    ctl->GetNode(1)->transform()->localPosition = Vec3{50, 3.5f, 60};
    auto line = r->GetPosInfo();
    EXPECT_TRUE(ctl->UpdatePosChange());
    EXPECT_TRUE(r->GetNodeList()[1].vPos.ExactEquals({50, 0, 60}));
    EXPECT_NE(r->GetPosInfo(), line);
    // There are four nodes now. Destroying the spheres at 1 and 2 has to leave the first node and
    // the one at x 150.
    r->AddNode({150, 0, 50}, 10, 1, 1);
    Platform::DestroyNow(ctl->GetNode(1)->gameObject());
    Platform::DestroyNow(ctl->GetNode(2)->gameObject());  // the next one too: the index is looked at again
    EXPECT_TRUE(ctl->UpdatePosChange());
    ASSERT_EQ(r->GetNodeList().size(), 2u);
    EXPECT_EQ(ctl->m_listNode.size(), 2u);
    EXPECT_TRUE(r->GetNodeList()[1].vPos.ExactEquals({150, 0, 50}));
    ctl->SetActive(false);
    EXPECT_FALSE(ctl->m_pCtlObj->activeSelf());
    ctl->SetRenderLine(false);
    EXPECT_FALSE(ctl->m_lineRender->enabled());
    r->Destroy();
}

// Takes over a river tree that was saved as plain scene objects: strips, their material and the
// node spheres are found by name and turned back into a working river.
TEST_F(RiverTest, RebindFromSavedObjects) {
    // A river tree as a tool left it: strips under "MeshList", spheres under "RiverControl".
    auto saved = Platform::SceneObject::Create("Saved", parent);
    auto list = Platform::SceneObject::Create("MeshList", saved);
    auto strip = Platform::SceneObject::Create("Mesh", list);
    auto own = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/River"));
    strip->AddComponent<Platform::MeshRenderer>()->sharedMaterial = own;
    auto oldCtl = Platform::SceneObject::Create("RiverControl", saved);
    // The spheres sit 1.5 above their nodes, the default lift, so the nodes read back from them
    // lie at height 0.
    for (float x : {0.0f, 50.0f, 100.0f}) Platform::SceneObject::Create("Node", oldCtl)->transform()->localPosition = Vec3{x, 1.5f, 20};

    auto r = Make(manager.get());
    r->InitControl({});
    r->GetControl()->Rebind(saved);
    // The saved list object itself is taken over, and the river's material is read from the strip
    // found in it. The old control object is removed once its nodes have been read.
    EXPECT_EQ(r->m_pMeshObj, list);
    EXPECT_EQ(r->GetMaterial(), own);
    EXPECT_FALSE(saved->FindChild("RiverControl"));
    ASSERT_EQ(r->GetNodeList().size(), 3u);
    EXPECT_TRUE(r->GetNodeList()[2].vPos.ExactEquals({100, 0, 20}));
    // A sphere carries no segment count here, so each node gets 10. Three nodes then give 1 + 10 +
    // 10 = 21 samples.
    EXPECT_EQ(r->GetNodeList()[2].nSegment, 10);
    EXPECT_EQ(r->GetControl()->m_listNode.size(), 3u);
    EXPECT_EQ(r->GetPosInfo()->size(), 21u);
    EXPECT_GT(r->GetMeshNum(), 0);
    EXPECT_EQ(list->childCount(), r->GetMeshNum());  // the old strip cleared
    // A control with nodes takes no nodes from a saved tree.
    auto again = Platform::SceneObject::Create("RiverControl", saved);
    Platform::SceneObject::Create("Node", again);
    // The river has nodes by now, so the control object in the tree is neither read nor removed.
    // Otherwise its single sphere would replace or add to the three nodes.
    r->GetControl()->Rebind(saved);
    EXPECT_EQ(r->GetNodeList().size(), 3u);
    EXPECT_TRUE(saved->FindChild("RiverControl"));
    r->Destroy();
}

// Checks the two drawing helpers the editing aid is built on: a sphere with mesh, renderer and
// collider, and a line that keeps points in local space.
TEST(RiverPrimitives, SphereAndLine) {
    auto sphere = Platform::Primitives::Sphere();
    sphere->transform()->position(Vec3{3, 2, 1});
    auto filter = sphere->GetComponent<Platform::MeshFilter>();
    ASSERT_TRUE(filter && filter->sharedMesh);
    ASSERT_TRUE(sphere->GetComponent<Platform::MeshRenderer>());
    ASSERT_TRUE(sphere->GetComponent<Platform::SphereCollider>());
    // The vertices are in the mesh's own space, so their distance from its origin is the radius of
    // 0.5 wherever the object stands.
    for (const auto& v : filter->sharedMesh->vertices()) EXPECT_NEAR(v.Magnitude(), 0.5f, 1e-5f);
    // Front faces outward: a downward ray meets the mesh's top.
    auto meshObj = Platform::SceneObject::Create("M");
    meshObj->AddComponent<Platform::MeshCollider>()->sharedMesh = Platform::Primitives::SphereMesh();
    sphere->GetComponent<Platform::SphereCollider>()->enabled = false;
    Platform::RaycastHit hit;
    ASSERT_TRUE(Platform::Physics::Raycast(Vec3{0.01f, 10, 0.02f}, Vec3{0, -1, 0}, hit));
    // The flat triangles lie slightly inside the round shape, so the tolerance is wider here than
    // for the sphere collider below.
    EXPECT_NEAR(hit.point.y, 0.5f, 0.02f);
    Platform::DestroyNow(meshObj);
    sphere->GetComponent<Platform::SphereCollider>()->enabled = true;
    ASSERT_TRUE(Platform::Physics::Raycast(Vec3{3, 10, 1}, Vec3{0, -1, 0}, hit));
    // The sphere collider is exact: centre at height 2 plus radius 0.5 gives 2.5.
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);

    auto line = sphere->AddComponent<Platform::LineRenderer>();
    line->useWorldSpace = false;
    line->SetPositions({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(line->positionCount(), 2);
    // In local space the world position is the point plus the object's place: (1, 0, 0) and (3, 2,
    // 1) give (4, 2, 1).
    EXPECT_TRUE(line->GetWorldPosition(1).ExactEquals({4, 2, 1}));
    line->SetPosition(5, {9, 9, 9});  // ignored
    // The ignored index must not have made the line longer. Growing it to three adds a point at
    // zero, with no trace of the nines.
    line->positionCount(3);
    EXPECT_TRUE(line->GetPosition(2).ExactEquals({0, 0, 0}));
    Platform::DestroyNow(sphere);
}
