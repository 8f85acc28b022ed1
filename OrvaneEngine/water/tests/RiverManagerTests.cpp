// The river manager through the scene: the river file read into entries, rivers made as the
// blocks holding them load (both node forms), the scene's pick, the queries and clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/water/RiverInfo.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;

namespace {

// Stands in for a terrain block whose load ends when the test says so. Load stores the callback
// and sets state 1, Finish sets state 2 and calls back, so a test can look at the rivers between
// the request for a block and its arrival.
class HeldBlock : public TerrainBlock {
public:
    void Load(const std::string&, const Platform::Ref<Platform::SceneObject>&, LoadCallback done) override {
        _nLoaded = 1;
        done_ = std::move(done);
    }
    void Finish() {
        _nLoaded = 2;
        // The state is already 2 when the callback runs, so the receiver finds a finished block.
        // The callback is moved into a local first, so it runs from there and not from the member;
        // with no Load before, there is nothing to call.
        if (auto d = std::move(done_)) d(this);
    }
    float GetInterpolatedHeight(float, float) override { return IsLoaded() ? 5.0f : 0.0f; }

private:
    LoadCallback done_;
};

class RiverManagerTest : public ::testing::Test {
protected:
    // Filled by the block factory under the block's position id. A test reaches a block with at(),
    // which throws if the scene has not asked for that block.
    std::map<int64_t, std::shared_ptr<HeldBlock>> blocks;
    // The player, scene manager, layers and IO keep static state, so they are reset before the
    // water layer is installed and before a scene can be created.
    void SetUp() override {
        Platform::Player::Reset();
        Platform::Resources::SetRoot(std::filesystem::path(ORVANE_TEST_DATA));
        EngineIO::Reset();
        OVSceneManager::Reset();
        SceneLayers::Reset();
        Water::Install();
        // The river file must be read by the time Load returns, because the tests check the
        // entries before stepping a frame.
        OVSceneManager::loadConfigAsync = false;
        // The factory captures the fixture, so TearDown has to take it out again before the
        // fixture goes.
        TerrainManager::SetBlockFactory([this](int32_t, const Pos2L& pos) {
            auto b = std::make_shared<HeldBlock>();
            blocks[pos.id] = b;
            return b;
        });
    }
    // The scene manager is reset first, while the water layer and the block factory are still in
    // place; these are removed after it.
    void TearDown() override {
        OVSceneManager::Reset();
        Water::Uninstall();
        TerrainManager::SetBlockFactory(nullptr);
        Platform::Resources::SetRoot({});
        Platform::Player::Reset();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
    // Loads a world of four blocks along x and one along z, with the player at x 500, z 500. The
    // player comes back through the reference so that the test holds it as long as the scene; no
    // block is finished here.
    Platform::Ref<OVScene> LoadWorld(Platform::Ref<Platform::SceneObject>& player, const std::string& world) {
        player = Platform::SceneObject::Create("Player");
        player->transform()->position({500, 0, 500});
        auto scene = OVSceneManager::CreateScene("W");
        auto config = std::make_shared<OVSceneConfig>();
        config->terrainInfo->XBlockNum = 4;
        config->terrainInfo->ZBlockNum = 1;
        config->rangeInfo->terrainRange = {500, 500};
        scene->Load(world, player->GetComponent<Platform::Transform>(), config, SceneLoadType::All, nullptr);
        return scene;
    }
};

// Follows two rivers from their entries, through the arrival of two blocks, to clearing. The
// entries exist as soon as the world is loaded, while the river objects wait for a block that
// lists them.
TEST_F(RiverManagerTest, RiversComeWithTheirBlocksAndAnswerThePick) {
    Platform::Ref<Platform::SceneObject> player;
    auto scene = LoadWorld(player, "RiverWorld");
    auto* rivers = RiverManager::current;
    ASSERT_TRUE(rivers);
    ASSERT_EQ(rivers->GetRiverNum(), 2);
    EXPECT_EQ(rivers->GetRiverInfo(0)->nID, 1);
    EXPECT_EQ(rivers->FindRiverInfo(2), rivers->GetRiverInfo(1));
    // The indices are 0 and 1, so 2 is out of range and gives an empty result. The next free id is
    // one above the largest, here 2 + 1 = 3.
    EXPECT_FALSE(rivers->GetRiverInfo(2));
    EXPECT_EQ(rivers->GetNewID(), 3);
    // The map goes from block id to the ids of the rivers in that block. The id holds the first
    // block coordinate in its upper 32 bits, so 1 shifted by 32 is block (1, 0), which holds river
    // 2 alone.
    EXPECT_EQ(rivers->m_mMapID.at(0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(rivers->m_mMapID.at(int64_t(1) << 32), std::vector<int32_t>{2});
    EXPECT_EQ(rivers->GetConfigPath(), "RiverWorld/RiverConfig");
    Frames(2);
    EXPECT_FALSE(rivers->GetRiverInfo(0)->pRiver);  // no block loaded yet

    // Block (0, 0) lists both rivers, so this one arrival makes both, although river 2 also runs
    // through a block that is still loading.
    blocks.at(Pos2L(0, 0).id)->Finish();
    Frames(1);
    auto packed = rivers->GetRiverInfo(0)->pRiver;
    auto plain = rivers->GetRiverInfo(1)->pRiver;
    ASSERT_TRUE(packed && plain);
    EXPECT_EQ(packed->GetName(), "Packed");
    EXPECT_EQ(packed->GetNodeList().size(), 3u);
    EXPECT_EQ(packed->GetNodeList()[0].vPos, Platform::Vec3(2.75f, 0, 10));  // its real '0' byte restored
    EXPECT_EQ(plain->GetNodeList().size(), 3u);
    EXPECT_TRUE(rivers->GetRoot(false));
    ASSERT_EQ(rivers->GetRiverInfo(0)->m_listBlock.size(), 1u);

    // The same point is asked for twice: through the scene, which must name the river as what was
    // hit, and through the manager, which also hands back a height. At z 200 the point lies off
    // both rivers.
    const auto& hit = scene->PickOn(150, 3, 10, 1);
    EXPECT_EQ(hit.type, OVScenePick::PickType::River);
    float h = 0;
    EXPECT_TRUE(rivers->PickOn(150, 3, 10, 1, h));
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(rivers->PickOn(150, 3, 200, 1, h));

    // River 2 exists already, so the arrival of block (1, 0) adds a second block to its list.
    // River 1 does not run there and stays at one.
    blocks.at(Pos2L(1, 0).id)->Finish();
    Frames(1);
    EXPECT_EQ(rivers->GetRiverInfo(1)->m_listBlock.size(), 2u);
    EXPECT_EQ(rivers->GetRiverInfo(0)->m_listBlock.size(), 1u);

    // Clearing drops the entries and destroys the rivers, so the references taken earlier now read
    // as empty.
    rivers->ClearAll(false);
    EXPECT_EQ(rivers->GetRiverNum(), 0);
    EXPECT_FALSE(packed);
    EXPECT_FALSE(plain);
    EXPECT_FALSE(rivers->PickOn(150, 3, 10, 1, h));
}

TEST_F(RiverManagerTest, ABrokenFileGivesNoRiver) {
    auto* m = new RiverManager();
    {
        // The capture has its own scope so that it covers the failing read and nothing after it.
        Platform::LogCapture cap;
        m->ReadConfigText("{\"Rivers\": [");
        EXPECT_TRUE(cap.Contains("RiverConfig: not JSON"));
    }
    EXPECT_EQ(m->GetRiverNum(), 0);
    EXPECT_EQ(m->GetNewID(), 1);
    m->ReadConfigText(R"({"Rivers": [{"nID": 3}, {"nID": 7}, {"nID": 5}]})");
    // The new id follows the largest id and neither the last one nor the count: 3, 7, 5 gives 8,
    // not 6 or 4. Without entries it starts at 1.
    EXPECT_EQ(m->GetNewID(), 8);
    // A read replaces what was there, so an empty list takes the three entries away.
    m->ReadConfigText(R"({"Rivers": []})");
    EXPECT_EQ(m->GetRiverNum(), 0);
    delete m;
}

// Uses a manager without a scene or terrain grid, as an editor would: rivers are made, saved in
// both node forms, cleared and made again from their entries.
TEST_F(RiverManagerTest, EditingNewRiversAndSavingRecords) {
    RiverManager m;
    m.ReadConfigText(R"({"Rivers": [{"nID": 3, "fWidth": 4, "BlockIndex": [0]}]})");
    auto parent = Platform::SceneObject::Create("Edit");
    // The new river takes id 3 + 1 = 4 and gets a record of its own at index 1, filled from the
    // river's defaults.
    auto river = m.NewRiver(parent);
    ASSERT_TRUE(river);
    EXPECT_EQ(river->GetID(), 4);
    EXPECT_EQ(m.GetRiverNum(), 2);
    EXPECT_EQ(m.GetRiverIndex(river), 1);
    EXPECT_EQ(m.GetRiver(1), river);
    auto data = m.GetRiverData(1);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->nID, 4);
    EXPECT_EQ(data->strName, "River 4");
    EXPECT_EQ(data->fWidth, river->GetWidth());  // the river's defaults
    EXPECT_TRUE(m.m_mMapID.empty());  // no terrain grid bound: no block map

    river->AddNode(Platform::Vec3(0, 0, 0), 10, 1, 1);
    river->AddNode(Platform::Vec3(2.75f, 0, 0), 10, 1, 1);
    river->SetWidth(8);
    // The record does not follow the river's changes by itself; the new width and the nodes get
    // into it here. The flag true asks for the packed node form.
    m.SaveOneRiverData(4, true);
    EXPECT_EQ(data->fWidth, 8);
    ASSERT_TRUE(data->NodesByte);
    // The key lists where a real '0' character stands in the packed bytes. A node takes 24 bytes
    // (three floats, the segment count, two widths), and 2.75f is 0x40300000, whose third byte in
    // little-endian order is 0x30, or '0'. In the second node that is byte 24 + 2 = 26.
    EXPECT_EQ(data->ByteKey, std::vector<int32_t>{24 + 2});

    RiverConfig config;
    // With false the nodes are written as a plain list and the packed bytes are dropped from the
    // record, so a record holds one of the two forms.
    m.SaveDataToConfig(config, false);
    ASSERT_TRUE(config.Rivers && config.Rivers->size() == 2);
    EXPECT_EQ((*config.Rivers)[0]->nID, 3);  // no river: its record as it was
    EXPECT_EQ((*config.Rivers)[0]->fWidth, 4);
    EXPECT_EQ((*config.Rivers)[1], data);
    EXPECT_TRUE(data->Nodes && data->Nodes->size() == 2 && !data->NodesByte);

    m.CreateRiverByID(3, parent);
    EXPECT_TRUE(m.GetRiver(0));
    m.ClearAllRiver();  // rivers go, entries and the map stay
    EXPECT_FALSE(river);
    EXPECT_FALSE(m.GetRiver(0));
    EXPECT_EQ(m.GetRiverNum(), 2);
    m.CreateAllRiver(parent);
    EXPECT_TRUE(m.GetRiver(0) && m.GetRiver(1));
    auto second = m.GetRiver(1);
    m.RemoveRiver(second);  // the entry goes, the object stays
    EXPECT_EQ(m.GetRiverNum(), 1);
    EXPECT_TRUE(second);
    // RemoveRiver has taken the river out of the manager, so ClearAll below would no longer reach
    // it and the test destroys it here.
    second->Destroy();

    RiverManager empty;
    RiverConfig untouched;
    // A manager without entries leaves the config's list unset and does not write an empty one.
    empty.SaveDataToConfig(untouched, true);
    EXPECT_FALSE(untouched.Rivers);
    m.ClearAll(false);
    Platform::DestroyNow(parent);
}

TEST_F(RiverManagerTest, RiverLightDirection) {
    RiverManager m;
    auto sun = Platform::SceneObject::Create("Sun");
    auto light = sun->AddComponent<Platform::Light>();
    const int id = Platform::Shader::PropertyToID("g_RiverLightDir");
    // The nines are a marker: if they are still there after the update, nothing was written.
    Platform::Shader::SetGlobalVector(id, Platform::Vec4(9, 9, 9, 9));
    m.UpdateLightDir();  // no directional light: nothing
    EXPECT_EQ(Platform::Shader::GetGlobalVector(id).x, 9);
    EXPECT_FALSE(m.MainLight());
    light->type = Platform::LightType::Directional;
    EXPECT_EQ(m.MainLight(), light);  // found and kept
    auto other = sun->AddComponent<Platform::Light>();
    // A light that is set explicitly is returned as it is. This one has not been made directional,
    // which the search above required.
    m.MainLight(other);
    EXPECT_EQ(m.MainLight(), other);
    m.MainLight(light);
    // One setting and the vector expected from it. Of the angles only x is read below: 90 means
    // light straight down, anything else the unrotated light.
    struct Case {
        Platform::Vec3 euler;
        float sun, pole;
        Platform::Vec4 want;
    };
    const float r = std::sqrt(0.5f);
    // For light straight down, a pole offset of 2 gives straight up, -2 the flat direction +x, and
    // a sun direction of 90 turns that to -z. For level light, 0.5 gives a vector halfway between
    // up and -z, while -0.5 stays flat.
    for (const auto& c : {Case{{90, 0, 0}, 0, 2, {0, 1, 0, 0}}, Case{{90, 0, 0}, 0, -2, {1, 0, 0, 0}},
                          Case{{90, 0, 0}, 0, 0, {0.0001f, 1, 0, 0}}, Case{{90, 0, 0}, 90, -2, {0, 0, -1, 0}},
                          Case{{0, 0, 0}, 0, 0.5f, {0, r, -r, 0}}, Case{{0, 0, 0}, 0, -0.5f, {0, 0, -1, 0}}}) {
        // Straight down as exactly as floats give it (the fix-up's tolerance is 1e-10); the
        // 6e-8 left in z turns into 6e-4 once the horizon direction is normalised.
        const float h = std::sqrt(0.5f);
        // The first quaternion is a turn of 90 degrees about x, since the sine and cosine of 45
        // degrees are both the root of one half.
        sun->transform()->rotation(c.euler.x == 90 ? Platform::Quat(h, 0, 0, h) : Platform::Quat(0, 0, 0, 1));
        if (c.euler.x == 90) {
            const auto f = sun->transform()->forward();
            // Makes sure the row really reaches the straight-down case; a forward vector further
            // off would take the ordinary path and test something else.
            ASSERT_LT(f.x * f.x + (f.y + 1) * (f.y + 1) + f.z * f.z, 9.9999994e-11f);
        }
        m.SunDirection = c.sun;
        m.NorthPoleOffset = c.pole;
        m.UpdateLightDir();
        const auto v = Platform::Shader::GetGlobalVector(id);
        EXPECT_NEAR(v.x, c.want.x, 1e-3) << c.sun << " " << c.pole;
        EXPECT_NEAR(v.y, c.want.y, 1e-3) << c.sun << " " << c.pole;
        EXPECT_NEAR(v.z, c.want.z, 1e-3) << c.sun << " " << c.pole;
        EXPECT_EQ(v.w, 0);
    }
    Platform::DestroyNow(sun);
}

}  // namespace
