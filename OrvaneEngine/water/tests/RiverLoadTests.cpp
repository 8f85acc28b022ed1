// The river manager's reading and preloading over a store with counted references: the file's
// three forms, readiness after the last material, stale arrivals, clearing and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "OrvaneEngine/water/RiverInfo.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;

namespace {

// Accepts every block, even outside its 4 by 4 grid, so no block is turned away on account of the
// terrain.
struct Flat : ITerrainManager {
    float GetHeight(float, float) override { return 2; }
    float GetInterpolatedHeight(float, float) override { return 2; }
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

// Runs the manager against real files in a temporary folder, with a store whose reference counts
// the tests can read. Loading is spread over frames, so tests call Frames to let arrivals land
// before they check the results.
class RiverLoad : public WorldTest::World {
protected:
    Flat ground;
    std::filesystem::path root;
    std::shared_ptr<DefaultEngineIO> io;
    std::unique_ptr<RiverManager> manager;

    void SetUp() override {
        World::SetUp();
        // The seed and test name keep tests in separate folders. The same name can come up again
        // in a later run, so leftovers are removed before the folder is filled.
        root = std::filesystem::temp_directory_path() /
               ("river-load-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "GameAssets/Materials");
        std::filesystem::create_directories(root / "World");
        const auto mats = WorldTest::Content() / "Resources/GameAssets/Materials";
        std::filesystem::copy_file(mats / "River.mat", root / "GameAssets/Materials/River.mat");
        std::filesystem::copy_file(mats / "RiverEdge.mat", root / "GameAssets/Materials/RiverEdge.mat");
        // The root must point at the copied files before anything is loaded, since paths such as
        // GameAssets/Materials/River are relative to it.
        Platform::Resources::SetRoot(root);
        Platform::ShaderRegistry::LoadList((WorldTest::Content() / "shaders.json").string());
        // The fixture keeps its own pointer to the store because the counts are read through it
        // after the manager has let go of its materials.
        io = std::make_shared<DefaultEngineIO>(true);
        EngineIO::SetIOCore(io);
        ActivateScene();
        manager = std::make_unique<RiverManager>();
        manager->m_TerrainUtil->InitTerrainInterface(&ground, {0, 0, 0});
    }
    // The manager goes before the store so that it can still give back its references. ConfigType
    // is static, so without the reset the form chosen by one test would carry over into the next.
    // The folder is removed last, once the world no longer uses it.
    void TearDown() override {
        manager.reset();
        io.reset();
        RiverManager::ConfigType = RiverManager::eConfigType::json;
        World::TearDown();
        std::filesystem::remove_all(root);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // is complete before a Load that follows.
    void Write(const std::string& text) { std::ofstream(root / "World/RiverConfig.json") << text; }
    // Adds up the counts of all paths in the store. Zero after a clear means no reference was left
    // behind, whichever path it belonged to.
    int Refs() const {
        int n = 0;
        for (const auto& [path, c] : io->resourceDic) n += io->GetRefCount(path);
        return n;
    }
};

// Two rivers on one water and one bank path, one without paths, one with an escaping key.
const char* kRivers = R"({"Version": "2.0", "SunDirection": 30, "NorthPoleOffset": -0.5, "Rivers": [
  {"nID": 3, "materialPath": "GameAssets/Materials/River", "materialEdge": "GameAssets/Materials/RiverEdge",
   "fWidth": 6, "BlockIndex": [0],
   "Nodes": [{"vPos": {"x": 10, "y": 0, "z": 10}, "nSegment": 8, "fLWidth": 1, "fRWidth": 1},
             {"vPos": {"x": 90, "y": 0, "z": 10}, "nSegment": 8, "fLWidth": 1, "fRWidth": 1}]},
  {"nID": 4, "materialPath": "GameAssets/Materials/River", "materialEdge": "GameAssets/Materials/RiverEdge",
   "BlockIndex": [0, 1]},
  {"nID": 5},
  {"nID": 6, "materialPath": "../outside/River", "materialEdge": ""}
]})";

}  // namespace

TEST_F(RiverLoad, PreloadsThenStreams) {
    Write(kRivers);
    auto parent = Platform::SceneObject::Create("Scene");
    int called = 0;
    manager->Load("World/RiverConfig", parent, [&] { ++called; });
    // Load returns before the work is done, so the manager is not ready until the file and then
    // its materials have arrived in later frames.
    EXPECT_FALSE(manager->m_bUpdate);
    Frames(4);
    ASSERT_EQ(called, 1);
    EXPECT_TRUE(manager->m_bUpdate);
    // Rivers without a path or with a refused one still count; a missing material does not drop
    // the record.
    ASSERT_EQ(manager->GetRiverNum(), 4);
    EXPECT_EQ(manager->SunDirection, 30);
    EXPECT_EQ(manager->NorthPoleOffset, -0.5f);
    // Two materials and the refused escaping key (null); no null or empty key.
    EXPECT_EQ(manager->m_preLoadMaterials.size(), 3u);
    EXPECT_EQ(manager->m_preLoadMaterials.count(""), 0u);
    const auto water = manager->GetPreLoadMaterials("GameAssets/Materials/River");
    ASSERT_TRUE(water);
    EXPECT_TRUE(manager->GetPreLoadMaterials("GameAssets/Materials/RiverEdge"));
    EXPECT_FALSE(manager->GetPreLoadMaterials("../outside/River"));
    // Rivers 3 and 4 name the same path, yet only one reference is held, so preloading asks once
    // per path and not once per river.
    EXPECT_EQ(io->GetRefCount("GameAssets/Materials/River"), 1);
    ASSERT_TRUE(manager->GetRoot(false));
    EXPECT_EQ(manager->GetRoot(false)->parent(), parent);

    // The map goes from a block to record ids, in file order. Rivers 5 and 6 give no BlockIndex
    // and so are not listed.
    EXPECT_EQ(manager->m_mMapID[0], (std::vector<int32_t>{3, 4}));
    manager->LoadBlock(Pos2L(0, 0));
    // GetRiver takes the position in the list, not the id: 0 is the river with nID 3. GetRiverInfo
    // and GetRiverData below count in the same way.
    auto river = manager->GetRiver(0);
    ASSERT_TRUE(river);
    EXPECT_EQ(river->GetSceneObject()->parent(), manager->GetRoot(false));
    // Leaving and re-entering the window hides and shows the same river; nothing is rebuilt.
    manager->SetBlockVisible(Pos2L(0, 0), false);
    EXPECT_FALSE(river->GetSceneObject()->activeSelf());
    manager->SetBlockVisible(Pos2L(0, 0), true);
    EXPECT_TRUE(river->GetSceneObject()->activeSelf());
    EXPECT_EQ(manager->GetRiver(0), river);
    // Showing the block again must not list it a second time, or one later removal would leave an
    // entry behind and keep the river alive.
    EXPECT_EQ(manager->GetRiverInfo(0)->m_listBlock.size(), 1u);
    EXPECT_TRUE(manager->IsDefaultMaterial(water));
    const auto copy = river->GetMaterial();  // a private copy of the preloaded one
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, water);
    manager->UseInstantiateMaterial(false);  // live rivers reload: the preloaded one itself
    EXPECT_FALSE(manager->UseInstantiateMaterial());
    EXPECT_EQ(river->GetMaterial(), water);
    // The private copy belonged to the river, so the switch has to destroy it; the preloaded one
    // is shared and stays.
    EXPECT_TRUE(copy->IsDestroyed());
    ASSERT_TRUE(manager->GetRiver(0));

    // The environment: nothing without RiverEnable, else the table on the water material only.
    const auto& mat = river->GetMaterial();
    const auto& bank = river->GetEdgeMat();
    ASSERT_TRUE(mat && bank);
    const int smooth = Platform::Shader::PropertyToID("_Smoothness");
    const int colour = Platform::Shader::PropertyToID("_WaterColor");
    Environment env;
    env.RiverSmoothness = 0.25f;
    env.RiverFresnelPower = 3.5f;
    // RiverEnable is still off, so the sun direction read from the file (30) and the material's
    // own smoothness must both survive this call.
    manager->SetEnvironment(&env);
    EXPECT_EQ(manager->SunDirection, 30);
    EXPECT_NE(mat->GetFloat(smooth), 0.25f);
    env.RiverEnable = true;
    manager->SetEnvironment(&env);
    EXPECT_EQ(manager->SunDirection, 0);  // the tracks' values
    EXPECT_EQ(manager->NorthPoleOffset, 0);
    EXPECT_EQ(mat->GetFloat(smooth), 0.25f);
    EXPECT_EQ(mat->GetFloat(Platform::Shader::PropertyToID("_FresnelPower")), 3.5f);
    EXPECT_FLOAT_EQ(mat->GetColor(colour).r, 0.13f);
    EXPECT_FLOAT_EQ(manager->GetRiverData(1)->WaterColor.g, 0.17f);  // records without a river too
    // The bank material has the same property, so this check shows that the environment's values
    // stop at the water material.
    EXPECT_NE(bank->GetFloat(smooth), 0.25f);

    // Saving refreshes the records and answers false in the player.
    river->SetWidth(9);
    {
        Platform::LogCapture cap;
        // The result is false although the records are updated, so a caller cannot take false to
        // mean that nothing changed.
        EXPECT_FALSE(manager->SaveConfig("World/RiverConfig", true));
        EXPECT_TRUE(cap.Contains("RiverManager.SaveConfig"));
    }
    EXPECT_EQ(manager->GetRiverData(0)->fWidth, 9.f);
    // The file gave this river plain nodes; the true argument makes the save turn them into packed
    // ones.
    EXPECT_TRUE(manager->GetRiverData(0)->NodesByte);

    // With false, the rivers, materials and references go, but the root object stays and the
    // manager remains the current one. With true, further down, those two go as well.
    manager->ClearAll(false);
    EXPECT_TRUE(manager->GetRoot(false));
    EXPECT_EQ(RiverManager::current, manager.get());
    EXPECT_FALSE(river);
    EXPECT_TRUE(manager->m_preLoadMaterials.empty());
    EXPECT_EQ(Refs(), 0);
    EXPECT_TRUE(manager->m_bUpdate);  // kept
    // The handle is taken before the full clear, because GetRoot no longer returns the object
    // afterwards and its end could not be observed.
    const auto rootObject = manager->GetRoot(false);
    manager->ClearAll(true);
    EXPECT_FALSE(manager->GetRoot(false));
    EXPECT_EQ(RiverManager::current, nullptr);
    Frames(1);
    EXPECT_FALSE(rootObject);  // destroyed at the frame's end
    EXPECT_EQ(Refs(), 0);
}

TEST_F(RiverLoad, EmptyMissingBrokenFormsAndStale) {
    struct Case {
        const char* text;  // null: no file
        bool root;
    };
    // An empty list is a valid file: the root is made and the callback runs. A missing or broken
    // file gives neither, but the manager still becomes ready, so nothing waits on it for ever.
    for (const Case& c : {Case{R"({"Rivers": []})", true}, Case{nullptr, false}, Case{"{\"Rivers\": [", false}}) {
        // Without this the case with no file would read the one left by the case before it.
        std::filesystem::remove(root / "World/RiverConfig.json");
        if (c.text) Write(c.text);
        int called = 0;
        manager->Load("World/RiverConfig", {}, [&] { ++called; });
        Frames(3);
        EXPECT_TRUE(manager->m_bUpdate) << (c.text ? c.text : "none");
        EXPECT_EQ(manager->GetRiverNum(), 0);
        EXPECT_EQ(called, c.root ? 1 : 0);
        EXPECT_EQ(static_cast<bool>(manager->GetRoot(false)), c.root);
        // The same manager serves all three cases, so the root must go or the next case would find
        // this one's.
        manager->ClearAll(true);
    }

    // A newer Load and ClearAll make earlier arrivals stale.
    Write(kRivers);
    manager->Load("World/RiverConfig", {}, nullptr);
    // Cleared before any frame has run, so the file arrives at a manager that no longer wants it
    // and must leave neither rivers nor references.
    manager->ClearAll(true);
    Frames(4);
    EXPECT_EQ(manager->GetRiverNum(), 0);
    EXPECT_EQ(Refs(), 0);
    manager->Load("World/RiverConfig", {}, nullptr);
    // One frame lets the first load get under way before the second replaces it. If both were
    // applied there would be 8 rivers or a count of 2 on the material, not 4 and 1.
    Frames(1);
    manager->Load("World/RiverConfig", {}, nullptr);
    Frames(4);
    EXPECT_EQ(manager->GetRiverNum(), 4);
    EXPECT_EQ(io->GetRefCount("GameAssets/Materials/River"), 1);
    manager->ClearAll(true);
    EXPECT_EQ(Refs(), 0);

    // The asset form.
    std::filesystem::remove(root / "World/RiverConfig.json");
    std::ofstream(root / "World/RiverConfig.asset")
        << R"({"type": "RiverConfigAsset", "record": {"config": {"Rivers": [{"nID": 4, "BlockIndex": [0]}]}}})";
    RiverManager::ConfigType = RiverManager::eConfigType::asset;
    manager->Load("World/RiverConfig", {}, nullptr);
    Frames(3);
    // This river names no materials, so readiness must also come when there is nothing to wait
    // for.
    EXPECT_TRUE(manager->m_bUpdate);
    ASSERT_EQ(manager->GetRiverNum(), 1);
    EXPECT_EQ(manager->m_mMapID[0], std::vector<int32_t>{4});
    manager->ClearAll(true);
    EXPECT_EQ(Refs(), 0);

    // An unsupported form.
    RiverManager::ConfigType = RiverManager::eConfigType::svg;
    // No frames are run after this Load, so the refusal and its message have to come within the
    // call itself.
    Platform::LogCapture cap;
    manager->Load("World/RiverConfig", {}, nullptr);
    EXPECT_TRUE(cap.Contains("Load Config type is error:World/RiverConfig"));
    EXPECT_TRUE(manager->m_bUpdate);
    EXPECT_EQ(manager->GetRiverNum(), 0);
}
