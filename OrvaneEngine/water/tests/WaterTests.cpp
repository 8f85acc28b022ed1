// The water and road layers through the scene: adapters bound to the terrain, road and river
// windows gated by the terrain's loaded blocks, ocean and lake picks, clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/water/Road.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"

using namespace OrvaneEngine;

namespace {

// A terrain block whose load stays pending until the test calls Finish, so each test decides when
// a block counts as loaded and can check what roads and rivers do before and after.
class HeldBlock : public TerrainBlock {
public:
    // Only stores the callback; nothing completes here, so the block stays in state 1 until Finish
    // moves it to 2.
    void Load(const std::string&, const Platform::Ref<Platform::SceneObject>&, LoadCallback done) override {
        _nLoaded = 1;
        done_ = std::move(done);
    }
    void Finish() {
        _nLoaded = 2;
        // The state is already 2 when the callback runs, so the callback sees a finished block.
        // Moving it into a local first means a new Load made from inside the callback can't
        // overwrite the one still running.
        if (auto d = std::move(done_)) d(this);
    }
    float GetInterpolatedHeight(float, float) override { return IsLoaded() ? 5.0f : 0.0f; }

private:
    LoadCallback done_;
};

class WaterLayer : public ::testing::Test {
protected:
    // Filled by the block factory and keyed by Pos2L id. It shares ownership with whoever asked
    // for the block; a second request for the same position replaces the entry.
    std::map<int64_t, std::shared_ptr<HeldBlock>> blocks;
    void SetUp() override {
        Platform::Player::Reset();
        Platform::Resources::SetRoot(std::filesystem::path(ORVANE_TEST_DATA));
        EngineIO::Reset();
        OVSceneManager::Reset();
        SceneLayers::Reset();
        Water::Install();
        // The first test reads the road count straight after Load, with no frame stepped, so the
        // config has to be loaded by the time Load returns.
        OVSceneManager::loadConfigAsync = false;
        // The factory captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        TerrainManager::SetBlockFactory([this](int32_t, const Pos2L& pos) {
            auto b = std::make_shared<HeldBlock>();
            blocks[pos.id] = b;
            return b;
        });
    }
    void TearDown() override {
        OVSceneManager::Reset();
        Water::Uninstall();
        TerrainManager::SetBlockFactory(nullptr);
        // The lake list is reached through a static call and outlives the fixture, so a lake
        // pushed by one test would otherwise show up in the next.
        Lake::lakes().clear();
        Platform::Resources::SetRoot({});
        Platform::Player::Reset();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
    // The player comes back through the reference so that the test holds it while the scene
    // follows its transform. The terrain is a strip of 4 by 1 blocks.
    Platform::Ref<OVScene> LoadWorld(Platform::Ref<Platform::SceneObject>& player) {
        player = Platform::SceneObject::Create("Player");
        player->transform()->position({500, 0, 500});
        auto scene = OVSceneManager::CreateScene("W");
        auto config = std::make_shared<OVSceneConfig>();
        config->terrainInfo->XBlockNum = 4;
        config->terrainInfo->ZBlockNum = 1;
        config->rangeInfo->terrainRange = {500, 500};  // edge 2
        scene->Load("WaterWorld", player->GetComponent<Platform::Transform>(), config, SceneLoadType::All, nullptr);
        return scene;
    }
};

TEST_F(WaterLayer, RoadBlocksFollowTheLoadedTerrain) {
    Platform::Ref<Platform::SceneObject> player;
    auto scene = LoadWorld(player);
    auto* road = RoadManager::current;
    auto* river = RiverManager::current;
    ASSERT_TRUE(road && river && OceanManager::current);
    // Bound in the order ocean, road, river, to this scene's terrain.
    for (TerrainUtil* util : {OceanManager::current->GetTerrainUtil(), road->GetTerrainUtil(), river->GetTerrainUtil()})
        EXPECT_EQ(util->TerrainManager(), scene->GetTerrainManager());
    EXPECT_TRUE(road->m_bUpdate);
    ASSERT_EQ(road->GetRoadNum(), 2);
    ASSERT_TRUE(road->GetRoot(false));
    Frames(2);
    EXPECT_FALSE(road->GetRoad(0) || road->GetRoad(1));  // no terrain block has loaded
    // Preloading another place must not bring in roads either while every block is still held.
    scene->PreloadPlace(2500, 0, 500, SceneLoadType::None, nullptr);
    EXPECT_FALSE(road->GetRoad(0) || road->GetRoad(1));
    EXPECT_TRUE(river->m_bUpdate);  // its placeholder file reads as no river
    EXPECT_EQ(river->GetRiverNum(), 0);

    // The at call throws if the scene never requested this block, so it also checks that block (0,
    // 0) was asked for.
    blocks.at(Pos2L(0, 0).id)->Finish();
    Frames(1);
    EXPECT_FALSE(road->GetRoad(0));
    ASSERT_TRUE(road->GetRoad(1));  // the second road touches block (0, 0)
    EXPECT_EQ(road->GetRoad(1)->GetSceneObject()->parent(), road->GetRoot(false));
    blocks.at(Pos2L(1, 0).id)->Finish();
    Frames(1);
    ASSERT_TRUE(road->GetRoad(0));
    EXPECT_EQ(road->GetRoad(0)->GetName(), "Lane");
    // Road 1 lists two blocks yet appeared when only (0, 0) had finished, so one loaded block is
    // enough to bring a road in.
    EXPECT_EQ(road->GetRoadInfo(1)->m_listBlock.size(), 2u);

    road->ClearAll(false);
    river->ClearAll(false);
    EXPECT_FALSE(road->m_BlockStateUtils.IsOK());
    EXPECT_FALSE(river->m_BlockStateUtils.IsOK());
    EXPECT_EQ(road->GetRoadNum(), 0);
    EXPECT_TRUE(road->GetRoot(false));  // kept by ClearAll(false)
    // Steps the managers after clearing, to run their updates with no road data left.
    Frames(2);
}

TEST_F(WaterLayer, OceanAndLakePicksReachTheScene) {
    Platform::Ref<Platform::SceneObject> player;
    auto scene = LoadWorld(player);
    OceanManager::current->seaLevels = {40};
    const auto& sea = scene->PickOn(100, 10, 100, 1);
    EXPECT_EQ(sea.type, OVScenePick::PickType::Ocean);
    EXPECT_EQ(sea.height, 40);
    // The sea answered a pick at height 10 above, so it must go before the lake and empty picks
    // can be tested.
    OceanManager::current->seaLevels.clear();
    Lake::lakes().push_back(Lake{12, 0, 0, 50, 50});
    // With a reach of 10, x = 55 lies 5 past the lake's edge at 50 and still hits; x = 75 lies 25
    // past it and misses.
    EXPECT_EQ(scene->PickOn(55, 10, 20, 10).type, OVScenePick::PickType::Lake);
    EXPECT_EQ(scene->PickOn(75, 10, 20, 10).type, OVScenePick::PickType::None);
    float h = 0;
    EXPECT_TRUE(Lake::PickOn(10, 3, 10, 0, h));
    // The height returned is the 3 passed in as y, not a value taken from the lake.
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(RiverManager::current->PickOn(10, 3, 10, 0, h));
}

}  // namespace

// The sample world's river and road files over its terrain grid: both rivers and the three
// roads stream in as the terrain blocks they list load, with the sample materials preloaded.
TEST_F(WaterLayer, SampleWorldRiversAndRoadsStream) {
    const auto content = std::filesystem::path(ORVANE_SOURCE_DIR) / "content";
    // Replaces the test data root from SetUp, and must come before Load reads the world.
    Platform::Resources::SetRoot(content / "Resources");
    Platform::ShaderRegistry::LoadList((content / "shaders.json").string());
    auto player = Platform::SceneObject::Create("Player");
    player->transform()->position({-2500, 0, 2000});
    auto scene = OVSceneManager::CreateScene("SampleWorld");
    auto config = std::make_shared<OVSceneConfig>();
    // The player at (-2500, 2000) stands 500 in from this corner on both x and z.
    config->terrainInfo->OriginalPoint = {-3000, 25, 1500};
    config->rangeInfo->terrainRange = {3000, 3000};
    scene->Load("SceneResourcesData/SampleWorld", player->GetComponent<Platform::Transform>(), config,
                SceneLoadType::All, nullptr);
    Frames(4);
    auto* road = RoadManager::current;
    auto* river = RiverManager::current;
    ASSERT_TRUE(road && river);
    EXPECT_TRUE(road->m_bUpdate && river->m_bUpdate);
    ASSERT_EQ(river->GetRiverNum(), 2);
    ASSERT_EQ(road->GetRoadNum(), 3);
    EXPECT_TRUE(river->GetPreLoadMaterials("GameAssets/Materials/River"));
    EXPECT_TRUE(river->GetPreLoadMaterials("GameAssets/Materials/RiverEdge"));
    EXPECT_EQ(road->m_preLoadMaterials.size(), 2u);
    // Both rivers share block (1, 0); the lane road crosses it.
    EXPECT_EQ(river->m_mMapID.at(Pos2L(1, 0).id), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(road->m_mMapID.at(Pos2L(1, 0).id), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(river->GetRiver(0) || road->GetRoad(0));  // no terrain block has loaded

    // Loops over a copy because finishing a block may make the terrain request others, which would
    // change the map during the loop. The copy also keeps each block alive while its callback
    // runs.
    for (const auto& [id, b] : std::map<int64_t, std::shared_ptr<HeldBlock>>(blocks)) b->Finish();
    Frames(2);
    // A second pass reaches blocks requested since the first copy was taken.
    for (const auto& [id, b] : std::map<int64_t, std::shared_ptr<HeldBlock>>(blocks)) b->Finish();
    Frames(2);
    ASSERT_TRUE(river->GetRiver(0) && river->GetRiver(1));
    EXPECT_EQ(river->GetRiver(0)->GetNodeList().size(), 3u);  // the packed form
    EXPECT_EQ(river->GetRiver(0)->GetSceneObject()->parent(), river->GetRoot(false));
    ASSERT_TRUE(road->GetRoad(0) && road->GetRoad(1));
    EXPECT_EQ(road->GetRoad(1)->GetNodeList().size(), 2u);  // the packed form
    EXPECT_TRUE(road->GetRoad(0)->GetMaterial());

    road->ClearAll(true);
    river->ClearAll(true);
    EXPECT_FALSE(road->GetRoad(0) || river->GetRiver(0));
    Frames(2);
    // TearDown doesn't clear the shader registry, so the list loaded above is dropped here.
    Platform::ShaderRegistry::Clear();
}
