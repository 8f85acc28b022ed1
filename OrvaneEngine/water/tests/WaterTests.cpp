// The water and road layers through the scene: adapters bound to the terrain, road and river
// windows gated by the terrain's loaded blocks, ocean and lake picks, clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"

using namespace OrvaneEngine;

namespace {

class HeldBlock : public TerrainBlock {
public:
    void Load(const std::string&, const Platform::Ref<Platform::SceneObject>&, LoadCallback done) override {
        _nLoaded = 1;
        done_ = std::move(done);
    }
    void Finish() {
        _nLoaded = 2;
        if (auto d = std::move(done_)) d(this);
    }
    float GetInterpolatedHeight(float, float) override { return IsLoaded() ? 5.0f : 0.0f; }

private:
    LoadCallback done_;
};

class WaterLayer : public ::testing::Test {
protected:
    std::map<int64_t, std::shared_ptr<HeldBlock>> blocks;
    void SetUp() override {
        Platform::Player::Reset();
        Platform::Resources::SetRoot(std::filesystem::path(ORVANE_TEST_DATA));
        EngineIO::Reset();
        OVSceneManager::Reset();
        SceneLayers::Reset();
        Water::Install();
        OVSceneManager::loadConfigAsync = false;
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
        Lake::lakes().clear();
        Platform::Resources::SetRoot({});
        Platform::Player::Reset();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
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
    scene->PreloadPlace(2500, 0, 500, SceneLoadType::None, nullptr);
    EXPECT_FALSE(road->GetRoad(0) || road->GetRoad(1));
    EXPECT_TRUE(river->m_bUpdate);  // its placeholder file reads as no river
    EXPECT_EQ(river->GetRiverNum(), 0);

    blocks.at(Pos2L(0, 0).id)->Finish();
    Frames(1);
    EXPECT_FALSE(road->GetRoad(0));
    ASSERT_TRUE(road->GetRoad(1));  // the second road touches block (0, 0)
    EXPECT_EQ(road->GetRoad(1)->GetSceneObject()->parent(), road->GetRoot(false));
    blocks.at(Pos2L(1, 0).id)->Finish();
    Frames(1);
    ASSERT_TRUE(road->GetRoad(0));
    EXPECT_EQ(road->GetRoad(0)->GetName(), "Lane");
    EXPECT_EQ(road->GetRoadInfo(1)->m_listBlock.size(), 2u);

    road->ClearAll(false);
    river->ClearAll(false);
    EXPECT_FALSE(road->m_BlockStateUtils.IsOK());
    EXPECT_FALSE(river->m_BlockStateUtils.IsOK());
    EXPECT_EQ(road->GetRoadNum(), 0);
    EXPECT_TRUE(road->GetRoot(false));  // kept by ClearAll(false)
    Frames(2);
}

TEST_F(WaterLayer, OceanAndLakePicksReachTheScene) {
    Platform::Ref<Platform::SceneObject> player;
    auto scene = LoadWorld(player);
    OceanManager::current->seaLevels = {40};
    const auto& sea = scene->PickOn(100, 10, 100, 1);
    EXPECT_EQ(sea.type, OVScenePick::PickType::Ocean);
    EXPECT_EQ(sea.height, 40);
    OceanManager::current->seaLevels.clear();
    Lake::lakes().push_back(Lake{12, 0, 0, 50, 50});
    EXPECT_EQ(scene->PickOn(55, 10, 20, 10).type, OVScenePick::PickType::Lake);
    EXPECT_EQ(scene->PickOn(75, 10, 20, 10).type, OVScenePick::PickType::None);
    float h = 0;
    EXPECT_TRUE(Lake::PickOn(10, 3, 10, 0, h));
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(RiverManager::current->PickOn(10, 3, 10, 0, h));
}

}  // namespace
