// The block kinds over an engine I/O the test delivers by hand: the engine-terrain block's
// placement, placeholder, visibility, heights and references.
#include <gtest/gtest.h>

#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/Terrain/BlockByTerrain.h"
#include "OrvaneEngine/scene/tests/HeldEngineIO.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Scene/LayerMask.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

struct BlockKinds : WorldTest::World {
    std::shared_ptr<WorldTest::HeldEngineIO> io = std::make_shared<WorldTest::HeldEngineIO>();
    int terrainLayer = 8;
    void SetUp() override {
        World::SetUp();
        EngineIO::SetIOCore(io);
        // The position in the list is the layer number: "Terrain" stands at index 8, which is the
        // value of terrainLayer.
        Platform::LayerMask::SetLayers({"Default", "", "", "", "Water", "UI", "", "", "Terrain"});
        SceneLayers::Reset();
    }
    void TearDown() override {
        SceneLayers::Reset();
        Platform::LayerMask::Reset();
        World::TearDown();
    }
    // A "_d" template: an engine terrain rising along x from 0 to 100 over its 2 x 2 samples.
    void PutTerrain(const std::string& path, bool instanced = true) {
        auto data = std::make_shared<Platform::TerrainData>();
        // The samples run along x first, so each row goes from 0 to the 16-bit maximum 65535,
        // which the size's y of 100 turns into 100 units.
        data->SetHeights(2, {1000, 100, 1000}, {0, 65535, 0, 65535});
        auto o = Platform::SceneObject::Create("Template");
        auto t = o->AddComponent<Platform::Terrain>();
        t->terrainData = data;
        t->drawInstanced = instanced;
        // The template stays inactive, so an active object in the scene can only be the block's
        // own doing.
        o->SetActive(false);
        io->assets[path] = o.lock();
    }
    // Blocks are 1000 units wide, so Kind0(2, 1) has its corner at x 2000, z 1000. Init comes
    // before any other call because it gives the block its position.
    static std::shared_ptr<BlockByTerrain> Kind0(int32_t u, int32_t v) {
        auto b = std::make_shared<BlockByTerrain>();
        b->Init(Pos2L(u, v), 1000);
        return b;
    }
};

TEST_F(BlockKinds, EngineTerrainBlockPlacesItsObjectAndHidesThePlaceholder) {
    struct Row {
        bool deviceInstancing;
        bool visible;
    };
    // The two rows flip both flags together, which covers each value of each flag in two passes.
    for (const Row row : {Row{true, true}, Row{false, false}}) {
        SCOPED_TRACE(row.deviceInstancing);
        // The template keeps drawInstanced true in both rows, so the second row shows that the
        // device's answer overrides the template. The lambda copies row because the hook is stored
        // and called later, during the load.
        SceneLayers::Hooks().device.supportsInstancing = [row] { return row.deviceInstancing; };
        PutTerrain("R/TD_2_1_d");
        auto parent = Platform::SceneObject::Create("Terrain");
        auto b = Kind0(2, 1);
        b->InitLodMesh(BlockByMesh::GenerateMesh(4, 4, 1000, 1, 1000), std::make_shared<Platform::Material>("S"), parent);
        auto placeholder = b->m_LodMesh;
        ASSERT_TRUE(placeholder);
        b->InitLodMesh(nullptr, nullptr, parent);  // only once
        EXPECT_EQ(b->m_LodMesh, placeholder);
        EXPECT_EQ(placeholder->name, "TD_2_1_mesh");
        EXPECT_EQ(placeholder->layer, terrainLayer);
        EXPECT_EQ(placeholder->transform()->localPosition, Vec3(2000, 216, 1000));
        EXPECT_EQ(placeholder->GetComponent<Platform::MeshRenderer>()->shadowCastingMode, Platform::ShadowCastingMode::Off);
        EXPECT_TRUE(placeholder->GetComponent<Platform::BoxCollider>());

        // Set before the load starts, so the block has to remember the flag and apply it when the
        // object arrives.
        b->SetVisible(row.visible);
        int called = 0;
        b->Load("R", parent, [&](TerrainBlock* done) {
            ++called;
            EXPECT_EQ(done, b.get());
        });
        // 1 means the load is under way. Until it ends, heights read 0 even for a position inside
        // the block.
        EXPECT_EQ(b->_nLoaded, 1);
        EXPECT_EQ(b->GetInterpolatedHeight(2500, 1000), 0);
        // Nothing completes before this call, which is what lets the checks above look at the
        // block in its loading state.
        ASSERT_TRUE(io->Deliver("TD_2_1_d"));
        EXPECT_EQ(called, 1);
        EXPECT_TRUE(b->IsLoaded());
        ASSERT_TRUE(b->Obj);
        EXPECT_EQ(b->Obj->layer, terrainLayer);
        EXPECT_EQ(b->Obj->transform()->parent(), parent->transform());
        EXPECT_EQ(b->Obj->transform()->localPosition, Vec3(2000, 0, 1000));
        EXPECT_EQ(b->Obj->activeSelf(), row.visible);
        EXPECT_EQ(b->terr->drawInstanced, row.deviceInstancing);
        EXPECT_FALSE(placeholder->activeSelf());
        EXPECT_EQ(b->strResPath, "R/TD_2_1_d");
        // World positions in, world heights out: halfway across x is 50.
        EXPECT_NEAR(b->GetInterpolatedHeight(2500, 1300), 50, 1e-3);
        EXPECT_TRUE(b->GetHeightMap());

        // The current value changes nothing; the other one switches the object and the connection.
        b->terr->allowAutoConnect = !row.visible;
        b->SetVisible(row.visible);
        EXPECT_EQ(b->terr->allowAutoConnect, !row.visible);
        b->SetVisible(!row.visible);
        EXPECT_EQ(b->Obj->activeSelf(), !row.visible);
        EXPECT_EQ(b->terr->allowAutoConnect, !row.visible);

        // The block holds one reference for as long as it is loaded, and UnLoad gives back exactly
        // that one.
        EXPECT_EQ(io->GetRefCount("R/TD_2_1_d"), 1);
        b->UnLoad();
        EXPECT_EQ(io->GetRefCount("R/TD_2_1_d"), 0);
        EXPECT_FALSE(b->Obj);
        EXPECT_EQ(b->GetInterpolatedHeight(2500, 1300), 0);
        EXPECT_FALSE(b->GetHeightMap());
        // A frame runs first so that a deferred destroy of the placeholder can take effect before
        // the check.
        Frames(1);
        EXPECT_FALSE(Platform::Ref<Platform::SceneObject>(placeholder));
        // Removed at once so that the next row starts without this row's objects.
        Platform::DestroyNow(parent);
    }
    EXPECT_TRUE(io->overReleased.empty());
}

TEST_F(BlockKinds, EngineTerrainBlockMissingOrLateAssetsEndCleanly) {
    // Missing: the load ends, nothing is drawn, the reference goes back at UnLoad.
    auto missing = Kind0(0, 0);
    int called = 0;
    // No asset is registered at this path, so the delivery brings nothing, yet the callback must
    // still run or whoever waits for the block would wait for ever.
    missing->Load("R", {}, [&](TerrainBlock*) { ++called; });
    io->DeliverAll();
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(missing->IsLoaded());
    EXPECT_FALSE(missing->Obj);
    EXPECT_EQ(missing->GetInterpolatedHeight(10, 10), 0);
    missing->UnLoad();

    // Not an engine terrain: refused like a missing asset.
    io->assets["R/TD_1_0_d"] = Platform::SceneObject::Create("Plain").lock();
    auto plain = Kind0(1, 0);
    plain->Load("R", {}, [&](TerrainBlock*) { ++called; });
    io->DeliverAll();
    EXPECT_EQ(called, 2);
    EXPECT_TRUE(plain->IsLoaded());
    EXPECT_FALSE(plain->Obj);
    plain->UnLoad();

    // Arriving after UnLoad, or after the block is gone: given back, no object, no callback.
    PutTerrain("R/TD_3_3_d");
    auto late = Kind0(3, 3);
    late->Load("R", {}, [&](TerrainBlock*) { ++called; });
    // The request is still pending in the I/O here, so its completion has to notice that the block
    // no longer wants it.
    late->UnLoad();
    auto dropped = Kind0(3, 3);
    dropped->Load("R", {}, [&](TerrainBlock*) { ++called; });
    // Drops the test's only pointer while the request is pending. The completion must not reach
    // into the block, and must still return the asset's reference.
    dropped.reset();
    io->DeliverAll();
    EXPECT_EQ(called, 2);
    EXPECT_FALSE(late->Obj);
    // Covers all the blocks of this test, so a reference kept by either late arrival would show up
    // here.
    EXPECT_EQ(io->TotalRefs(), 0);
    EXPECT_TRUE(io->overReleased.empty());
}

}  // namespace
